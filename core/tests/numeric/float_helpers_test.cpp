/*
 * Checks the double-precision helpers for rounding, special values, tolerant comparison and the
 * floating-point mode they run in. The fixture sets that mode before each test, so operations that
 * would trap deliver NaN or infinity, which many expectations rely on. Results are compared
 * exactly where the rounding sequence is known, and within a tolerance for some elementary
 * functions. NaN codes are followed through creation, arithmetic and classification.
 */
#include "core/numeric/float_helpers.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "host/kernel/float_unit.h"

namespace {

class FloatHelpers : public ::testing::Test {
protected:
    // Runs before each test body, so a test does not depend on the mode an earlier one left
    // behind.
    void SetUp() override { SetFloatUnitProgramMode(); }
};

uint32_t HighWord(double x) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32);
}

TEST_F(FloatHelpers, ProgramModeNeverTraps) {
    EXPECT_TRUE(FloatUnitInProgramMode());
    // volatile keeps the compiler from folding these operations, so they run on the hardware in
    // the mode under test.
    volatile double zero = 0.0, one = 1.0, big = 1e308;
    EXPECT_TRUE(std::isnan(VHLog(-one)));
    EXPECT_TRUE(std::isnan(VHSqrt(-one)));
    EXPECT_TRUE(std::isnan(VHACos(2 * one)));
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_EQ(one / zero, VHInfinity());
    EXPECT_EQ(-one / zero, -VHInfinity());
    EXPECT_EQ(big * 10, VHInfinity());
    EXPECT_EQ(VHExp(1000), VHInfinity());
    EXPECT_EQ(VHExp(-1000), 0.0);
    EXPECT_EQ(VHPower(10, 400), VHInfinity());
    EXPECT_EQ(VHLog(zero), -VHInfinity());
    // Checked again because a library call above could have changed the mode.
    EXPECT_TRUE(FloatUnitInProgramMode());
}

TEST_F(FloatHelpers, SignalHandlerRestoresTheModeInsteadOfTrapping) {
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    // Stops the test if the exceptions did not become unmasked, since the divisions below would
    // then prove nothing about the handler.
    ASSERT_FALSE(FloatUnitInProgramMode());
    volatile double zero = 0.0, one = 1.0;
    const double r = one / zero; // traps, and the handler masks the exception
    EXPECT_EQ(r, VHInfinity());
    EXPECT_TRUE(FloatUnitInProgramMode());
    // The handler masked the exceptions on the first trap, so one is unmasked again to trap on an
    // invalid operation.
    feenableexcept(FE_INVALID);
    EXPECT_TRUE(std::isnan(zero / zero));
    SetFloatUnitProgramMode();
}

TEST_F(FloatHelpers, Rounding) {
    EXPECT_EQ(VHNearest(2.5), 3);
    EXPECT_EQ(VHNearest(-2.5), -3);
    EXPECT_EQ(VHNearest(-0.4), 0);
    // -0.0 compares equal to 0, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(VHNearest(-0.4)));
    // Adding 0.5 to this value, the largest double below one half, already rounds to 1.0, so the
    // floor is 1.
    EXPECT_EQ(VHNearest(0.49999999999999994), 1); // floor(x + 0.5) as given
    EXPECT_EQ(VHfMod(-7, 3), -1);
    EXPECT_EQ(VHFloor(-1.5), -2);
    EXPECT_EQ(VHCeil(-1.5), -1);
}

TEST_F(FloatHelpers, ElementaryFunctions) {
    EXPECT_NEAR(VHExp(1), std::exp(1.0), 1e-15 * std::exp(1.0) * 4);
    EXPECT_NEAR(VHExp(-20.5), std::exp(-20.5), 1e-12 * std::exp(-20.5));
    EXPECT_EQ(VHExp(0), 1.0);
    EXPECT_NEAR(VHExpM1(1e-3), 0.0010005001667083417, 1e-15);
    EXPECT_EQ(VHATanh(0), 0);
    EXPECT_EQ(VHATanh(1), VHInfinity());
    EXPECT_EQ(VHATanh(-1), -VHInfinity());
    EXPECT_TRUE(std::isnan(VHATanh(2)));
    EXPECT_TRUE(std::isnan(VHACosh(0.5)));
    EXPECT_NEAR(VHACosh(2), std::acosh(2.0), 1e-15);
    EXPECT_NEAR(VHASinh(2), std::asinh(2.0), 1e-15);
    EXPECT_EQ(VHATan(1), std::atan2(1.0, 1.0));
    EXPECT_EQ(VHPi(), 3.141592653589793);
    EXPECT_EQ(VHTimesPowerOfTwo(3, -2), 0.75);
    EXPECT_EQ(VHLog2(8), 3);
    EXPECT_EQ(VHLog10(1000), 3);
}

TEST_F(FloatHelpers, ClassificationAndSpecialValues) {
    // The result is the biased exponent field less 1024, one below the usual exponent: 1.0 has
    // field 1023 and gives -1, 0 has field 0 and gives -1024, infinity has field 2047 and gives
    // 1023.
    EXPECT_EQ(VHBinExp(1.0), -1);
    EXPECT_EQ(VHBinExp(2.0), 0);
    EXPECT_EQ(VHBinExp(0.75), -2);
    EXPECT_EQ(VHBinExp(0), -1024);
    EXPECT_EQ(VHBinExp(VHInfinity()), 1023);
    const double subnormal = std::numeric_limits<double>::denorm_min();
    EXPECT_TRUE(VHIsStdNum(subnormal));
    EXPECT_FALSE(VHIsStdNum(VHInfinity()));
    EXPECT_TRUE(VHIsInfinity(-VHInfinity()));
    const double noValue = VHNaN(kNaNNoValue);
    EXPECT_TRUE(VHIsNaN(noValue));
    // The code sits five bits up in the high word: 255 << 5 is 0x1FE0, added to the quiet NaN
    // pattern 0x7FF80000.
    EXPECT_EQ(HighWord(noValue), 0x7FF81FE0u);
    int32_t out = -1;
    EXPECT_EQ(VHClassify(noValue, &out), 4);
    EXPECT_EQ(out, 255);
    // The code survives arithmetic.
    volatile double one = 1.0;
    EXPECT_EQ(VHClassify(noValue * one, &out), 4);
    EXPECT_EQ(out, 255);
    // High word 0x7FF00020 holds code 0x20 >> 5 = 1 with the quiet bit clear, which gives class 5
    // instead of 4.
    EXPECT_EQ(VHClassify(std::bit_cast<double>(0x7FF0002000000000ull), &out), 5);
    EXPECT_EQ(out, 1);
    // For nonzero normal numbers the output is the usual exponent, 3 for -8 = -1 * 2^3, so it is
    // one more than VHBinExp gives.
    EXPECT_EQ(VHClassify(-8.0, &out), 2);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(VHClassify(0.5, &out), 1);
    EXPECT_EQ(out, -1);
    // Zero, subnormals and infinity must leave the output alone, so 77 has to survive these three
    // calls. A subnormal is classed with zero although VHIsStdNum accepts it.
    out = 77;
    EXPECT_EQ(VHClassify(0, &out), 0);
    EXPECT_EQ(VHClassify(subnormal, &out), 0);
    EXPECT_EQ(VHClassify(-VHInfinity(), &out), 3);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(VHNaN(0), VHInfinity());
    // The step is 0.001 at 100, far wider than the gap to the adjacent double, and it leads away
    // from zero. Zero itself stays put.
    EXPECT_EQ(VHNextGreater(100), 100.001);
    EXPECT_EQ(VHNextSmaller(-100), -100.001);
    EXPECT_EQ(VHNextSmaller(0), 0);
}

TEST_F(FloatHelpers, PowersOfTen) {
    EXPECT_EQ(VHPowerOfTen(0), 1);
    EXPECT_EQ(VHPowerOfTen(22), 1e22);
    EXPECT_EQ(VHPowerOfTen(23), 1e22 * 10);
    // 1e22 is the largest power of ten a double holds exactly, so larger powers are products that
    // round. The expected value repeats the factors, 45 = 22 + 22 + 1, to round in the same way.
    EXPECT_EQ(VHPowerOfTen(45), 1e22 * 1e22 * 10);
    EXPECT_EQ(VHPowerOfTen(66), 1e22 * 1e22 * 1e22);
    EXPECT_EQ(VHPowerOfTen(67), 1e22 * 1e22 * 1e22 * 10);
    EXPECT_EQ(VHPowerOfTen(-2), 1.0 / 100);
    EXPECT_EQ(VHPowerOfTen(400), VHInfinity());
    EXPECT_EQ(VHPowerOfTen(INT32_MAX), VHInfinity());
    // INT32_MIN has no positive counterpart in 32 bits, so an exponent cannot simply be negated to
    // take a reciprocal.
    EXPECT_EQ(VHPowerOfTen(INT32_MIN), 0);
    EXPECT_EQ(VHTimesPowerOfTen(1.5, -400), 0);
    EXPECT_EQ(VHTimesPowerOfTen(1.5, 0), 1.5);
    EXPECT_EQ(VHTimesPowerOfTen(1.5, 3), 1500);
    EXPECT_EQ(VHTimesPowerOfTen(1.5, -3), 1.5 / 1000);
    // 10^600 alone is infinite, so the scaling is done in two steps, 308 + 292, which keeps the
    // result finite.
    EXPECT_EQ(VHTimesPowerOfTen(1e-300, 600), 1e-300 * VHPowerOfTen(308) * VHPowerOfTen(292));
    EXPECT_EQ(VHTimesPowerOfTen(2.0, INT32_MAX), VHInfinity());
    EXPECT_EQ(VHTimesPowerOfTen(-2.0, INT32_MIN), -0.0);
}

TEST_F(FloatHelpers, AddCleansCancellationNoise) {
    EXPECT_EQ(VHAdd(0.1, 0.2), 0.30000000000000004);
    // The plain difference is about 1.1e-16, tiny beside the operands, and is taken as 0. The sum
    // of 0.1 and 0.2 cancels nothing and keeps its last digit.
    EXPECT_EQ(VHAdd(1.0, -0.9999999999999999), 0);
    EXPECT_EQ(VHAdd(1.0, -0.999), 0.001);
    EXPECT_NE(1.0 - 0.999, 0.001);
    EXPECT_EQ(VHAdd(5.5, -5.5), 0);
    EXPECT_EQ(VHAdd(0, 7), 7);
    EXPECT_EQ(VHAdd(7, 0), 7);
    EXPECT_EQ(VHAdd(1e308, 1e308), VHInfinity());
    EXPECT_TRUE(std::isnan(VHAdd(VHNaN(255), 1)));
}

struct CompareCase {
    double a, b;
    // Bit 1 is equal, 2 less, 4 greater and 8 nearly equal. Exact equality sets 1 and 8 together,
    // giving 9.
    uint16_t flags;
};

TEST_F(FloatHelpers, ToleranceComparisonFlags) {
    const CompareCase cases[] = {
        {1, 1, 9},
        {1, 2, 2},
        {2, 1, 4},
        {0.0, -0.0, 9},
        {1e-300, 0, 4},
        {0, 1e-300, 2},
        {0.1 + 0.2, 0.3, 4 | 8},
        {0.3, 0.1 + 0.2, 2 | 8},
        {1.0, 1.0 + 1e-12, 2},
        {100, 100 + 1e-12, 2},             // 46 orders lost, but a visible digit
        {32.0, 32.000000000000455, 2 | 8}, // 46 orders lost, rounds away
        {32.000000000000455, 32.0, 4 | 8},
        {1.0, 1.0 + 1e-15, 2 | 8}, // 50 orders lost
        {VHNaN(255), 1, 4},
        {1, VHNaN(255), 4},
        {VHInfinity(), VHInfinity(), 9},
        {-VHInfinity(), 1, 2},
    };
    for (const auto& c : cases) {
        const uint16_t flags = VHCompare(c.a, c.b);
        EXPECT_EQ(flags, c.flags) << c.a << " vs " << c.b;
        EXPECT_EQ(VHEqual(c.a, c.b), (flags & 9) != 0);
        EXPECT_EQ(VHNotEqual(c.a, c.b), (flags & 9) == 0);
        // Strict comparisons need the direction bit without bit 8, while the inclusive ones accept
        // either. For 0.1 + 0.2 against 0.3 the flags are 12, so greater-or-equal and
        // less-or-equal both hold and neither strict form does.
        EXPECT_EQ(VHLessThan(c.a, c.b), (flags & 0xA) == 2);
        EXPECT_EQ(VHLessEqual(c.a, c.b), (flags & 0xA) != 0);
        EXPECT_EQ(VHGreaterThan(c.a, c.b), (flags & 0xC) == 4);
        EXPECT_EQ(VHGreaterEqual(c.a, c.b), (flags & 0xC) != 0);
    }
    // Nearly equal values are equal, neither less nor greater.
    EXPECT_TRUE(VHEqual(0.1 + 0.2, 0.3));
    EXPECT_FALSE(VHLessThan(0.3, 0.1 + 0.2));
    EXPECT_FALSE(VHGreaterThan(0.1 + 0.2, 0.3));
    // A NaN yields flag 4 on either side, so each operand counts as greater than the other.
    EXPECT_TRUE(VHGreaterThan(VHNaN(255), 1) && VHGreaterThan(1, VHNaN(255)));
}

TEST_F(FloatHelpers, RandomGenerator) {
    double seed = 1;
    // Seed 1 becomes 16807, and the result is the new seed less 1, over 2147483646. Seed 0 would
    // stay 0 under multiplication, so it is moved to 1, which gives 0.
    EXPECT_EQ(VHRandomx(&seed), 16806.0 / 2147483646);
    EXPECT_EQ(seed, 16807);
    seed = 0;
    EXPECT_EQ(VHRandomx(&seed), 0);
    EXPECT_EQ(seed, 1);
    seed = 2147483646;
    const double r = VHRandomx(&seed);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 1);
}

} // namespace
