// The candidate keys of the suggestion passes: each generator walks the dictionary's letter-pair
// table and keeps the four-letter beginnings that a plausible correction of the query could have
// (swapped and doubled letters, a wrong or missing head, substitutions, vowel beginnings), the
// accent pass scans its own keys, the known misspellings are looked up, and the alternatives
// found are ranked by a letter score.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;

// Pass kinds of the suggestion pass table.
constexpr int16_t LE_PASS_SWAP_DOUBLE = 1;
constexpr int16_t LE_PASS_HEAD = 2;
constexpr int16_t LE_PASS_SUBSTITUTE = 3;
constexpr int16_t LE_PASS_ACCENTS = 4;
constexpr int16_t LE_PASS_MISSPELLINGS = 5;
constexpr int16_t LE_PASS_VOWEL_START = 6;
constexpr int16_t LE_PASS_SHORT_HEAD = 7;
constexpr int16_t LE_PASS_SUBSTITUTE_PLAIN = 8;

// The work record flag of a running accent pass.
constexpr uint16_t LE_WF_ACCENT_PASS = 0x200;

int32_t le_keys_swap_double(const char* query, const LeDict* dict, LeWork* work);
int32_t le_keys_head(const char* query, const LeDict* dict, LeWork* work);
int32_t le_keys_substitute(const char* query, const LeDict* dict, LeWork* work);
int32_t le_keys_substitute_plain(const char* query, const LeDict* dict, LeWork* work);
int32_t le_keys_vowel_start(const char* query, const LeDict* dict, LeWork* work);
uint8_t le_fold_accent(uint8_t language, uint8_t c, const uint32_t* classes);
int32_t le_accent_variants(const char* query, int32_t length, const LeDict* dict, LeWork* work);
int32_t le_known_misspelling(const char* query, const LeDict* dict, LeWork* work);
int32_t le_rank_alternatives(const char* query, int32_t first, int32_t last, const LeDict* dict,
                             LeWork* work);
int16_t le_alternative_score(const uint32_t* classes, const char* query, const char* alternative);

// Fills the substitution hits of the work record: every place of the query where a pattern of
// the substitution table stands.
void le_find_substitutions(const char* query, int32_t length, const LeDict* dict, LeWork* work);
// The first twelve values of pass row `row` (column c of the table at c * passes + row), and
// their use: 1 the kind, 2 the letters kept from the query, 3 to 6 the similarity limits, 7 the
// length window, 8 to 10 and 6 the key limits, 11 the short-word flag.
constexpr int LE_PASS_VALUES = 12;
void le_pass_values(const LeDict* dict, int row, uint8_t values[LE_PASS_VALUES]);
void le_apply_pass(LeWork* work, int row, const uint8_t values[LE_PASS_VALUES]);
