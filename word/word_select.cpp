// CWordContents: the select and delete messages naming a range of the text. A selected range
// becomes the single record of the text's selection (the selection that sent the message,
// else the one that got its context target last); a token that names no range is the
// component's to select. A deleted range goes as one step of the user's undo.
#include "word/word_contents.h"

#include "components/kernel/mivo_sel.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "word/text_selection_value.h"

#include <utility>

namespace {

CTextSelList* TextSelectionOf(CObject* candidate, CObject* text) {
    if (!CObject::IsA(candidate, kCTextSelListClassTag)) return nullptr;
    auto* selection = static_cast<CTextSelList*>(candidate);
    return selection->Component() == text && selection->WordSelection() ? selection : nullptr;
}

uintptr_t SelectRangeHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CWordContents*>(self)->RevealAndSelect(message));
}

uintptr_t MakeFootnoteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CWordContents*>(self)->MakeFootnoteMsg(message));
}

uintptr_t DeleteRangeHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CWordContents*>(self)->DeleteRangeMsg(message));
}

// The deletion's own elements: whether it keeps out of the undo (16-bit).
constexpr uint32_t kElemDeleteNoUndo = 0x7D1D7;
// A footnote made without an undo step (a file being read makes its notes so).
constexpr uint32_t kElemFootnoteNoUndo = 0x7D247;
// A token that names no range of this text.
constexpr int32_t kStatusBadToken = static_cast<int32_t>(0x8007D048);
// The text could not enter the footnote.
constexpr int32_t kStatusFootnoteRefused = static_cast<int32_t>(0x815E0828);

} // namespace

void CWordContents::RegisterSelectMessage() {
    CObject::RegisterMessageMethod(&sClass, kMsgSelect, &SelectRangeHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgDelete, &DeleteRangeHandler);
    for (uint32_t t : {kMsgMakeFootnote, kMsgMakeFootnote | kMsgQueryBit})
        CObject::RegisterMessageMethod(&sClass, t, &MakeFootnoteHandler);
}

CTextSelList* CWordContents::SelectionToSelectIn(CObject* sender) {
    if (CTextSelList* own = TextSelectionOf(sender, this)) return own;
    for (CMivoSel* s = Selections(); s; s = s->NextSelection())
        if (CTextSelList* selection = TextSelectionOf(s, this)) return selection;
    return nullptr;
}

int32_t CWordContents::SelectRangeMsg(TMessage* message) {
    if (!message || !textBlocks) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target || !TToken::IsToken(target.Get())) return kStatusPassToBase;
    const auto* token = static_cast<const TToken*>(target.Get());
    if (token->Object() != this || token->IsPropertyToken()) return kStatusPassToBase;
    TValue* part = token->PartCode();
    if (!part || !TextSelectionRecord(part) || !HasTextRange(part)) return kStatusPassToBase;
    if (message->IsQuery()) return 0;
    CTextSelList* selection = SelectionToSelectIn(message->Sender());
    if (!selection) return 0; // no selection of this text shows the range
    TTextRangeInfo range;
    ValueToTextRange(part, &range, false, false);
    TTextSelection record;
    record.range.start = range.start;
    record.range.end = range.end;
    record.startAffinity = static_cast<int8_t>(range.startSide);
    record.endAffinity = static_cast<int8_t>(range.endSide);
    record.backwards = range.backwards;
    selection->FlushTyping();
    if (selection->Count() == 1) {
        selection->WordSelection()->ReplaceSelection(1, record, true);
        selection->WordSelection()->UpdateSelection(nullptr);
        selection->SelectionChanged();
    } else {
        while (selection->Count() > 0)
            selection->RemoveSelectionAt(1, false);
        selection->AddSelection(record, false);
    }
    return 0;
}

int32_t CWordContents::MakeFootnoteMsg(TMessage* message) {
    if (!message || !textBlocks) return kStatusPassToBase;
    CTextSelList* actor = TextSelectionOf(message->Sender(), this);
    // A range from the body into the notes takes no footnote: its reference would go into the
    // notes, behind the selection.
    if (message->IsQuery()) {
        // Only a text selection can make a footnote: any other sender's question is not ours.
        if (!actor) return kStatusPassToBase;
        if (actor->Count() != 1) ThrowError(kStatusNeedsSingleSelection);
        const TTextSelection record = actor->RecordAt(1);
        TTextRange range{record.range.start, record.range.end, 0};
        OrderRange(&range);
        if (!TakesFootnoteOver(range)) ThrowError(kStatusFootnoteInNoteArea);
        return 0;
    }
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target) return 0;
    if (!TToken::IsToken(target.Get())) ThrowError(kStatusBadToken);
    const auto* token = static_cast<const TToken*>(target.Get());
    if (token->Object() != this || token->IsPropertyToken()) ThrowError(kStatusBadToken);
    TTextRangeInfo range;
    if (!ValueToTextRange(token->PartCode(), &range, false, false)) ThrowError(kStatusBadToken);
    TRangeInfoFree release{textBlocks, &range};
    TTextRange anchor{range.start, range.end, 0};
    OrderRange(&anchor);
    if (!TakesFootnoteOver(anchor)) ThrowError(kStatusFootnoteInNoteArea);
    TempRef<TValue> noUndo(message->LookupElement(kElemFootnoteNoUndo));
    const bool undo = !(noUndo && noUndo->payload != 0);
    TTextElemRecord element;
    const uint32_t code = InsertFootnote(anchor, &element, undo, 0);
    if (code == 0) ThrowError(kStatusFootnoteRefused);
    if (!actor) return 0;
    // The footnote's characters went in without the lines being told: the flow that shows the
    // selection lays its container out again at once, its notes with it, so that the reference
    // and the note show before the caret goes into the note. The containers behind it take
    // the text it hands on, and the numbers that follow, from the reflow thread.
    if (auto* flow = dynamic_cast<CTextReflow*>(CObject::TestZombie(actor->Reflow()))) {
        // The container whose share holds the reference, which need not be the one the
        // selection was made in (a chain of frames).
        const int32_t at = textBlocks->PosOfTP(anchor.start);
        if (CTextReflow* holder =
                ReflowAtPosition(at, true, flow->ContainerSlot(), textBlocks->TextLength(), 0))
            flow = holder;
        CTextReflow* head = flow->ChainHead();
        head->ResetChain(true);
        head->DoReflow(0, nullptr, false);
        head->ReflowContainerNow();
        if (CFootnoteReflow* notes = head->FootnoteReflow()) notes->RunQueuedFootnoteLayout();
        head->InvalidateViews(nullptr);
    }
    // The caret goes to the end of the note's own text, where the user types the note.
    actor->ForgetSelectionToken();
    TTextRange note{element.Data<int32_t>(kFootnoteTextAt),
                    element.Data<int32_t>(kFootnoteTextAt + 4), 0};
    OrderRange(&note);
    actor->PostSelectRange({note.end, note.end, 0});
    return 0;
}

int32_t CWordContents::DeleteRangeMsg(TMessage* message) {
    if (!message || !textBlocks) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target || !TToken::IsToken(target.Get())) return kStatusPassToBase;
    const auto* token = static_cast<const TToken*>(target.Get());
    if (token->Object() != this || token->IsPropertyToken()) return kStatusPassToBase;
    if (message->IsQuery()) return 0;
    // The selection the deletion was made in.
    CTextSelList* context = SelectionToSelectIn(message->Sender());
    CObject* asked = context ? static_cast<CObject*>(context) : this;
    const int32_t want = asked->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    TValue* part = token->PartCode();
    TempRef<TValue> noUndoValue(message->LookupElement(kElemDeleteNoUndo));
    const bool noUndo = noUndoValue && static_cast<int16_t>(noUndoValue->payload) != 0;
    if (!part || part->IsEmpty()) {
        DeleteComp(message, noUndoValue ? static_cast<int16_t>(noUndoValue->payload) : 0);
        return 0;
    }
    int32_t answer = 0;
    if (HasTextRange(part)) {
        TTextRangeInfo range;
        ValueToTextRange(part, &range, false, false);
        TRangeInfoFree release{textBlocks, &range};
        const TTextRange gone{range.start, range.end, 0};
        answer = DeleteText(&gone, false, false, noUndo);
    }
    // The selection's ranges moved with the text: it names them anew and redraws its marks.
    if (context) {
        context->ForgetSelectionToken();
        context->ScheduleHilite(0);
    }
    if (answer < 0) ThrowError(answer);
    return 0;
}

void CWordContents::SmartContext(TSimpleTextSelection* out, const TSimpleTextSelection* selection) {
    if (!out || !selection || !textBlocks) ThrowError(kStatusBadParameter);
    TTextRange ordered{selection->start, selection->end, 0};
    OrderRange(&ordered);
    TTextRange context{bodyRange.start, bodyRange.end, 0};
    CFootnotes* notes = Footnotes(false);
    if (notes && noteArea.start &&
        textBlocks->PosOfTP(ordered.start) > textBlocks->PosOfTP(bodyRange.end)) {
        const int32_t a = textBlocks->PosOfTP(ordered.start);
        const int32_t b = textBlocks->PosOfTP(ordered.end);
        TTextElemIter it(notes);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            TTextRange own{record.Data<int32_t>(kFootnoteTextAt),
                           record.Data<int32_t>(kFootnoteTextAt + 4), 0};
            int32_t s = textBlocks->PosOfTP(own.start), e = textBlocks->PosOfTP(own.end);
            if (s > e) {
                std::swap(s, e);
                std::swap(own.start, own.end);
            }
            const bool inside = a == b ? (a > s - 1 && a < e + 1) : (a >= s - 1 && b <= e + 1);
            if (inside) {
                context = own;
                break;
            }
        }
    }
    out->start = textBlocks->NewTPAt(textBlocks->PosOfTP(context.start), 0);
    out->end = textBlocks->NewTPAt(textBlocks->PosOfTP(context.end), 0);
}
