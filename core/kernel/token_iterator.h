// TTokenIterator: walks a token or a token list and delivers its tokens as the flags ask:
// object tokens, the piece tokens of property tokens or the property tokens themselves, and
// elements that are no tokens. The low byte of the flags are the list iterator's options.
#pragma once

#include "core/kernel/value_list_iterator.h"

#include <cstdint>

class TSafeTokenPtr;
class TToken;
class TMessage;

constexpr uint16_t kTokenIteratePieces = 0x100;     // object tokens; property tokens as pieces
constexpr uint16_t kTokenIterateProperties = 0x200; // property tokens as they are
constexpr uint16_t kTokenIterateAny = 0x400;        // elements in their own type, tokens or not
constexpr uint16_t kTokenIterateAsStored =
    kTokenIteratePieces | kTokenIterateProperties | kTokenIterateAny;

// The messages that the token-list dispatch sends to every token of their target.
constexpr uint32_t kMsgSelect = 0x7D134;
constexpr uint32_t kMsgDelete = 0x7D064;

class TTokenIterator {
public:
    TTokenIterator(const TValue* value, uint16_t flags);
    TTokenIterator(const TSafeTokenPtr& token, uint16_t flags);
    ~TTokenIterator();
    TTokenIterator(const TTokenIterator&) = delete;
    TTokenIterator& operator=(const TTokenIterator&) = delete;

    // The next token (held by the iterator until the next step); false with null at the end.
    // An element that the flags do not accept throws 0x8003B048.
    bool PlusPlus(TToken** out);
    // The same on a list iterator's step record; level changes are delivered untouched.
    bool UPlusPlus(void* iterData);

private:
    // The element as the flags deliver it.
    TValue* Accept(TValue* element);
    void ReleaseHeld();

    TVListIterator lists;
    uint16_t flags;
    TValue* held = nullptr; // a converted element or a piece token, until the next step
};

// Sends the message to every token of its target element 0x3B017 and gives the message its
// target back; a single object token simply receives it.
void DispatchToTokenList(TMessage* message, uint32_t tag);
