/*
 * Turns bytes into variable-width string codes and back, one whole block per Init call. Each Init
 * takes a table and a buffer and works from a clear code to the end code. The coder finds the
 * longest known string by walking lists of child entries; the decoder rebuilds the same strings
 * one entry behind, following prefix links from the last byte to the first. Both sides must agree
 * on when the width grows and the table is cleared, so their limits belong together. After a
 * successful Init the object keeps its tables until Free, the next Init or its destructor gives
 * them back.
 */
#include "pictures/lzw/lzw_codec.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFree = 258;
constexpr int kTableEntries = 4097;
// When the coder clears at 4093, the decoder, one entry behind, stands at 4092 and so stays under
// its own limit. The next width step would come at 4096, which the coder never reaches, so no code
// is wider than 12 bits.
constexpr uint32_t kCoderLimit = 4093;   // the coder clears the table here
constexpr uint32_t kDecoderLimit = 4094; // the last entry a decoder may add
constexpr int kOutputBufferSize = TLZWCodec::kOutputBlock + 1;
constexpr int16_t kNone = -1;

[[noreturn]] void Corrupt() {
    ThrowError(static_cast<int32_t>(kLZWCorruptData));
}

// One process-wide pair of tables per kind, kept for the life of the process; a coder that
// finds them in use (nested or concurrent coding) makes a private pair.
struct SharedPair {
    void* table = nullptr;
    void* buffer = nullptr;
    // Taken with acquire and given back with release, so that the next holder sees the pointers
    // and table contents that the previous one wrote.
    std::atomic<bool> inUse{false};
};

SharedPair gCoderTables;
SharedPair gDecoderTables;

} // namespace

// A node of the coder's string tree. Its index is its code, and the path from the root spells the
// string. Codes stay far below the range of int16_t, which leaves -1 free as the end of a list.
struct TLZWCoderEntry {
    int16_t child;   // the newest string extending this one
    int16_t sibling; // the next older string with the same prefix
    uint8_t byte;    // the byte that extends the prefix
    uint8_t unused[3];
};
static_assert(sizeof(TLZWCoderEntry) == 8);

// Links run from a string to its prefix, so a string can only be read backwards. The stored length
// tells where its last byte goes and whether it fits before anything is written.
struct TLZWDecoderEntry {
    int16_t prefix;  // the entry of the string without its last byte; none for the roots
    uint16_t length; // bytes of the string
    uint8_t byte;    // the string's last byte
    uint8_t unused[3];
};
static_assert(sizeof(TLZWDecoderEntry) == 8);

// Coder.

void TLZWCodec::TakeTables() {
    if (!gCoderTables.inUse.exchange(true, std::memory_order_acquire)) {
        if (!gCoderTables.table || !gCoderTables.buffer) {
            try {
                if (!gCoderTables.table)
                    gCoderTables.table =
                        Malloc(kTableEntries * sizeof(TLZWCoderEntry), kAllocThrow);
                gCoderTables.buffer = Malloc(kOutputBufferSize, kAllocThrow);
            } catch (...) {
                // A failed allocation must not leave the pair marked as in use, or later coders
                // would make private tables for the rest of the process.
                CleanFree(&gCoderTables.table);
                gCoderTables.inUse.store(false, std::memory_order_release);
                throw;
            }
        }
        table = static_cast<TLZWCoderEntry*>(gCoderTables.table);
        outBuffer = static_cast<char*>(gCoderTables.buffer);
        shared = true;
        return;
    }
    table =
        static_cast<TLZWCoderEntry*>(Malloc(kTableEntries * sizeof(TLZWCoderEntry), kAllocThrow));
    try {
        outBuffer = static_cast<char*>(Malloc(kOutputBufferSize, kAllocThrow));
    } catch (...) {
        CleanFree(&table);
        throw;
    }
    shared = false;
}

// A null table means that nothing is held, so a second call does nothing. Shared tables are only
// marked free; their memory stays for the next coder.
void TLZWCodec::Free() {
    if (!table) return;
    if (shared) {
        gCoderTables.inUse.store(false, std::memory_order_release);
    } else {
        ::Free(table);
        ::Free(outBuffer);
    }
    table = nullptr;
    outBuffer = nullptr;
    shared = false;
}

// Resetting the 256 roots is enough: with their child links gone no longer string can be reached,
// and addEntry fills in every field it relies on when a slot is used again.
void TLZWCodec::ResetTable() {
    for (int i = 0; i < 256; ++i) {
        table[i].child = kNone;
        table[i].sibling = kNone;
        table[i].byte = static_cast<uint8_t>(i);
    }
    width = 9;
    nextCode = kFirstFree;
    threshold = 512;
}

void TLZWCodec::PutByte(uint8_t byte) {
    outBuffer[outCount++] = static_cast<char>(byte);
    if (outCount == kOutputBlock) FlushOutput();
}

void TLZWCodec::FlushOutput() {
    if (outCount == 0) return;
    const int count = outCount;
    // The count is cleared before the callback runs, so an output procedure that throws does not
    // leave old bytes counted as pending.
    outCount = 0;
    output(outBuffer, count, context);
}

// Appends the code below the pending bits and hands out whole bytes from the top. At most 7 bits
// are pending and a code has at most 12, so 19 bits are the most held. The clear code 256 at width
// 9 gives the byte 0x80 and leaves one zero bit.
void TLZWCodec::PutCode(uint32_t code) {
    bits = (bits << width) | code;
    bitCount += width;
    while (bitCount >= 8) {
        bitCount -= 8;
        PutByte(static_cast<uint8_t>(bits >> bitCount));
    }
    bits &= (1u << bitCount) - 1;
}

// Without input only the codes 256 and 257 are written, 18 bits that are padded to the bytes 80 40
// 40. A negative length counts as none.
TLZWCodec* TLZWCodec::Init(const void* data, int32_t length, TLZWOutputProc outputProc,
                           void* outputContext) {
    Free();
    TakeTables();
    output = outputProc;
    context = outputContext;
    outCount = 0;
    bits = 0;
    bitCount = 0;
    ResetTable();
    PutCode(kClearCode);

    const auto* in = static_cast<const uint8_t*>(data);
    const uint8_t* end = in + (length > 0 ? length : 0);
    if (in != end) {
        uint32_t prefix = *in++;
        // Puts the new string at the head of its parent's child list. The width grows as soon as
        // the next free code reaches the threshold: adding entry 511 makes it 512, and the
        // following code already takes 10 bits.
        auto addEntry = [this](uint32_t parent, uint8_t byte) {
            TLZWCoderEntry& e = table[nextCode];
            e.child = kNone;
            e.sibling = table[parent].child;
            e.byte = byte;
            table[parent].child = static_cast<int16_t>(nextCode);
            if (++nextCode == threshold) {
                threshold *= 2;
                ++width;
            }
        };
        while (in != end) {
            // Extends the current string while the table knows it. For "aaa" the second byte finds
            // no child, so 97 is written and entry 258 becomes "aa"; the third byte then finds
            // 258, which is written at the end.
            const uint8_t b = *in++;
            int16_t c = table[prefix].child;
            while (c != kNone && table[c].byte != b)
                c = table[c].sibling;
            if (c != kNone) {
                prefix = static_cast<uint32_t>(c);
                continue;
            }
            PutCode(prefix);
            addEntry(prefix, b);
            // The byte that did not match starts the next string, also across a clear, so one
            // string is always pending when the input ends.
            prefix = b;
            if (nextCode == kCoderLimit) {
                PutCode(kClearCode);
                ResetTable();
            }
        }
        // The last string; its entry is never used, but the width step it may cause applies to
        // the codes after it.
        PutCode(prefix);
        if (++nextCode == threshold) {
            threshold *= 2;
            ++width;
        }
        if (nextCode >= kCoderLimit) {
            PutCode(kClearCode);
            ResetTable();
        }
    }
    PutCode(kEndCode);
    // The last bits move to the top of their byte, with zeros below them.
    if (bitCount > 0) PutByte(static_cast<uint8_t>(bits << (8 - bitCount)));
    bitCount = 0;
    bits = 0;
    FlushOutput();
    return this;
}

// Decoder.

namespace {

// Writes the string of `code` (of `length` bytes) backwards from its last byte; answers its end.
inline uint8_t* WriteString(const TLZWDecoderEntry* __restrict entries, int32_t code,
                            uint8_t* __restrict dest, uint32_t length) {
    uint8_t* p = dest + length;
    do {
        *--p = entries[code].byte;
        code = entries[code].prefix;
    } while (code != kNone);
    return dest + length;
}

} // namespace

void TLZWDecoder::TakeTables() {
    // The roots are set up only when a table is allocated. Decoding adds entries from 258 up, so
    // they remain valid for every later user of the shared table.
    auto initRoots = [](TLZWDecoderEntry* entries) {
        std::memset(entries, 0, kTableEntries * sizeof(TLZWDecoderEntry));
        for (int i = 0; i < 256; ++i) {
            entries[i].prefix = kNone;
            entries[i].length = 1;
            entries[i].byte = static_cast<uint8_t>(i);
        }
    };
    if (!gDecoderTables.inUse.exchange(true, std::memory_order_acquire)) {
        if (!gDecoderTables.table || !gDecoderTables.buffer) {
            try {
                if (!gDecoderTables.table) {
                    gDecoderTables.table =
                        Malloc(kTableEntries * sizeof(TLZWDecoderEntry), kAllocThrow);
                    initRoots(static_cast<TLZWDecoderEntry*>(gDecoderTables.table));
                }
                gDecoderTables.buffer = Malloc(kInputBlock, kAllocThrow);
            } catch (...) {
                CleanFree(&gDecoderTables.table);
                gDecoderTables.inUse.store(false, std::memory_order_release);
                throw;
            }
        }
        table = static_cast<TLZWDecoderEntry*>(gDecoderTables.table);
        inBuffer = static_cast<uint8_t*>(gDecoderTables.buffer);
        shared = true;
        return;
    }
    table = static_cast<TLZWDecoderEntry*>(
        Malloc(kTableEntries * sizeof(TLZWDecoderEntry), kAllocThrow));
    initRoots(table);
    try {
        inBuffer = static_cast<uint8_t*>(Malloc(kInputBlock, kAllocThrow));
    } catch (...) {
        CleanFree(&table);
        throw;
    }
    shared = false;
}

void TLZWDecoder::Free() {
    if (!table) return;
    if (shared) {
        gDecoderTables.inUse.store(false, std::memory_order_release);
    } else {
        ::Free(table);
        ::Free(inBuffer);
    }
    table = nullptr;
    inBuffer = nullptr;
    shared = false;
}

void TLZWDecoder::Refill() {
    const int count = notFetched < kInputBlock ? notFetched : kInputBlock;
    if (count <= 0) Corrupt(); // the coded bytes end before the end code
    input(inBuffer, count, context);
    notFetched -= count;
    inPos = inBuffer;
    inEnd = inBuffer + count;
}

// Fewer than 12 bits are left when more are loaded, so even a whole word makes at most 43 of the
// 64. Bits already used are masked off at the end.
uint32_t TLZWDecoder::GetCode() {
    if (bitCount < width) {
        if (inEnd - inPos >= 4) {
            // A whole big-endian word at once while the buffer has one.
            bits = bits << 32 | uint32_t{inPos[0]} << 24 | uint32_t{inPos[1]} << 16 |
                   uint32_t{inPos[2]} << 8 | inPos[3];
            inPos += 4;
            bitCount += 32;
        } else {
            do {
                if (inPos == inEnd) Refill();
                bits = (bits << 8) | *inPos++;
                bitCount += 8;
            } while (bitCount < width);
        }
    }
    bitCount -= width;
    const auto code = static_cast<uint32_t>(bits >> bitCount) & ((1u << width) - 1);
    bits &= (uint64_t{1} << bitCount) - 1;
    return code;
}

void TLZWDecoder::Decode() {
    width = 9;
    if (GetCode() != kClearCode) Corrupt();
    uint32_t next = kFirstFree;
    uint32_t limit = 511;
    uint32_t previous = 0;
    // Starts in the clear branch, as the clear code has just been read; the table is empty there,
    // so the first literal adds no entry.
    uint32_t code = kClearCode;
    for (;;) {
        if (code == kClearCode) {
            width = 9;
            next = kFirstFree;
            limit = 511;
            code = GetCode();
            if (code == kEndCode) return;
            if (code > 255) Corrupt();
            if (out == outEnd) Corrupt();
            *out++ = static_cast<uint8_t>(code);
            previous = code;
            code = GetCode();
            continue;
        }
        if (code == kEndCode) return;
        uint8_t first;
        if (code < 256) {
            if (out == outEnd) Corrupt();
            first = static_cast<uint8_t>(code);
            *out++ = first;
        } else if (code < next) {
            const uint32_t length = table[code].length;
            // The room is checked before the string is written, so a result that is too long
            // throws without passing the end of the buffer.
            if (static_cast<size_t>(outEnd - out) < length) Corrupt();
            uint8_t* start = out;
            out = WriteString(table, static_cast<int32_t>(code), start, length);
            first = *start;
        } else if (code == next) {
            // The string not yet in the table: the previous one and its own first byte.
            const uint32_t length = table[previous].length;
            // After "a" the coder may send 258 before the decoder has that entry. It can only be
            // the previous string plus its own first byte, here "aa", which needs one byte more
            // than the previous string.
            if (static_cast<size_t>(outEnd - out) < size_t{length} + 1) Corrupt();
            uint8_t* start = out;
            out = WriteString(table, static_cast<int32_t>(previous), start, length);
            first = *start;
            *out++ = first;
        } else {
            Corrupt();
        }
        if (next > kDecoderLimit) Corrupt();
        TLZWDecoderEntry& entry = table[next];
        entry.prefix = static_cast<int16_t>(previous);
        entry.length = static_cast<uint16_t>(table[previous].length + 1);
        entry.byte = first;
        // The limits 511, 1023 and 2047 are one below the coder's thresholds, because this table
        // is one entry behind when the same code has been handled. At 12 bits the width stays
        // until a clear.
        if (++next == limit && width < 12) {
            ++width;
            limit = 2 * limit + 1;
        }
        previous = code;
        code = GetCode();
    }
}

TLZWDecoder* TLZWDecoder::Init(int32_t codedCount, TLZWInputProc inputProc, void* inputContext,
                               void* output, int32_t outputSize) {
    Free();
    TakeTables();
    input = inputProc;
    context = inputContext;
    notFetched = codedCount > 0 ? codedCount : 0;
    inPos = inEnd = inBuffer;
    bits = 0;
    bitCount = 0;
    outStart = out = static_cast<uint8_t*>(output);
    outEnd = out + (outputSize > 0 ? outputSize : 0);
    written = 0;
    try {
        Decode();
    } catch (...) {
        // Records how much was decoded before the failure, which Written still answers after the
        // tables are given back.
        written = static_cast<int32_t>(out - outStart);
        Free();
        throw;
    }
    written = static_cast<int32_t>(out - outStart);
    return this;
}
