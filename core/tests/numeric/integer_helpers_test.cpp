/*
 * Checks integer clamping, division and scaled rounding against written values and against exact
 * 128-bit quotients. The loops cover small operands of both signs, and separate cases cover the
 * ends of the int32_t range, where a plain division could trap or overflow.
 */
#include "core/numeric/integer_helpers.h"

#include <gtest/gtest.h>

#include "core/tests/exact_rational.h"

namespace {

TEST(IntegerHelpers, MinMaxClampsInEveryType) {
    EXPECT_EQ(MinMax(10, 3, 5), 5);
    EXPECT_EQ(MinMax(0, 3, 5), 3);
    EXPECT_EQ(MinMax(3, 0, 5), 3);
    EXPECT_EQ(MinMax(9, 3, 5), 5);
    // The upper bound is applied last: 4 is raised to 7, then cut to 2.
    EXPECT_EQ(MinMax(4, 7, 2), 2); // low above high gives high
    EXPECT_EQ(MinMax(int16_t{-5}, int16_t{-9}, int16_t{-6}), -6);
    EXPECT_EQ(MinMax(int8_t{-128}, int8_t{3}, int8_t{100}), 3);
    // Read as signed, 0xFFFFFFFF would be -1 and clamp to 1.
    EXPECT_EQ(MinMax(uint32_t{0xFFFFFFFF}, uint32_t{1}, uint32_t{7}), 7u); // unsigned comparison
    EXPECT_EQ(MinMax(uint16_t{0x8000}, uint16_t{1}, uint16_t{0xFFFF}), 0x8000);
    EXPECT_EQ(MinMax(uint8_t{200}, uint8_t{100}, uint8_t{255}), 200);
    EXPECT_DOUBLE_EQ(MinMax(0.25, -1.0, 0.5), 0.25);
}

TEST(IntegerHelpers, QuotientsMatchExactRounding) {
    EXPECT_EQ(DivideUp(0, 5), 0);
    EXPECT_EQ(DivideUp(-7, 2), -3);
    EXPECT_EQ(DivideDown(-7, 2), -4);
    EXPECT_EQ(Modulo(-1, 5), 4);
    EXPECT_EQ(Modulo(-5, 5), 0);
    EXPECT_EQ(NextMultiple(11, 4), 12);
    EXPECT_EQ(DivideTrunc(-7, 2), -3);
    for (int32_t a = -40; a <= 40; ++a) {
        for (int32_t b = 1; b <= 9; ++b) {
            // The ceiling is the negated floor of the negated dividend: for 7/2, floor(-3.5) is
            // -4, giving 4.
            EXPECT_EQ(DivideUp(a, b), static_cast<int32_t>(-FloorDiv(-a, b))) << a << "/" << b;
            EXPECT_EQ(DivideDown(a, b), static_cast<int32_t>(FloorDiv(a, b))) << a << "/" << b;
            EXPECT_EQ(Modulo(a, b), static_cast<int32_t>(a - FloorDiv(a, b) * b)) << a << "%" << b;
            EXPECT_EQ(NextMultiple(a, b), b * DivideUp(a, b));
        }
    }
}

TEST(IntegerHelpers, TheOneOverflowingQuotientDoesNotTrap) {
    EXPECT_EQ(DivideTrunc(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(DivideDown(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(Modulo(INT32_MIN, 2), 0);
    // Flooring gives the quotient -2, and -2^31 + 2 * (2^31 - 1) leaves 2^31 - 2.
    EXPECT_EQ(Modulo(INT32_MIN, INT32_MAX), INT32_MAX - 1);
    EXPECT_EQ(Modulo(INT32_MIN + 1, INT32_MAX), 0);
}

// Nearest integer to num / den, halves away from zero, as its low 32 bits.
int32_t ExactRounded(Int128 num, Int128 den) {
    // Flipping both signs keeps the quotient and leaves a positive divisor.
    if (den < 0) num = -num, den = -den;
    // Rounding works on the magnitude and the sign is put back after: -3/2 becomes -floor((6 + 2)
    // / 4) = -2.
    const Int128 away =
        num < 0 ? -FloorDiv(-2 * num + den, 2 * den) : FloorDiv(2 * num + den, 2 * den);
    return static_cast<int32_t>(static_cast<uint32_t>(away));
}

TEST(IntegerHelpers, MulDivRoundRoundsHalvesAwayFromZero) {
    struct Case {
        int32_t a, b, c, expected;
    };
    const Case cases[] = {
        {2, 1, 3, 1},
        {1, 1, 3, 0},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {3, 1, -2, -2},
        {5, 7, 0, -1},
        {-3, -1, -2, -2},
        {4, 1, -2, -2},
        {-4, 1, 2, -2},
        {0, 5, -3, 0},
        {INT32_MIN, -1, 1, INT32_MIN}, // 2^31 comes back as its low 32 bits
        {0x40000000, 8, 1, 0},         // 2^33 likewise
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    // Even divisors bring in exact halves of both signs, such as 3/2 and -3/2.
    for (int32_t a = -25; a <= 25; ++a)
        for (int32_t c = -7; c <= 7; ++c) {
            if (c != 0) {
                EXPECT_EQ(MulDivRound(a, 3, c), ExactRounded(Int128{a} * 3, c)) << a << "/" << c;
            }
        }
}

} // namespace
