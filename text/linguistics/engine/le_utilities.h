// Small routines of the engine: words with hyphen characters against words with a break mask,
// the list of alternatives (a pool of NUL-terminated strings with 16-bit offsets), and helpers
// of the user-dictionary text format (line splitter, number text, bit output, code tree).
#pragma once

#include <cstdint>
#include <cstring>

struct LeWork;

// Rewrites word with `hyphen` after every character whose bit is set in mask; answers the new
// length.
// strncpy's and strncat's copies written out (the engine's words fit their buffers by their
// lengths, which the compiler cannot see): le_strncpy copies at most n bytes and zeroes the rest
// of the n, le_strncat appends at most n bytes and a NUL.
inline char* le_strncpy(char* destination, const char* source, size_t n) {
    const size_t length = strnlen(source, n);
    std::memmove(destination, source, length);
    std::memset(destination + length, 0, n - length);
    return destination;
}
inline char* le_strncat(char* destination, const char* source, size_t n) {
    const size_t at = std::strlen(destination);
    const size_t length = strnlen(source, n);
    std::memmove(destination + at, source, length);
    destination[at + length] = '\0';
    return destination;
}

int32_t le_insert_hyphens(char* word, const uint32_t mask[2], char hyphen);
// Removes every `hyphen` from word and answers its new length; mask receives where they stood.
int32_t le_strip_hyphens(char* word, uint32_t mask[2], char hyphen);

// Offsets are little-endian 16-bit numbers (the request block's layout).
int32_t le_pool_reset(int16_t* count, int16_t* used, char* pool, uint8_t* first_offset);
int32_t le_pool_add(const char* text, int32_t length, int16_t* count, int16_t* used,
                    int16_t maximum, int16_t size, char* pool, uint8_t* offsets);
// Duplicate mode 1 compares with every string, 2 with the last one, others with none.
int32_t le_pool_add_work(const char* text, int32_t length, LeWork* work, int32_t duplicate_mode);

constexpr int LE_ANNEX_MAX = 2048;
int32_t le_split_text_line(const char* line, char* word, bool* annex, bool* mark, char* annex_text,
                           int32_t* annex_length, int32_t attribute_count, char* attributes);
int32_t le_number_text(uint16_t value, char* text);
void le_reverse_text(char* text, int32_t length);

struct LeBitBuffer {
    uint8_t* bytes;
    uint16_t position;
    uint8_t bit;
    uint16_t counter;
};
LeBitBuffer* le_new_bit_buffer(int32_t size);
void le_free_bit_buffer(LeBitBuffer* buffer);

struct LeCodeNode {
    uint16_t count;
    uint16_t saved_count;
    uint16_t first_child;
    uint16_t second_child;
};
constexpr int LE_CODE_LEAVES = 257;
constexpr int LE_CODE_NODES = 514;
constexpr int LE_CODE_SENTINEL = 513;
// Builds the code tree over the counts of leaves 0 to 256; answers the root's index.
int32_t le_build_code_tree(LeCodeNode nodes[LE_CODE_NODES]);
