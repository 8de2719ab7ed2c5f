// CWordContents: the select message naming a range of the text. The range becomes the single
// record of the text's selection (the selection that sent the message, else the one that got
// its context target last); a token that names no range is the component's to select.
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

} // namespace

void CWordContents::RegisterSelectMessage() {
    CObject::RegisterMessageMethod(&sClass, kMsgSelect, &SelectRangeHandler);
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
