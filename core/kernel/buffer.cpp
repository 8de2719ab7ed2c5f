/*
 * Keeps growable byte contents under one rule: the sign of capacity tells who owns the memory, and
 * copying, growth and destruction go by it. Changes of content pass through SetSize, which alone
 * replaces the memory of a finished buffer, so the setters call it first and then write through
 * data. A text buffer starts on its own store as lent memory and moves to the heap when that no
 * longer suffices.
 */
#include "core/kernel/buffer.h"

#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"

#include <cstring>

TBuffer::TBuffer(const TBuffer& other) : data(other.data), size(other.size) {
    capacity = other.capacity;
    if (other.capacity < 0) {
        // An owned block: the copy gets its own, of exactly the content's size.
        data = nullptr;
        capacity = 0;
        if (other.size > 0) {
            data = static_cast<uint8_t*>(Malloc(static_cast<uint32_t>(other.size), kAllocThrow));
            std::memcpy(data, other.data, static_cast<size_t>(other.size));
            // Spare room is not copied: an owned block of 100 bytes holding 40 gives a copy with
            // capacity -40, and an owned but empty one gives a copy with no memory.
            capacity = -other.size;
        }
    }
}

TBuffer& TBuffer::operator=(const TBuffer& other) {
    if (this != &other) SetBytes(other.data, other.size);
    return *this;
}

TBuffer::~TBuffer() {
    if (capacity < 0) Free(data);
}

void TBuffer::SetSize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    const int32_t room = capacity < 0 ? -capacity : capacity;
    if (newSize > room) {
        uint8_t* grown;
        if (capacity > 0) {
            // Lent memory is never resized: the content moves into a block of its own.
            grown = static_cast<uint8_t*>(Malloc(static_cast<uint32_t>(newSize), kAllocThrow));
            if (size > 0) std::memcpy(grown, data, static_cast<size_t>(size));
        } else {
            grown = static_cast<uint8_t*>(ReAlloc(capacity < 0 ? data : nullptr,
                                                  static_cast<uint32_t>(newSize), kAllocThrow));
        }
        // Set only once the allocation has succeeded, so that after a throw the pointer, size and
        // capacity still agree.
        data = grown;
        capacity = -newSize;
    }
    size = newSize;
}

void TBuffer::SetBytes(const void* bytes, int32_t count) {
    if (count < 0) count = 0;
    SetSize(count);
    if (count > 0) std::memmove(data, bytes, static_cast<size_t>(count));
}

void TBuffer::Append(const void* bytes, int32_t count) {
    if (count <= 0) return;
    const int32_t old = size;
    SetSize(old + count);
    std::memmove(data + old, bytes, static_cast<size_t>(count));
}

uint16_t Compare(const TBuffer& a, const TBuffer& b) {
    if (a.Size() != b.Size()) return 0;
    if (a.Size() == 0) return 1;
    return std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Size())) == 0 ? 1 : 0;
}

TTextBuffer::TTextBuffer() {
    data = store;
    capacity = kOwnStoreBytes;
}

TTextBuffer::TTextBuffer(const TTextBuffer& other) : TBuffer(other), encoding(other.encoding) {
    std::memcpy(store, other.store, sizeof store);
    // The base constructor copied a lent pointer as it was, so it must be turned from the source's
    // store to this one. An owned but empty source left null here, and the own store serves for
    // that too.
    if (other.data == other.store || data == nullptr) {
        data = store;
        capacity = kOwnStoreBytes;
    }
}

TTextBuffer& TTextBuffer::operator=(const TTextBuffer& other) {
    if (this != &other) {
        SetBytes(other.data, other.size);
        encoding = other.encoding;
    }
    return *this;
}

void TTextBuffer::SetText(const void* bytes, int32_t count, uint16_t newEncoding) {
    SetBytes(bytes, count);
    encoding = newEncoding;
}

void TTextBuffer::SetText(std::u16string_view units) {
    SetText(units.data(), static_cast<int32_t>(units.size() * 2), kEncodingUnicode);
}

void TTextBuffer::Clear() {
    SetSize(0);
    encoding = 0;
}

void TTextBuffer::TerminateBuffer() {
    const int32_t width = UnitWidth();
    const int32_t room = capacity < 0 ? -capacity : capacity;
    if (room < size + width) {
        const int32_t old = size;
        // SetSize is called for its growth alone: 32 bytes of UTF-16 in the own store need 34, so
        // a block of 34 is made and the size goes back to 32.
        SetSize(size + width);
        size = old;
    }
    std::memset(data + size, 0, static_cast<size_t>(width));
}

bool TTextBuffer::Equal(const TTextBuffer& other, uint16_t options) const {
    // Without a script manager only equal encodings with equal bytes match, and the options have
    // no effect.
    if (!gScriptMngr) return encoding == other.encoding && Compare(*this, other) == 1;
    return gScriptMngr->Equal(data, size, encoding, other.data, other.size, other.encoding,
                              options);
}
