// The rules of the languages that write elided articles and attached pronouns together with
// their words (Catalan, French, Spanish, Italian, Portuguese): the word is split into an elided
// prefix, a stem and a clitic suffix, each piece is verified, the pieces must agree, and a word
// that is almost right gets its corrected form among the alternatives. Also the clitic checks of
// Portuguese and Spanish verb forms.
#pragma once

#include <cstdint>

struct LeRequest;

// Bits of `request_flags` that the rules set.
constexpr uint32_t LE_RQ_ELISION_REFUSED = 0x0001;
constexpr uint32_t LE_RQ_PRONOUN_REFUSED = 0x0002;
constexpr uint32_t LE_RQ_ACCENT_CHANGED = 0x0004;
constexpr uint32_t LE_RQ_BARE_AFFIX = 0x0010;
constexpr uint32_t LE_RQ_FINAL_DROPPED = 0x1000;
constexpr uint32_t LE_RQ_APOSTROPHE_RESTORED = 0x2000;
constexpr uint32_t LE_RQ_PRONOUN_REPLACED = 0x80000;
constexpr uint32_t LE_RQ_VERB_CORRECTED = 0x2000000;

// Bits of the work record's flags word that the rules use.
constexpr uint16_t LE_WF_PREFIX_SPLIT = 0x0001;
constexpr uint16_t LE_WF_APOSTROPHE = 0x0004; // the word holds an apostrophe: split it
constexpr uint16_t LE_WF_SUFFIX_SPLIT = 0x0080;
constexpr uint16_t LE_WF_PREFIX_SIDE = 0x0100;

// Internal answers that never leave the rules: go on with the next step, or the next suffix.
constexpr int32_t LE_GO_ON = 888;
constexpr int32_t LE_NEXT_SUFFIX = 889;

// The prepared word of the request split and verified: 10, 11, 2 (a corrected form was added),
// 3 (wrong for a reason in `request_flags`).
int32_t le_affix_rules(const char* word, LeRequest* request);
// Looks an elided or attached form up in the dictionary's affix table: 10 and its feature bits,
// or 11.
int32_t le_affix_lookup(const char* text, int32_t length, const LeRequest* request,
                        uint16_t* features);
// Side 1 the prefix side, side 0 the suffix side.
void le_clear_affix_side(LeRequest* request, int side);
// Adds stem + suffix to the alternatives and notes the corrected form. Answers 0.
int32_t le_join_suffix_alt(const char* stem, const char* suffix, LeRequest* request);
// French subject pronoun after its verb.
int32_t le_french_inversion(const char* stem, const char* suffix, LeRequest* request,
                            int32_t result);
// Italian elided article before the rest of the word: 10, 11 or 3.
int32_t le_italian_elision_check(const char* rest, LeRequest* request);
int32_t le_spanish_accents(const char* word, LeRequest* request, int32_t result);
int32_t le_catalan_geminate(char* word, int32_t length, LeRequest* request);
int32_t le_catalan_geminate_marked(char* word, int32_t length, LeRequest* request);
int32_t le_portuguese_verb_stem(char* stem, LeRequest* request);

// Portuguese: the verb form before a hyphenated pronoun (the affix record's suffix): 10, 11,
// 3 or 2. `stem` has room for 65 characters.
int32_t le_pt_clitic_check(char* stem, LeRequest* request);
void le_pt_toggle_accent(char* stem, LeRequest* request);
void le_pt_drop_final(char* stem, LeRequest* request);
void le_pt_set_pronoun(const char* pronoun, LeRequest* request);
// Spanish: the stress of a verb form with attached pronouns. Notes: 0 the stem lost a final
// "s", 1 the stem form had its "s", 2 the pronoun follows an alternative form. 10, 11 or 2.
int32_t le_es_clitic_check(char* stem, uint8_t options, const uint8_t notes[3], const char* text,
                           LeRequest* request);
int32_t le_es_place_stress(char* stem, const uint8_t notes[3], const char* text,
                           LeRequest* request);
// 1 when the stressed vowel at `position` is written as a capital, else 0.
int32_t le_es_capital_stress(int32_t position, const LeRequest* request);
