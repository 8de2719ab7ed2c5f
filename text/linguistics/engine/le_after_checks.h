// What every verified word goes through last: the English article before it, the rules of
// language 15, typed hyphen marks, hyphens before and after it, capitals, and the French
// ligatures; also words made of parts joined by hyphens or slashes, and English ordinals.
#pragma once

#include <cstdint>

struct LeRequest;
struct LeWork;

// `analysis_word` codes of the English article.
constexpr uint16_t LE_REMARK_A_BEFORE_AN = 29;
constexpr uint16_t LE_REMARK_AN_BEFORE_A = 30;
constexpr uint32_t LE_RQ_REMARK = 0x10000000;
constexpr uint32_t LE_RQ_ORDINAL_CORRECTED = 0x4000;
constexpr int LE_MAX_COMPOUND_PARTS = 6;

// The final answer of a verified word (10, 2, 3 or the answer of the language-15 rules).
int32_t le_after_verify(LeRequest* request);
// The parts of a word joined by "-" or "/" verified one by one: 10, 2, 11 or 8.
int32_t le_verify_compound(const char* word, LeRequest* request);
int32_t le_compound_part_notes(LeWork* work, LeRequest* request, int32_t result);
// 1 when characters first..last are an English ordinal number (out: its correct form when the
// written ending is wrong, else empty), 0 otherwise.
int32_t le_english_ordinal(const char* word, char* out, int32_t first, int32_t last,
                           const uint32_t* classes);
int32_t le_french_ligatures(char* text, LeRequest* request, int32_t result);
// The position after the last ligature letter (0: none); `pair` the position after the last
// letter pair o e or a e (0: none).
int32_t le_find_ligatures(const char* text, int32_t* pair);
void le_catalan_undot(const LeRequest* request, char* text);
