/*
 * Checks 32.32 fixed-point arithmetic, conversion, shifting and rounding by turning each value
 * into one exact 128-bit count of 2^-32 units. Exact does that conversion, Wrap64 reduces a
 * reference to 64 bits where the product may overflow, and Make builds operands with the integer
 * part first. Random operands test the general rules, while written cases fix the carries, halves
 * and range limits.
 */
#include "core/numeric/wide_fixed.h"

#include <gtest/gtest.h>
#include <random>

#include "core/tests/exact_rational.h"

namespace {

// The exact value of a WideFixed in units of 2^-32.
Int128 Exact(const WideFixed& w) {
    // The fraction is unsigned and always adds upward, so -1.25 is stored as integer -2 with
    // fraction 0xC0000000.
    return Int128{w.integer} * (Int128{1} << 32) + w.fraction;
}
// The same modulo 2^64, as the wrapping arithmetic gives it.
Int128 Wrap64(Int128 v) {
    return static_cast<int64_t>(static_cast<uint64_t>(v));
}
WideFixed Make(int32_t integer, uint32_t fraction) {
    // The fraction is the first member, so the arguments change places here.
    return {fraction, integer};
}

TEST(WideFixed, AssignmentsAndConversions) {
    WideFixed w{};
    w = Fixed{-0x18000}; // -1.5
    EXPECT_EQ(w.integer, -2);
    EXPECT_EQ(w.fraction, 0x80000000u);
    w.AssignInt(-7);
    EXPECT_EQ(Exact(w), Int128{-7} << 32);
    EXPECT_EQ(I2WFx(3), Make(3, 0));
    EXPECT_EQ(Fx2WFx(0x10001), Make(1, 0x10000));
    EXPECT_DOUBLE_EQ(static_cast<double>(Make(-2, 0xC0000000)), -1.25);
    const WideFixed n = Num2WFx(-1.25);
    EXPECT_EQ(n.integer, -2);
    EXPECT_EQ(n.fraction, 0xC0000000u);
}

TEST(WideFixed, FromRealTruncatesTowardZeroExactly) {
    const double values[] = {0.0,      1.0,     -1.0,      -1.25,          1e-12,        -1e-12,
                             0.333333, -2.5e-9, 12345.678, -32768.0000001, 2147483647.75};
    // -2.5e-9 is -10.7 units and must become -10, where flooring would give -11. The value of
    // -1e-12 is under one unit and becomes 0.
    for (double x : values)
        EXPECT_EQ(Exact(Num2WFx(x)), TruncScaled(x, 32)) << x;
}

TEST(WideFixed, ArithmeticMatchesExactSums) {
    std::mt19937 random(99);
    for (int i = 0; i < 5000; ++i) {
        // The shift leaves integer parts of 24 bits, so sums and differences cannot overflow and
        // the exact values can be compared without wrapping.
        const WideFixed a = Make(static_cast<int32_t>(random()) >> 8, random());
        const WideFixed b = Make(static_cast<int32_t>(random()) >> 8, random());
        const Fixed f = static_cast<Fixed>(random());
        EXPECT_EQ(Exact(a + b), Exact(a) + Exact(b));
        EXPECT_EQ(Exact(a - b), Exact(a) - Exact(b));
        // A Fixed counts units of 2^-16, so 65536 brings it to units of 2^-32.
        EXPECT_EQ(Exact(a + f), Exact(a) + Int128{f} * 65536);
        EXPECT_EQ(Exact(a - f), Exact(a) - Int128{f} * 65536);
        EXPECT_EQ(Exact(-a), -Exact(a));
        WideFixed c = a;
        c += b;
        c -= f;
        EXPECT_EQ(Exact(c), Exact(a) + Exact(b) - Int128{f} * 65536);
        const int32_t k = static_cast<int32_t>(random()) >> 20;
        // A 24-bit integer part times a 12-bit factor can exceed 32 bits, so the reference is
        // wrapped as well.
        EXPECT_EQ(Exact(IntMul(a, k)), Wrap64(Exact(a) * k));
        EXPECT_EQ(a < b, Exact(a) < Exact(b));
        EXPECT_EQ(a >= b, Exact(a) >= Exact(b));
        // The difference is floored to units of 2^-16. It may be too large for a Fixed, in which
        // case both sides keep the low 32 bits.
        EXPECT_EQ(WFxSubToFixed(a, b), static_cast<Fixed>(FloorDiv(Exact(a) - Exact(b), 65536)));
    }
}

TEST(WideFixed, CarryAndBorrowCrossTheWords) {
    // One unit added to a full fraction has to carry into the integer word, and the next line
    // borrows it back.
    EXPECT_EQ(Make(0, 0xFFFFFFFF) + Make(0, 1), Make(1, 0));
    EXPECT_EQ(Make(1, 0) - Make(0, 1), Make(0, 0xFFFFFFFF));
    EXPECT_EQ(-Make(1, 0x40000000), Make(-2, 0xC0000000));
    EXPECT_EQ(IntMul(Make(-2, 0xC0000000), -4), Make(5, 0)); // -1.25 * -4
    EXPECT_EQ(IntMul(Make(1, 0x80000000), 0), Make(0, 0));
}

TEST(WideFixed, ShiftRight) {
    const WideFixed w = Make(-3, 0x80000000); // -2.5
    EXPECT_EQ(WFxDivBy2sExp(w, 0), w);
    // A count of zero or less leaves the value as it is.
    EXPECT_EQ(WFxDivBy2sExp(w, -4), w);
    EXPECT_EQ(WFxDivBy2sExp(w, 1), Make(-2, 0xC0000000)); // -1.25
    // -2.5 shifted by 32 is -2.5 units, which floors to -3, or fraction 0xFFFFFFFD.
    EXPECT_EQ(WFxDivBy2sExp(w, 32), Make(-1, 0xFFFFFFFD));
    EXPECT_EQ(WFxDivBy2sExp(w, 40), Make(-1, 0xFFFFFFFF));
    // C++ does not define shifts by the full width or more, so large counts need their own path. A
    // negative value settles at -1 unit and a positive one at 0.
    EXPECT_EQ(WFxDivBy2sExp(w, 200), Make(-1, 0xFFFFFFFF));
    EXPECT_EQ(WFxDivBy2sExp(Make(5, 0), 200), Make(0, 0));
}

TEST(WideFixed, RoundingToIntegers) {
    struct Case {
        WideFixed w;
        int32_t round, up, down, towardZero, awayFromZero;
    };
    const Case cases[] = {
        {Make(-2, 0xC0000000), -1, -1, -2, -1, -2}, // -1.25
        {Make(1, 0x80000000), 2, 2, 1, 1, 2},       // 1.5
        {Make(-2, 0x80000000), -1, -1, -2, -1, -2}, // -1.5: halves go up
        {Make(3, 0), 3, 3, 3, 3, 3},
        {Make(-3, 0), -3, -3, -3, -3, -3},
        {Make(0, 1), 0, 1, 0, 0, 1},
        {Make(-1, 0xFFFFFFFF), 0, 0, -1, 0, -1},
    };
    for (const auto& c : cases) {
        const Int128 v = Exact(c.w), one = Int128{1} << 32;
        EXPECT_EQ(WFxRound(c.w), c.round);
        // Adding one half before flooring sends halves up: -1.5 becomes floor(-1.0) = -1, while
        // 1.5 becomes 2.
        EXPECT_EQ(WFxRound(c.w), static_cast<int32_t>(FloorDiv(2 * v + one, 2 * one)));
        EXPECT_EQ(WFxRoundUpwards(c.w), c.up);
        EXPECT_EQ(WFxRoundUpwards(c.w), static_cast<int32_t>(-FloorDiv(-v, one)));
        EXPECT_EQ(WFxRoundDownwards(c.w), c.down);
        EXPECT_EQ(WFxRoundDownwards(c.w), static_cast<int32_t>(FloorDiv(v, one)));
        EXPECT_EQ(WFxRoundTowardsZero(c.w), c.towardZero);
        EXPECT_EQ(WFxRoundTowardsZero(c.w), static_cast<int32_t>(TruncDiv(v, one)));
        EXPECT_EQ(WFxRoundTowardsInfinity(c.w), c.awayFromZero);
    }
}

TEST(WideFixed, ToFixed) {
    EXPECT_EQ(WFx2Fx(Make(0, 0x00018000)), 2); // 1.5 units of 2^-16 round up
    EXPECT_EQ(WFx2Fx(Make(0, 0x00017FFF)), 1);
    EXPECT_EQ(WFx2Fx(Make(-1, 0xFFFF8000)), 0); // -0.5 unit goes up
    EXPECT_EQ(WFx2Fx(Make(-2, 0xC0000000)), -0x14000);
    // An integer part of 32766 already gives the largest Fixed, while the value one unit below it
    // still converts normally.
    EXPECT_EQ(WFx2FxPinned(Make(32766, 0)), 0x7FFFFFFF);
    EXPECT_EQ(WFx2FxPinned(Make(32765, 0xFFFFFFFF)), WFx2Fx(Make(32765, 0xFFFFFFFF)));
    EXPECT_EQ(WFx2FxPinned(Make(-32768, 0)), static_cast<Fixed>(0x80000000));
    EXPECT_EQ(WFx2FxPinned(Make(-32767, 0)), -32767 * 65536);
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        // The 16-bit integer part keeps the operand within the range of a Fixed.
        const WideFixed w = Make(static_cast<int16_t>(random()), random());
        EXPECT_EQ(WFx2Fx(w), static_cast<Fixed>(FloorDiv(2 * Exact(w) + 65536, 2 * 65536)));
    }
}

TEST(WideFixed, CompareWithInteger) {
    // The results are 1 for equal, 2 for less and 4 for greater. With equal integer parts a
    // nonzero fraction alone means greater, and -3.5 is less than -3 because its integer part is
    // -4.
    EXPECT_EQ(CompareWithInt(Make(3, 0), 3), 1);
    EXPECT_EQ(CompareWithInt(Make(3, 1), 3), 4);
    EXPECT_EQ(CompareWithInt(Make(2, 0xFFFFFFFF), 3), 2);
    EXPECT_EQ(CompareWithInt(Make(-4, 0x80000000), -3), 2);
    EXPECT_EQ(CompareWithInt(Make(4, 0), 3), 4);
}

} // namespace
