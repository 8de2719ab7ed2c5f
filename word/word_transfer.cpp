// CWordContents: data put into the text. Pieces of text (moved within the text or copied from
// another), text from a text-access source, components, formulas and page-reference formulas
// arrive through the put-data message; a click in a hyperlink follows it to the desktop.
#include "word/word_contents.h"

#include "components/kernel/component_names.h"
#include "components/kernel/mivo_component.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/transfer.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/text_access/text_access.h"
#include "ui/component_views/mivo_view.h"
#include "ui/progress/progress.h"
#include "word/text_selection_value.h"
#include "word/word_element_properties.h"
#include "word/word_style_properties.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kPageOfPrefix[] = u"VLPAGEOF (";
constexpr char16_t kPageOfSuffix[] = u")";

// The put of a text access shows its progress in hundredths: the source found, the insertion
// done, the whole.
constexpr int32_t kPutProgressTotal = 100;
constexpr int32_t kPutProgressSourceFound = 25;
constexpr int32_t kPutProgressInserted = 99;

// The container number a view (or else the selection list's view) shows, 0 for none.
uint32_t ChangedContainerOf(CObject* view, CTextSelList* selection) {
    if (CObject::IsA(view, kCMivoViewClassTag))
        return static_cast<uint32_t>(
            std::max<int16_t>(static_cast<CMivoView*>(view)->ContainerNumber(), 0));
    if (!view && selection) {
        const int16_t number = selection->ContainerNumber();
        return number > 0 && number != kNoContainerIndex ? static_cast<uint32_t>(number) : 0;
    }
    return 0;
}

// The text of the insertion's progress, from the program's resources (new, or null).
CStr* InsertProgressText() {
    return ResGetString(kStrListWordTexts, kStrInsertProgress, nullptr, nullptr);
}

uintptr_t PutDataHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CWordContents*>(self)->PutDataMsg(message));
}

// The text selection list a value names, or null.
CTextSelList* SelectionListOf(const TValue* value) {
    if (!value) return nullptr;
    CObject* object =
        TToken::IsToken(value) ? **static_cast<const TToken*>(value) : value->ObjectPayload();
    return CObject::IsA(object, kCTextSelListClassTag) ? static_cast<CTextSelList*>(object)
                                                       : nullptr;
}

// Shows and selects what a put placed. The data is in by now: a view that cannot be had
// leaves it unselected rather than failing the put.
void RevealPutRange(CWordContents* text, const TTextRangeInfo& range) {
    CTPList* tps = text->TextBlocks()->TPList();
    TTextRange r{tps->CloneTP(range.start, 0, 0), tps->CloneTP(range.end, kTPAfter, 0), 0};
    TempRef<TValue> part(text->SelectionValue(&r, nullptr, 0));
    TToken token(text, part.Get());
    TMessage reveal(kMsgSelect, nullptr);
    reveal.SetElement(kElemDirectObject, &token, true);
    try {
        text->RevealAndSelect(&reveal);
    } catch (CException* e) {
        e->Release();
    }
}

// A put into a calculated element: the element is busy and in its paste form while the data
// comes in (so that what lands at its edges goes into it) and back in its stored form after.
// An edition takes its content from its file: no undo while that changes.
class TElementPut {
public:
    TElementPut(CWordContents* text, uint32_t code) : text(text), code(code) {
        if (!code) return;
        list = text->AnyTenants(code);
        TTextElemRecord record;
        if (!list || !list->GetTextElem(code, &record) || !record.head.Valid()) {
            list = nullptr;
            return;
        }
        if (ElementKind(code) == kElemKindEdition) {
            edition = true;
            keptFlags = text->TextFlags() & kTextFlagNoTypingUndo;
            text->SetTextFlags(kTextFlagNoTypingUndo, kTextFlagNoTypingUndo);
        }
        wasBusy = list->ChangeBusyState(code, true);
        list->PrepareForPaste(&record);
    }
    ~TElementPut() { Restore(); }
    TElementPut(const TElementPut&) = delete;
    TElementPut& operator=(const TElementPut&) = delete;
    bool Edition() const { return edition; }
    void Restore() {
        if (!list) return;
        TTextElemRecord record;
        if (list->GetTextElem(code, &record) && record.head.Valid())
            list->PrepareForPassiveStorage(&record);
        list->ChangeBusyState(code, wasBusy);
        if (edition) text->SetTextFlags(keptFlags, kTextFlagNoTypingUndo);
        list = nullptr;
    }

private:
    CWordContents* text;
    uint32_t code;
    CCalculatedText* list = nullptr;
    bool wasBusy = false;
    bool edition = false;
    uint32_t keptFlags = 0;
};

uintptr_t ImportHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CWordContents*>(self)->ImportTextAccess(message));
}

} // namespace

void CWordContents::RegisterTransferMessages() {
    CObject::RegisterMessageMethod(&sClass, kMsgPutData, &PutDataHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgImportTextAccess, &ImportHandler);
}

int32_t CWordContents::ImportTextAccess(TMessage* message) {
    if (!message || !textBlocks) return kStatusPassToBase;
    TempRef<TValue> data(message->LookupParameter(kElemImportData));
    if (!data) return kStatusPassToBase;
    auto* access = static_cast<ISorvexTextAccess*>(data->AcquireInterface(IID_ISorvexTextAccess));
    // A token of an import translator: the translator makes the access when asked for it.
    if (!access && TToken::IsToken(data.Get()))
        if (CObject* source = **static_cast<TToken*>(data.Get())) {
            TValue face;
            // A source that gives no reader (pages, a drawing) is left to the data exchange.
            if (source->GetProperty(kPropTextAccess, &face, nullptr, false) >= 0)
                access =
                    static_cast<ISorvexTextAccess*>(face.AcquireInterface(IID_ISorvexTextAccess));
        }
    if (!access) return kStatusPassToBase;
    struct TRelease {
        ISorvexTextAccess* access;
        ~TRelease() { access->Release(); }
    } released{access};
    TempRef<TValue> target(message->LookupParameter(kElemDirectObject));
    TTextRangeInfo range;
    RangeOfToken(target.Get(), &range, true, false);
    const TRangeInfoFree freed{textBlocks, &range};
    if (!range.start) return 0;
    if (BeepWhereInsertIsRefused({range.start, range.end, 0})) return 0;
    // Over the source's characters; the user's cancel ends the import.
    TempRef<CStr> task(InsertProgressText());
    TProgress progress(nullptr, task.Get(), access->ProgressUnitsRemaining());
    const TTextRange into{range.start, range.end, 0};
    // What the user dropped (the message names the view it was let go in) or pasted (a mode
    // above the typing modes) comes in as an undo step of its own, neither more of the typing
    // before it nor of the typing after it; in a mode that records nothing it is no step at
    // all, and still ends the typing step before it. An edition's update is no user's edit.
    TempRef<TValue> modeValue(message->LookupParameter(kElemMode));
    const int16_t mode = modeValue ? modeValue->GetInt16() : kTransferModeDefault;
    TempRef<TValue> view(message->LookupParameter(kElemSelDropView));
    const TToken* token = target && TToken::IsToken(target.Get())
                              ? static_cast<const TToken*>(target.Get())
                              : nullptr;
    const bool intoEdition =
        token &&
        ElementKind(static_cast<uint32_t>(ElementCodeOf(token->PartCode()))) == kElemKindEdition;
    const bool ownStep = view || (mode > kTransferModeTypingAbove && !intoEdition);
    if (ownStep && !IsNoUndoMode(mode)) BeginTypingUndo(kUndoKindTyping, false, &into);
    struct TEndStep {
        CWordContents* text;
        bool end;
        ~TEndStep() {
            if (end) text->BreakTypingUndo();
        }
    } endStep{this, ownStep};
    WaitWhileBusy();
    WantChange(0, 0, nullptr);
    SetBusy(true);
    const int32_t from = textBlocks->PosOfTP(range.start), to = textBlocks->PosOfTP(range.end);
    const int32_t at = std::min(from, to);
    const int32_t replaced = std::max(from, to) - at;
    const int32_t lengthBefore = textBlocks->TextLength();
    const int32_t bodyEndBefore = BodyEndPosition();
    try {
        InsertContents(access, &into);
        // A text made from a file ends where the file does. Pasted, dropped or inserted, the
        // source keeps its last paragraph end: what follows it stays a paragraph of its own.
        // What came in ends where the body grew to; the notes' texts that came with it stand
        // behind the body.
        TempRef<TValue> newText(message->LookupParameter(kElemSetDataIntoNewText));
        if (newText && newText->GetBoolean())
            DropSourcesLastParagraphEnd(at, at + replaced + BodyEndPosition() - bodyEndBefore);
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    // The importer puts the characters in without telling the reflows: the inserted range is
    // laid out now, so that the views draw it without waiting for the next edit.
    const int32_t inserted = textBlocks->TextLength() - lengthBefore + replaced;
    if (inserted > 0) {
        TTextRange changed{textBlocks->NewTPAt(at, 0), textBlocks->NewTPAt(at + inserted, kTPAfter),
                           0};
        struct TFreeChanged {
            CTextBlockList* blocks;
            TTextRange* r;
            ~TFreeChanged() {
                blocks->FreeTP(r->start);
                blocks->FreeTP(r->end);
            }
        } freeChanged{textBlocks, &changed};
        textBlocks->InvalidateRange(&changed, kInvalidateInserted);
    }
    return 0;
}

int32_t CWordContents::PutDataMsg(TMessage* message) {
    if (!message) return kStatusPagesRefused;
    TempRef<TValue> target(message->LookupParameter(kElemDirectObject));
    if (!target || !TToken::IsToken(target.Get())) return kStatusPagesRefused;
    TempRef<TValue> data(message->LookupParameter(kElemPutDataValue));
    TempRef<TValue> type(message->LookupParameter(kElemPutDataType));
    TPutDataOptions options;
    // The token exchange hands the mode as a pointer to its own, other senders as a number.
    if (TempRef<TValue> mode(message->LookupParameter(kElemPutDataMode)); mode)
        options.mode = ExchangeMode(mode.Get(), kTransferModeDefault);
    if (TempRef<TValue> select(message->LookupParameter(kElemPutDataSelect)); select)
        options.selectResult = select->GetBoolean();
    if (TempRef<TValue> noUndo(message->LookupParameter(kElemPutDataNoUndo)); noUndo)
        options.noUndo = noUndo->GetBoolean();
    TempRef<TValue> list(message->LookupParameter(kElemPutDataSelection));
    options.selection = SelectionListOf(list.Get());
    if (TempRef<TValue> view(message->LookupParameter(kElemSelDropView)); view)
        options.dropView = view->ObjectPayload();
    auto* into = static_cast<TToken*>(target.Get());
    const int32_t result = PutData(into, data.Get(), type ? type->GetTag() : 0, options);
    // A put that went in may subscribe its place to the message's edition (not in the modes
    // that record nothing).
    TempRef<TValue> subscribe(message->LookupParameter(kElemPutDataSubscribe));
    if (result >= 0 && subscribe && subscribe->GetBoolean() && !IsNoUndoMode(options.mode))
        SubscribeEdition(into, message);
    return result;
}

int32_t CWordContents::CanPasteInto(const TToken* token, const TValue* value) {
    if (!textBlocks) return kStatusInsertionRefused;
    const TTextSelectionRecord* piece = TextSelectionRecord(value);
    const TTextSelectionRecord* into = token ? TextSelectionRecord(token->PartCode()) : nullptr;
    if (!into || into->text != this) return 0;
    if (token->Object() == this && piece && piece->text == this) {
        // A piece dropped onto a place inside (or partly over) itself.
        const int32_t a = textBlocks->PosOfTP(piece->start), b = textBlocks->PosOfTP(piece->end);
        const int32_t c = textBlocks->PosOfTP(into->start), d = textBlocks->PosOfTP(into->end);
        const int32_t s = std::min(a, b), e = std::max(a, b);
        const int32_t ts = std::min(c, d), te = std::max(c, d);
        const bool inside = ts > s && ts < e;
        const bool overlaps = te > ts && ts < e && te > s;
        if (inside || overlaps) return kStatusInsertionRefused;
    }
    const TTextRange r{into->start, into->end, 0};
    if (BeepWhereInsertIsRefused(r)) return kStatusInsertionRefused;
    return (PastePreflight(&r) & kPreflightAllowed) ? 0 : kStatusInsertionRefused;
}

bool CWordContents::BeepWhereInsertIsRefused(const TTextRange& range) {
    if (!CrossesIntoTheNotes(this, this, range)) return false;
    VHBeep();
    return true;
}

int32_t CWordContents::PutPiece(TToken* target, const TValue* data, const TPutDataOptions& options,
                                bool noUndo, TTextRangeInfo& range) {
    const TValue* source = data;
    // PutData gives a selection list's token in its place; a list left here has no one range.
    if (SelectionListOf(data)) return kStatusInsertionRefused;
    const TToken* token = TToken::IsToken(source) ? static_cast<const TToken*>(source) : nullptr;
    if (token && !token->PartCode()) {
        auto* component = dynamic_cast<CMivoComponent*>(**token);
        if (component && (component == this || component->SearchInTenantTree(this)))
            return kStatusContainsItself;
    }
    const TValue* sourcePart = token ? token->PartCode() : source;
    const TTextSelectionRecord* piece = TextSelectionRecord(sourcePart);
    if (!piece || !piece->text || !piece->text->textBlocks) return kStatusInsertionRefused;
    const int32_t allowed = CanPasteInto(target, sourcePart);
    if (allowed != 0) return allowed;
    CWordContents* from = piece->text;
    const bool move = options.mode == kTransferModeMove && from == this;
    if (CMivoDocument* document = MivoDocument(); document && document->CloneLevel() > 0)
        noUndo = true;
    const TTextRange into{range.start, range.end, 0};
    InvalidateReflows(&into, kInvalidatePiece);
    CUndoWord* record = nullptr;
    if (!noUndo) {
        if (move)
            record = BeginTypingUndo(kUndoKindDragAndDrop, false, nullptr);
        else if (options.mode > kTransferModeTypingAbove)
            record = BeginTypingUndo(kUndoKindTyping, false, &into);
    }
    CTextBlockList* theirs = from->textBlocks;
    const int32_t sourceStart = theirs->PosOfTP(piece->start);
    const int32_t sourceEnd = theirs->PosOfTP(piece->end);
    const int32_t s = std::min(sourceStart, sourceEnd), e = std::max(sourceStart, sourceEnd);
    const int32_t at = textBlocks->PosOfTP(range.start);
    TTextRange sourceRange{theirs->NewTPAt(s, 0), theirs->NewTPAt(e, kTPAfter), 0};
    struct TFree {
        CTextBlockList* blocks;
        TTextRange* r;
        ~TFree() {
            blocks->FreeTP(r->start);
            blocks->FreeTP(r->end);
        }
    } freeSource{theirs, &sourceRange};
    // The list's ranges stay after the piece while it comes in, then take their stored form.
    CTextSelList* kept = options.mode == kTransferModeKeepSelection ? options.selection : nullptr;
    if (kept) kept->PrepareForPassiveStorage(false);
    try {
        CopyTextFrom(into, from, sourceRange);
    } catch (...) {
        if (kept) kept->PrepareForPassiveStorage(true);
        throw;
    }
    if (kept) kept->PrepareForPassiveStorage(true);
    if (!move) return 0;
    // The source goes; the piece now lies where it was dropped (before or after the source).
    const TTextRange gone{sourceRange.start, sourceRange.end, 0};
    const int32_t n = e - s;
    DeleteText(&gone, true, false, true);
    const int32_t placed = at > s ? at - n : at;
    if (record) {
        int32_t ds = textBlocks->NewTPAt(placed, 0), de = textBlocks->NewTPAt(placed + n, 0);
        int32_t was = textBlocks->NewTPAt(s < placed ? s : s + n, 0);
        record->MakeDragAndDrop({was, was, 0}, {ds, de, 0});
        for (const int32_t p : {ds, de, was})
            textBlocks->FreeTP(p);
    }
    textBlocks->FreeTP(range.start);
    textBlocks->FreeTP(range.end);
    range.start = textBlocks->NewTPAt(placed, 0);
    range.end = textBlocks->NewTPAt(placed + n, kTPAfter);
    return 0;
}

int32_t CWordContents::PutTextAccess(TToken* target, const TValue* data,
                                     const TPutDataOptions& options, bool noUndo,
                                     TTextRangeInfo& range) {
    TempRef<CStr> task(InsertProgressText());
    TProgress progress(nullptr, task.Get(), kPutProgressTotal);
    ISorvexTextAccess* access = nullptr;
    if (data && !TToken::IsToken(data))
        access = static_cast<ISorvexTextAccess*>(data->AcquireInterface(IID_ISorvexTextAccess));
    if (!access && TToken::IsToken(data)) {
        const auto* token = static_cast<const TToken*>(data);
        if (CObject* object = **token) {
            TValue interfaceValue;
            if (object->GetProperty(kPropTextAccess, &interfaceValue, token->PartCode(), false) >=
                0)
                access = static_cast<ISorvexTextAccess*>(
                    interfaceValue.AcquireInterface(IID_ISorvexTextAccess));
        }
    }
    if (!access) return kStatusInsertionRefused;
    struct TRelease {
        ISorvexTextAccess* access;
        ~TRelease() { access->Release(); }
    } released{access};
    progress.Progress(kPutProgressSourceFound);
    const int32_t at = textBlocks->PosOfTP(range.start);
    const int32_t lengthBefore = textBlocks->TextLength();
    TTextRange into{range.start, range.end, 0};
    const int32_t replaced = textBlocks->PosOfTP(range.end) - at;
    if (!noUndo) BeginTypingUndo(kUndoKindTyping, false, &into);
    WaitWhileBusy();
    WantChange(kChangeFromView, ChangedContainerOf(options.dropView, options.selection), nullptr);
    SetBusy(true);
    // The insertion's own progress covers the units up to the one reserved for the end.
    progress.PushProgress(kPutProgressInserted);
    try {
        InsertContents(access, &into);
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    progress.Progress(kPutProgressTotal);
    const int32_t inserted = textBlocks->TextLength() - lengthBefore + replaced;
    textBlocks->FreeTP(range.start);
    textBlocks->FreeTP(range.end);
    range.start = textBlocks->NewTPAt(at, 0);
    range.end = textBlocks->NewTPAt(at + inserted, kTPAfter);
    if (target) {
        TTextRange r{textBlocks->TPList()->CloneTP(range.start, 0, 0),
                     textBlocks->TPList()->CloneTP(range.end, kTPAfter, 0), 0};
        TempRef<TValue> result(ElementSelectionValue(ElementCodeOf(target->PartCode()), &r));
        target->SetPartCode(result.Get());
    }
    return 0;
}

bool CWordContents::PageReferenceText(const TValue* data, CStr* formula) {
    const TToken* token = TToken::IsToken(data) ? static_cast<const TToken*>(data) : nullptr;
    auto* component = token ? dynamic_cast<CMivoComponent*>(**token) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    if (!component || !part) return false;
    // A part of an object names it by number (or comes as a plain number).
    const int32_t number =
        part->Type() == kPutPartName ? static_cast<int32_t>(part->payload) : part->GetInt32();
    CStr name;
    // A component that names its parts itself says which have a name; else its marker names.
    if (auto* named =
            static_cast<IVLComponentNames*>(component->AcquireInterface(IID_IVLComponentNames))) {
        const bool reported = named->HasNameAt(number);
        if (reported) named->NameAt(number, &name);
        named->Release();
        if (!reported) return false;
    } else {
        auto* names = static_cast<CUDict*>(component->GetPropertyList(kListKeyCalcNames));
        if (!names || number < 1 || number > names->Count()) return false;
        if (!names->Key(number, nullptr, &name)) return false;
    }
    if (name.IsEmpty()) return false;
    std::u16string text(kPageOfPrefix);
    text += name.ToUTF16();
    text += kPageOfSuffix;
    *formula = CStr(text.c_str());
    return true;
}

int32_t CWordContents::PutData(TToken* target, const TValue* data, uint32_t type,
                               const TPutDataOptions& options) {
    if (!target || !textBlocks) return kStatusPagesRefused;
    WaitWhileBusy();
    WantChange(kChangeFromView, ChangedContainerOf(options.dropView, options.selection), nullptr);
    HideSelectionHilites();
    struct TShow {
        CWordContents* text;
        ~TShow() { text->ShowSelectionHilites(); }
    } show{this};
    bool noUndo = options.noUndo || IsNoUndoMode(options.mode);
    // The target's range: its part, else the end of the body.
    TValue* targetPart = target->PartCode();
    TTextRangeInfo range;
    if (targetPart && !targetPart->IsEmpty()) {
        ValueToTextRange(targetPart, &range, true, false);
    } else if (type == kPutTextAccess && options.selection && options.selection->Count() == 1) {
        const TTextSelection only = options.selection->RecordAt(1);
        range.start = textBlocks->TPList()->CloneTP(only.range.start, 0, 0);
        range.end = textBlocks->TPList()->CloneTP(only.range.end, kTPAfter, 0);
    } else {
        range.start = textBlocks->TPList()->CloneTP(bodyRange.end, 0, 0);
        range.end = textBlocks->TPList()->CloneTP(bodyRange.end, kTPAfter, 0);
    }
    const TRangeInfoFree freed{textBlocks, &range};
    // A text selection list dropped as a piece stands for its selection, which goes in and is
    // then selected where it went.
    TValue listToken;
    bool selectResult = options.selectResult;
    if (type == kPutPiece) {
        if (CTextSelList* list = SelectionListOf(data)) {
            list->GetSelectionToken(&listToken);
            if (!TToken::IsToken(&listToken)) return kStatusInsertionRefused;
            data = &listToken;
            selectResult = true;
        }
    }
    TElementPut element(this, static_cast<uint32_t>(ElementCodeOf(targetPart)));
    if (element.Edition()) noUndo = true;
    int32_t result = kStatusPagesRefused;
    TTextRange r{range.start, range.end, 0};
    TempRef<TValue> where(SelectionValue(&r, nullptr, 0));
    range.start = textBlocks->TPList()->CloneTP(TextSelectionRecord(where.Get())->start, 0, 0);
    range.end = textBlocks->TPList()->CloneTP(TextSelectionRecord(where.Get())->end, kTPAfter, 0);
    switch (type) {
    case kPutFormula:
    case kPutFormulaLocal:
        if (data) result = SetProperty(kPropFormulaTextLocal, data, where.Get());
        break;
    case kPutPiece:
        result = PutPiece(target, data, options, noUndo, range);
        break;
    case kPutPartName: {
        CStr formula;
        if (!PageReferenceText(data, &formula)) {
            result = 0;
            break;
        }
        const TValue text(&formula, kTypeCStr);
        result = SetProperty(kPropFormulaTextLocal, &text, where.Get());
        break;
    }
    case kPutTextAccess:
    case kPropTextAccess:
        result = PutTextAccess(target, data, options, noUndo, range);
        break;
    case kPutComponent:
        // The text places components of its own document only (see PlaceComponent).
        result = SetProperty(kPropComponentToken, data, where.Get());
        break;
    default:
        break;
    }
    element.Restore();
    if (result >= 0 && type != kPutPiece &&
        !(textFlags & (kTextFlagFixedKinds | kTextFlagUndoStore))) {
        const TTextRange changed{range.start, range.end, 0};
        InvalidateReflows(&changed, kInvalidateInserted);
    }
    if (selectResult && result == 0 && options.selection) {
        TTextSelection record;
        record.range.start = textBlocks->TPList()->CloneTP(range.start, 0, 0);
        record.range.end = textBlocks->TPList()->CloneTP(range.end, kTPAfter, 0);
        options.selection->FlushTyping();
        while (options.selection->Count() > 0)
            options.selection->RemoveSelectionAt(1, false);
        options.selection->AddSelection(record, false);
    } else if (selectResult && result == 0) {
        RevealPutRange(this, range);
    } else if (options.selection && options.mode == kTransferModeKeepSelection) {
        options.selection->SelectionChanged();
    }
    return result;
}

// ---- views and clicks ----

int32_t CWordContents::HandleCalculatedTextClick(uint32_t code) {
    if (ElementKind(code) != kElemKindHyperLink) return kStatusNoTextRange;
    CHyperLinks* links = HyperLinks(false);
    TTextElemRecord record;
    if (!links || !links->GetTextElem(code, &record) || !record.head.Valid())
        return kStatusNoTextRange;
    // A web address goes to the desktop as one argument of the launcher, never through a shell.
    return links->FollowLink(code) ? 0 : kStatusInsertionRefused;
}

uint32_t CWordContents::HyperlinkAt(const TTextRange& range) {
    CHyperLinks* links = HyperLinks(false);
    if (!links || !textBlocks) return 0;
    const int32_t at = textBlocks->PosOfTP(range.start);
    TTextElemIter walk(links);
    TTextElemRecord record;
    while (walk.NextValid(&record)) {
        const int32_t s = textBlocks->PosOfTP(record.head.range.start);
        const int32_t e = textBlocks->PosOfTP(record.head.range.end);
        if (at >= std::min(s, e) && at < std::max(s, e)) return walk.CurrentCode();
    }
    return 0;
}

int32_t CWordContents::FinishClick(const TTextRange& range, uint16_t options) {
    if (options & (kTrackNoFollow | kTrackOneStep)) return 0;
    if (textBlocks->PosOfTP(range.start) != textBlocks->PosOfTP(range.end)) return 0;
    const uint32_t link = HyperlinkAt(range);
    return link ? HandleCalculatedTextClick(link) : 0;
}
