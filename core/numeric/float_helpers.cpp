/*
 * Wraps the standard math functions and adds bit-level access to doubles, decimal scaling and
 * arithmetic that tolerates rounding noise. VHAdd and VHCompare use VHBinExp to measure how many
 * leading bits a subtraction cancelled, and both round at the decimal position from NoiseDecimals.
 * VHPowerOfTen builds large powers from one exact table, and the comparison predicates only test
 * masks on the result of VHCompare. The seed of VHRandomx belongs to the caller, while StdRandom
 * draws on the C library's shared state.
 */
#include "core/numeric/float_helpers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// 10^22 is the largest power of ten a double holds exactly, so multiplying or dividing by an entry
// rounds only once.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int32_t kLargestExactPower = 22;
constexpr int32_t kLargestScaleStep = 308;
constexpr double kLog2E = 1.4426950408889634074;
constexpr double kPi = 3.141592653589793;

// Binary orders of magnitude kept by the tolerant operations, and log10(2) as 643/2136.
constexpr int32_t kKeptBits = 47;
constexpr int32_t kNoiseBits = 4;
// From 44 to 46 cancelled bits VHCompare lets the decimal rounding decide; from kKeptBits on, the
// operands count as nearly equal outright.
constexpr int32_t kNearlyBits = 44;
constexpr int32_t kLog2Num = 643, kLog2Den = 2136;

constexpr double kRandomModulus = 2147483647.0;
constexpr double kRandomMultiplier = 16807.0;

constexpr uint32_t kQuietBit = 0x80000;
constexpr uint32_t kNaNBase = 0x3FF8000;

uint32_t HighWord(double x) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32);
}
uint32_t BiasedExponent(double x) {
    return (HighWord(x) >> 20) & 0x7FF;
}
uint64_t FractionBits(double x) {
    return std::bit_cast<uint64_t>(x) & 0xFFFFFFFFFFFFFull;
}

// The decimal position about 47 bits below an operand of magnitude class d.
int32_t NoiseDecimals(int32_t d) {
    // For operands from 1 up to 2, d is -1 and the result is 48 * 643 / 2136 = 14 decimals. Large
    // operands can give a negative count.
    return (kKeptBits - d) * kLog2Num / kLog2Den;
}

} // namespace

double VHSqrt(double x) {
    return std::sqrt(x);
}
double VHFAbs(double x) {
    return std::fabs(x);
}
double VHFloor(double x) {
    return std::floor(x);
}
double VHCeil(double x) {
    return std::ceil(x);
}
double VHfMod(double a, double b) {
    return std::fmod(a, b);
}
double VHNearest(double x) {
    return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}
double VHPower(double a, double b) {
    return std::pow(a, b);
}
double VHExp2(double x) {
    return std::pow(2.0, x);
}

double VHExp(double x) {
    const double t = x * kLog2E;
    // Tested first because NaN fails both limits below and would reach the cast to int, which the
    // limits keep in range.
    if (std::isnan(t)) return t;
    // Beyond these the result is infinity or zero whatever the fraction.
    if (t > 2100) return HUGE_VAL;
    if (t < -2100) return 0.0;
    const double n = std::nearbyint(t);
    return std::ldexp(std::exp2(t - n), static_cast<int>(n));
}

double VHExpM1(double x) {
    return VHExp(x) - 1.0;
}
double VHLog(double x) {
    return std::log(x);
}
double VHLog10(double x) {
    return std::log10(x);
}
double VHLog2(double x) {
    return std::log2(x);
}
double VHLog1P(double x) {
    return std::log(1.0 + x);
}
double VHSin(double x) {
    return std::sin(x);
}
double VHCos(double x) {
    return std::cos(x);
}
double VHTan(double x) {
    return std::tan(x);
}
double VHASin(double x) {
    return std::asin(x);
}
double VHACos(double x) {
    return std::acos(x);
}
double VHATan(double x) {
    return VHATan2(x, 1.0);
}
double VHATan2(double y, double x) {
    return std::atan2(y, x);
}
double VHSinh(double x) {
    return std::sinh(x);
}
double VHCosh(double x) {
    return std::cosh(x);
}
double VHTanh(double x) {
    return std::tanh(x);
}
double VHASinh(double x) {
    return std::log(x + std::sqrt(x * x + 1.0));
}
double VHACosh(double x) {
    return std::log(x + std::sqrt(x * x - 1.0));
}
// 1 and -1 give the infinities through the division and the logarithm; beyond them the quotient is
// negative and the result NaN.
double VHATanh(double x) {
    return 0.5 * std::log((1.0 + x) / (1.0 - x));
}
double VHPi() {
    return kPi;
}
double VHTimesPowerOfTwo(double x, int16_t n) {
    return std::ldexp(x, n);
}

int16_t VHBinExp(double x) {
    return static_cast<int16_t>(BiasedExponent(x)) - 1024;
}
bool VHIsStdNum(double x) {
    return BiasedExponent(x) != 0x7FF;
}
bool VHIsNaN(double x) {
    return BiasedExponent(x) == 0x7FF && FractionBits(x) != 0;
}
bool VHIsInfinity(double x) {
    return BiasedExponent(x) == 0x7FF && FractionBits(x) == 0;
}
double VHInfinity() {
    return HUGE_VAL;
}

double VHNaN(int16_t code) {
    // Code 255 gives 0x7FF01FE0, and 0x7FF81FE0 once quiet. Code 0 leaves the fraction empty,
    // which is infinity, so the test below skips it.
    uint32_t high = (static_cast<uint32_t>(static_cast<int32_t>(code)) | kNaNBase) << 5;
    // The value comes back quiet, as a NaN that passed through the floating-point unit does.
    if (((high >> 20) & 0x7FF) == 0x7FF && (high & 0xFFFFF) != 0) high |= kQuietBit;
    return std::bit_cast<double>(static_cast<uint64_t>(high) << 32);
}

// out is written only for normal numbers and NaNs; for results 0 and 3 it keeps the caller's
// value.
int32_t VHClassify(double x, int32_t* out) {
    const uint32_t e = BiasedExponent(x);
    if (e == 0) return 0;
    if (e != 0x7FF) {
        *out = static_cast<int32_t>(e) - 1023;
        return std::signbit(x) ? 2 : 1;
    }
    if (FractionBits(x) == 0) return 3;
    *out = static_cast<int32_t>((HighWord(x) >> 5) & 0xFF);
    return (HighWord(x) & kQuietBit) ? 4 : 5;
}

double VHNextSmaller(double x) {
    return x - std::fabs(x * 0.00001);
}
double VHNextGreater(double x) {
    return x + std::fabs(x * 0.00001);
}

double VHPowerOfTen(int32_t n) {
    if (n < 0) return 1.0 / VHPowerOfTen(n == INT32_MIN ? INT32_MAX : -n);
    if (n <= kLargestExactPower) return kPowersOfTen[n];
    const int32_t m = n - kLargestExactPower;
    if (m <= kLargestExactPower) return kPowersOfTen[kLargestExactPower] * kPowersOfTen[m];
    // Leaves a last exponent of 1 to 22 for the table. For n = 100, m is 78 and q is 3: 10^22
    // grows to 10^88, and the remaining 12 gives 10^100.
    const int32_t q = (m - 23) / kLargestExactPower + 1;
    double r = kPowersOfTen[kLargestExactPower];
    for (int32_t i = 0; i < q && !std::isinf(r); ++i)
        r *= kPowersOfTen[kLargestExactPower];
    return r * kPowersOfTen[m - kLargestExactPower * q];
}

double VHTimesPowerOfTen(double x, int32_t n) {
    // Scales in steps of at most 10^308; a loop rather than recursion, and it stops once the
    // value can no longer change (zero, infinity or NaN).
    while (n != 0) {
        if (x == 0 || !std::isfinite(x)) return x;
        if (n > 0) {
            if (n <= kLargestExactPower) return x * kPowersOfTen[n];
            if (n <= kLargestScaleStep) return x * VHPowerOfTen(n);
            // 10^400 alone would be infinity, but 1e-200 goes to about 1e108 here and then takes
            // the remaining 92.
            x *= VHPowerOfTen(kLargestScaleStep);
            n -= kLargestScaleStep;
        } else {
            if (n >= -kLargestExactPower) return x / kPowersOfTen[-n];
            if (n >= -kLargestScaleStep) return x / VHPowerOfTen(-n);
            x /= VHPowerOfTen(kLargestScaleStep);
            n += kLargestScaleStep;
        }
    }
    return x;
}

double VHDecimalToDouble(uint64_t mantissa, int32_t n) {
    if (mantissa == 0) return 0.0;
    // Both operands exact: one correctly rounded operation.
    constexpr uint64_t kExactMantissa = uint64_t{1} << 53;
    if (mantissa < kExactMantissa && n >= -kLargestExactPower && n <= kLargestExactPower) {
        const double m = static_cast<double>(mantissa);
        return n >= 0 ? m * kPowersOfTen[n] : m / kPowersOfTen[-n];
    }
    // At most 20 digits, the 'e' and an exponent of 11 characters: the room always suffices.
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa),
                      static_cast<int>(n));
    const char* end = text + length;
    double value = 0;
    // value is not set when out of range, so the sign of n decides: a nonzero mantissa of at most
    // 20 digits overflows only for positive n.
    if (std::from_chars(text, end, value).ec == std::errc::result_out_of_range)
        return n > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

double VHAdd(double a, double b) {
    if (a == 0) return b;
    if (b == 0) return a;
    const double s = a + b;
    if (s == 0 || !std::isfinite(s)) return s;
    const int32_t d = std::max(VHBinExp(a), VHBinExp(b));
    // Leading bits cancelled by the sum. 1.1 + -1.0 loses 4, so the result is rounded at 14
    // decimals, and 0.10000000000000009 becomes 0.1.
    const int32_t lost = d - VHBinExp(s);
    if (lost >= kKeptBits) return 0.0;
    if (lost < kNoiseBits) return s;
    const double g = VHPowerOfTen(NoiseDecimals(d));
    return VHNearest(s * g) / g;
}

uint16_t VHCompare(double a, double b) {
    if (a == b) return kCompareEqual | kCompareNearly;
    const uint16_t c = a < b ? kCompareLess : kCompareGreater;
    // No tolerance against zero: even 1e-300 counts as greater.
    if (a == 0 || b == 0) return c;
    const int32_t d = std::max(VHBinExp(a), VHBinExp(b));
    const double diff = a - b;
    const int32_t lost = d - VHBinExp(diff);
    // 0.1 + 0.2 against 0.3 cancels 52 bits and gets both kCompareGreater and kCompareNearly.
    if (lost >= kKeptBits) return c | kCompareNearly;
    if (lost >= kNearlyBits && VHNearest(VHTimesPowerOfTen(diff, NoiseDecimals(d))) == 0)
        return c | kCompareNearly;
    return c;
}

// kCompareNearly is part of the mask in each of these predicates, so nearly equal operands satisfy
// the equal forms and fail the strict ones: (flags & 0xA) == 2 cannot hold with that flag set.
bool VHEqual(double a, double b) {
    return (VHCompare(a, b) & 9) != 0;
}
bool VHNotEqual(double a, double b) {
    return (VHCompare(a, b) & 9) == 0;
}
bool VHLessThan(double a, double b) {
    return (VHCompare(a, b) & 0xA) == 2;
}
bool VHLessEqual(double a, double b) {
    return (VHCompare(a, b) & 0xA) != 0;
}
bool VHGreaterThan(double a, double b) {
    return (VHCompare(a, b) & 0xC) == 4;
}
bool VHGreaterEqual(double a, double b) {
    return (VHCompare(a, b) & 0xC) != 0;
}

double VHRandomx(double* seed) {
    double s = std::fmod(*seed * kRandomMultiplier, kRandomModulus);
    // Zero would repeat forever, so the seed is kept at 1 or more. The product of an integer seed
    // below the modulus stays under 2^53 and is exact; seed 1 gives 16807.
    if (s < 1) s = 1;
    *seed = s;
    return (s - 1) / (kRandomModulus - 1);
}

int StdRandom() {
    return std::rand();
}
