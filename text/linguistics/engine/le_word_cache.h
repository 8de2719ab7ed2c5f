// The session's word cache at run time: looking a word up among the 4-byte slots that the
// dictionary loader filled, and entering verified words (and words found wanting) into it. Also
// the exact look-up of one word form in the main dictionary, and the retry of Cyrillic words
// written with the letter yo.
#pragma once

#include <cstdint>

struct LeRequest;

// The longest word the verification looks up in the cache or enters into it.
constexpr int32_t LE_CACHE_LONGEST = 17;

// 10 found (the entries are recorded in the work record), 11 not found; *flag receives the
// single-entry note of the hit.
int32_t le_cache_lookup(const char* word, int32_t length, bool* flag, LeRequest* request);
// 10 stored, 11 not stored (already there, mixed capitals, or no free place).
int32_t le_cache_store(const char* word, int32_t length, uint8_t case_class, int32_t entry,
                       bool set_flag, LeRequest* request);

// 10 found (the entries are recorded, the chosen entry's information in `chosen_flags`), 11 not.
int32_t le_verify_exact_form(const char* word, int32_t position, LeRequest* request);
// Replaces every yo (0xA1) by ye (0xE5): answers how many; *position the index of the last one.
int32_t le_yo_to_ye(char* text, int32_t* position);
// 11 (no yo), the look-up's answer when it is not 10, 10 (right as written), or 2 (a form with
// the letters as the chosen variant writes them was offered).
int32_t le_yo_variant(const char* word, int32_t length, LeRequest* request);
