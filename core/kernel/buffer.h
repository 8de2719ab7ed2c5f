// Growable byte buffers. TBuffer holds bytes in memory it owns, or in memory lent to it (the own
// store of a TTextBuffer); growth is exact and shrinking never gives memory back, so a buffer
// filled once allocates once. TTextBuffer adds a 32-byte store of its own, so that short texts
// (extensions, names, short paths) need no allocation, and the encoding of its content.
#pragma once

#include "core/kernel/script_services.h"

#include <cstdint>
#include <string_view>

class CStr;

class TBuffer {
public:
    TBuffer() = default;
    // A copy of an owned block gets a block of its own of the content's size; a copy of lent
    // memory points at the same memory.
    TBuffer(const TBuffer& other);
    // Copies the content into this buffer's own memory (growing it when needed).
    TBuffer& operator=(const TBuffer& other);
    ~TBuffer();

    // Makes the content newSize bytes long. Past the capacity the buffer grows to exactly
    // newSize bytes; the bytes past the old size are not cleared. A smaller size keeps the
    // memory. An allocation failure throws the memory exception and leaves the buffer as it was.
    void SetSize(int32_t newSize);
    // The content becomes the count bytes given.
    void SetBytes(const void* bytes, int32_t count);
    // Appends count bytes behind the content.
    void Append(const void* bytes, int32_t count);

    uint8_t* Data() const { return data; }
    int32_t Size() const { return size; }
    // 0: no memory; positive: lent memory of that many bytes; negative: an owned block of minus
    // that many bytes.
    int32_t Capacity() const { return capacity; }

protected:
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};

// 1 when both buffers hold the same bytes, else 0 (buffers of different sizes are not read).
uint16_t Compare(const TBuffer& a, const TBuffer& b);

class TTextBuffer : public TBuffer {
public:
    static constexpr int32_t kOwnStoreBytes = 32;

    TTextBuffer();
    // The copy uses its own store where the source used the source's.
    TTextBuffer(const TTextBuffer& other);
    TTextBuffer& operator=(const TTextBuffer& other);

    uint16_t Encoding() const { return encoding; }
    void SetEncoding(uint16_t newEncoding) { encoding = newEncoding; }
    // The content becomes the bytes given, in the encoding given.
    void SetText(const void* bytes, int32_t count, uint16_t newEncoding);
    void SetText(std::u16string_view units);
    // Size 0 and encoding 0; the memory stays.
    void Clear();
    bool UsesOwnStore() const { return data == store; }
    // Bytes a character unit takes: 2 in UTF-16, else 1.
    int32_t UnitWidth() const { return encoding == kEncodingUnicode ? 2 : 1; }
    // The content as UTF-16 units; only for encoding 0x8000.
    std::u16string_view Units() const {
        return {reinterpret_cast<const char16_t*>(data), static_cast<size_t>(size / 2)};
    }

    // Writes a zero terminator behind the content (two bytes in UTF-16) without counting it,
    // growing the buffer first when it has no room for it.
    void TerminateBuffer();
    // Compares both contents, each in its own encoding, through the script manager; option
    // bit 0x1 ignores letter case, bit 0x2 accents.
    bool Equal(const TTextBuffer& other, uint16_t options) const;
    // Appends the string in the buffer's encoding; an empty buffer first takes the string's.
    void Concat(const CStr& text);

private:
    alignas(char16_t) uint8_t store[kOwnStoreBytes] = {};
    uint16_t encoding = 0;
};
