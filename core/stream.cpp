/*
 * Keeps a stream's position, limit and flags, and checks transfers against them before the
 * subclass's BSRead or BSWrite touches the medium. Typed and packed values go through Read and
 * Write, so they meet the same checks and errors. The position moves only after the medium call
 * returns.
 */
#include "core/stream.h"

#include "core/byte_order.h"
#include "core/exception.h"
#include "core/handle.h"

#include <cstring>

TClass TStream::sClass(kTStreamClassTag, kCObjectClassTag, 0, &TStream::RegisterClass);

void TStream::SetPos(int32_t offset, int mode) {
    // Summed in 64 bits, so that a position near the 32-bit maximum plus an offset cannot wrap
    // round and pass the checks below.
    int64_t target;
    switch (mode) {
    case 0:
        target = offset;
        break;
    case 1:
        // Staying in place skips the checks, so it succeeds even when the limit was lowered below
        // the position.
        if (offset == 0) return;
        target = int64_t(position) + offset;
        break;
    case 2:
        target = int64_t(EoF()) + offset;
        break;
    default:
        return;
    }
    if (target < 0) ThrowError(kStatusStreamNoPosition);
    if (target > limit) ThrowError(kStatusStreamLimit);
    // The end itself is a valid position; going beyond it takes a stream that may grow.
    if (target > EoF() && !(flags & kStreamMayGrow)) ThrowError(kStatusStreamPastEnd);
    position = static_cast<int32_t>(target);
}

bool TStream::BytesAvailable(int32_t n) {
    if (n < 1) return true;
    const int64_t end = EoF() < limit ? EoF() : limit;
    // Negative when the position lies past the end or limit, which then answers false.
    return end - position >= n;
}

// Answers the old limit so that a caller can put it back. The position is not moved; if it now
// lies beyond the limit, ReadMax gives 0 bytes.
int32_t TStream::SetStreamLimit(int32_t newLimit) {
    const int32_t old = limit;
    limit = newLimit < 0 ? 0 : newLimit;
    return old;
}

int32_t TStream::ReadMax(int32_t count, void* destination) {
    if (count <= 0 || (flags & kStreamClosed)) return 0;
    const int64_t room = int64_t(limit) - position;
    if (room <= 0) return 0;
    // With limit 100 and position 90, a request for 20 bytes is cut to 10.
    if (count > room) count = static_cast<int32_t>(room);
    const int32_t got = BSRead(count, position, destination);
    position += got;
    return got;
}

void TStream::Read(int32_t count, void* destination) {
    if (count <= 0) return;
    const int32_t got = ReadMax(count, destination);
    // The bytes that did arrive are already in the destination and the position stands after them;
    // the error does not rewind.
    if (got < count) ThrowError(position >= limit ? kStatusStreamLimit : kStatusStreamPastEnd);
}

void TStream::ReadSexed(int32_t n, int size, void* destination) {
    if (n <= 0 || size <= 0) return;
    const int64_t total = int64_t(n) * size;
    // The product must fit Read's 32-bit count: 0x40000000 items of 4 bytes would make 2^32.
    if (total > 0x7FFFFFFF) ThrowError(kStatusStreamPastEnd);
    Read(static_cast<int32_t>(total), destination);
    if (swapped && size > 1) {
        auto* p = static_cast<uint8_t*>(destination);
        for (int32_t i = 0; i < n; ++i)
            ChangeSex(p + int64_t(i) * size, size);
    }
}

uint8_t TStream::SlowReadByte() {
    uint8_t b;
    Read(1, &b);
    return b;
}

uint32_t TStream::ReadPackedUInt32() {
    uint8_t bytes[kPackedMaxBytes];
    bytes[0] = SlowReadByte();
    // The first byte tells the length: below 0x80 or exactly 0xFF it stands alone, 0x80 to 0xBF
    // means 2 bytes, 0xC0 to 0xFE means 4. For a single byte the next Read gets a count of 0 and
    // does nothing.
    const int32_t n = bytes[0] < 0x80 || bytes[0] == 0xFF ? 1 : (bytes[0] < 0xC0 ? 2 : 4);
    Read(n - 1, bytes + 1);
    void* cursor = bytes;
    return ::ReadPackedUInt32(&cursor);
}

void TStream::Write(int32_t count, const void* source) {
    if (count <= 0) return;
    // All refusals come before BSWrite, so a write that fails a check leaves medium and position
    // unchanged.
    if ((flags & kStreamClosed) || !(flags & kStreamWritable)) ThrowError(kStatusStreamNotWritable);
    const int64_t end = int64_t(position) + count;
    if (end > limit) ThrowError(kStatusStreamLimit);
    if (end > EoF() && !(flags & kStreamMayGrow)) ThrowError(kStatusStreamMayNotGrow);
    BSWrite(count, position, source);
    position = static_cast<int32_t>(end);
}

int32_t TStream::WritePackedUInt32(uint32_t value) {
    uint8_t bytes[kPackedMaxBytes];
    THandle cursor(bytes);
    const int32_t n = cursor.WritePackedUInt32(value);
    // Packed in a local buffer first, so the value passes the checks as a whole or not at all.
    Write(n, bytes);
    return n;
}

namespace {

template <class T>
void ReadTyped(TStream& s, T& v) {
    s.ReadSexed(1, sizeof(T), &v);
}

template <class T>
void WriteTyped(TStream& s, T v) {
    // v is a copy, so reversing it in place leaves the caller's value alone.
    if (s.Swapped()) ChangeSex(&v, sizeof(T));
    s.Write(sizeof(T), &v);
}

} // namespace

TStream& TStream::operator>>(int16_t& v) {
    ReadTyped(*this, v);
    return *this;
}
TStream& TStream::operator>>(uint16_t& v) {
    ReadTyped(*this, v);
    return *this;
}
TStream& TStream::operator>>(int32_t& v) {
    ReadTyped(*this, v);
    return *this;
}
TStream& TStream::operator>>(uint32_t& v) {
    ReadTyped(*this, v);
    return *this;
}
TStream& TStream::operator<<(int16_t v) {
    WriteTyped(*this, v);
    return *this;
}
TStream& TStream::operator<<(uint16_t v) {
    WriteTyped(*this, v);
    return *this;
}
TStream& TStream::operator<<(int32_t v) {
    WriteTyped(*this, v);
    return *this;
}
TStream& TStream::operator<<(uint32_t v) {
    WriteTyped(*this, v);
    return *this;
}
