// Word preparation before a look-up: punctuation around the word trimmed off and noted, break
// points typed by the user taken out, capitals recorded and the word put in small letters; and
// the repeated-word check after a verify. Also the engine's routines on capital letters.
#pragma once

#include <cstdint>

struct LeRequest;

// Case classes.
constexpr uint8_t LE_CASE_LOWER = 0;
constexpr uint8_t LE_CASE_INITIAL = 1;
constexpr uint8_t LE_CASE_CAPITALS = 2;
constexpr uint8_t LE_CASE_MIXED = 3;
constexpr uint8_t LE_CASE_OPTIONAL = 4;

// `text` is rewritten in place (at least 66 bytes).
int32_t le_prepare_word(char* text, LeRequest* request, bool* decided);
int32_t le_analyse_word(char* text, LeRequest* request);
uint8_t le_case_mask(const char* text, int first, int last, uint32_t mask[2],
                     const uint32_t* classes);
void le_restore_capitals(char* text, int length, uint8_t case_class, const uint32_t mask[2],
                         uint8_t dict_class, const uint32_t* classes);
void le_compare_form(char* out, const LeRequest* request);
int32_t le_in_word_list(const char* word, const char* list);
void le_check_repeat(LeRequest* request);
void le_dots_to_middle(const LeRequest* request, char* text);
void le_middle_to_dots(LeRequest* request);
