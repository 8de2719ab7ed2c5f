/*
 * Converts 80-bit extended records to double and back, checking special values, range limits and
 * truncation. Make assembles a record from its parts for the one-way cases, while the round trip
 * sends doubles through TNumToExtended80 and Extended80ToTNum and compares the bits that return.
 */
#include "core/numeric/extended80.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// mantissa[0] takes the lowest 16 bits, so the explicit integer bit 63 ends up on top of
// mantissa[3]. The exponent is biased by 16383 and must stay below 0x8000, or it would set the
// sign.
TExtended80 Make(bool negative, uint16_t exponent, uint64_t mantissa) {
    TExtended80 e{};
    for (int i = 0; i < 4; ++i)
        e.mantissa[i] = static_cast<uint16_t>(mantissa >> (16 * i));
    e.signExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent);
    return e;
}

TEST(Extended80, ToDouble) {
    const TExtended80 one = Make(false, 16383, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&one), 1.0);
    // The exponent gives 16384 - 16383 = 1 and the mantissa 1.5, so the value is -1.5 * 2.
    const TExtended80 minusThree = Make(true, 16384, 0xC000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&minusThree), -3.0);
    const TExtended80 infinity = Make(false, 0x7FFF, 0);
    EXPECT_EQ(Extended80ToTNum(&infinity), HUGE_VAL);
    const TExtended80 x87Infinity = Make(true, 0x7FFF, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&x87Infinity), -HUGE_VAL);
    const TExtended80 nan = Make(false, 0x7FFF, 0xC000000000000000ull);
    EXPECT_TRUE(std::isnan(Extended80ToTNum(&nan)));
    const TExtended80 negativeZero = Make(true, 1234, 0);
    EXPECT_EQ(Extended80ToTNum(&negativeZero), 0.0);
    // -0.0 compares equal to 0.0, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(Extended80ToTNum(&negativeZero)));
    const TExtended80 huge = Make(false, 0x7FE0, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&huge), HUGE_VAL);
    // 17407 - 16383 = 1024, one past the largest exponent of a finite double.
    const TExtended80 beyond = Make(true, 17407, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&beyond), -HUGE_VAL);
    // Lower mantissa bits are cut off, not rounded.
    const TExtended80 almostTwo = Make(false, 16383, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(Extended80ToTNum(&almostTwo), 2.0 - std::ldexp(1.0, -52));
    // 2^-1060 lies below the smallest normal double, 2^-1022, so the result must be a subnormal.
    const TExtended80 tiny = Make(false, 16383 - 1060, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&tiny), std::ldexp(1.0, -1060));
    const TExtended80 belowAll = Make(false, 100, 0x8000000000000000ull);
    EXPECT_EQ(Extended80ToTNum(&belowAll), 0.0);
}

TEST(Extended80, RoundTripsEveryKindOfDouble) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -2.5,
                             3.141592653589793,
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             HUGE_VAL,
                             -HUGE_VAL};
    for (double x : values) {
        TExtended80 e{};
        TNumToExtended80(x, &e);
        const double back = Extended80ToTNum(&e);
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << x;
    }
    TExtended80 e{};
    TNumToExtended80(1.0, &e);
    EXPECT_EQ(e.signExponent, 16383);
    EXPECT_EQ(e.mantissa[3], 0x8000);
    // A NaN need only return as some NaN, so it stays out of the bitwise table.
    TNumToExtended80(std::nan(""), &e);
    EXPECT_TRUE(std::isnan(Extended80ToTNum(&e)));
}

} // namespace
