/*
 * Checks the 2.30 and 16.16 fixed-point helpers in two ways: tables of chosen operands, and random
 * operands whose results are compared with exact 128-bit arithmetic. ExactFrcMul and ExactFrcDiv
 * compute the reference for the 2.30 product and quotient, and the square root is instead checked
 * by squaring the result back. The rounding rule differs from helper to helper, so each table
 * holds the signs, halves and zero divisors that tell truncation from rounding. The tests share no
 * state, and the random ones use fixed seeds.
 */
#include "core/numeric/fixed_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "core/tests/exact_rational.h"

namespace {

// 1.0 in 2.30 form. As an Int128 it widens the expressions it enters, so doubling or scaling an
// operand cannot overflow.
constexpr Int128 kTwo30 = Int128{1} << 30;

// The exact results the helpers must give: FrcMul truncates a*b/2^30, FrcDiv truncates
// a/b*2^30 + 1/2, FxRatio truncates a*65536/b.
int32_t ExactFrcMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(TruncDiv(Int128{a} * b, kTwo30));
}
int32_t ExactFrcDiv(int32_t a, int32_t b) {
    // The quotient plus one half is put over the common denominator 2b, so a single truncation
    // gives the result. For 1/3 that is (2^31 + 3) / 6 = 357913941.8, giving 357913941. b must not
    // be zero.
    return static_cast<int32_t>(TruncDiv(Int128{a} * 2 * kTwo30 + b, Int128{2} * b));
}

struct BinaryCase {
    int32_t a, b;
};

TEST(FixedPoint, FrcMulMatchesExactTruncation) {
    // Rows with one negative operand tell truncation from flooring: -1 * 1 / 2^30 must give 0,
    // where flooring would give -1.
    const BinaryCase cases[] = {
        {kFrcOne, kFrcOne},
        {kFrcOne, 0x10000},
        {kFrcOne / 2, 0x30000},
        {-kFrcOne / 2, 0x30001},
        {0x2D413CCD, 0x2D413CCD},
        {-0x2D413CCD, 0x2D413CCD},
        {0x7FFFFFFF, 3},
        {-0x7FFFFFFF, 3},
        {3, -5},
        {1, 1},
        {-1, 1},
        {0x5A82799A, 0x12345},
        {static_cast<int32_t>(0x80000000), kFrcOne / 4},
        {kFrcOne - 1, -0x10001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrcMul(c.a, c.b), ExactFrcMul(c.a, c.b)) << c.a << " * " << c.b;
}

TEST(FixedPoint, FrcDivRoundsHalfUpThenTruncatesTowardZero) {
    // 1 / 0x7FFFFFFF is just over half a unit, so adding one half reaches 1. The same quotient
    // negated ends just below 0 and truncates to 0, so results are not symmetric in sign.
    const BinaryCase cases[] = {
        {1, 3}, {2, 3},  {-1, 3},           {-2, 3},         {1, -3},          {0x10000, 0x20000},
        {7, 7}, {-7, 7}, {0x7FFF, 0x10000}, {1, 0x7FFFFFFF}, {-1, 0x7FFFFFFF}, {1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrcDiv(c.a, c.b), ExactFrcDiv(c.a, c.b)) << c.a << " / " << c.b;
    // Adding one half moves negative results toward zero: -1.0 unit becomes 0.
    EXPECT_EQ(FrcDiv(-1, 1 << 30), 0);
    // Zero divisors stay out of the table because ExactFrcDiv would divide by zero. The sign of
    // the dividend picks the limit.
    EXPECT_EQ(FrcDiv(5, 0), kFixedMax);
    EXPECT_EQ(FrcDiv(-5, 0), kFixedMinPinned);
}

// These products can need about 60 bits, more than the 53 of a double's significand, so one unit
// of error is allowed where the tables demand equality.
TEST(FixedPoint, DoublePrecisionStaysWithinOneUnitOfExact) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> any(INT32_MIN + 1, INT32_MAX);
    for (int i = 0; i < 20000; ++i) {
        // Dividing b by 4 keeps it within 2^29 in size, so the product stays within 2^30 units and
        // fits an int32_t. It can also make b zero, which the division below has to skip.
        const int32_t a = any(random), b = any(random) / 4;
        const Int128 exactMul = TruncDiv(Int128{a} * b, kTwo30);
        if (exactMul >= INT32_MIN && exactMul <= INT32_MAX) {
            EXPECT_LE(std::abs(static_cast<int64_t>(FrcMul(a, b) - exactMul)), 1);
        }
        // With |a| <= |b| the quotient is at most 1.0, well inside the 2.30 range, so the
        // reference never loses high bits in its cast.
        if (b != 0 && std::abs(static_cast<int64_t>(a)) <= std::abs(static_cast<int64_t>(b))) {
            EXPECT_LE(std::abs(static_cast<int64_t>(FrcDiv(a, b) - ExactFrcDiv(a, b))), 1);
        }
    }
}

TEST(FixedPoint, FxDivRoundsHalvesAwayFromZeroForEitherSign) {
    struct Case {
        int32_t a, b;
        Fixed expected;
    };
    // 2/3 is 43690.67 units and must give 43691, 0xAAAB, where truncation would give 0xAAAA.
    // Dividing 5 by zero gives -1 here, not a limit as in FrcDiv and FxRatio.
    const Case cases[] = {
        {1, 2, 0x8000},
        {1, -2, -0x8000},
        {-1, 2, -0x8000},
        {-1, -2, 0x8000},
        {1, 3, 0x5555},
        {2, 3, 0xAAAB},
        {-2, 3, -0xAAAB},
        {2, -3, -0xAAAB},
        {1, 0x20000, 1}, // 0.5 unit rounds up
        {-1, 0x20000, -1},
        {0x10000, 0x10000, 0x10000},
        {5, 0, -1},
        {0x8000, 1, static_cast<Fixed>(0x80000000)}, // beyond the range: the low 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixedPoint, FxRatio) {
    struct Case {
        int16_t a, b;
        Fixed expected;
    };
    // FxRatio truncates, so 2/-3 is -43690 and not -43691. Over zero, a numerator of 0 counts as
    // positive, and the negative limit is 0x80000001, the exact opposite of the positive one.
    const Case cases[] = {
        {5, 0, 0x7FFFFFFF},
        {-5, 0, static_cast<Fixed>(0x80000001)},
        {7, 7, 0x10000},
        {1, 3, 0x5555},
        {-1, 3, -0x5555},
        {-7, -7, 0x10000},
        {0, 0, 0x7FFFFFFF},
        {32767, 1, 32767 * 65536},
        {-32768, 3, static_cast<Fixed>(TruncDiv(Int128{-32768} * 65536, 3))},
        {2, -3, static_cast<Fixed>(TruncDiv(Int128{2} * 65536, -3))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxRatio(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

TEST(FixedPoint, FrcSqrtRoundsToNearest) {
    struct Case {
        uint32_t x, root;
    };
    // Inputs are unsigned and run to just under 4.0. The root of 0xFFFFFFFF is 2^31 - 0.25, which
    // rounds to 0x80000000 and is the reason roots are read as unsigned.
    const Case cases[] = {
        {0, 0},
        {0x40000000, 0x40000000},
        {0x10000000, 0x20000000},
        {0x80000000, 0x5A82799A},
        {0xFFFFFFFF, 0x80000000},
        {1, 0x8000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(FrcSqrt(c.x)), c.root) << c.x;
    // Against the exact root: r = round(sqrt(x * 2^30)), i.e. (r - 1/2)^2 <= x*2^30 < (r + 1/2)^2.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t x = static_cast<uint32_t>(random());
        const Int128 r = static_cast<uint32_t>(FrcSqrt(x));
        const Int128 scaled = Int128{x} << 32; // 4 * x * 2^30
        // Multiplying the bound by 4 removes the halves: for x = 1 and r = 32768 it reads 65535^2
        // <= 2^32 <= 65537^2. Odd squares cannot equal the even scaled value, so the inclusive
        // comparisons are as strict as the bound above.
        EXPECT_LE((2 * r - 1) * (2 * r - 1), scaled) << x;
        EXPECT_GE((2 * r + 1) * (2 * r + 1), scaled) << x;
    }
}

TEST(FixedPoint, SineAndCosineOfBinaryAngles) {
    EXPECT_EQ(FrcSin(0), 0);
    EXPECT_EQ(FrcSin(0x4000), 0x40000000);
    EXPECT_EQ(FrcSin(0x8000), 0);
    EXPECT_EQ(FrcSin(0xC000), -0x40000000 + 1); // -1.0 + 1/2, truncated toward zero
    EXPECT_EQ(FrcCos(0), 0x40000000);
    EXPECT_EQ(FrcSin(0x14000), FrcSin(0x4000)); // only the low 16 bits count
    // 0x7FFFFFFF counts as 0xFFFF. A quarter turn further is 0x13FFF, whose low 16 bits are
    // 0x3FFF.
    EXPECT_EQ(FrcCos(0x7FFFFFFF), FrcSin(0x3FFF));
    // A full turn is 0x10000 units, so 32768 units are pi. The odd step varies the low bits of the
    // angle from one sample to the next.
    for (int32_t angle = 0; angle < 0x10000; angle += 97) {
        const double expected = std::sin(angle * 3.14159265358979323846 / 32768.0) * 1073741824.0;
        EXPECT_NEAR(FrcSin(angle), expected, 2.0) << angle;
    }
    EXPECT_EQ(FrcSin(0x2000), static_cast<int32_t>(std::sqrt(0.5) * 1073741824.0 + 0.5));
}

TEST(FixedPoint, Length) {
    EXPECT_EQ(FxLen(0, 0), 0);
    EXPECT_EQ(FxLen(-5 << 16, 0), 5 << 16);
    // Already the square of 3 << 16, about 3.9e10, is beyond 32 bits, so the sum of squares needs
    // a wider type.
    EXPECT_EQ(FxLen(3 << 16, 4 << 16), 5 << 16);
    EXPECT_EQ(FxLen(-4 << 16, 3 << 16), 5 << 16);
    EXPECT_NEAR(FxLen(1 << 16, 1 << 16), std::sqrt(2.0) * 65536, 1);
    EXPECT_NEAR(FxLen(1000 << 16, 1000 << 16), std::sqrt(2.0) * 1000 * 65536, 2);
}

TEST(FixedPoint, NearestSimpleFraction) {
    struct Case {
        Fixed x;
        int32_t limit, num, den;
    };
    // The limit binds the numerator too: 22/7 is refused at limit 10 because of the 22, leaving
    // 3/1. A whole number is still returned above the limit, as 3/1 at limit 2, and 2.5 goes away
    // from zero to 3.
    const Case cases[] = {
        {0x8000, 100, 1, 2},   {3 << 16, 2, 3, 1},
        {0x10000, 100, 1, 1},  {1, 100, 0, 1},
        {2, 100, 0, 1},        {0x5555, 100, 1, 3},
        {-0x8000, 100, -1, 2}, {0x3243F, 10, 3, 1},
        {0x3243F, 100, 22, 7}, {0x3243F, 1000, 355, 113},
        {0x18000, 100, 3, 2},  {0x28000, 2, 3, 1},
        {-0x28000, 2, -3, 1},  {0x4000, 3, 0, 1},
    };
    for (const auto& c : cases) {
        // No row expects -99, so an output that is never written shows up as a failure.
        int32_t num = -99, den = -99;
        FxToRatio(c.x, &num, &den, c.limit);
        EXPECT_EQ(num, c.num) << std::hex << c.x << std::dec << " limit " << c.limit;
        EXPECT_EQ(den, c.den) << std::hex << c.x << std::dec << " limit " << c.limit;
    }
}

TEST(FixedPoint, ATan2GivesBinaryAngles) {
    // The first argument is x and the second y, the reverse of std::atan2.
    EXPECT_EQ(FxATan2(1 << 16, 0), 0);
    EXPECT_EQ(FxATan2(0, 1 << 16), 0x4000);
    EXPECT_EQ(FxATan2(5, 5), 0x2000);
    // The mask accepts a three-quarter turn either as 0xC000 or as -0x4000.
    EXPECT_EQ(FxATan2(0, -1) & 0xFFFF, 0xC000);
    EXPECT_EQ(FxATan2(-1 << 16, 0), 0x8000);
}

TEST(FixedPoint, NiceNumberHasFourDecimals) {
    EXPECT_DOUBLE_EQ(Fx2NiceNum(0x10000), 1.0);
    EXPECT_DOUBLE_EQ(Fx2NiceNum(0x8000), 0.5);
    // 0x5555 is 21845/65536, or 3333.28 ten-thousandths, which rounds to 3333.
    EXPECT_DOUBLE_EQ(Fx2NiceNum(0x5555), 3333 * 0.0001);
    EXPECT_DOUBLE_EQ(Fx2NiceNum(-0x5555), -3333 * 0.0001);
    EXPECT_DOUBLE_EQ(Fx2NiceNum(0xAAAB), 6667 * 0.0001);   // 0.66667 rounds up
    EXPECT_DOUBLE_EQ(Fx2NiceNum(-0xAAAB), -6667 * 0.0001); // half away from zero
}

} // namespace
