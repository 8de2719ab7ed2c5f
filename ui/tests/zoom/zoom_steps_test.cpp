#include "ui/zoom/zoom_steps.h"

#include "core/tests/test_domain_list.h"

#include <gtest/gtest.h>

namespace {

constexpr Fixed kHalf = 0x8000;
constexpr Fixed kOne = 0x10000;
constexpr Fixed kTwo = 0x20000;
constexpr Fixed kFour = 0x40000;
const Fixed kSteps[] = {kHalf, kOne, kTwo, kFour};

Fixed Step(Fixed zoom, uint32_t direction) {
    return CalcZoomStep(zoom, direction, kSteps, 4);
}

TEST(ZoomStepsTest, StepsInAndOutFromFactorsOnAndBetweenTheSteps) {
    struct {
        Fixed from;
        Fixed in;
        Fixed out;
    } const cases[] = {
        {kOne, kTwo, kHalf},
        {0xF333, kTwo, kHalf},     // 0.95: within 1/16 below the step 1
        {0x10CCD, kTwo, kOne},     // 1.05: 2 / 1.05 is not near
        {0x18000, kTwo, kOne},     // 1.5
        {kFour, kFour, kTwo},      // the last step
        {kHalf, kOne, kHalf},      // the first step
        {0x80000, 0x80000, kFour}, // above the last: in keeps it, out goes to the last
        {0x2000, kHalf, 0x2000},   // clearly below the first: out keeps it
        {0, kHalf, 0},             // no zoom: never divided by
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(Step(c.from, kZoomStepIn), c.in);
        EXPECT_EQ(Step(c.from, kZoomStepOut), c.out);
    }
}

TEST(ZoomStepsTest, WithoutStepsTheZoomDoublesOrHalves) {
    EXPECT_EQ(CalcZoomStep(0x30000, kZoomStepOut, nullptr, 0), 0x18000);
    EXPECT_EQ(CalcZoomStep(0x30000, kZoomStepIn, nullptr, 0), 0x60000);
    EXPECT_EQ(CalcZoomStep(0x7FFFFFFF, kZoomStepIn, nullptr, 0), 0x7FFFFFFF);
    // An empty list answers 100 %.
    EXPECT_EQ(CalcZoomStep(0x30000, kZoomStepIn, kSteps, 0), kOne);
}

TEST(ZoomStepsTest, TheProgramsStepsGoFromOneEighthToEightTimes) {
    TEnglishProgramResources resources;
    EXPECT_EQ(CalcZoomInOut(kOne, kZoomStepIn, kZoomStepsId, nullptr), 0x1199A);
    EXPECT_EQ(CalcZoomInOut(kOne, kZoomStepOut, kZoomStepsId, nullptr), 0xE666);
    EXPECT_EQ(CalcZoomInOut(0x80000, kZoomStepIn, kZoomStepsId, nullptr), 0x80000);
    EXPECT_EQ(CalcZoomInOut(0x2000, kZoomStepOut, kZoomStepsId, nullptr), 0x2000);
    // Walking in from the smallest step reaches 800 % in 32 steps, each larger than the last.
    Fixed zoom = 0x2000;
    int32_t steps = 0;
    for (Fixed next; (next = CalcZoomInOut(zoom, kZoomStepIn, kZoomStepsId, nullptr)) != zoom;
         zoom = next, ++steps)
        ASSERT_GT(next, zoom);
    EXPECT_EQ(zoom, 0x80000);
    EXPECT_EQ(steps, 32);
    // A module without the resource doubles and halves.
    EXPECT_EQ(CalcZoomInOut(0x30000, kZoomStepOut, 0x7FF0, nullptr), 0x18000);
}

} // namespace
