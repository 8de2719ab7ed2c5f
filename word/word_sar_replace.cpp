// The replacement of search and replace in a word text: the set-data message with a string for
// a token that names a range of this text puts the string in the range's place (with a typing
// undo record unless the message asks for none) and answers a token naming what went in.
#include "word/word_contents.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"

#include <algorithm>

namespace {

// The set-data message's element that asks for no undo record.
constexpr uint32_t kElemSetDataNoUndo = 0x7D247;

uintptr_t SetTextHandler(CObject* self, TMessage* message) {
    if (!message || message->IsQuery()) return StatusAnswer(kStatusPassToBase);
    auto* text = static_cast<CWordContents*>(self);
    TempRef<TValue> target(message->LookupParameter(kElemTarget));
    TempRef<TValue> data(message->LookupParameter(kElemData));
    if (!target || !TToken::IsToken(target.Get()) || !data || data->Type() != kCStrClassTag)
        return StatusAnswer(kStatusPassToBase);
    auto* token = static_cast<TToken*>(target.Get());
    TValue* part = token->PartCode();
    if (token->Object() != self || token->Property() != 0 || !part || !text->TextBlocks() ||
        !text->HasTextRange(part))
        return StatusAnswer(kStatusPassToBase);
    TempRef<CStr> string(data->AcquireStr());
    bool noUndo = false;
    if (TempRef<TValue> flag{message->LookupParameter(kElemSetDataNoUndo)})
        noUndo = flag->GetBoolean();
    CTextBlockList* blocks = text->TextBlocks();
    TTextRangeInfo info;
    text->ValueToTextRange(part, &info, false, false);
    const TRangeInfoFree freed{blocks, &info};
    const int32_t a = blocks->PosOfTP(info.start), b = blocks->PosOfTP(info.end);
    const int32_t from = std::min(a, b);
    const TTextRange range{info.start, info.end, 0};
    text->WaitWhileBusy();
    text->WantChange(0, 0, nullptr);
    if (!(text->PastePreflight(&range) & kPreflightAllowed))
        return StatusAnswer(kStatusInsertionRefused);
    if (!noUndo) text->BeginTypingUndo(kUndoKindTyping, false, &range);
    CStr empty;
    if (text->ReplaceTextWithString(&range, string ? string.Get() : &empty, nullptr, 0) < 0)
        return StatusAnswer(kStatusInsertionRefused);
    // The token of what went in, when the message has a place for it.
    if (TempRef<TValue> result{message->LookupParameter(kElemResult)}) {
        const int32_t length = string ? string->Len() : 0;
        const TTextRange inserted{blocks->NewTPAt(from, 0),
                                  blocks->NewTPAt(from + length, kTPAfter), 0};
        TValue* selection = text->SelectionValue(&inserted, nullptr, 0);
        TToken answer(text, selection);
        selection->Release();
        message->SetElement(kElemResult, &answer, true);
    }
    return 0;
}

} // namespace

void CWordContents::RegisterSaRReplaceMessage() {
    CObject::RegisterMessageMethod(&sClass, kMsgSetData, &SetTextHandler);
}
