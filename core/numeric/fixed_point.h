// Fixed-point numbers: 16.16 (`Fixed`, the `Fx` functions) for coordinates, sizes and ratios,
// and 2.30 (`Frc`) for sines, cosines and unit ratios. Results out of range are not checked:
// they wrap in 32 bits, as the integer arithmetic they replace would.
#pragma once

#include <cstdint>

using Fixed = int32_t; // 16.16
using Frc = int32_t;   // 2.30

constexpr Fixed kFixedOne = 0x10000;
constexpr Frc kFrcOne = 0x40000000;
constexpr Fixed kFixedMax = 0x7FFFFFFF;
constexpr Fixed kFixedMinPinned = static_cast<Fixed>(0x80000001); // -kFixedMax
// Binary angles: the low 16 bits count, 65536 units to a full turn.
constexpr int32_t kQuarterTurn = 0x4000;

// To a whole unit: one half added and the fraction cleared (the sum wraps in 32 bits).
constexpr Fixed FxRoundToUnit(Fixed v) {
    return static_cast<Fixed>((static_cast<uint32_t>(v) + 0x8000u) & 0xFFFF0000u);
}

// a * b / 2^30, truncated toward zero; the result has the scale of the non-2.30 operand.
int32_t FrcMul(int32_t a, int32_t b);
// a / b as 2.30, rounded by adding one half before truncating. A zero divisor gives the largest
// value of a's sign (kFixedMax, or -kFixedMax for a negative a).
Frc FrcDiv(int32_t a, int32_t b);
// Square root of an unsigned 2.30 value in [0, 4), rounded to nearest, integer arithmetic only.
Frc FrcSqrt(uint32_t x);
Frc FrcSin(int32_t angle);
Frc FrcCos(int32_t angle);
// Length of the vector (dx, dy) in the unit of its components.
int32_t FxLen(int32_t dx, int32_t dy);
// The simple fraction nearest to x whose denominator (for x > 1: numerator) stays below limit.
void FxToRatio(Fixed x, int32_t* numerator, int32_t* denominator, int32_t limit);
// Binary angle of the direction (x, y): (0, +y) is 0, (+x, 0) is a quarter turn.
int32_t FxATan2(int32_t y, int32_t x);
// a / b as 16.16 from 32-bit integers or 16.16 values, rounded half away from zero; the low 32
// bits of a quotient beyond the range. A zero divisor gives -1 (0xFFFFFFFF).
Fixed FxDiv(int32_t a, int32_t b);
// a / b as 16.16; a zero divisor gives kFixedMax (kFixedMinPinned for a negative a).
Fixed FxRatio(int16_t a, int16_t b);
// The value rounded to four decimals, for display.
double Fx2NiceNum(Fixed x);

// Real to 32-bit integer by truncation toward zero, wrapping like the integer arithmetic it
// stands for; NaN and values beyond 64 bits give 0x80000000, the processor's "indefinite".
int32_t TruncToInt32(double x);
