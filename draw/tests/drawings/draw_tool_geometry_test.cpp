// The tools' shared geometry: the nine handles of a rectangle and their hit test, the
// 15-degree constraint, arrow heads and line measures, position rectangles, overlap status,
// fitting into new bounds.
#include "draw/tests/draw_fixture.h"

#include "components/styles/draw_styles.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_view.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/matrix.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using DrawGeometry = DrawTest;

// The order of the handles is fixed: 0 to 3 are the corners left-top, left-bottom, right-top and
// right-bottom, 4 and 5 the middles of the left and right sides, 6 and 7 the middles of the top
// and bottom, 8 the centre. Handle numbers elsewhere in these tests rely on it, so a change of
// order breaks hit results, cursors and resizing together.
TEST(DrawToolHandles, NineHandlesInOrderTransformedExceptTheCentre) {
    const TRect r(F(10), F(20), F(30), F(60));
    TPoint p[9];
    CDrawTool::CalcStdRectHandles(r, p, TSMatrix());
    const TPoint expected[9] = {{F(10), F(20)}, {F(10), F(60)}, {F(30), F(20)},
                                {F(30), F(60)}, {F(10), F(40)}, {F(30), F(40)},
                                {F(20), F(20)}, {F(20), F(60)}, {F(20), F(40)}};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(p[k], expected[k]) << k;
    // A plain move shows which points go through the matrix: handle 3 at (30, 60) comes out at
    // (35, 67), while the centre is still (20, 40).
    TSMatrix moved;
    moved.Move(F(5), F(7));
    CDrawTool::CalcStdRectHandles(r, p, moved);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(p[k], TPoint(expected[k].x + F(5), expected[k].y + F(7))) << k;
    EXPECT_EQ(p[8], expected[8]) << "the centre stays";
}

TEST(DrawToolHandles, HitsOnTheEdgeTakeTheHandleAndHandlesBeatTheCentre) {
    CDrawView view(nullptr);
    TPoint hitSize;
    view.GetHandleHitSize(&hitSize);
    EXPECT_EQ(hitSize, TPoint(F(3), F(3)));
    // The rectangle is smaller than the reach of a handle, so the point (3, 3) lies within reach
    // of several at once. Handle 3 at (4, 4) is only 1 away and handle 0 is 3 away, yet 0 is
    // answered: the order of the numbers decides, not the distance.
    const TRect r(0, 0, F(4), F(4)); // the centre lies within reach of every handle
    TSingleObjHitData hit;
    ASSERT_TRUE(CDrawTool::RectHandlesHitTest(r, TPoint(F(3), F(3)), &hit, TSMatrix(), &view));
    EXPECT_EQ(hit.part, kHitPartHandle);
    EXPECT_EQ(hit.number, 0) << "the first handle within reach";
    // The handle's rectangle is its point grown by the hit size on each side: (0, 0) with 3 gives
    // -3 to 3.
    EXPECT_EQ(hit.handleRect, TRect(F(-3), F(-3), F(3), F(3)));
    const TRect big(0, 0, F(100), F(100));
    // Handle 3 lies at (100, 100), so the point is exactly 3 away on both axes. The limit belongs
    // to the handle, and the next check goes one fixed-point unit (1/65536) further and misses.
    ASSERT_TRUE(CDrawTool::RectHandlesHitTest(big, TPoint(F(103), F(97)), &hit, TSMatrix(), &view));
    EXPECT_EQ(hit.number, 3) << "on the edge of the hit size";
    EXPECT_FALSE(
        CDrawTool::RectHandlesHitTest(big, TPoint(F(103) + 1, F(97)), &hit, TSMatrix(), &view));
}

TEST(DrawToolHandles, TheCentreIsHitWithinTheLengthOfItsHandleSize) {
    CDrawView view(nullptr);
    const TRect big(0, 0, F(100), F(100));
    // 4.5 pixels per axis: the reach is 4.5 * sqrt(2) = 6.36 from the centre.
    TSingleObjHitData hit;
    // The centre's reach is a circle, unlike the square around a handle. 6.3 along one axis is
    // within 6.36, and 4.4 on both axes is a distance of 6.22, also within; 6.4 along one axis is
    // out.
    ASSERT_TRUE(
        CDrawTool::RectHandlesHitTest(big, TPoint(F(50 + 6.3), F(50)), &hit, TSMatrix(), &view));
    EXPECT_EQ(hit.part, kHitPartCentre);
    EXPECT_EQ(hit.number, 8);
    EXPECT_TRUE(
        CDrawTool::RectHandlesHitTest(big, TPoint(F(54.4), F(54.4)), &hit, TSMatrix(), &view));
    EXPECT_FALSE(
        CDrawTool::RectHandlesHitTest(big, TPoint(F(50 + 6.4), F(50)), &hit, TSMatrix(), &view));
    // With device points of size 2 the reach becomes 2 * 6.36 = 12.73, so 12.6 from the centre
    // hits. The hit size of the handles doubles in the same way, from 3 to 6.
    view.SetDevicePointSize(TPoint(F(2), F(2))); // zoomed out: everything twice as far
    EXPECT_TRUE(
        CDrawTool::RectHandlesHitTest(big, TPoint(F(50 + 12.6), F(50)), &hit, TSMatrix(), &view));
    TPoint size;
    view.GetHandleHitSize(&size);
    EXPECT_EQ(size, TPoint(F(6), F(6)));
    // Below size 1 the hit size is not simply proportional: half of 3 would be 1.5, but 1.575 is
    // expected, within two fixed-point units.
    view.SetDevicePointSize(TPoint(F(0.5), F(0.5)));
    view.GetHandleHitSize(&size);
    EXPECT_NEAR(size.x, F(1.575), 2);
}

// The second point is turned about the first to the nearest multiple of 15 degrees. (10, 1) is at
// 5.7 degrees and falls to 0. On an axis the larger coordinate is kept exactly and the other
// becomes zero, so the result is (10, 0) and not the full length of 10.05.
TEST(DrawToolConstraint, LinesSnapTo15Degrees) {
    const TPoint origin(0, 0);
    TPoint to(F(10), F(1));
    CDrawTool::RestrictLine(origin, to);
    EXPECT_EQ(to, TPoint(F(10), 0));
    to = TPoint(F(1), F(10));
    CDrawTool::RestrictLine(origin, to);
    EXPECT_EQ(to, TPoint(0, F(10)));
    // Off the axes the point is computed from the length and the angle, so it is compared with a
    // small tolerance in fixed-point units rather than for equality.
    to = TPoint(F(10), F(10));
    CDrawTool::RestrictLine(origin, to);
    EXPECT_NEAR(to.x, to.y, 2) << "45 degrees";
    EXPECT_NEAR(to.x, F(10), 40) << "the length is kept";
    // (10, 3) is at 16.7 degrees and snaps to 15. Its length of 10.44 is kept, which gives about
    // (10.08, 2.70).
    to = TPoint(F(10), F(3));
    CDrawTool::RestrictLine(origin, to);
    const double length = std::hypot(10.0, 3.0);
    EXPECT_NEAR(to.x / 65536.0, length * std::cos(3.14159265358979 / 12), 0.01);
    EXPECT_NEAR(to.y / 65536.0, length * std::sin(3.14159265358979 / 12), 0.01);
    // With no horizontal distance the slope has no finite value, so the vertical line needs its
    // own check: the point must come back unchanged.
    to = TPoint(0, F(5));
    CDrawTool::RestrictLine(origin, to);
    EXPECT_EQ(to, TPoint(0, F(5))) << "vertical stays";
}

// Up to a width of 1.0 the head is 7.0 wide, above it 2 * width + 5.0. Both rules meet at 1.0, so
// one unit more gives 0x70002 without a jump, and 3.0 gives 11.0, which is 0xB0000. Zero and the
// value for no line get the smallest head as well.
TEST(DrawToolArrows, ArrowHeadsAreSevenUpToOneThenTwiceTheWidthAndFive) {
    EXPECT_EQ(CDrawTool::ArrowHeadWidth(0x10000), 0x70000);
    EXPECT_EQ(CDrawTool::ArrowHeadWidth(0x10001), 0x70002);
    EXPECT_EQ(CDrawTool::ArrowHeadWidth(0), 0x70000);
    EXPECT_EQ(CDrawTool::ArrowHeadWidth(kNoLineWidth), 0x70000);
    EXPECT_EQ(CDrawTool::ArrowHeadWidth(0x30000), 0xB0000);
}

// The outset is the part of the line outside the shape and the inset the part inside. For a width
// of 3 they add up to 3 in each case: 1.5 and 1.5, 3 and 0, or 0 and 3.
TEST_F(DrawGeometry, LinePositionsGiveTheBorderParts) {
    struct TCase {
        uint32_t position;
        Fixed outset;
        Fixed inset;
    } cases[] = {
        {kCodeFrameCentred, F(1.5), F(1.5)},
        {kCodeFrameOutside, F(3), 0},
        {kCodeFrameInside, 0, F(3)},
    };
    for (const TCase& c : cases) {
        const int16_t style = LineStyle(F(3), c.position);
        EXPECT_EQ(CDrawTool::BorderOutset(contents, style), c.outset) << std::hex << c.position;
        EXPECT_EQ(CDrawTool::BorderInset(contents, style), c.inset) << std::hex << c.position;
        EXPECT_EQ(CDrawTool::GetLineWidth(contents, style), F(3));
    }
    // Without a style the outset is 0, but the width is the special value kNoLineWidth, so code
    // that calculates with the width has to tell that case apart first.
    EXPECT_EQ(CDrawTool::BorderOutset(contents, 0), 0) << "no line";
    EXPECT_EQ(CDrawTool::GetLineWidth(contents, 0), kNoLineWidth);
    // The width here is 3 raw fixed-point units, not 3.0. Its half of 1.5 units becomes 1.
    const int16_t odd = LineStyle(3, kCodeFrameCentred);
    EXPECT_EQ(CDrawTool::BorderOutset(contents, odd), 1) << "halves truncate";
}

// The position rectangle is the bounds taken in by the line's outset. An inside line of 4 has no
// outset, so nothing is taken off; a centred one has 2, which turns 10 to 50 into 12 to 48.
TEST_F(DrawGeometry, AnInsideLineLeavesThePositionRectangleEqualToTheBounds) {
    CDrawTool* tool = module->LookupTool(kToolA, true);
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    const TRect bounds(F(10), F(10), F(50), F(40));
    const int32_t inside = Append(Record(1, bounds, LineStyle(F(4), kCodeFrameInside)));
    EXPECT_EQ(tool->PositionRect(contents, inside), bounds);
    const int32_t centred = Append(Record(1, bounds, LineStyle(F(4), kCodeFrameCentred)));
    EXPECT_EQ(tool->PositionRect(contents, centred), TRect(F(12), F(12), F(48), F(38)));
    // An arrow counts even when the line itself has no outset. The head is 2 * 4 + 5 = 13 wide, so
    // 6.5 is taken off each side: 10 becomes 16.5 and 50 becomes 43.5.
    const int32_t arrowed =
        Append(Record(1, bounds, LineStyle(F(4), kCodeFrameInside), kDrawObjArrowEnd));
    EXPECT_EQ(tool->PositionRect(contents, arrowed), TRect(F(16.5), F(16.5), F(43.5), F(33.5)))
        << "half an arrow head of 13.0";
}

// The record starts with an empty rectangle, so the expected bounds can come only from the tool's
// extent. An outside line of 2 adds 2 on each side: 0 to 20 becomes -2 to 22. This is the inverse
// of what PositionRect does with such a line.
TEST_F(DrawGeometry, RecalcTakesTheMappedExtentGrownByTheOutset) {
    auto* tool = static_cast<CTestTool*>(module->LookupTool(kToolA, true));
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    tool->extent = TRect(F(0), F(0), F(20), F(10));
    const int32_t index = Append(Record(1, TRect(), LineStyle(F(2), kCodeFrameOutside)));
    tool->Recalc(contents, index, true);
    EXPECT_EQ(Header(index).bounds, TRect(F(-2), F(-2), F(22), F(12)));
}

TEST_F(DrawGeometry, OverlapBitsLookAtLaterObjects) {
    module->LookupTool(kToolA, true); // a plain-rectangle tool
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    const int32_t first = Append(Record(1, TRect(0, 0, F(10), F(10))));
    Append(Record(1, TRect(F(5), F(5), F(15), F(15))));                             // crosses
    Append(Record(1, TRect(F(8), F(8), F(20), F(20)), 0, kDrawObjTextFlowsAround)); // flows
    THandle h;
    // The status is written into the record through the handle, so the flags are read back only
    // after the data has been released.
    contents->GetObjectData(first, &h, nullptr, true);
    CDrawTool::CalculateOverlappedStatus(contents, first, h);
    contents->ReleaseObjectData(first, &h, true);
    EXPECT_EQ(Header(first).flags & (kDrawObjOverlapped | kDrawObjPlainRectNotCrossed),
              kDrawObjOverlapped)
        << "the text-flow object clears the plain-rectangle bit";
    // This object carries the stale flag, and nothing comes after it. IsOverlapped therefore works
    // the status out first: asking changes the record, clearing the stale flag and setting the
    // plain-rectangle bit, which is why the flags are compared afterwards.
    const int32_t alone =
        Append(Record(1, TRect(F(100), F(100), F(110), F(110)), 0, kDrawObjOverlapStale));
    contents->GetObjectData(alone, &h, nullptr, true);
    EXPECT_FALSE(CDrawTool::IsOverlapped(contents, alone, h));
    contents->ReleaseObjectData(alone, &h, true);
    EXPECT_EQ(Header(alone).flags &
                  (kDrawObjOverlapStale | kDrawObjPlainRectNotCrossed | kDrawObjOverlapped),
              kDrawObjPlainRectNotCrossed);
}

TEST_F(DrawGeometry, FittingIntoNewBoundsKeepsTheCornerOfTheHandle) {
    auto* tool = static_cast<CTestTool*>(module->LookupTool(kToolA, true));
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    tool->extent = TRect(F(10), F(10), F(30), F(20));
    const int32_t index = Append(Record(1, tool->extent));
    // This is not a place on the page but two sizes packed into a rectangle: left and top hold the
    // old width and height, right and bottom the new ones. PostSetBounds takes the position from
    // the object's own extent.
    const TRect doubled(F(20), F(10), F(40), F(20)); // old 20 x 10, new 40 x 20
    // The corner opposite the dragged handle stays. For handle 0 that is (30, 20), and a size of
    // 40 x 20 measured back from it gives (-10, 0, 30, 20).
    struct TCase {
        int32_t handle;
        TRect expected;
    } cases[] = {
        {3, TRect(F(10), F(10), F(50), F(30))},  // left-top stays
        {0, TRect(F(-10), F(0), F(30), F(20))},  // right-bottom stays
        {1, TRect(F(-10), F(10), F(30), F(30))}, // right-top stays
        {2, TRect(F(10), F(0), F(50), F(20))},   // left-bottom stays
        {8, TRect(F(10), F(10), F(50), F(30))},  // above 7: the left-top
    };
    // The extent is not touched between the cases and is checked as the old rectangle each time,
    // so the cases do not build on one another.
    for (const TCase& c : cases) {
        tool->PostSetBounds(contents, index, doubled, c.handle);
        EXPECT_EQ(tool->lastNew, c.expected) << c.handle;
        EXPECT_EQ(tool->lastOld, tool->extent) << c.handle;
    }
}

// A focus that reports a hit for every shape drawn over the test point, with the shape's code.
TEST_F(DrawGeometry, CursorTagsFollowThePartAndTheMasterState) {
    CDrawTool* tool = module->LookupTool(kToolA, true);
    // A body and a line share one cursor, while a handle and the centre have their own. The master
    // flag outranks the part: handle and body then give the same tag.
    struct TCase {
        uint32_t flags;
        int16_t part;
        uint32_t cursor;
    } cases[] = {
        {0, kHitPartBody, kCursorBody},
        {0, kHitPartLine, kCursorBody},
        {0, kHitPartHandle, kCursorResize},
        {0, kHitPartCentre, kCursorCentre},
        {kDrawObjMasterCopy, kHitPartHandle, kCursorMasterCopy},
        {kDrawObjMasterCopy, kHitPartBody, kCursorMasterCopy},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> record = Record(1, TRect(), 0, c.flags);
        THandle h(record.data());
        TSingleObjHitData hit;
        hit.part = c.part;
        tool->HitCursor(&hit, nullptr, contents, &h, false);
        EXPECT_EQ(hit.cursorTag, c.cursor) << c.flags << " " << c.part;
    }
    std::vector<uint8_t> record = Record(1, TRect());
    THandle h(record.data());
    TSingleObjHitData hit;
    hit.part = kHitPartHandle;
    tool->HitCursor(&hit, nullptr, contents, &h, false);
    // HitCursor fills in more than the cursor tag: the answer and the hilite of the hit are set in
    // the same call.
    EXPECT_EQ(hit.answer, 0x12);
    EXPECT_EQ(hit.hilite, 1);
}

// A handle table of the given meanings, every record matching any modifiers.
std::vector<uint8_t> HandleTable(const std::vector<uint32_t>& meanings) {
    // The table is a header with the key in bytes 0 to 3 and the count in bytes 4 and 5, followed
    // by records with the meaning at offset 6. The bytes left at zero are what lets a record match
    // whatever modifiers are held. Values are copied bytewise because a field at offset 6 need not
    // be aligned.
    std::vector<uint8_t> bytes(kModificationHeaderSize + kModificationRecordSize * meanings.size(),
                               0);
    const uint32_t key = kModKeyHandle;
    const uint16_t count = static_cast<uint16_t>(meanings.size());
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &count, 2);
    for (size_t k = 0; k < meanings.size(); ++k)
        std::memcpy(bytes.data() + kModificationHeaderSize + k * kModificationRecordSize + 6,
                    &meanings[k], 4);
    return bytes;
}

TEST_F(DrawGeometry, TheHandleCursorTakesItsMeaningOnlyFromASingleMatchingRecord) {
    CDrawTool* tool = module->LookupTool(kToolA, true);
    // HitCursor is not handed the application, yet its tables decide the cursor, so one has to
    // exist before the calls below.
    CApplication* app = new CApplication;
    // The meaning and the handle together choose the cursor. Handle 4, the middle of the left
    // side, gives the horizontal side cursor; handle 6, the middle of the top, the vertical skew
    // cursor. When no single meaning is found, the plain resize cursor remains.
    struct TCase {
        std::vector<uint32_t> meanings;
        int32_t handle;
        uint32_t cursor;
    } const cases[] = {
        {{kModMeaningSide}, 4, kCursorSideHorizontal},
        {{kModMeaningScaleSkew}, 6, kCursorSkewVertical},
        {{kModMeaningResizeOther}, 0, kCursorResizeOther},
        // Several records match: the lookup fills one value each, and no meaning is taken.
        {{kModMeaningSide, kModMeaningScaleSkew, kModMeaningResizeOther}, 4, kCursorResize},
        {{}, 4, kCursorResize},
    };
    std::vector<uint8_t> record = Record(1, TRect());
    THandle h(record.data());
    for (const TCase& c : cases) {
        // Tables add up, so without clearing, the second case would find two matching records and
        // fall back to the plain cursor.
        app->Modifications()->Clear();
        // For the empty case no table is added at all, which covers a lookup that finds nothing.
        if (!c.meanings.empty()) {
            const std::vector<uint8_t> table = HandleTable(c.meanings);
            ASSERT_TRUE(app->Modifications()->AddResource(table.data(), table.size()));
        }
        TViewHitTest test;
        TSingleObjHitData hit;
        hit.part = kHitPartHandle;
        hit.number = c.handle;
        tool->HitCursor(&hit, &test, contents, &h, false);
        EXPECT_EQ(hit.cursorTag, c.cursor) << c.meanings.size() << " " << c.handle;
    }
    app->Release();
}

TEST_F(DrawGeometry, ScalingAndMirroring) {
    TPoint p(F(30), F(10));
    // Scaling works on the distance from the fixed point: 10 + (30 - 10) * 2 = 50, and y keeps its
    // value under a factor of one.
    CDrawTool::ScalePoint(&p, TPoint(F(2), kFixedOne), TPoint(F(10), F(0)));
    EXPECT_EQ(p, TPoint(F(50), F(10)));
    TRect r(F(10), F(10), F(20), F(20));
    // A factor of -1 about x = 10 sends 20 to 0, which would leave left greater than right. The
    // sides are swapped so that the rectangle runs from 0 to 10.
    CDrawTool::ScaleRect(&r, TPoint(F(-1), F(1)), TPoint(F(10), F(10)));
    EXPECT_EQ(r, TRect(F(0), F(10), F(10), F(20))) << "normalised";
    // The point still holds (50, 10) from the scaling above. Mirrored about x = 60 it lands at 2 *
    // 60 - 50 = 70.
    CDrawTool::FlipPoint(&p, F(60), true);
    EXPECT_EQ(p, TPoint(F(70), F(10)));
}

} // namespace
