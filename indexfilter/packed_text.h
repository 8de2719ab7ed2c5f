// The packed form of the program's stored text blocks, decoded without the program: a 4-byte
// header, high byte first (the delta mode in its top three bits, the unpacked length in bytes in
// the other 29), then LZW codes of 9 to 12 bits taken from 32-bit words, most significant bit
// first. The unpacked bytes are 16-bit characters in either byte order; they come out as plain
// text, the program's private control characters turned into plain ones.
#pragma once

#include <cstddef>
#include <cstdint>

// One entry of the decoder's string table: the entry of the string without its last byte
// (unused for the single bytes 0 to 255), the string's length, and its last byte.
struct TLzwEntry {
    uint16_t prefix;
    uint16_t length;
    uint8_t last;
};

constexpr uint32_t kLzwTableEntries = 4097;     // codes 0 to 4096
constexpr uint32_t kLzwInputBufferSize = 12384; // compressed bytes fetched at a time
constexpr uint32_t kLzwClearCode = 256;
constexpr uint32_t kLzwEndCode = 257;
constexpr uint32_t kLzwFirstFreeCode = 258;
constexpr uint32_t kLzwLastFreeCode = 4094;
constexpr int kLzwFirstWidth = 9;
constexpr int kLzwWidestCode = 12;

constexpr uint32_t kPackedHeaderSize = 4;
constexpr uint32_t kPackedLengthMask = 0x1FFFFFFF;
constexpr int kPackedModeShift = 29;
constexpr uint32_t kPackedModeByteDelta = 1;   // each byte added to the one before it
constexpr uint32_t kPackedModeTripleDelta = 2; // each byte added to the one three before it
constexpr uint32_t kPackedModeNone = 6;        // header mode 0 reads as this
// The decoded text gets this much room beyond the unpacked length (a paragraph end that closes a
// text comes out as two characters, and a zero character ends the text).
constexpr uint32_t kPackedTextSlack = 6;

// Reads up to `length` bytes at `offset` of a packed value into `buffer`; answers the count read.
using TPackedValueReader = uint32_t (*)(void* state, void* buffer, uint32_t offset,
                                        uint32_t length);

// The decoder's working memory, which its owner keeps from one value to the next.
struct TPackedTextDecoder {
    TLzwEntry* table = nullptr; // kLzwTableEntries entries
    uint8_t* input = nullptr;   // kLzwInputBufferSize bytes
};

// Expands the LZW stream of `compressedLength` bytes that starts at offset kPackedHeaderSize of
// the value into `output`, which has room for `unpackedLength` bytes. True when the stream ends
// with the end code; a stream that does not begin with the clear code, codes that need more bytes
// than the value has or more room than the output has, or a table beyond code 4094 fail.
bool LZWExpand(uint8_t* output, TPackedValueReader reader, void* readerState,
               uint32_t compressedLength, uint32_t unpackedLength, TPackedTextDecoder* decoder);

// Decodes a packed value of `valueSize` bytes into plain text. Answers a new buffer of
// TaskMemAlloc (its owner frees it with TaskMemFree) holding the characters and a zero
// character, with the characters' length in bytes in *lengthBytes; or null, with 0 there, when
// the value holds no text or fails to decode. `preferHighFirst`: the byte order to take when the
// characters do not show theirs.
char16_t* DecodePackedText(TPackedValueReader reader, void* readerState, uint32_t valueSize,
                           bool preferHighFirst, TPackedTextDecoder* decoder,
                           uint32_t* lengthBytes);
