// Texts of more than one word: the check of a phrase part by part (with the alternatives of its
// one wrong part recombined into the phrase) and the split of a word typed without its space.
#pragma once

#include <cstdint>

struct LeRequest;
struct LeWork;

constexpr int LE_PHRASE_MAX_PARTS = 7;

// 11 stopped, 21 done (two or more wrong parts, too many parts, or every part right with the
// joined phrase in the pool), or with one wrong part 21 or 22 (the pool is full) after its
// alternatives were put back into the phrase.
int32_t le_check_phrase(const char* text, LeRequest* request);
// The result of the last phrase check over the splits of `form`, or 11 with no split to try.
int32_t le_split_run_together(const char* form, LeWork* work, LeRequest* request);
// 1 when the text is all digits (a final full stop allowed in the languages that write ordinals
// so).
int32_t le_is_number(uint8_t language, const char* text, const uint32_t* classes);
// 1 for one capital letter, alone or with a full stop.
int32_t le_is_initial(const char* text, const uint32_t* classes);
