// What a dictionary entry tells about a word: its 7-byte attribute entry decoded into the work
// record's per-entry information, and the small feature codes worked out from the spelling of a
// verified word (the English article, endings, stress, doubled letters) that the affix rules and
// the service read.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;

// Decodes the attribute entry of the entry recorded at `entry` (extra position from the word
// list, 0 for none). Answers 0.
int32_t le_record_entry_info(uint8_t extra_position, uint8_t language, int32_t entry,
                             const uint8_t* attributes, const LeDict* dict, LeWork* work);
// The feature codes of a verified word, by the dictionary's language.
void le_word_features(const char* word, int32_t length, const LeDict* dict, LeWork* work);
// Turns the affix record's feature code into its prefix and suffix masks. Answers true.
bool le_apply_features(const LeDict* dict, LeWork* work);

// The code routines: each writes a two-digit code (both digits "0" at the start).
void le_article_code(const char* word, uint8_t case_class, const uint32_t* classes, char code[2]);
void le_ending_class(uint8_t language, const char* word, int32_t length, char code[2]);
void le_final_letter_code(uint8_t language, const char* word, int32_t length,
                          const uint32_t* classes, char code[2]);
void le_language_code(uint8_t language, char code[2]);
void le_capitalized_noun_code(uint8_t language, uint8_t case_class, char code[2]);
void le_double_letter_code(uint8_t language, const char* word, const uint32_t* classes,
                           int32_t length, char code[2]);
void le_es_stress_code(const char* word, int32_t length, const uint32_t* classes, char code[2]);
void le_es_stress_distance(const char* word, int32_t length, const uint32_t* classes, char code[2]);
// The number a two-digit code stands for.
inline int le_code_value(const char code[2]) {
    return (code[0] - '0') * 10 + (code[1] - '0');
}

// Position + 1 of character c among the first `length` of list, or 0.
int32_t le_char_in(char c, const char* list, int32_t length);
int32_t le_ends_with(const char* text, int32_t length, const char* ending, int32_t ending_length);
bool le_starts_with_any(const char* text, int32_t length, const char* const* list, int32_t count);
