// Real-number helpers that behave the same everywhere: elementary functions, special values
// (NaNs carry a small code), exact powers of ten, an addition that cleans up cancellation noise
// and a tolerant three-way comparison. Nothing here traps: the floating-point unit runs with
// every exception masked, so domain errors give NaN and overflows infinity.
#pragma once

#include "core/numeric/compare_bits.h"

#include <cstdint>

// Flag words of the tolerant comparison.
constexpr uint16_t kCompareNearly = 8; // equal within tolerance
// The NaN code for "no value" (missing data points).
constexpr int16_t kNaNNoValue = 255;

double VHSqrt(double x);
double VHFAbs(double x);
double VHFloor(double x);
double VHCeil(double x);
double VHfMod(double a, double b);
double VHNearest(double x); // halves round away from zero
double VHPower(double a, double b);
double VHExp2(double x);
double VHExp(double x);
double VHExpM1(double x);
double VHLog(double x);
double VHLog10(double x);
double VHLog2(double x);
double VHLog1P(double x);
double VHSin(double x);
double VHCos(double x);
double VHTan(double x);
double VHASin(double x);
double VHACos(double x);
double VHATan(double x);
double VHATan2(double y, double x);
double VHSinh(double x);
double VHCosh(double x);
double VHTanh(double x);
double VHASinh(double x);
double VHACosh(double x);
double VHATanh(double x);
double VHPi();
double VHTimesPowerOfTwo(double x, int16_t n);

// Biased exponent - 1024: 1.0 gives -1, zero -1024, infinities and NaNs 1023.
int16_t VHBinExp(double x);
bool VHIsStdNum(double x); // finite, zero and subnormals included
bool VHIsNaN(double x);
bool VHIsInfinity(double x);
double VHInfinity();
// A quiet NaN carrying code (1 to 255) in bits 5-12 of its high word.
double VHNaN(int16_t code);
// 0 zero or subnormal; 1 positive, 2 negative normal (out: unbiased exponent); 3 infinity;
// 4 quiet, 5 signalling NaN (out: the NaN code).
int32_t VHClassify(double x, int32_t* out);
double VHNextSmaller(double x); // a relative step of 0.00001
double VHNextGreater(double x);

double VHPowerOfTen(int32_t n);
double VHTimesPowerOfTen(double x, int32_t n);
// The double nearest to mantissa * 10^n (correctly rounded, as the C library reads decimal
// text): infinity above the range, zero below it.
double VHDecimalToDouble(uint64_t mantissa, int32_t n);

double VHAdd(double a, double b);
uint16_t VHCompare(double a, double b);
bool VHEqual(double a, double b);
bool VHNotEqual(double a, double b);
bool VHLessThan(double a, double b);
bool VHLessEqual(double a, double b);
bool VHGreaterThan(double a, double b);
bool VHGreaterEqual(double a, double b);

// Minimal-standard generator: a result in [0, 1]; the new seed is stored back.
double VHRandomx(double* seed);
int StdRandom();
