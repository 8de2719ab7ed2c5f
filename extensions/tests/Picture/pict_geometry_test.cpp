// The picture's rectangle in its containers: relative rectangles of connected containers, the
// re-fit of spans and proportional pictures, the push back of absolute ones, the scales and the
// size the picture asks of the layout.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

namespace {

constexpr Fixed kPt = 0x10000;

TPictContainerInfo Info(TRect rect, uint16_t flags = 0) {
    TPictContainerInfo info;
    info.rect = rect;
    info.flags = flags;
    return info;
}

TEST(PictGeometry, TheStoredRecordsKeepTheirWidths) {
    EXPECT_EQ(sizeof(TPictContainerInfo), 18u);
    EXPECT_EQ(sizeof(TCompletePictContainerInfo), 22u);
}

TEST(PictGeometry, AConnectedContainerShrunkBelowASixteenthReadsEmptyAndComesBack) {
    const TPoint picture(100 * kPt, 50 * kPt);
    const TRect stored(0x4000, 0x2000, 0xC000, 0xE000);
    TPictContainerInfo shrunk = Info(stored);
    RelToAbsPictRect(picture, TPoint(kPt / 20, 40 * kPt), &shrunk);
    EXPECT_EQ(shrunk.rect, TRect(0, 0, 0, 0));
    // The stored relative rectangle is untouched by the read: enlarged, it comes back.
    TPictContainerInfo again = Info(stored);
    RelToAbsPictRect(picture, TPoint(200 * kPt, 40 * kPt), &again);
    EXPECT_EQ(again.rect, TRect(50 * kPt, 5 * kPt, 150 * kPt, 35 * kPt));
    TRect back = again.rect;
    AbsToRelPictRect(TPoint(200 * kPt, 40 * kPt), &back);
    EXPECT_EQ(back, stored);
}

TEST(PictGeometry, AnEmptyRelativeRectangleBecomesTheDefaultOneFirst) {
    TPictContainerInfo info = Info(TRect(0, 0, 0, 0), kPictContKeepProportions);
    // A 100 x 50 picture in a 100 x 100 container: full width, centred vertically.
    RelToAbsPictRect(TPoint(100 * kPt, 50 * kPt), TPoint(100 * kPt, 100 * kPt), &info);
    EXPECT_EQ(info.rect, TRect(0, 25 * kPt, 100 * kPt, 75 * kPt));
}

TEST(PictGeometry, TheDefaultRectangleIsAbsoluteWithoutExtentAndCentredWithProportions) {
    TPictContainerInfo info = Info(TRect(1, 2, 3, 4));
    CalcDefaultPictRect(TPoint(30 * kPt, 20 * kPt), nullptr, &info);
    EXPECT_EQ(info.rect, TRect(0, 0, 30 * kPt, 20 * kPt));
    const TPoint extent(100 * kPt, 50 * kPt);
    CalcDefaultPictRect(TPoint(30 * kPt, 20 * kPt), &extent, &info);
    EXPECT_EQ(info.rect, TRect(0, 0, kPictRelFull, kPictRelFull));
    info.flags = kPictContKeepProportions;
    CalcDefaultPictRect(TPoint(50 * kPt, 50 * kPt), &extent, &info);
    EXPECT_EQ(info.rect, TRect(0x4000, 0, 0xC000, kPictRelFull));
}

TEST(PictGeometry, AProportionalPictureInAContainerTwiceAsWideKeepsItsHeightCentred) {
    // A square picture filling a 50 x 50 container; the container becomes 100 x 50.
    TPictContainerInfo info =
        Info(TRect(0, 0, kPictRelFull, kPictRelFull), kPictContKeepProportions);
    const TPoint picture(50 * kPt, 50 * kPt);
    ResizePictRect(picture, TPoint(100 * kPt, 50 * kPt), &info);
    EXPECT_EQ(info.rect, TRect(0x4000, 0, 0xC000, kPictRelFull));
    TPictContainerInfo absolute = info;
    RelToAbsPictRect(picture, TPoint(100 * kPt, 50 * kPt), &absolute);
    EXPECT_EQ(absolute.rect, TRect(25 * kPt, 0, 75 * kPt, 50 * kPt));
}

TEST(PictGeometry, RefitSpanKeepsALowHangingFractionAndAHighOverhang) {
    struct Case {
        Fixed lo, hi, extent, length, wantLo, wantHi;
    } cases[] = {
        // A quarter hanging out on the left keeps its quarter of the new length.
        {-0x4000, 0xC000, 100 * kPt, 200 * kPt, -0x8000, 0x18000},
        // A quarter hanging out on the right keeps its quarter beyond the right edge.
        {0x4000, 0x14000, 100 * kPt, 200 * kPt, -0x8000, 0x18000},
        // Inside: the left margin keeps its share of the free space.
        {0x4000, 0x8000, 100 * kPt, 50 * kPt, 0x2AAB, 0xAAAB},
        // Filling the span: centred.
        {0, kPictRelFull, 100 * kPt, 50 * kPt, 0x4000, 0xC000},
    };
    for (const Case& c : cases) {
        Fixed lo = c.lo, hi = c.hi;
        RefitSpan(c.extent, c.length, &lo, &hi);
        EXPECT_EQ(lo, c.wantLo) << std::hex << c.lo << ".." << c.hi;
        EXPECT_EQ(hi, c.wantHi) << std::hex << c.lo << ".." << c.hi;
    }
}

TEST(PictGeometry, ANotConnectedPictureInAContainerShrunkToTwoPointsKeepsFourPointsInside) {
    TRect rect(20 * kPt, 30 * kPt, 60 * kPt, 50 * kPt);
    EXPECT_TRUE(PushPictRectInside(TPoint(2 * kPt, 2 * kPt), &rect));
    // The extent counts as 4 points: x0 at most 4 - 4 = 0 points.
    EXPECT_EQ(rect, TRect(0, 0, 40 * kPt, 20 * kPt));
    // Within limits nothing moves.
    TRect inside(10 * kPt, 10 * kPt, 20 * kPt, 20 * kPt);
    EXPECT_FALSE(PushPictRectInside(TPoint(100 * kPt, 100 * kPt), &inside));
    // Far to the left: at least 4 points stay inside from the left edge.
    TRect left(-100 * kPt, 0, -60 * kPt, 10 * kPt);
    EXPECT_TRUE(PushPictRectInside(TPoint(100 * kPt, 100 * kPt), &left));
    EXPECT_EQ(left.right, 4 * kPt);
}

TEST(PictGeometry, ScalesOfAProportionalPictureTakeTheirMean) {
    const TPoint current(kPt, kPt);
    const int32_t h = kPt, v = 2 * kPt;
    const TPoint both = PictDisplayScales(current, false, &h, &v, true);
    EXPECT_EQ(both, TPoint(0x18000, 0x18000));
    const TPoint free = PictDisplayScales(current, false, &h, &v, false);
    EXPECT_EQ(free, TPoint(kPt, 2 * kPt));
    const TPoint one = PictDisplayScales(current, false, nullptr, &v, true);
    EXPECT_EQ(one, TPoint(2 * kPt, 2 * kPt));
    // Relative: times the current scale.
    const TPoint relative = PictDisplayScales(TPoint(2 * kPt, kPt), true, &v, nullptr, false);
    EXPECT_EQ(relative, TPoint(4 * kPt, kPt));
}

class PictScaleRangeTest : public KernelTest {};

TEST_F(PictScaleRangeTest, AScaleOutOfRangeThrowsTheRangeException) {
    for (const int32_t bad : {0, -kPt}) {
        bool thrown = false;
        try {
            PictDisplayScales(TPoint(kPt, kPt), false, &bad, nullptr, false);
        } catch (CException* e) {
            thrown = CObject::IsA(e, kCRangeExceptionClassTag);
            e->Release();
        }
        EXPECT_TRUE(thrown) << bad;
    }
}

TEST(PictGeometry, DesiredSizeFollowsThePictureWithinTheLimits) {
    const TRect r0(0, 0, 100 * kPt, 50 * kPt);
    TLayoutPB free;
    PictDesiredSize(r0, r0, &free);
    EXPECT_EQ(free.desired, TPoint(100 * kPt, 50 * kPt));
    TLayoutPB narrow;
    narrow.max.x = 60 * kPt;
    PictDesiredSize(r0, r0, &narrow);
    EXPECT_EQ(narrow.desired, TPoint(60 * kPt, 30 * kPt));
    // Kept sizes: a given result stays, a missing one takes the container's rectangle.
    TLayoutPB kept;
    kept.kindX = kLayoutPBFixed;
    kept.kindY = kLayoutPBFixed;
    kept.desired = TPoint(0, 7 * kPt);
    PictDesiredSize(r0, TRect(0, 0, 20 * kPt, 10 * kPt), &kept);
    EXPECT_EQ(kept.desired, TPoint(20 * kPt, 7 * kPt));
    // A picture without height asks for no width.
    TLayoutPB flat;
    PictDesiredSize(TRect(0, 0, 100 * kPt, 0), TRect(), &flat);
    EXPECT_EQ(flat.desired, TPoint(0, 0));
}

TEST(PictGeometry, ForcingProportionsKeepsTheAreaTheWidthTheHeightOrFitsInside) {
    const TPoint picture(200 * kPt, 100 * kPt); // aspect 2
    struct Case {
        int mode;
        TRect want;
    } cases[] = {
        {0, TRect(0, 0, 40 * kPt, 20 * kPt)}, // 20 x 40 = 800 = 40 x 20
        {1, TRect(0, 0, 20 * kPt, 10 * kPt)}, {2, TRect(0, 0, 80 * kPt, 40 * kPt)},
        {3, TRect(0, 0, 20 * kPt, 10 * kPt)}, {7, TRect(0, 0, 20 * kPt, 40 * kPt)},
    };
    for (const Case& c : cases) {
        TRect rect(0, 0, 20 * kPt, 40 * kPt);
        ForceProportions(picture, c.mode, &rect);
        EXPECT_EQ(rect, c.want) << c.mode;
    }
}

} // namespace
