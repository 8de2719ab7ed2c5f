/*
 * Buffers reading and writing over a medium reached through BSRead, BSWrite, BSEoF and BSSetEoF,
 * and builds typed, packed, item, text and delimited-field access on that. One buffer shows the
 * medium's bytes from bufferPos on; cursor is the place in it, and readEnd and writeEnd bound what
 * can be read or stored there without further work, -1 meaning nothing. state is 0 with nothing
 * loaded, 1 with bytes loaded, 2 with loaded bytes to be written back, and 3 while appending, when
 * the cursor itself is the end of the stream. Reads come down to ReadMax and FillBuffer, writes to
 * WriteSlow, and FlushWriteBuffer hands over pending bytes and returns to state 0.
 */
#include "core/kernel/stream.h"

#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass TStream::sClass(kTStreamClassTag, kCObjectClassTag, 0, &TStream::RegisterClass);

// One spare buffer of kStreamDefaultBufferSize. The default constructor takes it and leaves null
// here, and the destructor puts a standard buffer back when the place is empty; on null the next
// such stream allocates.
void* TStream::sDefBuffer = nullptr;

namespace {

constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kTab = 9;
constexpr int32_t kCopyChunk = 0x10000;
constexpr int32_t kCopySmallChunk = 0x4000;
constexpr int32_t kCopyDirectLimit = 0x3FFF;
constexpr int32_t kCopyLeastChunk = 4096;
constexpr int32_t kZeroBlockSize = 4096;
constexpr int32_t kDelimitedLeastCapacity = 128;
// Larger than the most characters ReadField counts, so a block of this capacity holds any field
// and the retry loop of ReadDelimited ends.
constexpr int32_t kDelimitedLargestCapacity = kDelimitedFieldMax + 2;
constexpr uint8_t kUTF8ContinuationMask = 0xC0;

uint16_t LoadLow16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint16_t LoadHigh16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// Bytes of a packed integer, by its first byte.
int32_t PackedSizeOfFirstByte(uint8_t b) {
    // 0xFF is tested first because its top bits would otherwise select 4. For example 0x45 gives
    // 1, 0x85 masks to 0x80 and gives 2, and 0xC5 masks to 0xC0 and gives 4.
    if (b < 0x80 || b == 0xFF) return 1;
    return (b & 0xC0) == 0x80 ? 2 : 4;
}

// Frees a block when it goes out of scope.
struct TBlockHolder {
    void* block = nullptr;
    ~TBlockHolder() { Free(block); }
};

} // namespace

// ---- construction and buffer ----

TStream::TStream() {
    if (sDefBuffer) {
        buffer = static_cast<uint8_t*>(sDefBuffer);
        sDefBuffer = nullptr;
    } else {
        buffer = static_cast<uint8_t*>(Malloc(kStreamDefaultBufferSize, kAllocThrow));
    }
    // The standard mark says that the buffer has the size the spare place holds. ReplaceBuffer
    // clears it, so a buffer of another size is freed at the end and not kept as the spare.
    flags = kStreamOwnsBuffer | kStreamStandardBuffer;
    bufferSize = kStreamDefaultBufferSize;
    Reset();
}

TStream::TStream(int32_t size) {
    if (size <= 0) size = kStreamDefaultBufferSize;
    buffer = static_cast<uint8_t*>(Malloc(static_cast<uint32_t>(size), kAllocThrow));
    flags = kStreamOwnsBuffer;
    bufferSize = size;
    Reset();
}

TStream::TStream(TNoBuffer) {
    Reset();
}

TStream::~TStream() {
    // While this destructor runs, virtual calls reach no further than TStream, whose BSWrite does
    // nothing. A derived stream therefore has to close before its own part is destroyed if its
    // pending bytes are to reach the medium.
    if (!IsClosed()) {
        try {
            TStream::Close();
        } catch (CException* e) {
            e->Release(); // a destructor cannot pass it on
        }
    }
    if (flags & kStreamOwnsBuffer) {
        if ((flags & kStreamStandardBuffer) && !sDefBuffer)
            sDefBuffer = buffer;
        else
            Free(buffer);
    }
    buffer = nullptr;
}

// Goes to position 0 with nothing buffered and the length unknown, so EoF works it out afresh.
// Pending bytes are forgotten, which is why callers flush first; the limit is left as it is.
void TStream::Reset() {
    cursor = 0;
    bufferPos = 0;
    readEnd = writeEnd = -1;
    length = -1;
    state = 0;
}

// The stream uses the new memory without owning it, since both ownership flags are cleared, and
// starts again at position 0. The flush has to come before the old buffer is freed because it
// writes from it.
void TStream::ReplaceBuffer(void* memory, int32_t size) {
    FlushWriteBuffer();
    if (flags & kStreamOwnsBuffer) Free(buffer);
    flags &= static_cast<uint16_t>(~(kStreamOwnsBuffer | kStreamStandardBuffer));
    buffer = static_cast<uint8_t*>(memory);
    bufferSize = size > 0 ? size : 0;
    Reset();
}

// Keeps position and length across the change. The flush comes first because it ends an append,
// and that is what stores the true length in the field copied below.
void TStream::SetBuffer(void* memory, int32_t size) {
    FlushWriteBuffer();
    const int32_t position = GetPos();
    const int32_t known = length; // the length as known: the buffer is no part of it
    ReplaceBuffer(memory, size);
    length = known;
    if (bufferSize > 0) {
        bufferPos = bufferSize * (position / bufferSize);
        cursor = position % bufferSize;
    } else {
        bufferPos = position;
        cursor = 0;
    }
}

void TStream::SetBufferSize(int32_t size) {
    if (size == bufferSize) return;
    // Allocated before anything changes, so a failed allocation leaves the stream with its old
    // buffer. Size 0 still allocates one byte, while bufferSize becomes 0.
    void* memory = Malloc(static_cast<uint32_t>(std::max(size, 1)), kAllocThrow);
    SetBuffer(memory, size);
    // Set after SetBuffer, which clears the ownership flags; set earlier it would be lost and the
    // block would not be freed with the stream.
    flags |= kStreamOwnsBuffer;
}

void TStream::BSWrite(int32_t, int32_t, const void*) {}
void TStream::BSSetEoF(int32_t) {}

void TStream::Flush() {
    FlushWriteBuffer();
}

void TStream::Close() {
    if (IsClosed()) return;
    // A failing flush does not keep the stream open: the exception is held until the stream is
    // marked closed and reset, then thrown on. A second Close returns at once.
    CException* kept = nullptr;
    try {
        Flush();
    } catch (CException* e) {
        kept = e;
    }
    flags |= kStreamClosed;
    Reset();
    if (kept) throw kept;
}

// ---- position and length ----

void TStream::EndAppend() {
    // Turns an append into ordinary changed bytes. While appending, writeEnd is the room in the
    // buffer; here it becomes the count of bytes really there. With bufferPos 8192 and cursor 100,
    // length becomes 8292 and both ends become 100.
    if (state != 3) return;
    length = GetPos();
    readEnd = writeEnd = cursor;
    state = 2;
}

int32_t TStream::EoF() {
    // The order matters: during an append the length field is out of date, so the position
    // answers. After that a known length is reused, and the medium is asked once, until Reset
    // forgets the answer.
    if (state == 3) return GetPos();
    if (length >= 0) return length;
    if (flags & kStreamLengthIsWritePos) return GetPos();
    length = BSEoF();
    return length;
}

bool TStream::EndOfStream() {
    if (state == 3) return true;
    return GetPos() >= EoF();
}

bool TStream::BytesAvailable(int32_t n) {
    // Answers from the buffer where it can, which spares asking the medium for its length; a count
    // below 1 is available even at the end.
    if (n < 1 || readEnd - cursor >= n) return true;
    if (state == 3) return false;
    return EoF() - GetPos() >= n;
}

// Modes: 0 counts from the start, 1 from the position, 2 from the end; another mode does nothing.
// The target is worked out in 64 bits so that a large offset cannot overflow, then clamped to 0
// and kStreamNoLimit.
void TStream::SetPosSlow(int32_t offset, int mode) {
    const int32_t position = GetPos();
    int64_t target;
    switch (mode) {
    case 0:
        target = offset;
        break;
    case 1:
        if (offset == 0) return;
        target = int64_t{position} + offset;
        break;
    case 2:
        target = int64_t{EoF()} + offset;
        break;
    default:
        return;
    }
    target = std::clamp<int64_t>(target, 0, kStreamNoLimit);
    if (target == position) return;
    // A move beyond the limit or, further down, beyond the end still moves as far as it may before
    // it throws, so the caller finds the position at that bound.
    if (target > limit) {
        SetPos(limit, 0);
        ThrowError(kStatusStreamLimit);
    }
    const auto to = static_cast<int32_t>(target);
    // A sequential stream goes back to the start if it may rewind, and otherwise back no further
    // than the bytes of the current buffer. Forward moves read their way along, and
    // AccessReadBuffer throws when the data end first.
    if (flags & kStreamSequential) {
        if (mode == 0 && to == 0) {
            if (!(flags & kStreamMayRewind)) ThrowError(kStatusStreamNoPosition);
        } else {
            if (flags & kStreamNoPositioning) ThrowError(kStatusStreamNoPosition);
            if (to < position) {
                EndAppend();
                if (to < bufferPos) ThrowError(kStatusStreamNoPosition);
                cursor = to - bufferPos;
                return;
            }
            while (GetPos() < to) {
                const void* ahead;
                const int32_t n = AccessReadBuffer(&ahead);
                cursor += std::min(n, to - GetPos());
            }
            return;
        }
    }
    if (MoveUnbuffered(to)) return;
    EndAppend();
    // Inside the loaded bytes just the cursor moves and pending changes stay buffered. The place
    // right behind the last loaded byte counts as inside, so stepping to the end does not discard
    // the buffer.
    if (readEnd >= 0 && to >= bufferPos && to <= bufferPos + readEnd) {
        cursor = to - bufferPos;
        return;
    }
    // The length is fetched for forward moves when unknown, because the check below needs it;
    // moving back cannot pass the end.
    if (length < 0 && to > position) EoF();
    if (length >= 0 && to > length && !(flags & kStreamLengthIsWritePos)) {
        SetPos(0, 2);
        ThrowError(kStatusStreamPastEnd);
    }
    FlushWriteBuffer();
    // Writing to the medium can leave the stream closed, in which case the position is no longer
    // to be set.
    if (IsClosed()) return;
    state = 0;
    if (bufferSize > 0) {
        // Buffers start at multiples of bufferSize. With bufferSize 4096 a move to 10000 gives
        // bufferPos 8192 and cursor 1808; the bytes are loaded by the next read or write.
        bufferPos = bufferSize * (to / bufferSize);
        cursor = to % bufferSize;
    } else {
        bufferPos = to;
        cursor = 0;
    }
}

// Needs kStreamMayGrow for shrinking as well as for growing. Growth is written as zeros at the
// end, and the position is kept unless it lies behind the new end, where it moves to that end.
void TStream::SetEoF(int32_t newLength) {
    if (newLength < 0) newLength = 0;
    if (!(flags & kStreamMayGrow) || IsClosed()) ThrowError(kStatusStreamMayNotGrow);
    EndAppend();
    const int32_t old = EoF();
    if (newLength == old) return;
    const int32_t position = GetPos();
    if (newLength > old) {
        static const uint8_t kZeros[kZeroBlockSize] = {};
        SetPos(0, 2);
        for (int32_t left = newLength - old; left > 0;) {
            const int32_t n = std::min(left, kZeroBlockSize);
            Write(n, kZeros);
            left -= n;
        }
    }
    // Pending bytes go out before the medium's end is set; written afterwards they could lengthen
    // a stream that was just cut.
    FlushWriteBuffer();
    SetPos(std::min(newLength, position), 0);
    const int32_t inBuffer = newLength - bufferPos;
    if (inBuffer < bufferSize) {
        readEnd = std::min(readEnd, inBuffer);
        writeEnd = std::min(writeEnd, inBuffer);
    }
    BSSetEoF(newLength);
    length = newLength;
}

// Answers the former limit so that a caller can set it back. A limit before the current position
// is raised to the position, so the cursor does not end up behind it.
int32_t TStream::SetStreamLimit(int32_t newLimit) {
    const int32_t position = GetPos();
    if (newLimit < position) newLimit = position;
    const int32_t old = limit;
    limit = newLimit;
    const int32_t inBuffer = limit - bufferPos;
    if (state == 1 || state == 2) {
        if (readEnd > inBuffer) {
            readEnd = inBuffer;
        } else if (limit > old) {
            // The bytes behind a former limit were read with the buffer and are still there;
            // also when the cursor had reached that limit.
            int32_t valid = bufferSize;
            // FillBuffer records the length on a short read, so after it an unknown length means a
            // full buffer. With bufferSize 4096, bufferPos 0 and length 3000, raising the limit
            // from 1000 to 5000 moves readEnd from 1000 to 3000.
            if (length >= 0) valid = std::min(valid, length - bufferPos);
            readEnd = std::max(readEnd, std::min(valid, inBuffer));
        }
        if (state == 2) writeEnd = readEnd;
    } else if (state == 3) {
        // An append has no loaded end to respect, so its room is the whole buffer, cut at the
        // limit.
        writeEnd = std::min(bufferSize, inBuffer);
    }
    return old;
}

// ---- reading ----

bool TStream::FillBuffer() {
    // Brings at least one readable byte under the cursor, or answers false at the end, at the
    // limit, while appending, or when the stream is closed or has no buffer. A buffer used up to
    // its last byte is flushed first, then the next block is loaded.
    while (readEnd - cursor <= 0) {
        if (state == 3 || IsClosed() || bufferSize < 1) return false;
        if (cursor >= bufferSize) {
            FlushWriteBuffer();
            if (IsClosed()) return false;
            bufferPos += bufferSize;
            cursor = 0;
            continue;
        }
        // The block is already loaded and the cursor stands at its readable end before the buffer
        // is full: this is the end of the data or the limit, and reading again would give nothing
        // more.
        if (state == 1 || state == 2) return false;
        int32_t n = BSRead(bufferSize, bufferPos, buffer);
        n = std::clamp(n, 0, bufferSize);
        // The whole block is read even when the cursor is inside it. With bufferPos 8192, cursor
        // 1808 and 2500 bytes read, readEnd is 2500, 692 bytes are readable, and the short read
        // fixes length at 10692.
        readEnd = std::min(n, limit - bufferPos);
        state = 1;
        if (n < bufferSize) length = bufferPos + n;
        if (cursor >= readEnd) return false;
    }
    return true;
}

// Reads whole multiples of the buffer size for ReadMax, which has cut count to the limit and calls
// with state 0 and cursor 0. The answer is smaller than that multiple when the data end, and the
// length is then known.
int32_t TStream::ReadLarge(int32_t count, uint8_t* destination) {
    const int32_t start = bufferPos;
    const int32_t c = bufferSize * (count / bufferSize);
    int32_t f = 0;
    if (!(flags & kStreamThroughBuffer)) {
        f = std::clamp(BSRead(c, bufferPos, destination), 0, c);
        // The bytes went past the buffer, so the position is set by arithmetic and nothing counts
        // as loaded. With bufferSize 4096, c 8192 and 5000 bytes read from 0, bufferPos is 4096
        // and cursor 904.
        const int32_t end = start + f;
        bufferPos = bufferSize * (end / bufferSize);
        cursor = end % bufferSize;
        state = 0;
        readEnd = writeEnd = -1;
    } else {
        while (f < c) {
            const int32_t want = std::min(bufferSize, limit - bufferPos);
            const int32_t got = std::clamp(BSRead(want, bufferPos, buffer), 0, want);
            std::memcpy(destination + f, buffer, static_cast<size_t>(got));
            f += got;
            // The last block stays loaded with the cursor at its end, so a move back within it
            // needs no new read.
            state = 1;
            readEnd = cursor = got;
            writeEnd = -1;
            if (got < want || f == c) break;
            bufferPos += bufferSize;
            cursor = 0;
        }
    }
    if (f < c) length = start + f;
    return f;
}

int32_t TStream::ReadMax(int32_t count, void* destination) {
    if (count <= 0) return 0;
    // A limit shortens the read silently here; Read compares the answer with the count it asked
    // for and throws.
    count = std::min(count, limit - GetPos());
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (count > 0) {
        if (readEnd - cursor <= 0) {
            // Skips the buffer when at least one whole buffer is wanted from an aligned position
            // with nothing loaded. The rest, smaller than a buffer, comes round the loop through
            // FillBuffer.
            if (state == 0 && cursor == 0 && count >= bufferSize && bufferSize > 0 && !IsClosed()) {
                const int32_t c = bufferSize * (count / bufferSize);
                const int32_t f = ReadLarge(count, out);
                done += f;
                if (f < c) return done;
                out += f;
                count -= f;
                continue;
            }
            if (!FillBuffer()) return done;
        }
        const int32_t n = std::min(count, readEnd - cursor);
        std::memcpy(out, buffer + cursor, static_cast<size_t>(n));
        cursor += n;
        out += n;
        done += n;
        count -= n;
    }
    return done;
}

void TStream::ThrowAtEnd() {
    // Tells the two reasons for missing bytes apart: the position reached the limit, or the data
    // ended before it.
    ThrowError(GetPos() >= limit ? kStatusStreamLimit : kStatusStreamPastEnd);
}

void TStream::Read(int32_t count, void* destination) {
    if (count <= 0) return;
    // On a short read the bytes that were there have already been copied and passed over when this
    // throws.
    if (ReadMax(count, destination) < count) ThrowAtEnd();
}

void TStream::Read(int32_t count, const THandle& destination) {
    Read(count, destination.Lock());
}

int32_t TStream::ReadMax(int32_t count, const THandle& destination) {
    return ReadMax(count, destination.Lock());
}

void TStream::ReadSexedSlow(int32_t n, int size, void* destination) {
    if (n <= 0 || size <= 0) return;
    // The product is taken in 64 bits, since n times size may not fit 32.
    const int64_t total = int64_t{n} * size;
    if (total > kStreamNoLimit) ThrowError(kStatusStreamPastEnd);
    const auto bytes = static_cast<int32_t>(total);
    // The few bytes of a field that the buffer holds are taken straight, as Read would.
    if (readEnd - cursor >= bytes && limit - GetPos() >= bytes) {
        // A single field of a common width is copied as one word, not through a call.
        switch (bytes) {
        case 2:
            std::memcpy(destination, buffer + cursor, 2);
            break;
        case 4:
            std::memcpy(destination, buffer + cursor, 4);
            break;
        case 8:
            std::memcpy(destination, buffer + cursor, 8);
            break;
        default:
            std::memcpy(destination, buffer + cursor, static_cast<size_t>(bytes));
        }
        cursor += bytes;
    } else {
        Read(bytes, destination);
    }
    // Each value is reversed in place while the order of the values stays: 3 values of size 4 are
    // read as 12 bytes and turned in 3 groups of 4.
    if (!ReversesValues() || size == 1) return;
    ReverseElements(static_cast<uint8_t*>(destination), n, size);
}

// Values are moved through memcpy because p may have no particular alignment.
void TStream::ReverseElements(uint8_t* p, int32_t n, int size) {
    // The common widths as whole-word swaps, which the compiler turns into vector shuffles.
    switch (size) {
    case 2:
        for (int32_t i = 0; i < n; ++i, p += 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            v = __builtin_bswap16(v);
            std::memcpy(p, &v, 2);
        }
        return;
    case 4:
        for (int32_t i = 0; i < n; ++i, p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p, &v, 4);
        }
        return;
    case 8:
        for (int32_t i = 0; i < n; ++i, p += 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p, &v, 8);
        }
        return;
    default:
        for (int32_t i = 0; i < n; ++i, p += size)
            std::reverse(p, p + size);
    }
}

void TStream::WriteSexed(int32_t n, int size, const void* source) {
    if (n <= 0 || size <= 0) return;
    const int64_t total = int64_t{n} * size;
    if (total > kStreamNoLimit) ThrowError(kStatusStreamPastEnd);
    if (!ReversesValues() || size == 1) {
        Write(static_cast<int32_t>(total), source);
        return;
    }
    // Reversed a run at a time in a local block, each run written as one piece.
    constexpr int32_t kRunBytes = 4096;
    uint8_t run[kRunBytes];
    // Whole values per run, so none is split between two runs: size 12 gives 341 values, 4092
    // bytes. The source is const, hence the copy before reversing.
    const int32_t perRun = std::max<int32_t>(1, kRunBytes / size);
    // A value larger than the run block cannot be reversed in it, so each one gets a heap block of
    // its size.
    if (size > kRunBytes) {
        std::vector<uint8_t> one(static_cast<size_t>(size));
        for (int32_t i = 0; i < n; ++i) {
            std::memcpy(one.data(), static_cast<const uint8_t*>(source) + int64_t{i} * size,
                        static_cast<size_t>(size));
            std::reverse(one.begin(), one.end());
            Write(size, one.data());
        }
        return;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    for (int32_t done = 0; done < n;) {
        const int32_t k = std::min(perRun, n - done);
        const size_t bytes = static_cast<size_t>(k) * static_cast<size_t>(size);
        std::memcpy(run, s, bytes);
        ReverseElements(run, k, size);
        Write(static_cast<int32_t>(bytes), run);
        s += bytes;
        done += k;
    }
}

uint16_t TStream::ReadUInt16Slow() {
    uint8_t b[2];
    Read(2, b);
    return LoadOrdered<uint16_t>(b);
}

uint32_t TStream::ReadUInt32Slow() {
    uint8_t b[4];
    Read(4, b);
    return LoadOrdered<uint32_t>(b);
}

uint8_t TStream::SlowReadByte() {
    uint8_t b;
    Read(1, &b);
    return b;
}

int TStream::SlowReadByteOrEoF() {
    uint8_t b;
    return ReadMax(1, &b) == 1 ? b : -1;
}

// Lends the buffered bytes from the cursor on and answers how many there are, without moving the
// position. The pointer serves until the buffer is refilled or replaced.
int32_t TStream::AccessReadBuffer(const void** out) {
    if (bufferSize < 1) ThrowError(kStatusStreamPastEnd);
    if (!FillBuffer()) ThrowAtEnd();
    *out = buffer + cursor;
    return readEnd - cursor;
}

int32_t TStream::AccessReadBufferNoThrow(const void** out) {
    if (bufferSize < 1 || !FillBuffer()) return 0;
    *out = buffer + cursor;
    return readEnd - cursor;
}

uint32_t TStream::ReadPackedSlow() {
    uint8_t bytes[kPackedMaxBytes];
    void* at;
    // Decodes in the buffer when the whole number is surely there, either by the largest size or
    // by the size its first byte tells; the cursor then follows the decoder's pointer.
    if (readEnd - cursor >= kPackedMaxBytes ||
        (readEnd - cursor >= 1 && readEnd - cursor >= PackedSizeOfFirstByte(buffer[cursor]))) {
        at = buffer + cursor;
        const uint32_t value = ::ReadPackedUInt32(&at);
        cursor = static_cast<int32_t>(static_cast<uint8_t*>(at) - buffer);
        return value;
    }
    // The number may cross a buffer border, so it is gathered first. Reading just the bytes its
    // first byte announces keeps the stream from passing over what follows; for a one-byte number
    // the second read asks for 0 bytes.
    bytes[0] = ReadByte();
    Read(PackedSizeOfFirstByte(bytes[0]) - 1, bytes + 1);
    at = bytes;
    return ::ReadPackedUInt32(&at);
}

// Answers one UTF-16 unit, or kStreamEndCharacter at the end. Callers that must tell a real
// character of that value from the end compare the position before and after: with nothing left it
// does not move.
char16_t TStream::ReadUnicode() {
    char16_t ch;
    if (encoding & kEncodingTwoByteBit) {
        uint8_t b[2];
        if (ReadMax(2, b) < 2) return kStreamEndCharacter;
        if (encoding == kEncodingUnicode) {
            ch = swapped ? LoadHigh16(b) : LoadLow16(b);
        } else {
            int32_t used = 2;
            ch = gScriptMngr->TranslateToUnicode(encoding, b, 2, &used);
            // When the translation used one byte of the two, the position steps back by 1 so that
            // the second byte begins the next character.
            if (used < 2 && used >= 0) SetPos(used - 2, 1);
        }
    } else {
        const int first = cursor < readEnd ? buffer[cursor++] : SlowReadByteOrEoF();
        if (first < 0) return kStreamEndCharacter;
        if (first < 0x80) {
            ch = static_cast<char16_t>(first);
            return (flags & kStreamSimplifyChars) ? gScriptMngr->Simplify(ch) : ch;
        }
        uint8_t b[kPackedMaxBytes] = {static_cast<uint8_t>(first)};
        int32_t n = 1;
        if (encoding == kEncodingUTF8) {
            // A multi-byte character: take its continuation bytes as far as they are there.
            const int32_t expected = (first & 0xE0) == 0xC0   ? 2
                                     : (first & 0xF0) == 0xE0 ? 3
                                     : (first & 0xF8) == 0xF0 ? 4
                                                              : 1;
            while (n < expected) {
                const int next = cursor < readEnd ? buffer[cursor++] : SlowReadByteOrEoF();
                if (next < 0) break;
                // A byte that does not continue the character is put back to start the next one,
                // so one broken sequence does not swallow sound text behind it.
                if ((next & kUTF8ContinuationMask) != 0x80) {
                    SetPos(-1, 1);
                    break;
                }
                b[n++] = static_cast<uint8_t>(next);
            }
            char16_t units[kPackedMaxBytes]; // one per byte: malformed bytes each give one
            const int32_t count = gScriptMngr->TranslateToUnicode(encoding, b, units, n);
            // One unit is all that can be answered. The bytes E2 82 AC give the single unit 20AC;
            // a character above FFFF needs two units in UTF-16 and so becomes the replacement
            // character.
            ch = count == 1 ? units[0] : kReplacementCharacter;
            return (flags & kStreamSimplifyChars) ? gScriptMngr->Simplify(ch) : ch;
        }
        int32_t used = 1;
        ch = gScriptMngr->TranslateToUnicode(encoding, b, n, &used);
    }
    return (flags & kStreamSimplifyChars) ? gScriptMngr->Simplify(ch) : ch;
}

// ---- writing ----

void TStream::Write(int32_t count, const void* source) {
    if (count <= 0) return;
    const auto* s = static_cast<const uint8_t*>(source);
    // Outside states 2 and 3 writeEnd is -1, so room is negative and the first write after a load
    // or a flush takes the slow path, which sets the state.
    const int32_t room = writeEnd - cursor;
    if (room >= count) {
        std::memcpy(buffer + cursor, s, static_cast<size_t>(count));
        cursor += count;
        return;
    }
    WriteSlow(count, s);
}

// Each turn fills the room there is, then prepares the buffer for more. The checks come before the
// buffer is touched, and where growth or the limit forbids the whole write, the part that fits is
// written before the throw.
void TStream::WriteSlow(int32_t count, const uint8_t* s) {
    while (count > 0) {
        const int32_t room = writeEnd - cursor;
        if (room > 0) {
            const int32_t n = std::min(room, count);
            std::memcpy(buffer + cursor, s, static_cast<size_t>(n));
            cursor += n;
            s += n;
            count -= n;
            if (count == 0) return;
        }
        if (IsClosed() || !IsWritable()) ThrowError(kStatusStreamNotWritable);
        if (!(flags & kStreamMayGrow)) {
            const int32_t left = EoF() - GetPos();
            if (left < count) {
                if (left > 0) Write(left, s);
                ThrowError(kStatusStreamMayNotGrow);
            }
        }
        const int32_t beforeLimit = limit - GetPos();
        if (beforeLimit < count) {
            if (beforeLimit > 0) Write(beforeLimit, s);
            ThrowError(kStatusStreamLimit);
        }
        if (bufferSize < 1) ThrowError(kStatusStreamMayNotGrow);
        // A full buffer is handed to the medium before the window moves on by one buffer size; the
        // flush also leaves readEnd at -1, so the next block is prepared below.
        if (cursor >= bufferSize) {
            FlushWriteBuffer();
            if (IsClosed()) return;
            bufferPos += bufferSize;
            cursor = 0;
        }
        if (readEnd < 0) {
            // With bufferSize 4096, count 10000 and an aligned position, 8192 bytes go straight
            // out and 1808 remain for the buffer.
            if (cursor == 0 && count >= bufferSize) {
                // Whole buffers go to the medium directly.
                if (!(flags & kStreamThroughBuffer)) {
                    const int32_t c = bufferSize * (count / bufferSize);
                    BSWrite(c, bufferPos, s);
                    bufferPos += c;
                    s += c;
                    count -= c;
                } else {
                    while (count >= bufferSize) {
                        std::memcpy(buffer, s, static_cast<size_t>(bufferSize));
                        BSWrite(bufferSize, bufferPos, buffer);
                        bufferPos += bufferSize;
                        s += bufferSize;
                        count -= bufferSize;
                    }
                }
                if (length >= 0 && bufferPos > length) length = bufferPos;
                // Right at the known end there is nothing to load, so appending can start at once
                // for the remaining bytes.
                if (count > 0 && bufferPos == length) {
                    state = 3;
                    readEnd = -1;
                    writeEnd = std::min(bufferSize, limit - bufferPos);
                }
                continue;
            }
            // Fill the buffer so that the bytes around the write survive.
            const int32_t n = std::max(0, std::min(bufferSize, EoF() - bufferPos));
            // Loading is skipped when the write covers all existing bytes of the block. If fewer
            // bytes arrive than the length promised, the gap is cleared so that no old buffer
            // contents are written out.
            if (n > 0 && !(cursor == 0 && count >= n)) {
                const int32_t got = std::clamp(BSRead(n, bufferPos, buffer), 0, n);
                std::memset(buffer + got, 0, static_cast<size_t>(n - got));
            }
            readEnd = std::min(n, limit - bufferPos);
            state = 1;
        }
        // The write stays within the existing data, so the loaded bytes become writable up to
        // readEnd and the length does not change.
        if (EoF() - GetPos() >= count) {
            state = 2;
            writeEnd = readEnd;
        } else {
            // The write passes the old end, so everything behind the cursor will be replaced and
            // the cursor may stand for the end. With bufferSize 4096, length 5000 and position
            // 4000, writing 2000 bytes flushes at 4096 with length 4096, then appends the other
            // 1904 up to 6000.
            state = 3;
            readEnd = -1;
            writeEnd = std::min(bufferSize, limit - bufferPos);
        }
    }
}

void TStream::Write(int32_t count, const THandle& source) {
    Write(count, source.Lock());
}

void TStream::SlowWriteByte(uint8_t b) {
    Write(1, &b);
}

int32_t TStream::AccessWriteBuffer(void** out) {
    if (writeEnd - cursor <= 0) {
        const uint8_t zero = 0;
        // Writing one byte makes WriteSlow flush, load or switch state as needed; stepping back
        // then offers that place to the caller. In an append the byte drops out of the length
        // again, as EndAppend goes by the cursor.
        Write(1, &zero);
        cursor -= 1;
    }
    *out = buffer + cursor;
    return writeEnd - cursor;
}

// Completes AccessWriteBuffer by moving past the bytes the caller stored there. A count of 0 or
// less, or beyond the room offered, moves nothing.
void TStream::WrittenBytesOfAccess(int32_t n) {
    if (n > 0 && n <= writeEnd - cursor) cursor += n;
}

int32_t TStream::WritePackedSlow(uint32_t value) {
    if (value < 0x80 && cursor < writeEnd) {
        buffer[cursor++] = static_cast<uint8_t>(value);
        return 1;
    }
    // Encodes straight into the buffer when even the longest form fits; otherwise the number is
    // built aside, and Write carries it across the buffer border.
    if (writeEnd - cursor >= kPackedMaxBytes) {
        THandle at(buffer + cursor);
        const int32_t n = at.WritePackedUInt32(value); // refuses values without a packed form
        cursor += n;
        return n;
    }
    uint8_t bytes[kPackedMaxBytes];
    THandle at(bytes);
    const int32_t n = at.WritePackedUInt32(value);
    Write(n, bytes);
    return n;
}

void TStream::WritePseudoPackedUInt32(uint32_t value) {
    uint8_t bytes[kPackedMaxBytes];
    THandle at(bytes);
    Write(at.WritePseudoPackedUInt32(value), bytes);
}

void TStream::WriteUnicode(char16_t ch) {
    if (encoding == kEncodingUnicode) {
        *this << static_cast<uint16_t>(ch);
        return;
    }
    if ((encoding & kEncodingTwoByteBit) || (ch > 0x7F && encoding != kEncodingNone)) {
        uint8_t bytes[8];
        const int32_t n = gScriptMngr->TranslateFromUnicode(encoding, &ch, bytes, 1);
        Write(n, bytes);
        return;
    }
    // Reached by ASCII characters of a single-byte encoding and by characters under kEncodingNone,
    // where just the low byte is kept: 20AC is written as AC.
    WriteByte(static_cast<uint8_t>(ch));
}

void TStream::FlushWriteBuffer() {
    // Writes the buffer from its start up to writeEnd, unchanged bytes included. Afterwards
    // nothing counts as loaded, but bufferPos and cursor stay, so the position is the same and the
    // next access loads the block again.
    if (writeEnd > -1) {
        // Must come before the write: until then writeEnd is the room of the append and would send
        // bytes nobody wrote.
        if (state == 3) EndAppend();
        // The bytes stay buffered until the medium took them: a write that fails (a full disk)
        // throws with the buffer still to be written, and the next flush writes it again.
        if (writeEnd > 0) BSWrite(writeEnd, bufferPos, buffer);
    }
    readEnd = writeEnd = -1;
    state = 0;
}

// ---- items ----

namespace {

// Locks an item's data for the life of the holder; the unlock happens also when the transfer
// throws.
class TItemLock {
public:
    TItemLock(const RItem* item, int32_t count, int32_t offset, bool forWriting)
        : item(item), forWriting(forWriting) {
        if (!item || item->IsEmpty()) Sorvex::IHThrowNIL();
        const int32_t size = item->Size();
        // Compared by subtraction so that offset plus count cannot overflow: with size 100 and
        // count 30, offset 80 exceeds 70 and throws. A throw here happens before the lock, and the
        // destructor then does not run, so nothing is unlocked that was not locked.
        if (offset < 0 || count > size || offset > size - count) ThrowError(kStatusStreamPastEnd);
        item->Lock(&handle, forWriting);
        handle.offset += offset;
    }
    ~TItemLock() {
        // The handle goes back as Lock gave it, at offset 0. For a transfer into the item, Unlock
        // marks the data changed before it lets them go.
        handle.offset = 0;
        item->Unlock(&handle, forWriting);
    }
    TItemLock(const TItemLock&) = delete;
    TItemLock& operator=(const TItemLock&) = delete;

    uint8_t* At() const { return handle.Lock(); }

private:
    const RItem* item;
    bool forWriting;
    THandle handle;
};

} // namespace

void TStream::WriteItem(int32_t count, const RItem* item, int32_t offset) {
    if (count <= 0) return;
    TItemLock lock(item, count, offset, false);
    Write(count, lock.At());
}

void TStream::ReadItem(int32_t count, const RItem* item, int32_t offset) {
    if (count <= 0) return;
    // The item must already have the size for offset plus count; reading into it does not make it
    // grow.
    TItemLock lock(item, count, offset, true);
    Read(count, lock.At());
}

// ---- copying ----

int32_t TStream::Copy(int32_t count, TStream* destination) {
    // Answers the bytes copied, fewer than asked when this stream ends first. Large amounts go
    // through a heap block, small ones from buffer to buffer.
    if (count <= 0) return 0;
    int32_t done = 0;
    if (count > kCopyDirectLimit) {
        int32_t chunk = kCopyChunk;
        if (flags & kStreamLengthIsWritePos)
            chunk = kCopySmallChunk;
        else
            count = std::min(count, std::max(0, EoF() - GetPos()));
        // A block of the full chunk would be oversized for a middling count. 40000 bytes go in
        // chunks of 16384, 16384 and 7232.
        if (count > kCopyDirectLimit && count < chunk) chunk = kCopySmallChunk;
        TBlockHolder block;
        // When memory is short the chunk is halved, from 65536 down to 4096 at the least; below
        // that no block is used and the loop between the buffers does the work. Exceptions other
        // than memory ones pass through.
        while (count > kCopyDirectLimit && !block.block && chunk >= kCopyLeastChunk) {
            try {
                block.block = Malloc(static_cast<uint32_t>(chunk), kAllocThrow);
            } catch (CException* e) {
                if (!e->IsA(kCMemoryExceptionClassTag)) throw;
                e->Release();
                chunk /= 2;
            }
        }
        if (block.block) {
            auto* bytes = static_cast<uint8_t*>(block.block);
            while (count > 0) {
                const int32_t want = std::min(count, chunk);
                const int32_t got = ReadMax(want, bytes);
                destination->Write(got, bytes);
                done += got;
                count -= got;
                if (got < want) break;
            }
            return done;
        }
    }
    while (count > 0) {
        const int32_t ahead = readEnd - cursor;
        const int32_t room = destination->writeEnd - destination->cursor;
        if (ahead > 0 && room > 0) {
            const int32_t n = std::min({count, ahead, room});
            std::memcpy(destination->buffer + destination->cursor, buffer + cursor,
                        static_cast<size_t>(n));
            cursor += n;
            destination->cursor += n;
            done += n;
            count -= n;
            continue;
        }
        // One side has no bytes or no room. Moving a single byte through the ordinary calls
        // refills or flushes that side, after which the next turn can copy a whole run again.
        uint8_t b;
        if (ReadMax(1, &b) < 1) break;
        destination->WriteByte(b);
        ++done;
        --count;
    }
    return done;
}

// ---- text ----

bool TStream::SkipWhite(bool noTab, bool keepRecordEnd) {
    for (;;) {
        // Remembered before each character, so that the first one that is not white can be given
        // back whole, whatever number of bytes it took.
        const int32_t at = GetPos();
        const char16_t ch = ReadUnicode();
        if (ch == kStreamEndCharacter && GetPos() == at) return false;
        // A line feed is passed over as white space: beside a carriage return it belongs to
        // the same record end.
        const bool white = ch == kLineFeed || (noTab ? gScriptMngr->IsWhiteSpaceNoTab(ch)
                                                     : gScriptMngr->IsWhiteSpace(ch));
        if (!white || (keepRecordEnd && ch == kCarriageReturn)) {
            SetPos(at, 0);
            return true;
        }
    }
}

void TStream::SniffTextStream(int16_t hint, int16_t param) {
    // A known encoding is kept. Otherwise the text is examined from its start, and the position is
    // put back afterwards.
    if (encoding == 0) {
        const int32_t at = GetPos();
        SetPos(0);
        encoding = gScriptMngr->SniffEncoding(this, EoF(), static_cast<uint16_t>(hint));
        if (encoding == kEncodingUnicode) {
            // Which byte of the units is zero for ASCII characters, unless a mark says it.
            constexpr int32_t kOrderSample = 256;
            uint8_t sample[kOrderSample];
            SetPos(0);
            const int32_t n = ReadMax(kOrderSample, sample);
            // The byte order mark is FE FF or FF FE, and each second byte is the first with its
            // lowest bit flipped. FE first means high byte first, which is what swapped tells
            // ReadUnicode.
            if (n >= 2 && (sample[0] == 0xFE || sample[0] == 0xFF) &&
                sample[1] == (sample[0] ^ 0x01)) {
                swapped = sample[0] == 0xFE;
            } else {
                int32_t highZero = 0, lowZero = 0;
                // Units with one zero byte vote on the order: 00 41 counts as high byte first, 41
                // 00 as low byte first. A tie leaves swapped false.
                for (int32_t i = 0; i + 1 < n; i += 2) {
                    highZero += sample[i] == 0 && sample[i + 1] != 0;
                    lowZero += sample[i] != 0 && sample[i + 1] == 0;
                }
                swapped = highZero > lowZero;
            }
        }
        SetPos(at);
        textType = kTextTypeSniffed;
    }
    textParam = static_cast<uint16_t>(param);
}

bool TStream::SkipWhiteSpace() {
    return SkipWhite(false, false);
}

bool TStream::SkipWhiteSpaceNoTab() {
    return SkipWhite(true, false);
}

// Reads one field. Characters go to out while they fit its capacity (out may be null);
// *count receives the characters of the field (at most kDelimitedFieldMax).
int TStream::ReadField(char16_t quote, char16_t delimiter, char16_t* out, int32_t capacity,
                       int32_t* count, bool* quoted) {
    *count = 0;
    *quoted = false;
    // Counts characters even when they no longer fit, so ReadDelimited can tell from the count
    // that its block was too small. Beyond kDelimitedFieldMax they are read but dropped.
    auto append = [&](char16_t ch) {
        if (*count >= kDelimitedFieldMax) return;
        if (out && *count < capacity) out[*count] = ch;
        ++*count;
    };
    // White space before a field is skipped, but not the CR that ends its record: an empty
    // last field must not join the next record.
    if (!SkipWhite(delimiter == kTab, true)) return kFieldNone;
    const int32_t start = GetPos();
    char16_t ch = ReadUnicode();
    if (ch == kStreamEndCharacter && GetPos() == start) return kFieldNone;
    if (ch == quote) {
        *quoted = true;
    } else if (ch == delimiter) {
        return kFieldDelimited;
    } else if (ch == kCarriageReturn) {
        return kFieldEndsRecord;
    } else {
        append(ch);
    }
    bool inQuotes = *quoted;
    for (;;) {
        const int32_t at = GetPos();
        ch = ReadUnicode();
        // The end of the stream closes the record as a carriage return would, so a last line
        // without one still counts.
        if (ch == kStreamEndCharacter && GetPos() == at) return kFieldEndsRecord;
        if (inQuotes) {
            if (ch != quote) {
                append(ch);
                continue;
            }
            // A quote inside a quoted field is judged by what follows it: a delimiter, a carriage
            // return or the end closes the field, and a second quote stands for one quote in the
            // text.
            const int32_t afterQuote = GetPos();
            const char16_t next = ReadUnicode();
            const bool atEnd = next == kStreamEndCharacter && GetPos() == afterQuote;
            if (atEnd || next == kCarriageReturn) return kFieldEndsRecord;
            if (next == quote) {
                append(quote);
            } else if (next == delimiter) {
                return kFieldDelimited;
            } else {
                // Any other character means the quote belonged to the text, and the rest is read
                // as unquoted. With a comma as delimiter, "ab"cd, gives the field ab"cd.
                append(quote);
                append(next);
                inQuotes = false;
            }
            continue;
        }
        if (ch == kCarriageReturn) return kFieldEndsRecord;
        if (ch == delimiter) return kFieldDelimited;
        append(ch);
    }
}

// The caller passes a buffer and its capacity in characters. If the field is longer, *buffer comes
// back as a new block that the caller has to free; the buffer passed in is not freed here. The
// stream must allow going back to the start of the field.
int TStream::ReadDelimited(char16_t quote, char16_t delimiter, char16_t** buffer, int32_t* count) {
    const int32_t start = GetPos();
    char16_t* original = *buffer;
    int32_t capacity = *count;
    for (;;) {
        int32_t n = 0;
        bool quoted = false;
        int answer = ReadField(quote, delimiter, *buffer, capacity, &n, &quoted);
        if (n <= capacity) {
            *count = n;
            if (quoted && answer == kFieldDelimited) answer = kFieldQuotedDelimited;
            if (quoted && answer == kFieldEndsRecord) answer = kFieldQuotedEndsRecord;
            return answer;
        }
        // The field does not fit: read it again into a block of twice the capacity.
        const int32_t grown =
            std::clamp(capacity * 2, kDelimitedLeastCapacity, kDelimitedLargestCapacity);
        auto* block = static_cast<char16_t*>(
            Malloc(static_cast<uint32_t>(grown) * sizeof(char16_t), kAllocThrow));
        // Frees just the blocks made in earlier rounds. A field of 100 characters with capacity 50
        // is read twice: doubling gives 100, which the clamp raises to 128, and the second reading
        // fits.
        if (*buffer != original) Free(*buffer);
        *buffer = block;
        capacity = grown;
        SetPos(start, 0);
    }
}

// Reads the field with nowhere to store it, so quotes and delimiters are judged just as in
// ReadDelimited, and answers how it ended.
int TStream::SkipField(char16_t quote, char16_t delimiter) {
    int32_t n = 0;
    bool quoted = false;
    return ReadField(quote, delimiter, nullptr, 0, &n, &quoted);
}

void TStream::CountLinesColumns(char16_t quote, char16_t delimiter, int32_t* lines,
                                int32_t* columns) {
    // Reads from the current position to the end and leaves the stream there. The column count is
    // that of the widest record.
    int32_t records = 0, widest = 0, fields = 0;
    for (;;) {
        const int answer = SkipField(quote, delimiter);
        if (answer == kFieldNone) break;
        ++fields;
        if (answer == kFieldEndsRecord) {
            ++records;
            widest = std::max(widest, fields);
            fields = 0;
        }
    }
    // The data ended after a delimiter, with no record end to close the fields counted so far;
    // they make one more record.
    if (fields > 0) {
        ++records;
        widest = std::max(widest, fields);
    }
    *lines = records;
    *columns = widest;
}

void TStream::WriteDelimited(const char16_t* text, int32_t count, char16_t quote,
                             char16_t delimiter, bool forceQuotes) {
    // Writes the field alone, without a delimiter or record end. An empty text leaves nothing in
    // the stream unless quotes are forced, which then gives two quotes.
    if (count <= 0 && !forceQuotes) return;
    const bool quoted = forceQuotes || std::find_if(text, text + count, [&](char16_t c) {
                                           return c == quote || c == delimiter;
                                       }) != text + count;
    if (quoted) WriteUnicode(quote);
    for (int32_t i = 0; i < count; ++i) {
        // A quote in the text is doubled, which ReadField turns back into one: a"b is written as
        // "a""b".
        if (quoted && text[i] == quote) WriteUnicode(quote);
        WriteUnicode(text[i]);
    }
    if (quoted) WriteUnicode(quote);
}
