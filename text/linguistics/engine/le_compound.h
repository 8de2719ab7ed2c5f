// Compound words of the compounding languages (German, Dutch and their neighbours): the record
// in which the analysis of one word keeps the parts it found, the split into a known head, a
// link and a known tail, the joint rules (three equal consonants, two vowels meeting), the
// spelling of a compound where it is broken, and the verify driver that turns the analysis into
// the request's answer. Also the German checks of "ss" and "ß" and of words written apart, and
// the capitals of a word split into prefix, stem and suffix.
#pragma once

#include "text/linguistics/engine/le_records.h"

#include <cstdint>

// The state word of the analysis.
constexpr uint16_t LE_CS_UNCERTAIN = 0x0001;
constexpr uint16_t LE_CS_LINK_INSERTED = 0x0002;
constexpr uint16_t LE_CS_LINK_ADDED = 0x0008;
constexpr uint16_t LE_CS_HYPHEN_DROPPED = 0x0010;
constexpr uint16_t LE_CS_LETTER_DOUBLED = 0x0020;
constexpr uint16_t LE_CS_HYPHEN_AT_JOINT = 0x0080;
constexpr uint16_t LE_CS_CORRECTED = 0x0100;
constexpr uint16_t LE_CS_APPLIED = 0x0200;
constexpr uint16_t LE_CS_JOINT_REMARK = 0x0400;
constexpr uint16_t LE_CS_WHOLE_TAIL = 0x0800;
constexpr uint16_t LE_CS_BREAK_ADDS = 0x1000;  // the break mask belongs to the hyphenation form
constexpr uint16_t LE_CS_BREAK_DROPS = 0x2000; // a letter goes where the word is broken
constexpr uint16_t LE_CS_HYPH_ONLY = 0x8000;   // the corrected text is a hyphenation form only

constexpr int LE_MAX_PARTS = 16;
constexpr int LE_LINK_MAX = 3;

// One head found in the head table.
struct LeCompoundPart {
    int16_t head_len = 0;
    uint8_t link_class = 0;  // its text in section I
    uint8_t link_value = 0;  // its class of alternative links in section K
    uint8_t triple_mode = 0; // how three equal consonants meet after it
    bool link_mark = false;  // a link may follow
    bool no_link = false;    // section K has no link text for it
    uint8_t case_class = 0;
    LeMask case_mask;
    uint16_t info = 0;
    uint32_t found_word = 0; // the first word of the found mask
    uint8_t variant = 0;
    // The hyphenator's spelling of the head where it is broken, and its break mask's first word
    // (empty without a hyphenation dictionary or when the spelling does not change).
    char spelling[LE_WORD_BUFFER] = {};
    uint32_t spelling_word = 0;
};

struct LeCompound {
    uint16_t state = 0;
    char corrected[2 * LE_WORD_BUFFER] = {};
    int16_t head_len = 0;
    int16_t tail_start = 0;
    int16_t joint[2] = {0, 0}; // where the joint lies in the corrected text
    uint8_t joint_kind = 0;
    LeMask joint_mask;
    LeMask tail_mask;
    LeMask parts_hyph_mask;
    uint16_t head_info = 0;
    uint16_t tail_info = 0;
    uint8_t head_case_class = 0;
    LeMask head_case_mask;
    uint8_t tail_case_class = 0;
    LeMask tail_case_mask;
    uint8_t tail_variant = 0;
    // The hyphenator's spellings of the parts at a break (empty without a hyphenation dictionary).
    char head_spelling[LE_WORD_BUFFER] = {};
    char tail_spelling[LE_WORD_BUFFER] = {};
    // The hyphenator's spelling of the part verified last, and its break mask's first word.
    char part_spelling[LE_WORD_BUFFER] = {};
    uint32_t part_spelling_word = 0;
    LeCompoundPart parts[LE_MAX_PARTS];
    int16_t part_count = 0;

    void Clear() { *this = LeCompound{}; }
};

// The entries recorded for the query, kept while other forms are looked up and put back
// when those fail.
struct LeEntriesKept {
    int16_t count;
    uint8_t case_class[LE_MAX_ENTRIES];
    LeMask case_mask[LE_MAX_ENTRIES];
    uint16_t info[LE_MAX_ENTRIES];
    uint8_t variant[LE_MAX_ENTRIES];
    uint8_t flags[LE_MAX_ENTRIES];
    int16_t attr_no[LE_MAX_ENTRIES];
    uint16_t chosen;
    explicit LeEntriesKept(const LeWork* w) : count(w->result_count), chosen(w->chosen_flags) {
        for (int e = 0; e < LE_MAX_ENTRIES; ++e) {
            case_class[e] = w->result_case_class[e];
            case_mask[e] = w->result_case_mask[e];
            info[e] = w->result_info[e];
            variant[e] = w->result_variant[e];
            flags[e] = w->result_flags[e];
            attr_no[e] = w->result_attr_no[e];
        }
    }
    void Restore(LeWork* w) const {
        w->result_count = count;
        w->chosen_flags = chosen;
        for (int e = 0; e < LE_MAX_ENTRIES; ++e) {
            w->result_case_class[e] = case_class[e];
            w->result_case_mask[e] = case_mask[e];
            w->result_info[e] = info[e];
            w->result_variant[e] = variant[e];
            w->result_flags[e] = flags[e];
            w->result_attr_no[e] = attr_no[e];
        }
    }
};

// The analysis record of the request's session (never null for an open session).
LeCompound* le_compound_of(const LeRequest* request);

// Split and its pieces: 10 split found, 11 none, 2 a corrected spelling was made.
int32_t le_compound_split(LeRequest* request);
int32_t le_compound_split_hyphen(LeRequest* request);
int32_t le_compound_heads(LeRequest* request);
int32_t le_compound_tail(LeRequest* request, int32_t first, int32_t last);
int32_t le_compound_link(LeRequest* request, const LeCompoundPart* part, bool try_links,
                         int32_t* link_length, int32_t* link_index);
int32_t le_compound_apply(int32_t head_len, const char* text, int32_t length, bool insert,
                          LeRequest* request);
int32_t le_compound_joint_check(LeRequest* request, int32_t head_len, int32_t link_length,
                                bool link_mark);

// Joint rules, digits and break masks.
int32_t le_compound_digits(const char* word, int32_t length, LeRequest* request);
int32_t le_compound_hyph_form(LeRequest* request);
int32_t le_compound_triple(LeRequest* request, const LeCompoundPart* part, bool tail_found);
int32_t le_compound_dutch_joint(LeRequest* request, const LeCompoundPart* part, bool tail_found,
                                bool link_case);
int32_t le_dutch_diphthong(char first, char second);
int32_t le_sz_to_ss(char* text, LeRequest* request);
void le_compound_break_mask(const char* text, LeRequest* request);
void le_mark_joint(uint32_t mask[2], int32_t kind, int32_t position);
int32_t le_joint_conflict(int32_t length, const uint32_t mask[2], const uint32_t typed[2],
                          int32_t offset, LeRequest* request);
// The case data of a head (kind, mask) and of a tail (kind2, masks) joined at `start`: the merged
// mask goes to `out`, the merged kind is answered.
uint8_t le_compound_mask_merge(uint8_t kind, const uint32_t mask[2], int32_t start, uint8_t kind2,
                               const uint32_t masks[2], uint32_t out[2]);

// Spelling variants at breaks, the German "ss" and written-apart checks, affix capitals.
int32_t le_spelling_at_breaks(const char* word, char* out, const uint32_t breaks[2], bool mode,
                              int32_t length, LeRequest* request);
int32_t le_hyph_spelling_form(LeRequest* request);
int32_t le_german_sz_check(const char* word, int32_t length, LeRequest* request);
int32_t le_german_caps_ss(const char* word, int32_t length, LeRequest* request);
int32_t le_german_apart_form(const char* text, int32_t length, LeRequest* request);
int32_t le_affix_capitals(LeRequest* request);

// The verify command's path for dictionaries with compound data: 10, 11, 2 or 3.
int32_t le_verify_compound_word(LeRequest* request);

// 64-bit position masks as one number: position p is bit 63 - p.
inline uint64_t le_mask64(const uint32_t m[2]) {
    return (uint64_t(m[0]) << 32) | m[1];
}
inline void le_set_mask64(uint32_t m[2], uint64_t v) {
    m[0] = static_cast<uint32_t>(v >> 32);
    m[1] = static_cast<uint32_t>(v);
}
// Bits at positions `from` and later move `by` places towards the end (back when negative);
// the bits before `from` stay.
void le_mask_move(uint32_t m[2], int32_t from, int32_t by);
