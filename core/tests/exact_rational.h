// Exact rational arithmetic for checking the fixed-point helpers: every value here is a
// quotient of 128-bit integers, so nothing rounds unless a test says so.
#pragma once

#include <cmath>
#include <cstdint>

using Int128 = __int128;

// num / den truncated toward zero.
inline Int128 TruncDiv(Int128 num, Int128 den) {
    if (den < 0) num = -num, den = -den;
    return num / den; // C++ division truncates toward zero
}
// num / den rounded down.
inline Int128 FloorDiv(Int128 num, Int128 den) {
    if (den < 0) num = -num, den = -den;
    Int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return q;
}

// A finite double as the exact quotient mantissa / 2^shift (shift may be negative).
struct TDyadic {
    Int128 mantissa;
    int shift;
};
inline TDyadic ExactOf(double x) {
    int e = 0;
    const double m = std::frexp(x, &e); // x = m * 2^e, 0.5 <= |m| < 1
    return {static_cast<Int128>(std::ldexp(m, 53)), 53 - e};
}
// trunc(x * 2^bits) exactly.
inline Int128 TruncScaled(double x, int bits) {
    const TDyadic d = ExactOf(x);
    const int s = d.shift - bits;
    if (s <= 0) return d.mantissa << -s;
    return TruncDiv(d.mantissa, Int128{1} << s);
}
