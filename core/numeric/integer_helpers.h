// Clamping and integer quotients with defined rounding. Divisors must not be 0.
#pragma once

#include <cstdint>

// The larger of a and b, but no more than high: MinMax(low, value, high) clamps.
int32_t MinMax(int32_t a, int32_t b, int32_t high);
int16_t MinMax(int16_t a, int16_t b, int16_t high);
int8_t MinMax(int8_t a, int8_t b, int8_t high);
uint32_t MinMax(uint32_t a, uint32_t b, uint32_t high);
uint16_t MinMax(uint16_t a, uint16_t b, uint16_t high);
uint8_t MinMax(uint8_t a, uint8_t b, uint8_t high);
double MinMax(double a, double b, double high);

int32_t DivideUp(int32_t a, int32_t b);    // ceiling for b > 0
int32_t DivideDown(int32_t a, int32_t b);  // floor for b > 0
int32_t DivideTrunc(int32_t a, int32_t b); // toward zero
int32_t Modulo(int32_t a, int32_t b);      // in [0, b) for b > 0
int32_t NextMultiple(int32_t a, int32_t b);

// Rounds the 64-bit quotient n / d half away from zero and keeps its low 32 bits. d must not be
// 0. Half of |d| is added with the sign of n, so exact quotients stay exact for either sign of d.
int32_t RoundedQuotient(int64_t n, int64_t d);
// a * b / c with a 64-bit intermediate, rounded half away from zero; the low 32 bits of a
// quotient beyond the 32-bit range. -1 when c is 0.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
