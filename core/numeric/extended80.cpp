/*
 * Converts between 80-bit extended reals and doubles by moving the sign, exponent and mantissa
 * bits directly. The exponents differ by 15360 in bias and the fractions by 11 bits in position.
 * Both directions treat the all-ones exponent, zero, normal and subnormal numbers apart.
 */
#include "core/numeric/extended80.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint16_t kExtendedExponentAllOnes = 0x7FFF;
constexpr uint16_t kExtendedOverflow = 0x7FE0;
constexpr int32_t kBiasDifference = 16383 - 1023; // 15360
constexpr int32_t kExtendedBias = 16383;
constexpr int32_t kDoubleNormalLow = 1 + kBiasDifference;     // 15361
constexpr int32_t kDoubleNormalHigh = 2046 + kBiasDifference; // 17406
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;

uint64_t Mantissa(const TExtended80& e) {
    return uint64_t{e.mantissa[0]} | (uint64_t{e.mantissa[1]} << 16) |
           (uint64_t{e.mantissa[2]} << 32) | (uint64_t{e.mantissa[3]} << 48);
}
double FromParts(bool negative, uint64_t exponent, uint64_t fraction) {
    return std::bit_cast<double>((uint64_t{negative} << 63) | (exponent << 52) |
                                 (fraction & kFractionMask));
}

} // namespace

double Extended80ToTNum(const TExtended80* e) {
    const bool negative = (e->signExponent & 0x8000) != 0;
    const int32_t exponent = e->signExponent & kExtendedExponentAllOnes;
    const uint64_t mantissa = Mantissa(*e);
    // The shift puts the explicit integer bit on bit 52, where FromParts masks it off; an infinity
    // therefore keeps a zero fraction.
    if (exponent == kExtendedExponentAllOnes) return FromParts(negative, 0x7FF, mantissa >> 11);
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    if (exponent >= kExtendedOverflow || exponent > kDoubleNormalHigh)
        return negative ? -HUGE_VAL : HUGE_VAL;
    // Cut to 53 bits, the mantissa converts to double exactly. Its lowest bit is then 2^-52 of its
    // leading one, hence the further 52 taken from the exponent.
    if (exponent < kDoubleNormalLow) {
        const double v =
            std::ldexp(static_cast<double>(mantissa >> 11), exponent - kExtendedBias - 52);
        return negative ? -v : v;
    }
    // For 1.0 the exponent 16383 becomes 1023, and the mantissa without its integer bit leaves a
    // zero fraction.
    return FromParts(negative, static_cast<uint64_t>(exponent - kBiasDifference),
                     (mantissa & ~kIntegerBit) >> 11);
}

void TNumToExtended80(double x, TExtended80* e) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & kFractionMask;
    uint64_t mantissa = 0;
    int32_t extended = 0;
    if (exponent == 0x7FF) {
        extended = kExtendedExponentAllOnes;
        mantissa = kIntegerBit | (fraction << 11);
    } else if (exponent != 0) {
        extended = exponent + kBiasDifference;
        mantissa = kIntegerBit | (fraction << 11);
    } else if (fraction != 0) { // subnormal: normalise
        // The value is fraction * 2^-1074, so its highest set bit gives the exponent. The smallest
        // subnormal has top 0, which gives exponent 15309 and just the integer bit.
        const int top = 63 - std::countl_zero(fraction);
        extended = top - 1074 + kExtendedBias;
        mantissa = fraction << (63 - top);
    }
    for (int i = 0; i < 4; ++i)
        e->mantissa[i] = static_cast<uint16_t>(mantissa >> (16 * i));
    e->signExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | extended);
}
