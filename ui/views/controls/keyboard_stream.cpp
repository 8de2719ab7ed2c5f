#include "ui/views/controls/keyboard_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"

#include <cstring>

TClass CKeyboardStream::sClass(kCKeyboardStreamClassTag, kCObjectClassTag, 0,
                               &CKeyboardStream::RegisterClass);

CKeyboardStream::CKeyboardStream(CObject* owner_) : CObject(nullptr), owner(owner_) {}

CKeyboardStream::~CKeyboardStream() {
    CleanFree(&buffer);
}

bool CKeyboardStream::AcceptChar(const TChar&, uint8_t) {
    return true;
}

bool CKeyboardStream::AddChar(const TChar& ch, uint8_t modifiers) {
    if (!AcceptChar(ch, modifiers)) return false;
    if (count >= capacity) {
        const int32_t grown = capacity + kKeyboardStreamGrowth;
        // On failure the old block stays as it was, and so do the count and the capacity.
        void* block = ReAlloc(buffer, static_cast<uint32_t>(grown) * sizeof(TChar), kAllocThrow);
        buffer = static_cast<TChar*>(block);
        capacity = grown;
    }
    buffer[count++] = ch;
    if (count == 1) NotifyOwner();
    return true;
}

void CKeyboardStream::ClearBuffer(int32_t n) {
    if (n <= 0 || n >= count) {
        count = 0;
        return;
    }
    std::memmove(buffer, buffer + n, static_cast<size_t>(count - n) * sizeof(TChar));
    count -= n;
    if (count == 1) NotifyOwner();
}

void CKeyboardStream::NotifyOwner() {
    if (!owner) return;
    try {
        TempRef<TMessage> message(new TMessage(kMsgKeyboardStreamFilled, this));
        owner->Message(message.Get());
    } catch (CException* e) {
        // The owner's trouble with the notice is its own: the character stays in the buffer.
        e->Release();
    }
}
