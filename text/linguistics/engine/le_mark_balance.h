// Whether the quotation marks, apostrophes and brackets of a word balance, with the text around
// the word taken into account; and the word without them, so that the bare word can be looked
// up.
#pragma once

#include <cstdint>

struct LeRequest;

constexpr int32_t LE_MARKS_UNBALANCED = 0x20000000;

// `bare` receives the word without the marks counted here, `marks` the word with runs of doubled
// marks settled (both at least 65 bytes). Answers 0 when the marks balance, else
// LE_MARKS_UNBALANCED.
int32_t le_check_marks(char* bare, char* marks, const LeRequest* request);
