// The linear scaling of an axis: the automatic step and minor count, the rounding of the
// automatic ends, the tick numbers and the tick limit, positions along the axis; ranges at the
// ends of the double range and fixed steps that count no ticks.
#include "chart_fixture.h"

#include "extensions/Chartwork/types/scaling.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Both ends, the step and the minor count are left to the scaling; a test that fixes one of them
// names the remaining flags itself.
constexpr uint32_t kAllAuto = kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto | kScalerMinorAuto;
constexpr double kLength = 200;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An axis 200 units long in every view.
class TLongAxis : public CGScaler {
public:
    using CGScaler::CGScaler;
    // Ignores the cache and the key, which lets the tests pass a null cache and still get
    // positions that can be worked out by hand.
    double GetScalerLen(TGViewCache*, uint32_t) override { return kLength; }
};

class ScalingTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        auto* type = new CGType(contents, kCGTypeClassTag);
        contents->SetType(type);
        type->Release();
    }
    // A linear axis with the flags, bounds and limits; step and minor count as given.
    CGScaler* Linear(uint32_t flags, double lower, double upper, int16_t majorLimit = 10,
                     int16_t minorLimit = 250, double step = 1) {
        auto* axis = new TLongAxis(contents, contents, kListTagSeriesY, 0x16B582A);
        axes.push_back(axis);
        // Init gives the axis its own flags and state, so it has to run before the values of the
        // test are written over them.
        axis->Init();
        axis->SetFlags(flags);
        TGScaler& s = axis->State();
        s.lower = lower;
        s.upper = upper;
        s.majorLimit = majorLimit;
        s.minorLimit = minorLimit;
        s.majorStep = step;
        return axis;
    }
};

TEST_F(ScalingTest, AnAxisIsMadeWithALinearScalingThatNamesItBack) {
    CGScaler* axis = Linear(kAllAuto, 0, 1);
    ASSERT_NE(axis->Scaling(), nullptr);
    EXPECT_EQ(axis->Scaling()->Class()->tag, kCGScalingLinearClassTag);
    EXPECT_EQ(axis->Scaling()->Scaler(), axis);
    EXPECT_EQ(axis->Scaling()->GetContents(), contents);
}

// Ticks of ranges: the steps, bounds, tick numbers and tick limit that come out.
TEST_F(ScalingTest, LinearTicksAsATable) {
    struct Case {
        const char* what;
        uint32_t flags;
        double lower, upper, step;
        int16_t majorLimit, minorLimit;
        double wantStep, wantLower, wantUpper;
        int32_t firstMajor, lastMajor;
        int16_t wantLimit, wantMinors;
    };
    // In "raw interval 5.5", 55 / 10 is rounded up to a step of 10, the end moves to 60, and the
    // limit drops to the 6 intervals used. In "fixed 3..10 step 2", ticks 2 to 5 stand for 4 to
    // 10, and 4 intervals are counted: the partial 3..4 and three whole ones. With a step of 10
    // and two minors there are 20 minor intervals; a minor limit of 20 allows them, 15 does not,
    // so one minor per major is left.
    const Case cases[] = {
        {"0-100 automatic", kAllAuto, 0, 100, 1, 10, 20, 10, 0, 100, 0, 10, 10, 2},
        {"raw interval 5", kAllAuto, 0, 50, 1, 10, 250, 5, 0, 50, 0, 10, 10, 5},
        {"raw interval 5.5", kAllAuto, 0, 55, 1, 10, 250, 10, 0, 60, 0, 6, 6, 2},
        {"both 3, minimum automatic", kScalerMinAuto | kScalerStepAuto, 3, 3, 1, 10, 250, 0.5, 0, 3,
         0, 6, 6, 1},
        {"both 0, maximum automatic", kScalerMaxAuto | kScalerStepAuto, 0, 0, 1, 10, 250, 0.1, 0, 1,
         0, 10, 10, 1},
        {"fixed 3..10 step 2", 0, 3, 10, 2, 10, 250, 2, 3, 10, 2, 5, 4, 1},
        {"labels are texts", kAllAuto | kScalerTextLabels, 0, 7, 1, 10, 250, 1, 0, 7, 0, 7, 7, 1},
        {"minor limit halves the minors", kAllAuto, 0, 100, 1, 10, 15, 10, 0, 100, 0, 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Linear(c.flags, c.lower, c.upper, c.majorLimit, c.minorLimit, c.step);
        EXPECT_FALSE(axis->Scaling()->CalcTicks(nullptr, 0));
        const TGScaler& s = axis->State();
        EXPECT_DOUBLE_EQ(s.majorStep, c.wantStep);
        EXPECT_DOUBLE_EQ(s.lower, c.wantLower);
        EXPECT_DOUBLE_EQ(s.upper, c.wantUpper);
        EXPECT_EQ(s.firstMajor, c.firstMajor);
        EXPECT_EQ(s.lastMajor, c.lastMajor);
        EXPECT_EQ(s.majorLimit, c.wantLimit);
        EXPECT_EQ(s.minorPerMajor, c.wantMinors);
        double value = 0;
        // A tick number counts steps from zero, not from the lower end, so its value is the number
        // times the step. The position is not wanted here, and null is passed for it.
        EXPECT_TRUE(axis->Scaling()->CalcMajorGridStep(nullptr, &value, s.firstMajor, 0));
        EXPECT_DOUBLE_EQ(value, s.firstMajor * s.majorStep);
    }
}

TEST_F(ScalingTest, TheFixedStepKeepsTheFixedMinimumAndCountsThePartialInterval) {
    CGScaler* axis = Linear(0, 3, 10, 10, 250, 2);
    axis->Scaling()->CalcTicks(nullptr, 0);
    double position = -1, value = 0;
    ASSERT_TRUE(axis->Scaling()->CalcMajorGridStep(&position, &value, 2, 0));
    EXPECT_DOUBLE_EQ(value, 4);
    // From the origin (value 3): 1 of 7 units of a 200 long axis.
    EXPECT_NEAR(position, kLength / 7, 1e-9);
    // Tick 1 is value 2, below the fixed minimum 3, and tick 6 is 12, above 10. Tick 5 lies
    // exactly on the upper end and is accepted.
    EXPECT_FALSE(axis->Scaling()->CalcMajorGridStep(&position, 1, 0));
    EXPECT_FALSE(axis->Scaling()->CalcMajorGridStep(&position, 6, 0));
    EXPECT_TRUE(axis->Scaling()->CalcMajorGridStep(&position, 5, 0));
    // An old limit of 3 caps what is counted.
    CGScaler* capped = Linear(0, 3, 10, 3, 250, 2);
    capped->Scaling()->CalcTicks(nullptr, 0);
    // Without the cap the count would be 4, as in the table.
    EXPECT_EQ(capped->State().majorLimit, 3);
}

TEST_F(ScalingTest, MinorGridStepsLieWithinTheMinorTickNumbers) {
    // The step is 10 with two minors, so minor ticks are 5 apart and number 0 to 20; minor tick 3
    // is value 15, at 30 of 200 units.
    CGScaler* axis = Linear(kAllAuto, 0, 100, 10, 20);
    axis->Scaling()->CalcTicks(nullptr, 0);
    int32_t first = -1, last = -1;
    axis->Scaling()->GetMinorStartEnd(&first, &last, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 20);
    axis->Scaling()->GetMajorStartEnd(nullptr, &last, 0);
    EXPECT_EQ(last, 10);
    double position = 0;
    ASSERT_TRUE(axis->Scaling()->CalcMinorGridStep(&position, 3, 0));
    EXPECT_NEAR(position, 15 * kLength / 100, 1e-9);
    EXPECT_FALSE(axis->Scaling()->CalcMinorGridStep(&position, 21, 0));
    EXPECT_FALSE(axis->Scaling()->CalcMinorGridStep(&position, -1, 0));
}

TEST_F(ScalingTest, AReversedAxisHasANegativeScale) {
    // The bounds are given the other way round, lower 100 and upper 0, and stay so after the ticks
    // are calculated.
    CGScaler* axis = Linear(kAllAuto | kScalerReversed, 100, 0);
    axis->Scaling()->CalcTicks(nullptr, 0);
    EXPECT_DOUBLE_EQ(axis->State().lower, 100);
    EXPECT_DOUBLE_EQ(axis->State().upper, 0);
    EXPECT_DOUBLE_EQ(axis->State().scale, -kLength / 100);
    // The lower bound in axis units: 100 times the scale of -2. Taking it away from value times
    // scale gives 0 for value 100 and 200 for value 0.
    EXPECT_DOUBLE_EQ(axis->ScaleLower(0), -kLength);
    // The top tick (value 100) sits at the origin, value 0 at the far end.
    double position = 1;
    ASSERT_TRUE(axis->Scaling()->CalcMajorGridStep(&position, 10, 0));
    EXPECT_DOUBLE_EQ(position, 0);
    ASSERT_TRUE(axis->Scaling()->CalcMajorGridStep(&position, 0, 0));
    EXPECT_DOUBLE_EQ(position, kLength);
}

TEST_F(ScalingTest, IncludingZeroLowersAPositiveAutomaticMinimum) {
    CGScaler* axis = Linear(kAllAuto | kScalerIncludeZero, 40, 90);
    axis->Scaling()->CalcTicks(nullptr, 0);
    EXPECT_DOUBLE_EQ(axis->State().lower, 0);
    EXPECT_DOUBLE_EQ(axis->State().upper, 90);
    // The mirror case: for a range wholly below zero it is the upper end that moves to 0.
    CGScaler* negative = Linear(kAllAuto | kScalerIncludeZero, -90, -40);
    negative->Scaling()->CalcTicks(nullptr, 0);
    EXPECT_DOUBLE_EQ(negative->State().upper, 0);
}

// Bounds at the ends of the double range and fixed steps that count nothing: a finite step,
// bounds that stay numbers where they were, and tick numbers inside 32 bits.
TEST_F(ScalingTest, RangesAndStepsThatCountNoTicksGiveAFiniteStep) {
    struct Case {
        const char* what;
        uint32_t flags;
        double lower, upper, step;
    };
    const Case cases[] = {
        {"±1e308 automatic", kAllAuto, -1e308, 1e308, 1},
        {"±DBL_MAX automatic", kAllAuto, -DBL_MAX, DBL_MAX, 1},
        {"±1e308 fixed ends", kScalerStepAuto | kScalerMinorAuto, -1e308, 1e308, 1},
        {"fixed step 0", 0, 0, 10, 0},
        {"fixed step NaN", kScalerMinorAuto, 0, 10, kNaN},
        {"fixed step -2", 0, 0, 10, -2},
        {"fixed step infinite", 0, 0, 10, std::numeric_limits<double>::infinity()},
        {"tiny fixed step", 0, 0, 1e10, 1e-300},
        {"denormal range", kAllAuto, 0, 1e-310, 1},
        {"NaN bounds", kAllAuto, kNaN, kNaN, 1},
        {"infinite bound", kScalerStepAuto, 0, std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGScaler* axis = Linear(c.flags, c.lower, c.upper, 10, 250, c.step);
        axis->Scaling()->CalcTicks(nullptr, 0);
        const TGScaler& s = axis->State();
        // A step that is zero, negative or not a number would make the division into tick numbers
        // meaningless, whatever bounds came in.
        EXPECT_TRUE(std::isfinite(s.majorStep));
        EXPECT_GT(s.majorStep, 0);
        EXPECT_GE(s.minorPerMajor, 1);
        EXPECT_GE(s.majorLimit, 1);
        // Widened before adding 1, since lastMajor can be the largest int32_t. Being one past the
        // last is allowed and means an empty run of ticks.
        EXPECT_LE(int64_t(s.firstMajor), int64_t(s.lastMajor) + 1);
        // Bounds that came in as NaN or infinite are not expected to turn into numbers.
        if (std::isfinite(c.lower) && std::isfinite(c.upper)) {
            EXPECT_TRUE(std::isfinite(s.lower));
            EXPECT_TRUE(std::isfinite(s.upper));
        }
    }
    // The plain difference of these ends, 2e308, is beyond the largest double and would be
    // infinite, so the step cannot rest on it.
    CGScaler* wide = Linear(kAllAuto, -1e308, 1e308);
    wide->Scaling()->CalcTicks(nullptr, 0);
    // The ticks cover the range at a few steps each way.
    const TGScaler& w = wide->State();
    EXPECT_LE(w.lower, -1e308);
    EXPECT_GE(w.upper, 1e308);
    EXPECT_TRUE(std::isfinite(w.lower) && std::isfinite(w.upper));
    EXPECT_LT(w.firstMajor, 0);
    EXPECT_GT(w.lastMajor, 0);
    EXPECT_LE(w.lastMajor - w.firstMajor, 10);
    CGScaler* zero = Linear(0, 0, 10, 10, 250, 0);
    zero->Scaling()->CalcTicks(nullptr, 0);
    EXPECT_DOUBLE_EQ(zero->State().majorStep, 1) << "the automatic step of the range";
    EXPECT_EQ(zero->State().lastMajor, 10);
    // 1e10 / 1e-300 overflows even a double, so the last tick number has to stop at the largest
    // int32_t.
    CGScaler* tiny = Linear(0, 0, 1e10, 10, 250, 1e-300);
    tiny->Scaling()->CalcTicks(nullptr, 0);
    EXPECT_EQ(tiny->State().lastMajor, std::numeric_limits<int32_t>::max());
}

TEST_F(ScalingTest, RoundingLandsOnTheWholeNumberAValueAgreesWith) {
    // 0.1 * 3 / 0.1 comes out slightly above 3 in doubles; a plain ceil would give 4 and add a
    // tick.
    EXPECT_EQ(RoundDownTolerant(0.1 * 3 / 0.1), 3);
    EXPECT_EQ(RoundUpTolerant(0.1 * 3 / 0.1), 3);
    EXPECT_EQ(RoundDownTolerant(2.5), 2);
    EXPECT_EQ(RoundUpTolerant(2.5), 3);
    EXPECT_TRUE(std::isnan(RoundDownTolerant(kNaN)));
    // Converting NaN or a number outside 32 bits to an integer is undefined in C++, so NaN gives 0
    // and the others stop at the nearer limit.
    EXPECT_EQ(TickIndex(kNaN), 0);
    EXPECT_EQ(TickIndex(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TickIndex(-1e12), std::numeric_limits<int32_t>::min());
}

} // namespace
