// Small decisions that the verification and the language rules share: whether an elided prefix
// or an attached pronoun fits its stem, whether the capitals of a written word fit those of a
// dictionary entry, and the accents of capital letters (folded away, dropped, or restored by a
// look-up).
#pragma once

#include <cstdint>

struct LeAffix;
struct LeDict;
struct LeRequest;
struct LeWork;

// 10 fits, 11 does not.
int32_t le_affix_fit(const char* stem, int32_t stem_length, const LeDict* dict,
                     const LeAffix* affix);
int32_t le_affix_masks_fit(const LeDict* dict, const LeWork* work);
// 0 fits, 8 does not. Masks are 64-bit capitals masks, bit 31 of the first word the first letter.
int32_t le_case_fits(const char* word, int32_t length, uint8_t written_class,
                     const uint32_t written_mask[2], uint8_t entry_class,
                     const uint32_t entry_mask[2]);
// Mode is an engine language code: 8 keeps letters with a diaeresis, 15 lowers accented codes by
// one, the others write accented capital vowels as plain capitals.
void le_fold_capital_accents(char* text, const uint32_t* classes, uint8_t mode);
// Mode 2: the letter at the compound position loses its diaeresis; mode 3: every acute and grave
// accent goes. 0, or 8 for another mode.
int32_t le_drop_accent(char* text, int32_t mode, LeRequest* request);
// 1 and the position of the first letter with an acute accent, else 0.
int32_t le_find_acute(const LeRequest* request, const char* text, int32_t* position);
// 10 found (the alternatives or the result counters say how), 11 not found.
int32_t le_capital_accent_lookup(const char* word, int32_t length, LeRequest* request);
