// THandle: a cursor into a block of memory, reached through the block's master pointer so that
// relocatable blocks and plain buffers are used alike. Also the packed unsigned 32-bit integer
// format of stored data: below 0x80 one byte; 0xFFFFFFFF the one byte 0xFF; up to 0x3FFF two
// bytes with the first 0x80-0xBF; else four bytes with the first 0xC0-0xFE; most significant
// byte first. Nothing here grows a block or checks its size: the caller has sized it.
#pragma once

#include <cstdint>

constexpr uint32_t kPackedNone = 0xFFFFFFFF;    // the one-byte form 0xFF
constexpr uint32_t kPackedLargest = 0x3EFFFFFF; // largest value of the four-byte form
constexpr int32_t kPackedMaxBytes = 4;

// Bytes the packed form of value takes (1, 2 or 4).
int32_t PackedUInt32Size(uint32_t value);
// Whether the packed form can carry the value (0x3F000000 to 0xFFFFFFFE it cannot).
constexpr bool IsPackable(uint32_t value) {
    return value <= kPackedLargest || value == kPackedNone;
}
// Reads one packed value at *cursor and moves the cursor past it.
uint32_t ReadPackedUInt32(void** cursor);

struct THandle {
    void** handle = nullptr; // the block's master pointer; null for an empty cursor
    int32_t offset = 0;      // byte offset of the cursor within the block
    void* own = nullptr;     // master pointer of a cursor made from a plain pointer

    THandle() = default;
    explicit THandle(void* pointer) : handle(&own), own(pointer) {}
    THandle(void** master, int32_t at) : handle(master), offset(at) {}
    // A copy of a cursor over a plain pointer keeps its own master pointer, so that it stays
    // valid when the original goes away.
    THandle(const THandle& o);
    THandle& operator=(const THandle& o);

    void SetPointer(void* pointer) {
        own = pointer;
        handle = &own;
        offset = 0;
    }
    bool IsEmpty() const { return handle == nullptr; }
    // Whether the cursor stands in a block that can be written (an empty cursor, or one over a
    // null pointer, does not).
    bool HasBlock() const { return handle != nullptr && *handle != nullptr; }
    // The address at the cursor; the block must not move while it is used.
    uint8_t* Lock() const { return static_cast<uint8_t*>(*handle) + offset; }
    void Unlock() const {}

    THandle operator+(int32_t n) const;
    THandle operator-(int32_t n) const;
    THandle& operator+=(int32_t n);
    int32_t operator-(const THandle& o) const { return offset - o.offset; }
    // Same block and offset.
    bool operator==(const THandle& o) const;
    bool operator!=(const THandle& o) const { return !(*this == o); }
    // Offsets alone.
    bool operator<(const THandle& o) const { return offset < o.offset; }
    bool operator<=(const THandle& o) const { return offset <= o.offset; }
    bool operator>(const THandle& o) const { return offset > o.offset; }
    bool operator>=(const THandle& o) const { return offset >= o.offset; }

    // Write at the cursor and move it; answer the bytes written. A value the packed form
    // cannot carry throws 0x8003B018 and writes nothing.
    int32_t WritePackedUInt32(uint32_t value);
    // Always the four-byte form, so that the value can be patched in place later.
    int32_t WritePseudoPackedUInt32(uint32_t value);
    uint32_t ReadPackedUInt32();
    void WriteUInt32(uint32_t value); // most significant byte first
    uint32_t ReadUInt32();

private:
    bool OwnsMaster() const { return handle == &own; }
};
