// The reader of a main dictionary's word list: one sorted list of words compressed into blocks
// of fixed size. It finds the blocks that may hold a word, decodes them and applies the scan
// mode to each word; the exact look-up records every entry spelled like the query.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;

constexpr int16_t LE_SCAN_EXACT = 3;
constexpr int16_t LE_SCAN_PATTERN = 5;
constexpr int16_t LE_SCAN_ANAGRAM = 6;
constexpr int16_t LE_SCAN_EMPTY_WORD = 17;
constexpr int16_t LE_SCAN_SUGGEST = 100; // and above

// The first block that may hold characters first to last of word; *count the further blocks.
int16_t le_find_block_range(const char* word, int first, int last, int16_t* count,
                            const LeDict* dict);
int32_t le_scan_guarded(const char* word, int32_t length, int16_t first, int16_t count,
                        const LeDict* dict, LeWork* work);
int32_t le_scan_word_list(const char* word, int32_t length, int16_t first, int16_t count,
                          const LeDict* dict, LeWork* work);

// Whether the attribute entry passes the dialect test for the session's dialect.
bool le_dialect_fits(const uint8_t* attributes, uint8_t language, uint16_t dialect);
// The dialect flags of an attribute entry (0xFF for a word without one).
uint8_t le_dialect_flags(const uint8_t* attributes, uint8_t language);
