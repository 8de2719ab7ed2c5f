/*
 * Computes products, quotients, roots, sines and lengths in double or wider integers, then brings
 * them back to 32 bits. TruncToInt32 does that for FrcMul, FrcDiv, FrcSin and FxLen, so its
 * wrapping decides their out-of-range results; FxDiv relies on RoundedQuotient. FrcCos reuses
 * FrcSin, and FxLen takes its root from FrcSqrt. FxToRatio hands over to Ratio, which strips sign
 * and whole part before RatioOfFraction expands the rest.
 */
#include "core/numeric/fixed_point.h"

#include "core/numeric/integer_helpers.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kTwo30 = 1073741824.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kAngleUnit = 3.14159265358979323846 / 32768.0; // one binary-angle unit
constexpr int32_t kOctantMask = 0x1FFF;
constexpr int32_t kOctant = 0x2000;

constexpr int64_t kTwoPiFixed = 411776; // 2 pi in 16.16
constexpr int64_t kPiFixedUp = 205888;  // half of it, for rounding the quotient
constexpr int64_t kSmallestRatio = 2;   // below 2/65536 the nearest fraction is 0/1

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

} // namespace

int32_t TruncToInt32(double x) {
    // Negated so that NaN fails it too; casting such a double to int64_t would be undefined.
    // 4294967297.0 passes and keeps its low word, 1.
    if (!(std::fabs(x) < kTwo63)) return static_cast<int32_t>(0x80000000u);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)));
}

int32_t FrcMul(int32_t a, int32_t b) {
    return TruncToInt32(static_cast<double>(a) * static_cast<double>(b) / kTwo30);
}

Frc FrcDiv(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? kFixedMinPinned : kFixedMax;
    return TruncToInt32(static_cast<double>(a) / static_cast<double>(b) * kTwo30 + 0.5);
}

Frc FrcSqrt(uint32_t x) {
    uint32_t r = x, q = 0;
    if (x >= 0x40000000u) {
        r = x - 0x40000000u;
        q = 0x40000000u;
    }
    for (uint32_t s = 0x10000000u; s != 0; s >>= 1) {
        // Branch-free: the digit decisions of random inputs cannot be predicted.
        const uint32_t trial = q + s;
        const uint32_t take = 0u - static_cast<uint32_t>(trial <= r);
        r -= trial & take;
        q += (2 * s) & take;
        r <<= 1;
    }
    // The loop has settled the bits down to bit 1. Bit 0 would need s = 1/2, so trial <= r becomes
    // q < r; the last comparison then rounds to nearest.
    if (q < r) {
        r = 2 * (r - q) - 1;
        q += 1;
    } else {
        r *= 2;
    }
    if (q < r) q += 1;
    return static_cast<Frc>(q);
}

Frc FrcSin(int32_t angle) {
    const int32_t t = angle & kOctantMask;
    const int32_t octant = (angle >> 13) & 7;
    double v = 0;
    // Folding keeps the argument of std::sin and std::cos within an eighth of a turn: 0x3000 has
    // octant 1 and t 0x1000, so its sine is the cosine of 0x1000 units.
    switch (octant) {
    case 0:
        v = std::sin(t * kAngleUnit);
        break;
    case 1:
        v = std::cos((kOctant - t) * kAngleUnit);
        break;
    case 2:
        v = std::cos(t * kAngleUnit);
        break;
    case 3:
        v = std::sin((kOctant - t) * kAngleUnit);
        break;
    case 4:
        v = -std::sin(t * kAngleUnit);
        break;
    case 5:
        v = -std::cos((kOctant - t) * kAngleUnit);
        break;
    case 6:
        v = -std::cos(t * kAngleUnit);
        break;
    default:
        v = -std::sin((kOctant - t) * kAngleUnit);
        break;
    }
    return TruncToInt32(v * kTwo30 + 0.5);
}

Frc FrcCos(int32_t angle) {
    return FrcSin(static_cast<int32_t>(static_cast<uint32_t>(angle) + kQuarterTurn));
}

int32_t FxLen(int32_t dx, int32_t dy) {
    // Magnitudes in 64 bits: the absolute value of -2^31 does not fit 32.
    int64_t a = Abs64(dx), b = Abs64(dy);
    if (a < b) std::swap(a, b);
    // Also catches the zero vector before the division. Otherwise the length is a * sqrt(1 +
    // (b/a)^2), the swap keeping b/a at most 1: (3, 4) gives 4 * 1.25 = 5.
    if (b == 0) return static_cast<int32_t>(static_cast<uint32_t>(a));
    const double c = std::trunc(static_cast<double>(b) / static_cast<double>(a) * kTwo30 + 0.5);
    const double cc = std::trunc(c * c / kTwo30);
    const uint32_t root = static_cast<uint32_t>(FrcSqrt(static_cast<uint32_t>(cc) + 0x40000000u));
    return TruncToInt32(static_cast<double>(a) * static_cast<double>(root) / kTwo30);
}

namespace {

// Continued fraction of 0 <= x <= 1.0 with terms rounded to nearest.
void RatioOfFraction(int64_t x, int64_t* num, int64_t* den, int64_t limit) {
    int64_t p1 = 0, p0 = 1, q1 = 1, q0 = 0;
    // Stopping at 2 also keeps n within 16 bits, since 2^32 / 3 yields 21845. Terms rounded to
    // nearest may be negative: 0.6 starts with 2 and -3 and reaches -3/-5, hence the sign flip
    // after the loop.
    while (Abs64(x) > kSmallestRatio) {
        const int64_t r = (int64_t{1} << 32) + Abs64(x) / 2;
        const int64_t recip = r / x;
        const int64_t n = static_cast<int16_t>((recip + 0x8000) >> 16);
        const int64_t q = n * q1 + q0;
        if (Abs64(q) >= limit) break;
        x = recip - n * 65536;
        const int64_t p = n * p1 + p0;
        p0 = p1;
        p1 = p;
        q0 = q1;
        q1 = q;
    }
    if (p1 < 0) {
        p1 = -p1;
        q1 = -q1;
    }
    *num = p1;
    *den = q1;
}

void Ratio(int64_t x, int64_t* num, int64_t* den, int64_t limit) {
    if (x < 0) {
        Ratio(-x, num, den, limit);
        *num = -*num;
        return;
    }
    if (x > kFixedOne) {
        const int64_t i = x >> 16, f = x & 0xFFFF;
        const int64_t c = f == 0 ? i : i + 1;
        if (c >= limit) {
            *num = i + ((f + 0x8000) >> 16);
            *den = 1;
            return;
        }
        // num is at most den, so den * c below limit keeps the final numerator below it. For 2.5
        // and limit 10, c is 3, the half becomes 1/2, and 1 + 2 * 2 gives 5/2.
        RatioOfFraction(f, num, den, limit / c);
        *num += *den * i;
        return;
    }
    RatioOfFraction(x, num, den, limit);
}

} // namespace

void FxToRatio(Fixed x, int32_t* numerator, int32_t* denominator, int32_t limit) {
    int64_t num = 0, den = 1;
    Ratio(x, &num, &den, limit);
    *numerator = static_cast<int32_t>(static_cast<uint32_t>(num));
    *denominator = static_cast<int32_t>(static_cast<uint32_t>(den));
}

int32_t FxATan2(int32_t y, int32_t x) {
    const int64_t a =
        TruncToInt32(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 65536.0 + 0.5);
    // Radians in 16.16 become binary units; the subtraction below then moves the zero direction to
    // +y and reverses the sense. The result is not reduced to 16 bits: x = -1, y = 0 gives
    // -0x4000.
    const int64_t d = (a * 65536 + (a < 0 ? -kPiFixedUp : kPiFixedUp)) / kTwoPiFixed;
    return static_cast<int32_t>(kQuarterTurn - d);
}

Fixed FxDiv(int32_t a, int32_t b) {
    if (b == 0) return -1;
    return RoundedQuotient(static_cast<int64_t>(a) * kFixedOne, b);
}

// Truncates where FxDiv rounds: 2 / 3 gives 43690 here and 43691 there.
Fixed FxRatio(int16_t a, int16_t b) {
    if (b == 0) return a < 0 ? kFixedMinPinned : kFixedMax;
    if (a == b) return kFixedOne;
    return static_cast<Fixed>(static_cast<int32_t>(a) * 65536 / b);
}

double Fx2NiceNum(Fixed x) {
    const double v = static_cast<double>(x) * 10000.0 / 65536.0;
    const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return r * 0.0001;
}
