// Numbers written for people: currency amounts in the settings' conventions and Roman numerals.
#include "core/arithmetic.h"

#include <cstdint>

namespace {

constexpr int64_t kLargestRoman = 32000;

struct TRomanStep {
    int value;
    const char* upper;
    const char* lower;
};

// The steps fall in value and include the subtractive pairs, so taking the largest that fits gives
// the usual form: 1994 becomes M, CM, XC, IV.
constexpr TRomanStep kRomanSteps[] = {
    {1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"}, {100, "C", "c"},
    {90, "XC", "xc"}, {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},   {9, "IX", "ix"},
    {5, "V", "v"},    {4, "IV", "iv"},   {1, "I", "i"},
};

} // namespace

int TArithmetic::Arabic2MCMLX(int value, char* out, bool lowercase) {
    int length = 0;
    // In 64 bits even the smallest int can be negated.
    int64_t magnitude = value;
    if (magnitude < 0) {
        out[length++] = '-';
        magnitude = -magnitude;
    }
    if (magnitude == 0) out[length++] = '0';
    // The clamp bounds the text: the longest, for -31888, has 44 characters, so `out` needs room
    // for 45 with the closing zero.
    if (magnitude > kLargestRoman) magnitude = kLargestRoman;
    for (const TRomanStep& step : kRomanSteps) {
        while (magnitude >= step.value) {
            for (const char* p = lowercase ? step.lower : step.upper; *p; ++p)
                out[length++] = *p;
            magnitude -= step.value;
        }
    }
    out[length] = 0;
    return length;
}
