// The replacement of search and replace in a word text: the set-data message with a string for
// a token that names a range of this text puts the string in the range's place (with a typing
// undo record unless the message asks for none) and answers a token naming what went in; over a
// range from the body into a note it only beeps; any other set-data goes on as for every
// component.
#include "word/word_contents.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"

#include <algorithm>

int32_t CWordContents::SetData(TMessage* message, const TValue* target, const TValue* value) {
    const auto* token =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : nullptr;
    TValue* part = token ? token->PartCode() : nullptr;
    if (!message || !token || !value || value->Type() != kCStrClassTag || token->Object() != this ||
        token->Property() != 0 || !part || !TextBlocks() || !HasTextRange(part))
        return CMivoComponent::SetData(message, target, value);
    TempRef<CStr> string(value->AcquireStr());
    bool noUndo = false;
    if (TempRef<TValue> flag{message->LookupParameter(kElemSetDataNoUndo)})
        noUndo = flag->GetBoolean();
    CTextBlockList* blocks = TextBlocks();
    TTextRangeInfo info;
    ValueToTextRange(part, &info, false, false);
    const TRangeInfoFree freed{blocks, &info};
    const int32_t a = blocks->PosOfTP(info.start), b = blocks->PosOfTP(info.end);
    const int32_t from = std::min(a, b);
    const TTextRange range{info.start, info.end, 0};
    // A string put over a range from the body into a note (the AutoText palette's insert) is
    // refused: the sender (a replace that counts what it changed) reads 0 as done.
    if (BeepWhereInsertIsRefused(range)) return kStatusInsertionRefused;
    WaitWhileBusy();
    WantChange(0, 0, nullptr);
    if (!(PastePreflight(&range) & kPreflightAllowed)) return kStatusInsertionRefused;
    if (!noUndo) BeginTypingUndo(kUndoKindTyping, false, &range);
    CStr empty;
    if (ReplaceTextWithString(&range, string ? string.Get() : &empty, nullptr, 0) < 0)
        return kStatusInsertionRefused;
    // The token of what went in, when the message has a place for it.
    if (TempRef<TValue> result{message->LookupParameter(kElemResult)}) {
        const int32_t length = string ? string->Len() : 0;
        const TTextRange inserted{blocks->NewTPAt(from, 0),
                                  blocks->NewTPAt(from + length, kTPAfter), 0};
        TValue* selection = SelectionValue(&inserted, nullptr, 0);
        TToken answer(this, selection);
        selection->Release();
        message->SetElement(kElemResult, &answer, true);
    }
    return 0;
}
