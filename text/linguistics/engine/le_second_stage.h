// The verify command's decision on a prepared word: the word form itself, then the variants a
// word that is not found may stand for (with the full stop after it, with an apostrophe before
// or after it, as an abbreviation written with full stops, joined without its hyphens or
// slashes, without its quotation marks and brackets, as a Roman numeral). The entry point,
// le_verify_word, is declared with the word verification.
#pragma once

#include <cstdint>

struct LeRequest;

// Abbreviations written with full stops, with a plural or possessive ending: 2 or 11.
int32_t le_verify_dotted(const char* word, int32_t length, const uint32_t case_mask[2],
                         LeRequest* request);
// A word with hyphens or slashes, verified without them: 2 or 11.
int32_t le_verify_joined(const char* text, LeRequest* request);
// Inserts `bit` at `position` of a 64-bit mask; the later bits move one place on, the last bit
// of the first word into the first of the second, and the last bit of the second is lost.
void le_mask_insert_bit(uint32_t mask[2], int32_t position, bool bit);
// On 65-byte texts: removes the first character, or puts a full stop in front (the text keeps at
// most 64 characters).
void le_drop_first_char(char* text);
void le_prepend_period(char* text);
