/*
 * Implements the packed integer format and the cursor that reads and writes it. Each access asks
 * Lock for a fresh address made from the master pointer and the offset, and only the offset moves
 * afterwards, so a block may move between calls. ReadPacked decodes for both the raw-pointer
 * reader and the cursor's reader, which keeps the two in step.
 */
#include "core/kernel/handle.h"

#include "core/kernel/exception.h"

namespace {

constexpr uint32_t kOneByteLimit = 0x80;
constexpr uint32_t kTwoByteLimit = 0x4000;
constexpr uint8_t kTwoByteMark = 0x80;
constexpr uint8_t kFourByteMark = 0xC0;
constexpr uint8_t kLengthBits = 0xC0;
constexpr uint8_t kNoneByte = 0xFF;

void PutFour(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t GetFour(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads one packed value at p; *size receives its byte count.
uint32_t ReadPacked(const uint8_t* p, int32_t* size) {
    const uint8_t b = p[0];
    if (b < kOneByteLimit) {
        *size = 1;
        return b;
    }
    // Must come before the length bits are looked at: 0xFF has both top bits set and would
    // otherwise be taken for a four-byte form.
    if (b == kNoneByte) {
        *size = 1;
        return kPackedNone;
    }
    if ((b & kLengthBits) == kTwoByteMark) {
        *size = 2;
        // The low six bits of the first byte are the high part: 0x81 0x02 gives 0x102.
        return (uint32_t{b & 0x3Fu} << 8) | p[1];
    }
    *size = 4;
    // Masks off the two mark bits: C0 01 00 00 gives 0x10000.
    return GetFour(p) & 0x3FFFFFFF;
}

} // namespace

int32_t PackedUInt32Size(uint32_t value) {
    if (value < kOneByteLimit || value == kPackedNone) return 1;
    return value < kTwoByteLimit ? 2 : 4;
}

uint32_t ReadPackedUInt32(void** cursor) {
    int32_t size = 0;
    auto* p = static_cast<uint8_t*>(*cursor);
    const uint32_t value = ReadPacked(p, &size);
    *cursor = p + size;
    return value;
}

// A source that points at its own master pointer must not have that address copied, or the copy
// would depend on the source's lifetime. A shared master pointer is copied as it is, so both
// cursors follow the block when it moves.
THandle::THandle(const THandle& o)
    : handle(o.OwnsMaster() ? &own : o.handle), offset(o.offset), own(o.own) {}

THandle& THandle::operator=(const THandle& o) {
    if (this != &o) {
        own = o.own;
        offset = o.offset;
        handle = o.OwnsMaster() ? &own : o.handle;
    }
    return *this;
}

THandle THandle::operator+(int32_t n) const {
    THandle h(*this);
    h.offset += n;
    return h;
}
THandle THandle::operator-(int32_t n) const {
    THandle h(*this);
    h.offset -= n;
    return h;
}
THandle& THandle::operator+=(int32_t n) {
    offset += n;
    return *this;
}

bool THandle::operator==(const THandle& o) const {
    if (offset != o.offset) return false;
    if (handle == o.handle) return true;
    // Cursors made from plain pointers have master pointers of their own: compare the blocks.
    if (!handle || !o.handle || !(OwnsMaster() || o.OwnsMaster())) return false;
    // Compares block starts, not final addresses: a cursor made from buffer + 4 at offset 0
    // differs from one made from buffer at offset 4.
    return *handle == *o.handle;
}

int32_t THandle::WritePackedUInt32(uint32_t value) {
    // The limit keeps the first byte of a four-byte form at 0xFE or below, leaving 0xFF free to
    // mean kPackedNone.
    if (!IsPackable(value)) ThrowError(kStatusBadParameter);
    uint8_t* p = Lock();
    int32_t size;
    if (value < kOneByteLimit || value == kPackedNone) {
        // The cast also turns kPackedNone into its single byte 0xFF.
        p[0] = static_cast<uint8_t>(value);
        size = 1;
    } else if (value < kTwoByteLimit) {
        // 0x3FFF, the largest value here, becomes 0xBF 0xFF.
        p[0] = static_cast<uint8_t>(kTwoByteMark | (value >> 8));
        p[1] = static_cast<uint8_t>(value);
        size = 2;
    } else {
        PutFour(p, value | (uint32_t{kFourByteMark} << 24));
        size = 4;
    }
    offset += size;
    return size;
}

// The value 5 is stored as C0 00 00 05 and ReadPacked still returns 5. kPackedNone is refused
// here, since it has no four-byte form.
int32_t THandle::WritePseudoPackedUInt32(uint32_t value) {
    if (value > kPackedLargest) ThrowError(kStatusBadParameter);
    PutFour(Lock(), value | (uint32_t{kFourByteMark} << 24));
    offset += kPackedMaxBytes;
    return kPackedMaxBytes;
}

uint32_t THandle::ReadPackedUInt32() {
    int32_t size = 0;
    const uint32_t value = ReadPacked(Lock(), &size);
    offset += size;
    return value;
}

void THandle::WriteUInt32(uint32_t value) {
    PutFour(Lock(), value);
    offset += 4;
}

uint32_t THandle::ReadUInt32() {
    const uint32_t value = GetFour(Lock());
    offset += 4;
    return value;
}
