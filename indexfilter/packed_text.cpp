#include "indexfilter/packed_text.h"

#include "host/kernel/task_memory.h"

#include <cstring>

namespace {

// LZW codes are 9 bits at least; a code since the last clear yields at most one byte more than
// the code before it, and no string is longer than the table: the most bytes a stream of that
// many compressed bytes can give.
uint64_t MostExpandedBytes(uint64_t compressedBytes) {
    const uint64_t codes = compressedBytes * 8 / kLzwFirstWidth;
    const uint64_t growing = codes * (codes + 1) / 2;
    const uint64_t capped = codes * kLzwTableEntries;
    return growing < capped ? growing : capped;
}

// The codes of a stream, read from its 32-bit big-endian words as they are needed.
class TCodeReader {
public:
    TCodeReader(TPackedValueReader reader, void* state, uint32_t length, uint8_t* input)
        : reader(reader), state(state), length(length), input(input) {}

    // The next code of `width` bits, or -1 when the value's bytes have run out.
    int32_t ReadCodeBits(int width) {
        if (bitsLeft >= width) {
            bitsLeft -= width;
            return int32_t((word >> bitsLeft) & ((1u << width) - 1));
        }
        const int need = width - bitsLeft;
        const uint32_t high = bitsLeft ? word & ((1u << bitsLeft) - 1) : 0;
        if (!NextWord()) return -1;
        bitsLeft = 32 - need;
        return int32_t((high << need) | (word >> bitsLeft));
    }

private:
    bool NextWord() {
        if (at >= filled) {
            if (taken >= length) return false;
            const uint32_t piece =
                length - taken < kLzwInputBufferSize ? length - taken : kLzwInputBufferSize;
            if (reader(state, input, kPackedHeaderSize + taken, piece) != piece) return false;
            taken += piece;
            filled = piece;
            at = 0;
        }
        // The last word of a value whose length is no multiple of 4 ends in zero bits.
        word = 0;
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | (at + uint32_t(i) < filled ? input[at + uint32_t(i)] : 0);
        at += 4;
        return true;
    }

    TPackedValueReader reader;
    void* state;
    uint32_t length; // compressed bytes of the value
    uint8_t* input;
    uint32_t taken = 0;  // compressed bytes fetched so far
    uint32_t filled = 0; // bytes in the input buffer
    uint32_t at = 0;     // next unread byte in it
    uint32_t word = 0;
    int bitsLeft = 0; // low bits of `word` not yet taken
};

// Writes the string of `code` at `out`, back to front from the prefix links; false when it does
// not fit before `end`.
bool WriteString(const TLzwEntry* table, uint32_t code, uint8_t* out, const uint8_t* end) {
    const uint32_t length = table[code].length;
    if (length == 0 || length > uint32_t(end - out)) return false;
    uint8_t* p = out + length;
    for (uint32_t i = 0; i < length; ++i) {
        *--p = table[code].last;
        code = table[code].prefix;
    }
    return true;
}

void UndoDelta(uint8_t* bytes, uint32_t length, uint32_t mode) {
    if (mode == kPackedModeByteDelta) {
        for (uint32_t i = 1; i < length; ++i)
            bytes[i] = uint8_t(bytes[i] + bytes[i - 1]);
    } else if (mode == kPackedModeTripleDelta) {
        const uint32_t end = length - length % 3;
        for (uint32_t i = 3; i < end; ++i)
            bytes[i] = uint8_t(bytes[i] + bytes[i - 3]);
    }
}

// Characters of stored text as the program writes them.
constexpr char16_t kTab = 0x0009;
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kLineEnd = 0x000B;
constexpr char16_t kReturn = 0x000D;
constexpr char16_t kSpace = 0x0020;
constexpr char16_t kPrivateFirst = 0xE820; // element anchors and the like, up to 0xE82F
constexpr char16_t kPrivateLast = 0xE82F;
constexpr char16_t kWhiteSpace = 0xE830;
constexpr char16_t kLineBreak = 0xE831;
constexpr char16_t kCarriageReturn = 0xE832;
constexpr char16_t kPartSeparator = 0xE834;
constexpr char16_t kEndOfText = 0xE835;
constexpr char16_t kWhiteSpace2 = 0xE836;
constexpr char16_t kWhiteSpace3 = 0xE837;
constexpr char16_t kNotACharacter = 0xFFFD; // up to 0xFFFF

char16_t Unit(const uint8_t* bytes, uint32_t i, bool highFirst) {
    const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return highFirst ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
}

// The byte order of `count` characters: the last paragraph end shows it; without one the
// majority of zero bytes, else the preferred order.
bool HighByteFirst(const uint8_t* bytes, uint32_t count, bool preferHighFirst) {
    for (uint32_t i = count; i-- > 0;) {
        const char16_t lowFirst = Unit(bytes, i, false);
        if (lowFirst == kEndOfText || lowFirst == kReturn) return false;
        if (lowFirst == 0x35E8 || lowFirst == 0x0D00) return true;
    }
    uint32_t zeroLow = 0, zeroHigh = 0;
    for (uint32_t i = 0; i < count; ++i) {
        zeroLow += bytes[2 * i] == 0;
        zeroHigh += bytes[2 * i + 1] == 0;
    }
    return zeroLow > zeroHigh ? true : preferHighFirst;
}

// Maps the characters in place; answers the count written (a zero character follows them).
uint32_t MapCharacters(char16_t* text, const uint8_t* bytes, uint32_t count, bool highFirst) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t c = Unit(bytes, i, highFirst);
        char16_t mapped = c;
        if (c == 0) {
            mapped = kSpace;
        } else if (c == kLineEnd) {
            mapped = kReturn;
        } else if (c < kSpace) {
            if (c != kTab && c != kReturn) continue;
        } else if (c >= kPrivateFirst && c <= kPrivateLast) {
            continue;
        } else if (c == kWhiteSpace || c == kWhiteSpace2 || c == kWhiteSpace3) {
            mapped = kTab;
        } else if (c == kLineBreak) {
            mapped = kLineFeed;
        } else if (c == kCarriageReturn) {
            mapped = kReturn;
        } else if (c == kPartSeparator) {
            mapped = kSpace;
        } else if (c == kEndOfText) {
            text[out++] = kReturn;
            text[out++] = kReturn;
            break;
        } else if (c >= kNotACharacter) {
            continue;
        }
        text[out++] = mapped;
    }
    text[out] = 0;
    return out;
}

} // namespace

bool LZWExpand(uint8_t* output, TPackedValueReader reader, void* readerState,
               uint32_t compressedLength, uint32_t unpackedLength, TPackedTextDecoder* decoder) {
    TLzwEntry* table = decoder->table;
    for (uint32_t b = 0; b < kLzwClearCode; ++b)
        table[b] = TLzwEntry{0, 1, uint8_t(b)};
    TCodeReader codes(reader, readerState, compressedLength, decoder->input);
    uint8_t* out = output;
    const uint8_t* const end = output + unpackedLength;
    int width = kLzwFirstWidth;
    int32_t code = codes.ReadCodeBits(width);
    if (code != int32_t(kLzwClearCode)) return false;
    uint32_t nextFree = kLzwFirstFreeCode, limit = 511, previous = 0;
    for (;;) {
        if (code == int32_t(kLzwClearCode)) {
            width = kLzwFirstWidth;
            nextFree = kLzwFirstFreeCode;
            limit = 511;
            code = codes.ReadCodeBits(width);
            if (code == int32_t(kLzwEndCode)) return true;
            if (code < 0 || code >= int32_t(kLzwClearCode) || out == end) return false;
            *out++ = uint8_t(code);
            previous = uint32_t(code);
        } else {
            uint8_t* const start = out;
            uint32_t made = uint32_t(code);
            if (made < nextFree) {
                if (!WriteString(table, made, out, end)) return false;
                out += table[made].length;
            } else {
                // A code not in the table yet: the previous string and its own first byte.
                if (!WriteString(table, previous, out, end)) return false;
                out += table[previous].length;
                if (out == end) return false;
                *out = *start;
                ++out;
                made = nextFree;
            }
            if (nextFree > kLzwLastFreeCode) return false;
            table[nextFree] =
                TLzwEntry{uint16_t(previous), uint16_t(table[previous].length + 1), *start};
            ++nextFree;
            if (nextFree == limit && width < kLzwWidestCode) {
                ++width;
                limit = limit * 2 + 1;
            }
            previous = made;
        }
        code = codes.ReadCodeBits(width);
        if (code < 0) return false;
        if (code == int32_t(kLzwEndCode)) return true;
    }
}

char16_t* DecodePackedText(TPackedValueReader reader, void* readerState, uint32_t valueSize,
                           bool preferHighFirst, TPackedTextDecoder* decoder,
                           uint32_t* lengthBytes) {
    *lengthBytes = 0;
    if (valueSize <= kPackedHeaderSize || !decoder->table || !decoder->input) return nullptr;
    uint8_t head[kPackedHeaderSize];
    if (reader(readerState, head, 0, kPackedHeaderSize) != kPackedHeaderSize) return nullptr;
    const uint32_t header =
        uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    uint32_t mode = header >> kPackedModeShift;
    if (mode == 0) mode = kPackedModeNone;
    const uint32_t unpacked = header & kPackedLengthMask;
    const uint32_t compressed = valueSize - kPackedHeaderSize;
    if (unpacked == 0 || unpacked > MostExpandedBytes(compressed)) return nullptr;
    auto* bytes = static_cast<uint8_t*>(TaskMemAlloc(size_t(unpacked) + kPackedTextSlack));
    if (!bytes) return nullptr;
    // A stream that ends early leaves zero bytes, which read as spaces.
    std::memset(bytes, 0, size_t(unpacked) + kPackedTextSlack);
    if (!LZWExpand(bytes, reader, readerState, compressed, unpacked, decoder)) {
        TaskMemFree(bytes);
        return nullptr;
    }
    UndoDelta(bytes, unpacked, mode);
    const uint32_t count = unpacked / 2;
    const bool highFirst = HighByteFirst(bytes, count, preferHighFirst);
    // The text is mapped into the same buffer: each character is read before it is overwritten.
    auto* text = reinterpret_cast<char16_t*>(bytes);
    *lengthBytes = MapCharacters(text, bytes, count, highFirst) * 2;
    return text;
}
