// Character classes of the engine: 256 class words of 32 flag bits, one table per character
// set, and the routines that work on them directly (word edges, separators inside a word,
// doubled punctuation marks, all-digit words, probes of hashed word sets).
#pragma once

#include <cstdint>

struct LeRequest;

using LeCharClasses = uint32_t[256];

constexpr uint32_t LE_CC_SET_D_EXTRA = 0x8;
constexpr uint32_t LE_CC_CLOSE_MARK = 0x10;
constexpr uint32_t LE_CC_OPEN_MARK = 0x20;
constexpr uint32_t LE_CC_LETTER_OTHER = 0x40;
constexpr uint32_t LE_CC_ROMAN = 0x80;
constexpr uint32_t LE_CC_CURRENCY = 0x100;
constexpr uint32_t LE_CC_SYMBOL = 0x200;
constexpr uint32_t LE_CC_SEPARATOR = 0x400;
constexpr uint32_t LE_CC_E_I = 0x800;
constexpr uint32_t LE_CC_I = 0x1000;
constexpr uint32_t LE_CC_QUOTE_BRACKET = 0x2000;
constexpr uint32_t LE_CC_CIRCUMFLEX = 0x4000;
constexpr uint32_t LE_CC_SET_D_MARKS = 0x18000;
constexpr uint32_t LE_CC_GRAVE = 0x20000;
constexpr uint32_t LE_CC_DIAERESIS = 0x40000;
constexpr uint32_t LE_CC_PLAIN_VOWEL = 0x80000;
constexpr uint32_t LE_CC_CONTROL = 0x100000;
constexpr uint32_t LE_CC_MAY_CLOSE = 0x200000;
constexpr uint32_t LE_CC_MAY_OPEN = 0x400000;
constexpr uint32_t LE_CC_SENTENCE_END = 0x800000;
constexpr uint32_t LE_CC_PUNCT = 0x1000000;
constexpr uint32_t LE_CC_SPACE = 0x2000000;
constexpr uint32_t LE_CC_ACUTE = 0x4000000;
constexpr uint32_t LE_CC_DIGIT = 0x8000000;
constexpr uint32_t LE_CC_VOWEL = 0x10000000;
constexpr uint32_t LE_CC_LOWER = 0x20000000;
constexpr uint32_t LE_CC_UPPER = 0x40000000;
constexpr uint32_t LE_CC_H = 0x80000000;
constexpr uint32_t LE_CC_LETTER = LE_CC_UPPER | LE_CC_LOWER | LE_CC_LETTER_OTHER;

// Edge flags of le_trim_word.
constexpr uint8_t LE_EDGE_CUT = 0x01;
constexpr uint8_t LE_EDGE_PERIOD_AFTER = 0x02;
constexpr uint8_t LE_EDGE_HYPHEN_AFTER = 0x04;
constexpr uint8_t LE_EDGE_HYPHEN_BEFORE = 0x08;
constexpr uint8_t LE_EDGE_APOSTROPHE_AFTER = 0x10;
constexpr uint8_t LE_EDGE_APOSTROPHE_BEFORE = 0x20;

constexpr int LE_LANGUAGE_COUNT = 20;

// The built-in class table of an engine language (0 to 19), or null.
const uint32_t* le_char_table(uint8_t language);

inline uint32_t le_class(const uint32_t* classes, char c) {
    return classes[static_cast<unsigned char>(c)];
}

int32_t le_trim_word(const char* text, int16_t* start, int16_t* end, uint8_t* edges,
                     const uint32_t* classes);
int32_t le_mark_separators(const char* text, int start, int end, uint32_t hyphens[2],
                           uint32_t slashes[2], uint32_t dashes[2], uint32_t ellipses[2]);
void le_check_doubled_marks(LeRequest* request, const uint32_t* classes);
int32_t le_all_digits(const char* text, const uint32_t* classes);
int32_t le_hash_probe(const char* text, int first, int last, uint16_t* check, uint32_t* slot,
                      uint32_t table_bytes, const uint8_t* table);

// Sets the bit of position p (0 to 63) in a two-word position mask.
inline void le_mask_set(uint32_t mask[2], int p) {
    if (p >= 0 && p < 64) mask[p / 32] |= 0x80000000u >> (p % 32);
}
inline bool le_mask_test(const uint32_t mask[2], int p) {
    return p >= 0 && p < 64 && (mask[p / 32] & (0x80000000u >> (p % 32))) != 0;
}

// The two hash values of characters first to last: h1 the 15-bit check value, h2 the slot.
void le_hash_text(const char* text, int first, int last, uint16_t* h1, uint32_t* h2);
