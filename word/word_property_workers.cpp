// Property workers of the text: the text laid out again where styles changed since it last
// looked, and the count of laid-out lines over a range.
#include "word/word_contents.h"
#include "word/word_formula_edit_interface.h"

#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "storage/item_addresses/address.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/style_change_notifier.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "word/small_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "ui/progress/progress.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "components/styles/draw_styles.h"
#include "word/word_style_properties.h"

#include <algorithm>
#include <vector>

namespace {

// Changed styles lay their runs out again: the end extended, the change passed on, the end
// looked up one character earlier.
constexpr uint16_t kInvalidateChangedStyles = 11;
// The kinds of style-change messages the text serves.
constexpr uint32_t kStyleKindValueFormats = 0x147B880;
// The longest chain of reflows a line count walks.
constexpr int32_t kMaxCountedReflows = 100000;

uintptr_t StyleChangeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (kind && !kind->IsEmpty())
        static_cast<CWordContents*>(self)->HandleStyleChange(kind->GetTag());
    return 0;
}

// The lines of a reflow from one line position to another, over its columns.
int32_t LinesBetween(CTextReflow* reflow, int32_t from, int32_t to) {
    TReflowLines* lines = reflow->Lines();
    if (!lines) return 0;
    const int32_t firstBox = std::max(BoxOf(from), 1);
    const int32_t lastBox = std::max(BoxOf(to), firstBox);
    if (firstBox == lastBox) return std::max(LineOf(to) - std::max(LineOf(from), 1) + 1, 0);
    int32_t count = std::max(lines->LineCount(firstBox) - std::max(LineOf(from), 1) + 1, 0);
    for (int32_t box = firstBox + 1; box < lastBox; ++box)
        count += lines->LineCount(box);
    return count + LineOf(to);
}

// The position of the reflow's last line.
int32_t LastLinePosition(CTextReflow* reflow) {
    TReflowLines* lines = reflow->Lines();
    if (!lines) return kFirstLinePosition;
    for (int32_t box = lines->BoxCount(); box >= 1; --box)
        if (const int32_t n = lines->LineCount(box); n > 0) return LinePosition(box, n);
    return kFirstLinePosition;
}

// Keeps reflows busy until the end.
struct TBusyReflows {
    std::vector<CTextReflow*> reflows;
    void Enter(CTextReflow* reflow) {
        reflow->Enter();
        reflows.push_back(reflow);
    }
    ~TBusyReflows() {
        for (CTextReflow* reflow : reflows)
            reflow->Leave();
    }
};

// The height of the temporary reflow that lays a range out piece by piece: 1024 points, or
// twice the height of the reflow counted in when that is more.
constexpr Fixed kCountPieceHeight = 0x4000000;

// Lays the range out in a temporary reflow of the start reflow's width, piece by piece, each
// piece starting where the one before ended, and adds each piece's lines of the range to the
// count. The first piece starts at the range's paragraph, so that its lines break as in the
// text. The temporary slot and reflow go at the end, also on failure.
void CountLinesInPieces(CWordContents* text, CTextReflow* start, const TTextRange& range,
                        int32_t* count) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t from = blocks->PosOfTP(range.start);
    const int32_t to = blocks->PosOfTP(range.end);
    const TRect bounds = start->Area();
    const Fixed height = std::max<Fixed>(kCountPieceHeight, 2 * (bounds.bottom - bounds.top));
    CTextReflow* piece = text->AddViewSlotReflow(TRect(0, 0, bounds.right - bounds.left, height));
    struct TRemove {
        CWordContents* text;
        int32_t slot;
        ~TRemove() {
            try {
                TAddress address = text->Containers()->SlotAddress(slot);
                text->ContainerRemoved(&address, 0, false);
            } catch (CException* e) {
                e->Release();
            }
        }
    } remove{text, piece->ContainerSlot()};
    TempRef<CStr> task(ResGetString(kStrListWordTexts, kStrLineCountProgress, nullptr, nullptr));
    TProgress progress(nullptr, task.Get(), std::max(to - from, 1));
    const int32_t paragraph = blocks->NewTPAtParagraphStart(range.start);
    int32_t at = blocks->PosOfTP(paragraph);
    blocks->FreeTP(paragraph);
    const int32_t length = blocks->TextLength();
    for (int32_t pieces = 0; pieces < kMaxCountedReflows; ++pieces) {
        piece->SetHeadStart(at);
        piece->ReflowAll();
        piece->ReflowNow(false);
        const int32_t lastTP = piece->LastTP();
        const int32_t pieceEnd = lastTP ? blocks->PosOfTP(lastTP) : length;
        const int32_t startLine =
            from >= at
                ? std::max(piece->FindLine(range.start, 0, kModeLineAfter), kFirstLinePosition)
                : kFirstLinePosition;
        if (to <= pieceEnd || pieceEnd >= length) {
            const int32_t endLine = piece->FindLine(range.end, startLine, kModeLineBefore);
            *count += LinesBetween(piece, startLine, std::max(endLine, startLine));
            return;
        }
        *count += LinesBetween(piece, startLine, LastLinePosition(piece));
        progress.Progress(pieceEnd - from);
        if (pieceEnd <= at) return; // a piece that lays nothing out ends the count
        at = pieceEnd;
    }
}

// Asks a component to place itself into a text: the component's token and a token for the text
// with the range as its selection.
constexpr uint32_t kMsgPlaceInText = 0x1451814;
constexpr uint32_t kElemPlaceTarget = 0x1451817;

// A formula put into a text in the local form.
constexpr uint16_t kFormulaLocalForm = 0x2;
// The range of a formula is taken in its paste form.
constexpr uint8_t kFormulaRangeFlags = 2;

// The range made ready for the text an element will stand over: recorded by the typing undo
// when asked, and text put in at either edge goes into it.
void ToPasteForm(CWordContents* text, TTextRange* range, bool undo) {
    if (undo) text->BeginTypingUndo(kUndoKindTyping, false, range);
    TSimpleTextSelection paste{range->start, range->end};
    CCalculatedText::DoPrepareForPaste(text, &paste);
    range->start = paste.start;
    range->end = paste.end;
}

// An element just made over its text takes its stored form: typing at its edges stays outside.
void ToStoredForm(CCalculatedText* list, uint32_t code) {
    TTextElemRecord record;
    if (!list->GetTextElem(code, &record)) return;
    list->PrepareForPassiveStorage(&record);
    list->ReplaceTextElem(code, &record);
}

int32_t InsertFormulaCall(CWordContents* text, uint32_t tag, const TValue* value,
                          const TValue* range) {
    return text->InsertFormula(tag, range, value, true, nullptr);
}

int32_t InsertChapterCall(CWordContents* text, const TValue* value, const TValue* range) {
    return text->InsertChapter(range, value, true, nullptr);
}

int32_t PlaceComponentCall(CWordContents* text, uint32_t tag, const TValue* value,
                           const TValue* range) {
    return text->PlaceComponent(range, value, tag == kPropComponentToken, false);
}

} // namespace

void CWordContents::InstallPropertyWorkers() {
    TStylePropertyCalls calls = StylePropertyCalls();
    if (!calls.placeComponent) calls.placeComponent = &PlaceComponentCall;
    if (!calls.insertFormula) calls.insertFormula = &InsertFormulaCall;
    if (!calls.insertChapter) calls.insertChapter = &InsertChapterCall;
    SetStylePropertyCalls(calls);
}

int32_t CWordContents::PlaceComponent(const TValue* rangeValue, const TValue* value, bool isToken,
                                      bool noUndo) {
    if (IsA(kCSmallTextClassTag)) return kStatusRefused;
    if (!value || value->IsEmpty()) return kStatusStyleChanged;
    if (!textBlocks) return kStatusRefused;
    // Only a token of a live component of this document is placed; a value that would make a
    // new component needs the document's component maker, which the text cannot reach here.
    // One of another document (a copy on the clipboard, a drag from another document's window)
    // is data in no form the text takes, which the user is told as such.
    if (!isToken || !TToken::IsToken(value)) return kStatusRefused;
    CObject* object = **static_cast<const TToken*>(value);
    CObject* head = object && CObject::TestZombie(object) ? object->ClusterHead() : nullptr;
    auto* component = dynamic_cast<CMivoComponent*>(head ? head : object);
    if (!component) return kStatusRefused;
    if (component->Document() != Document()) return kStatusTypeNotOffered;
    if (component->SearchInTenantTree(this)) return kStatusContainsItself;
    TTextRangeInfo info;
    if (!ValueToTextRange(rangeValue, &info, true, true)) return kStatusRefused;
    const TTextRange range{info.start, info.end, 0};
    try {
        if (!noUndo) BeginTypingUndo(kUndoKindTyping, false, &range);
        TempRef<TValue> selection(NewSelectionValue(&range, nullptr, 0, nullptr));
        TToken componentToken(component, nullptr);
        TToken target(this, selection.Get());
        TMessage message(kMsgPlaceInText, this);
        message.SetElement(kElemDirectObject, &componentToken, true);
        message.SetElement(kElemPlaceTarget, &target, true);
        const auto answer = static_cast<int32_t>(component->Message(&message));
        if (answer < 0) ThrowError(answer);
    } catch (...) {
        textBlocks->FreeTP(info.start);
        textBlocks->FreeTP(info.end);
        throw;
    }
    textBlocks->FreeTP(info.start);
    textBlocks->FreeTP(info.end);
    return kStatusStyleChanged;
}

int32_t CWordContents::InsertFormula(uint32_t tag, const TValue* rangeValue, const TValue* formula,
                                     bool undo, CStyle* style) {
    CObject* service = CMivoService::LookupService(kServiceCalculator);
    if (!service || !service->IsA(kCCalculatorClassTag)) return kStatusBadParameter;
    auto* formulas = dynamic_cast<CCalculatedText*>(ElementList(kListFormulas, true));
    if (!textBlocks || !formulas) return kStatusRefused;
    TTextRangeInfo info;
    if (!ValueToTextRange(rangeValue, &info, true, true)) return kStatusRefused;
    CTextBlockList* blocks = textBlocks;
    const TRangeInfoFree freed{blocks, &info};
    TTextRange range{info.start, info.end, kFormulaRangeFlags};
    // A caret inside a formula's result, or a range within it, stands for that formula: the
    // new one takes its place.
    int32_t first = 0;
    int32_t last = 0;
    struct TWidened {
        CTextBlockList* blocks;
        int32_t start = 0;
        int32_t end = 0;
        ~TWidened() {
            if (start) blocks->FreeTP(start);
            if (end) blocks->FreeTP(end);
        }
    } widened{blocks};
    if (CTextFormulaEditInterface::FormulaElementOver(this, blocks->PosOfTP(info.start),
                                                      blocks->PosOfTP(info.end), &first, &last)) {
        widened.start = blocks->NewTPAt(first, 0);
        widened.end = blocks->NewTPAt(last, 0);
        range.start = widened.start;
        range.end = widened.end;
    }
    ToPasteForm(this, &range, undo);
    const char16_t space = u' ';
    if (ReplaceText(&range, style, &space, 1, 0) < 0) return kStatusInsertionRefused;
    // The element over the space, in its stored form.
    const int32_t from = std::min(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
    const TTextRange over{blocks->NewTPAt(from, 0), blocks->NewTPAt(from + 1, 0), 0};
    const auto code = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
    ToStoredForm(formulas, code);
    TTextElemRecord record;
    TAddress address(this, code);
    TValue receiver;
    address.ToValue(&receiver);
    // An address value hands its address over, any other value is the formula's source.
    const bool fromAddress = formula && formula->Type() == kTypeAddressRef;
    TMessage message(fromAddress ? kMsgCreateTAddressFormula : kMsgCreateFormula, this);
    if (formula)
        message.AppendMessage(1, kElemDirectObject, kEncodeCopy, const_cast<TValue*>(formula));
    message.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    const uint16_t flags = tag == kPropFormulaTextLocal ? kFormulaLocalForm : 0;
    message.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                          static_cast<uint32_t>(flags));
    try {
        service->Message(&message);
    } catch (...) {
        formulas->DeleteTextElem(code, false, false);
        BreakTypingUndo();
        throw;
    }
    // A formula the service did not attach leaves only the space.
    if (!formulas->GetTextElem(code, &record) || record.Data<int32_t>(kFormulaNumberAt) == 0)
        formulas->DeleteTextElem(code, false, false);
    return kStatusStyleChanged;
}

int32_t CWordContents::InsertChapter(const TValue* rangeValue, const TValue* name, bool undo,
                                     CStyle* style) {
    if (!textBlocks) return kStatusRefused;
    TempRef<CStr> format(name ? name->AcquireStr() : nullptr);
    TTextRangeInfo info;
    if (!ValueToTextRange(rangeValue, &info, true, true)) return kStatusRefused;
    CTextBlockList* blocks = textBlocks;
    const TRangeInfoFree freed{blocks, &info};
    TTextRange range{info.start, info.end, 0};
    if (!(PastePreflight(&range) & kPreflightAllowed)) return kStatusInsertionRefused;
    // A format without a level makes no number: nothing changed, and the answer says so (an
    // import that asked for a number then knows it has none).
    TempRef<TTempStream> code(new TTempStream);
    if (!format || CChapters::ParseChapterFormat(format.Get(), code.Get()) == 0) return 0;
    CChapters* list = Chapters(true);
    if (!list) return kStatusRefused;
    ToPasteForm(this, &range, undo);
    if (ReplaceTextWithString(&range, format.Get(), style, 0) < 0) return kStatusInsertionRefused;
    TTextRange over = range;
    OrderRange(&over);
    CTPList* tps = blocks->TPList();
    TTextElemRecord record;
    record.head.range.start = tps->CloneTP(over.start, kTPSourceFlags, 0);
    record.head.range.end = tps->CloneTP(over.end, kTPSourceFlags, 0);
    record.head.flags = kElemRefusePartial;
    int16_t index = 0;
    uint32_t made = 0;
    try {
        index = list->AddFormat(*format.Get());
        record.SetData<int16_t>(kChapterFormatAt, index);
        made = list->CreateTextElem(&record);
    } catch (...) {
        if (index) list->Formats()->DeleteAt(index);
        blocks->FreeTP(record.head.range.start);
        blocks->FreeTP(record.head.range.end);
        throw;
    }
    ToStoredForm(list, made);
    list->RequestRecalc(made);
    return kStatusStyleChanged;
}

void CWordContents::RegisterStyleChangeMessage() {
    CObject::RegisterMessageMethod(&sClass, kMsgStyleChanged, &StyleChangeHandler);
}

int32_t CWordContents::HandleStyleChange(uint32_t kind) {
    if (kind == kStyleKindValueFormats) {
        // The formulas of the main text show their values anew.
        CFormulas* list = Formulas(false);
        if (list && textBlocks) {
            const int32_t end = noteArea.start ? noteArea.start : bodyRange.end;
            list->ForceRecalc(TTextRange{bodyRange.start, end, 0});
        }
        return 0;
    }
    if (kind == kCDrawStyleClassTag) {
        // A frame line of another width gives its floating objects another inset.
        if (CFloatingObjects* list = FloatingObjects(false))
            for (int32_t i = 1; i <= list->Count(); ++i) {
                const uint32_t code = ElementCode(kElemKindFloating, i);
                TTextElemRecord record;
                if (!list->GetTextElem(code, &record) || !record.head.Valid() ||
                    !list->RecalcInset(&record))
                    continue;
                list->ReplaceTextElem(code, &record);
                list->ForceReflow(record, code);
            }
        return 0;
    }
    if ((kind != kCCharStyleClassTag && kind != kCParaStyleClassTag) || !styleRuns || !textBlocks)
        return 0;
    const bool paragraphs = kind == kCParaStyleClassTag;
    CTextBlockList* blocks = textBlocks;
    const int32_t runs = styleRuns->Runs();
    const int32_t length = blocks->TextLength();
    int32_t changed = 0;
    for (int32_t i = 1; i <= runs; ++i) {
        CStyle* style = paragraphs ? static_cast<CStyle*>(styleRuns->ParaStyleAt(i))
                                   : static_cast<CStyle*>(styleRuns->RunCharStyle(i));
        // Seeds are 16-bit counters compared as they stand.
        if (!style || style->DocuStyleStamp() <= styleChangeSeed) continue;
        const int32_t from = blocks->PosOfTP(styleRuns->RunAt(i).start);
        int32_t to = i < runs ? blocks->PosOfTP(styleRuns->RunAt(i + 1).start) : length;
        if (paragraphs && to > from) {
            TBlockCursor cursor(blocks, 0);
            to = std::max(to, cursor.ParagraphEnd(to - 1));
        }
        to = std::min(to, length);
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        blocks->InvalidateRange(&range, kInvalidateChangedStyles);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        ++changed;
    }
    if (changed) {
        // The text's selections show the styles of their text anew (the formatting palette
        // follows them at once); a changed paragraph style may move every caret.
        for (const TempRef<CTextSelList>& selection : CollectTextSelections(0, true)) {
            if (paragraphs) selection->SetCaretBlink(false);
            selection->SelectedChanged(kind, true);
        }
        SeparatorChanged(true);
    }
    if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
        styleChangeSeed = document->LastChangeSeed();
        // Views of the text hear of its lines laid out anew; the frames of layouts that show
        // it are views of the layout: the document's windows draw again.
        if (changed) document->FociChanged(false);
    }
    if (changed) HandleStyleChange(kStyleKindValueFormats);
    return changed;
}

int32_t CWordContents::CountLines(const TTextRange& given, int32_t slot) {
    int32_t count = 0;
    try {
        if (!textBlocks || !given.start || !given.end) return -1;
        CTextBlockList* blocks = textBlocks;
        TTextRange range = given;
        OrderRange(&range);
        const int32_t from = blocks->PosOfTP(range.start);
        const int32_t to = blocks->PosOfTP(range.end);
        // A container that is no chain has one reflow for both ends.
        CTextReflow* first = nullptr;
        CTextReflow* last = nullptr;
        if (slot >= 1 && !PipelineOfSlot(slot)) {
            first = last = SlotReflow(slot);
        } else {
            const int32_t limit = blocks->TextLength();
            first = ReflowAtPosition(from, false, slot, limit, 0);
            last = ReflowAtPosition(to, true, slot, limit, 0);
            if (!first) first = last;
        }
        if (!first || !last) return -1;
        TBusyReflows busy;
        busy.Enter(first);
        if (last != first) busy.Enter(last);
        // An own window's reflow that shows only part of the range: the range is laid out
        // on its own.
        if (first->Flags() & kReflowOwnWindow) {
            const int32_t firstTP = first->FirstTP();
            const int32_t lastTP = first->LastTP();
            if ((firstTP && from < blocks->PosOfTP(firstTP)) ||
                (lastTP && to > blocks->PosOfTP(lastTP))) {
                CountLinesInPieces(this, first, range, &count);
                return count == 0 ? 1 : count;
            }
        }
        int32_t steps = 0;
        for (CTextReflow* reflow = first; reflow && steps < kMaxCountedReflows;
             reflow = reflow->Next(), ++steps) {
            const int32_t startLine =
                reflow == first
                    ? std::max(reflow->FindLine(range.start, 0, kModeLineAfter), kFirstLinePosition)
                    : kFirstLinePosition;
            if (reflow == last) {
                const int32_t endLine = reflow->FindLine(range.end, startLine, kModeLineBefore);
                count += LinesBetween(reflow, startLine, std::max(endLine, startLine));
                break;
            }
            count += LinesBetween(reflow, startLine, LastLinePosition(reflow));
        }
    } catch (CException* e) {
        e->Release();
        return count > 0 ? -count : -1;
    }
    return count == 0 ? 1 : count;
}
