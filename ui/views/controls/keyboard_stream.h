// CKeyboardStream: a type-ahead buffer. It collects the characters typed faster than its owner
// takes them and tells the owner, by the message 0x89814, when the buffer turns from empty to
// holding a character. A subclass decides which characters it accepts (AcceptChar) and how the
// owner reads them (NextChar); the owner takes characters from the front and removes them with
// ClearBuffer.
#pragma once

#include "core/kernel/object.h"
#include "core/strings/character.h"

#include <cstdint>

constexpr uint32_t kCKeyboardStreamClassTag = 0x89842;
// Sent to the owner when the buffer holds exactly one character (the stream is the sender).
constexpr uint32_t kMsgKeyboardStreamFilled = 0x89814;
// The buffer grows by this many characters at a time.
constexpr int32_t kKeyboardStreamGrowth = 7;

class CKeyboardStream : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CKeyboardStream(CObject* owner);
    ~CKeyboardStream() override;

    // The next character for the owner, as the subclass hands it out.
    virtual bool NextChar(TChar* out) = 0;
    // Whether the character (with its modifiers) goes into the buffer; the base takes every one.
    virtual bool AcceptChar(const TChar& ch, uint8_t modifiers);

    // Appends an accepted character (the modifiers are not kept) and answers true; a rejected
    // one changes nothing. The owner is told when this was the buffer's first character (what
    // its handler throws is dropped). Growing fails with the memory exception, and then the
    // character is not stored.
    bool AddChar(const TChar& ch, uint8_t modifiers);
    // Removes the first n characters; when exactly one remains the owner is told again. For
    // n <= 0 or n >= the count the buffer is emptied (its memory kept), without a message.
    void ClearBuffer(int32_t n);

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    // Character i of the buffer (0 the first); i must be below Count().
    const TChar& CharAt(int32_t i) const { return buffer[i]; }
    CObject* Owner() const { return owner; }

private:
    void NotifyOwner();

    CObject* owner = nullptr; // not counted
    TChar* buffer = nullptr;  // memory-manager block
    int32_t count = 0;
    int32_t capacity = 0;
};
