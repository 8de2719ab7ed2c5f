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
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/text_selection_value.h"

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
