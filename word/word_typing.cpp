// What the text gives its typing undo records and its markers: the records themselves, the
// hidden scrap texts, copies of ranges between texts, the name dictionary and the index list.
#include "word/word_contents.h"

#include "components/styles/style.h"
#include "core/dictionaries/dictionary.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/undo_word.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "components/styles/style_list.h"
#include "text/styles/text_styles.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The cluster type of a hidden scrap text.
constexpr uint32_t kScrapClusterType = 0x15E0842;
// How a change of characters' marking bits is laid out again: the end extended, the change
// passed on, the end looked up one character earlier.
constexpr uint16_t kInvalidateCharBits = 11;
// The break-before code of a paragraph without a break ("----").
constexpr uint32_t kBreakBeforeNone = 0x2D2D2D2D;

} // namespace

CUndoWord* CWordContents::BeginTypingUndo(uint32_t kind, bool continueRecord,
                                          const TTextRange* range) {
    CActor* context = UndoContext();
    CUndoBehavior* undo =
        context ? static_cast<CUndoBehavior*>(context->FindBehavior(kCUndoBehaviorClassTag))
                : nullptr;
    const bool merge =
        continueRecord && !(textFlags & (kTextFlagNoUndoMerge | kTextFlagNoTypingUndo));
    const bool none = (textFlags & kTextFlagNoTypingUndo) != 0;
    textFlags &= ~(kTextFlagNoUndoMerge | kTextFlagNoTypingUndo);
    if (!undo || !undo->Recording() || none) return nullptr;
    CUndoWord* record = nullptr;
    if (merge && kind == kUndoKindTyping) {
        CUndoer* last = undo->AcquireMostRecentUndoer();
        if (last && last->IsA(kCUndoWordClassTag)) {
            auto* word = static_cast<CUndoWord*>(last);
            // A record taken back by Undo waits for Redo: new typing starts a step of its own,
            // as does typing away from the text the record covers.
            if (word->PipeHead() == this && word->UndoKind() == kUndoKindTyping &&
                word->ElementKey() == 0 && !word->Undone() && (!range || word->Adjoins(*range)))
                record = word;
        }
        if (last) last->Release();
    }
    if (!record) {
        TSafeObjPtr made(new CUndoWord(this, 0, kind));
        record = static_cast<CUndoWord*>(made.Get());
        undo->AddUndo(record);
        // The behaviour holds it now, or dropped it.
        CUndoer* last = undo->AcquireMostRecentUndoer();
        if (last) last->Release();
        if (last != record) return nullptr;
    }
    if (range) {
        TSimpleTextSelection r;
        r.start = range->start;
        r.end = range->end;
        record->PreserveText(r, false);
    }
    return record;
}

CObject* CWordContents::NewScrapText() {
    Sorvex::IItemRecord* own = ClusterItem();
    if (!own) return nullptr;
    own->AddRef();
    RClusterItem mine{RItem(own)};
    IClusterStore* store = mine.Container();
    if (!store) return nullptr;
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, kScrapClusterType, 1);
    auto* scrap = new CWordContents(placeholder, 0);
    cluster.SetClusterHead(scrap, &placeholder);
    scrap->Release();
    scrap->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    scrap->SetTextFlags(kTextFlagsScrap, kTextFlagsScrap);
    return scrap;
}

void CWordContents::CopyTextFrom(const TTextRange& range, CObject* source,
                                 const TTextRange& sourceRange) {
    auto* from = dynamic_cast<CWordContents*>(source);
    if (!from || !from->textBlocks || !textBlocks) ThrowError(kStatusBadParameter);
    CTextBlockList* theirs = from->textBlocks;
    TTextRange r = sourceRange;
    from->OrderRange(&r);
    const int32_t s = theirs->PosOfTP(r.start);
    const int32_t e = theirs->PosOfTP(r.end);
    const std::u16string chars = TextChars(theirs, s, e - s);
    // The character style of each piece comes along: from a text of another document (the
    // clipboard's, say) it is brought into this document's sheet first, with one use that is
    // given back once the pieces have it.
    std::vector<std::pair<int32_t, int32_t>> styles; // offset, style
    struct TBrought {
        CTextStyles* sheet;
        std::vector<std::pair<int32_t, int32_t>> indexes; // theirs, ours
        ~TBrought() {
            for (const auto& [theirs, ours] : indexes)
                if (ours > 0) sheet->UseFreeAt(ours, false);
        }
        int32_t Ours(CTextStyles* from, int32_t index) {
            if (index <= 0 || !sheet || !from || from == sheet) return index;
            for (const auto& [theirs, ours] : indexes)
                if (theirs == index) return ours;
            indexes.push_back({index, 0});
            indexes.back().second = sheet->Transfer(from, index, kStyleTransferPieceCopy, 0);
            return indexes.back().second;
        }
    } brought{textStyles, {}};
    if (from->styleRuns && from->textStyles && textStyles) {
        for (int32_t p = s; p < e;) {
            int32_t at = theirs->NewTPAt(p, 0);
            TFoundRun found;
            from->styleRuns->FindRun(at, &found);
            theirs->FreeTP(at);
            CCharStyle* style = found.run ? from->styleRuns->RunCharStyle(found.run) : nullptr;
            styles.push_back({p - s, style ? brought.Ours(from->textStyles, style->Index()) : 0});
            int32_t next = e;
            if (found.run + 1 <= from->styleRuns->Runs())
                next = std::min(e, theirs->PosOfTP(from->styleRuns->RunAt(found.run + 1).start));
            if (next <= p) break;
            p = next;
        }
    }
    CStyle* first = nullptr;
    if (!styles.empty() && styles.front().second > 0)
        first = textStyles->TextStyleAt(styles.front().second, kCCharStyleClassTag);
    TTextRange into = range;
    OrderRange(&into);
    const int32_t at = textBlocks->PosOfTP(into.start);
    ReplaceText(&into, first, chars.data(), static_cast<int32_t>(chars.size()), 0);
    for (size_t i = 1; i < styles.size(); ++i) {
        if (styles[i].second <= 0) continue;
        const int32_t end =
            i + 1 < styles.size() ? styles[i + 1].first : static_cast<int32_t>(chars.size());
        int32_t a = textBlocks->NewTPAt(at + styles[i].first, 0);
        int32_t b = textBlocks->NewTPAt(at + end, 0);
        ChangeCharProperty(a, b, styles[i].second);
        textBlocks->FreeTP(a);
        textBlocks->FreeTP(b);
    }
    // Floating objects take their components along: moved into and out of an undo store,
    // else copied and transferred once all are in. Footnotes take their notes along, so that
    // a footnote put back by Undo or Redo, or copied, has its note again; chapter numbers take
    // their formats along, and the text they come into renumbers. Hyperlinks take their own
    // copy of their address, or resolve their target anew, so that a link put back by Undo,
    // moved by a drag or copied still leads where it led. Editions take a copy of their
    // section, so that a subscribed or published run put back by Undo is linked again.
    CFloatingObjects* floating = from->FloatingObjects(false);
    // A footnote's reference stands in the body: a piece of the note area (a note's own text
    // copied with its footnote) holds none, and the source's notes are not walked for it.
    CFootnotes* notes = from->InNoteAreaOnly(r) ? nullptr : from->Footnotes(false);
    CChapters* chapters = from->Chapters(false);
    CWordEditions* editions = from->Editions(false);
    CHyperLinks* links = from->HyperLinks(false);
    if ((floating || (notes && notes->AnyValid()) || (chapters && chapters->AnyValid()) ||
         (editions && editions->AnyValid()) || (links && links->AnyValid())) &&
        e > s) {
        TTextRange placed{textBlocks->NewTPAt(at, 0), textBlocks->NewTPAt(at + (e - s), kTPAfter),
                          0};
        try {
            if (floating) {
                floating->TransferParts(r, this, placed, kTransferWithinText);
                if (CFloatingObjects* made = FloatingObjects(false)) made->FinnishTransfer();
            }
            if (notes) {
                const int32_t count = FootnoteCount();
                notes->TransferParts(r, this, placed, kTransferWithinText);
                RenumberAddedFootnotes(placed, FootnoteCount() - count);
            }
            if (chapters) chapters->TransferParts(r, this, placed, kTransferWithinText);
            if (editions) editions->TransferParts(r, this, placed, kTransferWithinText);
            if (links && links->AnyValid())
                links->TransferParts(r, this, placed, kTransferWithinText);
        } catch (...) {
            textBlocks->FreeTP(placed.start);
            textBlocks->FreeTP(placed.end);
            throw;
        }
        textBlocks->FreeTP(placed.start);
        textBlocks->FreeTP(placed.end);
    }
}

void CWordContents::TransposeChars(const TTextRange& range) {
    TTextRange r = range;
    OrderRange(&r);
    const int32_t s = textBlocks->PosOfTP(r.start);
    if (textBlocks->PosOfTP(r.end) - s != 2) return;
    std::u16string two = TextChars(textBlocks, s, 2);
    std::swap(two[0], two[1]);
    ReplaceText(&r, nullptr, two.data(), 2, 0);
}

int32_t CWordContents::DeleteTyped(const TTextRange& range, bool forward) {
    if (!textBlocks) return 1;
    TTextRange r = range;
    OrderRange(&r);
    CTPList* tps = textBlocks->TPList();
    int32_t s = textBlocks->PosOfTP(r.start);
    int32_t e = textBlocks->PosOfTP(r.end);
    // A caret deletes one character beside it, never the end-of-text mark.
    int32_t last = textBlocks->PosOfTP(CurrentRangeEndTP());
    int32_t first = textBlocks->PosOfTP(BodyRange().start);
    if (noteArea.start && e > textBlocks->PosOfTP(bodyRange.end)) {
        // Behind the body only a footnote's own text is edited: its number and its paragraph
        // end, which hold the note together, and the notes around it stay.
        if (!FootnoteTextAround(s, &first, &last) || e > last) return 1;
    }
    if (s == e) {
        if (forward ? e >= last : s <= first) return 1;
        if (forward)
            ++e;
        else
            --s;
    }
    const TTextRange gone{textBlocks->NewTPAt(s, 0), textBlocks->NewTPAt(e, 0), 0};
    int32_t answer = 0;
    if (!(PastePreflight(&gone) & kPreflightAllowed)) {
        answer = -1;
    } else {
        BeginTypingUndo(kUndoKindTyping, true, &gone);
        answer = ReplaceText(&gone, nullptr, nullptr, 0, 0) < 0 ? -1 : 0;
    }
    tps->DisposeTP(gone.start);
    tps->DisposeTP(gone.end);
    return answer;
}

int32_t CWordContents::TransposeTyped(const TTextRange& range) {
    if (!textBlocks) return kStatusRefused;
    TTextRange r = range;
    OrderRange(&r);
    const int32_t s = textBlocks->PosOfTP(r.start);
    if (textBlocks->PosOfTP(r.end) - s != 2) return kStatusRefused;
    const std::u16string two = TextChars(textBlocks, s, 2);
    for (char16_t c : two)
        if (c == u'\r' || c == 0xB || c == 0xE834 || c == 0xE835) return kStatusRefused;
    if (two[0] == two[1]) return kStatusRefused;
    if (CUndoWord* record = BeginTypingUndo(kUndoKindTranspose, false, nullptr))
        record->SetRange({r.start, r.end, 0});
    TransposeChars(r);
    return 0;
}

void CWordContents::RemoveWhiteSpaceAfter(int32_t pointer) {
    if (!textBlocks) return;
    const int32_t at = textBlocks->PosOfTP(pointer);
    const int32_t end = textBlocks->PosOfTP(CurrentRangeEndTP());
    int32_t n = 0;
    {
        TBlockCursor cursor(textBlocks, at);
        while (at + n < end) {
            const char16_t c = cursor.NextChar();
            if (c != u' ' && c != u'\t') break;
            ++n;
        }
    }
    if (n == 0) return;
    const TTextRange gone{textBlocks->NewTPAt(at, 0), textBlocks->NewTPAt(at + n, 0), 0};
    ReplaceText(&gone, nullptr, nullptr, 0, 0);
    textBlocks->FreeTP(gone.start);
    textBlocks->FreeTP(gone.end);
}

bool CWordContents::ApplyNextParaStyle(int32_t pointer) {
    if (!textBlocks || !textStyles) return false;
    const int32_t at = textBlocks->PosOfTP(pointer);
    CParaStyle* para = ParagraphStyleAt(at);
    if (!para) return false;
    const int32_t next = para->GetStyleInfo(0)->linkedStyle;
    if (next <= 0 || next == para->Index() || !textStyles->TextStyleAt(next, kCParaStyleClassTag))
        return false;
    const int32_t from = textBlocks->NewTPAtParagraphStart(pointer);
    ApplyParagraphStyle(from, from, next);
    textBlocks->FreeTP(from);
    // A style holds from its paragraph on: the paragraph behind keeps the style it had.
    const int32_t behind = textBlocks->NewTPAtParagraphEnd(pointer);
    if (textBlocks->PosOfTP(behind) < textBlocks->TextLength())
        ApplyParagraphStyle(behind, behind, para->Index());
    textBlocks->FreeTP(behind);
    return true;
}

bool CWordContents::ClearOwnBreakBefore(int32_t pointer) {
    if (!textBlocks || !textStyles) return false;
    CParaStyle* para = ParagraphStyleAt(textBlocks->PosOfTP(pointer));
    if (!para) return false;
    uint32_t own = 0;
    {
        TStyleOwnData data(para);
        if (!data.Get() || data.Get()->GetTypedData(kParaPropBreakBefore, kTypeEnumeration, &own,
                                                    sizeof own) != sizeof own)
            return false;
    }
    if (own == kBreakBeforeNone) return false;
    // The slot's extra use moves to the variant without the break.
    const TValue none(kTypeEnumeration, kBreakBeforeNone);
    auto slot = static_cast<int16_t>(para->Index());
    UseStyle(slot);
    const int32_t status = textStyles->SetDirectProperty(&slot, kParaPropBreakBefore, &none, 0);
    const bool changed = status >= 0 && slot > 0 && slot != para->Index();
    if (changed) {
        const int32_t from = textBlocks->NewTPAtParagraphStart(pointer);
        ApplyParagraphStyle(from, from, slot);
        textBlocks->FreeTP(from);
        const int32_t behind = textBlocks->NewTPAtParagraphEnd(pointer);
        if (textBlocks->PosOfTP(behind) < textBlocks->TextLength())
            ApplyParagraphStyle(behind, behind, para->Index());
        textBlocks->FreeTP(behind);
    }
    ReleaseStyle(slot);
    return changed;
}

void CWordContents::CharBitsChanged(const TTextRange& range) {
    if (!textBlocks) return;
    TTextRange r = range;
    textBlocks->InvalidateRange(&r, kInvalidateCharBits);
    BroadcastChangeNotification(r, true);
}

void CWordContents::RangeValueOf(const TTextRange& range, TValue* out) {
    if (!textBlocks) ThrowError(kStatusBadParameter);
    CTPList* tps = textBlocks->TPList();
    TTextRange copy{tps->CloneTP(range.start, 0, 0), tps->CloneTP(range.end, 0, 0), 0};
    NewSelectionValue(&copy, nullptr, 0, out);
}

void CWordContents::SelectionValueOf(const TTextRange* range, CObject* owner, uint16_t kind,
                                     TValue* out) {
    if (!textBlocks) ThrowError(kStatusBadParameter);
    if (!range) {
        TTextRangeInfo empty;
        RangeValue(&empty, out, kind);
        return;
    }
    CTPList* tps = textBlocks->TPList();
    TTextRange copy{tps->CloneTP(range->start, 0, 0), tps->CloneTP(range->end, 0, 0), 0};
    NewSelectionValue(&copy, owner, kind, out);
}

int32_t CWordContents::ParaStyleStartingAt(int32_t pointer) {
    if (!styleRuns) return 0;
    TFoundRun found;
    if (!styleRuns->FindRun(pointer, &found) || !styleRuns->IsParaRun(found.run)) return 0;
    return styleRuns->RunAt(found.run).style;
}

void CWordContents::SetParaStyleAt(int32_t pointer, int32_t paraStyle) {
    ApplyParagraphStyle(pointer, pointer, paraStyle);
    UseParaStyle(paraStyle, false); // the paragraph took a use of its own
}

void CWordContents::UseParaStyle(int32_t paraStyle, bool use) {
    if (!textStyles || paraStyle < 1) return;
    if (use)
        textStyles->UseFreeAt(paraStyle, true);
    else
        textStyles->DeleteAt(paraStyle);
}

CUDict* CWordContents::CalcPropertyDict(bool create) {
    auto* names = static_cast<CUDict*>(GetPropertyList(kListKeyCalcNames));
    if (!names && create) {
        names = new CUDict(this, kTypeInt32, 4, 0);
        names->SetListKey(kListKeyCalcNames);
        names->SetFilter(kMarkerNamesFilter);
        AddPropertyList(names);
    }
    return names;
}

void CWordContents::DropCalcPropertyDict() {
    if (CUDict* names = CalcPropertyDict(false)) RemovePropertyList(names);
}

void CWordContents::AddElementName(const CStr& name, uint32_t code) {
    CUDict* names = CalcPropertyDict(true);
    const int32_t at = names->Set(name, nullptr);
    const TValue value(kTypeInt32, code);
    names->VReplaceAt(at, &value);
}

CINDEXList* CWordContents::IndexList(bool create) {
    auto* list = static_cast<CINDEXList*>(GetPropertyList(kListKeyIndexEntries));
    if (!list && create) {
        list = new CINDEXList(this);
        AddPropertyList(list);
    }
    return list;
}

uint32_t CWordContents::CreateINDEXEntry(const TTextRange& range, int32_t, int32_t) {
    // The document's index gathers the entries of its texts (a clipboard copy has none).
    if (auto* document = dynamic_cast<CMivoDocument*>(Document());
        document && !(ComponentFlags() & kCompUnnamed)) {
        try {
            document->INDEXComponent(true);
        } catch (CException* e) {
            e->Release(); // the entry is kept all the same; the index finds it when it is made
        }
    }
    CTextMarkersList* markers = TextMarkers(true);
    if (!markers || !textBlocks) return 0;
    TTextRange r = range;
    OrderRange(&r);
    CTPList* tps = textBlocks->TPList();
    TTextElemRecord record;
    record.head.range.start = tps->CloneTP(r.start, 0, 0);
    record.head.range.end = tps->CloneTP(r.end, kTPAfter, 0);
    const uint32_t code = markers->CreateTextElem(&record);
    if (code != 0) IndexList(true)->AddEntry(code);
    return code;
}

CCalculatedText* CWordContents::MarkersList(bool create) {
    return TextMarkers(create);
}

int32_t CWordContents::ReferenceCount() {
    CWordRefAdmin* admin = RefAdmin(false);
    return admin ? admin->Count() : 0;
}
