// The comparisons that decide whether a dictionary word, or the four-letter beginning of one, may
// answer a query: the wildcard match, the letter-count match of anagrams, the bounded edit
// search of suggestions, the transposition test and the key test.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;

// "?" in the pattern matches any one character, "*" any run: 1 match, 0 none.
int32_t le_wildcard_match(const char* text, int32_t text_len, const char* pattern,
                          int32_t pattern_len);
// Nonzero when no letter of word occurs more often than counts gives.
int32_t le_letter_counts_fit(const char* word, int32_t length, const uint16_t counts[256]);
// Budgets: b every paid move, c vowel moves, d other moves, e substitution-table moves; w the
// difference of the remaining lengths.
bool le_similar(const LeDict* dict, const LeWork* work, const char* word, int32_t word_len,
                const char* query, int32_t query_len, int b, int c, int d, int e, int w);
bool le_transposition_fit(int32_t start, const LeDict* dict, const LeWork* work, const char* word,
                          int32_t word_len, const char* query, int32_t query_len);
// 10 when the key may begin a correction of query, else 11.
int32_t le_key_fits(const LeDict* dict, const LeWork* work, const char* key, int32_t key_len,
                    const char* query, int32_t query_len, int a, int v, int d, int e);

// The substitution entry s: pattern and replacement texts and their lengths, and the places
// its class byte allows (1 word end, 2 inside, 4 whole word).
const uint8_t* le_subst_pattern(const LeDict* dict, int s);
const uint8_t* le_subst_replacement(const LeDict* dict, int s);
int le_subst_pattern_len(const LeDict* dict, int s);
int le_subst_replacement_len(const LeDict* dict, int s);
uint8_t le_subst_class(const LeDict* dict, int s);
