// The rules of language 15: words elided with an apostrophe at either end, at most one accent,
// capitals without accents, and short words that must agree with the word after them. Texts
// are in the language's own character set, in which an accented vowel is its plain vowel + 1.
#pragma once

#include <cstdint>

struct LeRequest;

// Mode nonzero: the checks of a word that was found; mode 0: the recovery of a word that was not.
int32_t le_lang15_rules(LeRequest* request, int32_t mode);
int32_t le_lang15_after(LeRequest* request);
int32_t le_lang15_not_found(LeRequest* request);
// Recoveries, 10 found or 11.
int32_t le_lang15_caps_form(LeRequest* request);
int32_t le_lang15_leading_digits(LeRequest* request);
int32_t le_lang15_second_accent(LeRequest* request);
int32_t le_lang15_elided_end(LeRequest* request);
int32_t le_lang15_elided_start(LeRequest* request);
// Checks, 10, 3 or 11.
int32_t le_lang15_elision_check(LeRequest* request);
int32_t le_lang15_vowel_before(LeRequest* request);
int32_t le_lang15_short_words(LeRequest* request);
// The index of the second accented letter of text, 0 when there is none.
int32_t le_lang15_second_accent_pos(const char* text, const uint32_t* classes);
