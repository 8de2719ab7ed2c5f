// The chart box that cuts the point lists of lines and areas: what it leaves alone, what it
// cuts and marks, closed figures, and depth limits.
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/clip_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs short point lists through one box and reads the outcome back as line points. ListOf builds
// the input, the box's clip call returns null when there is nothing to cut or a list of line
// points otherwise, and PointsOf turns that list into a vector to compare. Each test gets its own
// fixture object, so limits set in one test do not reach another.
class ClipBoxTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // NAN as both depth limits leaves clipZ off, so x and y alone are cut, each to -100..100.
        box.Set(-100, 100, -100, 100, NAN, NAN);
    }
    // A list of plain vectors (24-byte elements) or of line points.
    static CFixedList* ListOf(std::initializer_list<TGVector> points, bool linePoints) {
        // The caller owns the returned list; the tests hand it to a TempRef at once.
        auto* list = new CFixedList(nullptr, linePoints ? kCgLinePointBytes : kCgClipVectorBytes, 0,
                                    0, 0, 0);
        for (const TGVector& v : points) {
            // The vector has to stay the first member: a 24-byte list takes just that part of the
            // element. The flag is non-zero so that a result with flags 0 proves it was dropped.
            const T3DLinePoint e{v, 0x0004};
            // Positions count from 1, so Count() + 1 appends.
            list->InsertBefore(list->Count() + 1, &e, true);
        }
        return list;
    }
    // Expects elements of line point size, which clip results have even when the input held plain
    // vectors.
    static std::vector<T3DLinePoint> PointsOf(CFixedList* list) {
        std::vector<T3DLinePoint> out;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            T3DLinePoint e;
            list->GetAt(i, &e);
            out.push_back(e);
        }
        return out;
    }

    TGClipBox box;
};

TEST_F(ClipBoxTest, ALineInsideOrTooShortOrOfAnotherElementIsNotClipped) {
    for (const bool linePoints : {false, true}) {
        // The last point lies exactly on the limits and still counts as inside.
        TempRef<CFixedList> inside(ListOf({{0, 0, 0}, {50, 50, 0}, {100, 100, 0}}, linePoints));
        EXPECT_EQ(box.ClipPolyline(inside.Get()), nullptr);
        // The point is outside at x = 500, but one point makes no segment to cut.
        TempRef<CFixedList> single(ListOf({{500, 0, 0}}, linePoints));
        EXPECT_EQ(box.ClipPolyline(single.Get()), nullptr);
    }
    // Two elements whose first double is 500, so neither the count nor the position explains the
    // null, just the element size of 8.
    TempRef<CFixedList> other(new CFixedList(nullptr, 8, 0, 0, 0, 0));
    const double pair[] = {500, 0};
    other->InsertBefore(1, pair, true);
    other->InsertBefore(2, pair, true);
    EXPECT_EQ(box.ClipPolyline(other.Get()), nullptr);
    EXPECT_EQ(box.ClipPolyline(nullptr), nullptr);
}

TEST_F(ClipBoxTest, SegmentsAreCutAtTheBoxAndMovedPointsMarked) {
    for (const bool linePoints : {false, true}) {
        SCOPED_TRACE(linePoints);
        // Both ends above: an empty result.
        TempRef<CFixedList> above(ListOf({{0, 150, 0}, {10, 200, 0}}, linePoints));
        TempRef<CFixedList> none(box.ClipPolyline(above.Get()));
        // An empty list means all was cut away, whereas null means the input can be used as it is.
        ASSERT_TRUE(none);
        EXPECT_EQ(none->Count(), 0);
        EXPECT_EQ(none->ElementSize(), kCgLinePointBytes);
        // Inside to above: the inside point unmarked, then the crossing marked.
        TempRef<CFixedList> up(ListOf({{0, 0, 0}, {0, 200, 0}}, linePoints));
        TempRef<CFixedList> cut(box.ClipPolyline(up.Get()));
        ASSERT_TRUE(cut);
        const std::vector<T3DLinePoint> points = PointsOf(cut.Get());
        // The crossing may appear more than once, so the count is a minimum and each further point
        // must equal it.
        ASSERT_GE(points.size(), 2u);
        EXPECT_TRUE(points[0].v.Equal(TGVector{0, 0, 0}));
        EXPECT_EQ(points[0].flags, 0) << "input flags are not carried over";
        for (size_t k = 1; k < points.size(); ++k) {
            EXPECT_TRUE(points[k].v.Equal(TGVector{0, 100, 0}));
            EXPECT_EQ(points[k].flags, kCgClipMoved);
        }
    }
}

TEST_F(ClipBoxTest, ACrossingSegmentIsCutOnBothSides) {
    TempRef<CFixedList> across(ListOf({{-200, 0, 0}, {200, 100, 0}}, false));
    TempRef<CFixedList> cut(box.ClipPolyline(across.Get()));
    ASSERT_TRUE(cut);
    const std::vector<T3DLinePoint> points = PointsOf(cut.Get());
    ASSERT_GE(points.size(), 2u);
    // The line rises 100 over 400, a quarter per unit: 100 units in, at x = -100, y is 25, and at
    // x = 100 it is 75.
    EXPECT_TRUE(points.front().v.Equal(TGVector{-100, 25, 0}));
    EXPECT_TRUE(points[1].v.Equal(TGVector{100, 75, 0}));
    for (const T3DLinePoint& p : points)
        EXPECT_EQ(p.flags, kCgClipMoved);
}

TEST_F(ClipBoxTest, AClosedFigureGetsItsClosingEdgeCut) {
    // A triangle whose last point lies beyond the right side: the edge back to the first point
    // is cut as well, and the caller's list gains the copy of the last point.
    TempRef<CFixedList> triangle(ListOf({{0, 0, 0}, {50, 0, 0}, {200, 50, 0}}, true));
    TempRef<CFixedList> cut(box.ClipPolygon(triangle.Get()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(triangle->Count(), 4);
    const std::vector<T3DLinePoint> points = PointsOf(cut.Get());
    ASSERT_FALSE(points.empty());
    // The closing edge comes out first. From (200, 50) to (0, 0) it meets x = 100 at y = 25, while
    // the edge from (50, 0) meets it near y = 16.7, so the two crossings cannot be confused.
    EXPECT_TRUE(points.front().v.Equal(TGVector{100, 25, 0})) << "the closing edge's crossing";
    EXPECT_EQ(points.front().flags, kCgClipMoved);
    for (const T3DLinePoint& p : points)
        EXPECT_LE(p.v.x, 100);
}

TEST_F(ClipBoxTest, DepthIsClippedOnlyWithDepthLimits) {
    TempRef<CFixedList> deep(ListOf({{0, 0, -1000}, {0, 0, 1000}}, false));
    EXPECT_EQ(box.ClipPolyline(deep.Get()), nullptr);
    EXPECT_FALSE(box.clipZ);
    // Setting the same box again with real depth limits turns clipZ on, and the list left alone
    // before is now cut at z = -50 and 50.
    box.Set(-100, 100, -100, 100, -50, 50);
    EXPECT_TRUE(box.clipZ);
    TempRef<CFixedList> cut(box.ClipPolyline(deep.Get()));
    ASSERT_TRUE(cut);
    const std::vector<T3DLinePoint> points = PointsOf(cut.Get());
    ASSERT_GE(points.size(), 2u);
    EXPECT_TRUE(points[0].v.Equal(TGVector{0, 0, -50}));
    EXPECT_TRUE(points[1].v.Equal(TGVector{0, 0, 50}));
    // After a call the box keeps no pointer to its working lists; result still names the list it
    // returned.
    EXPECT_EQ(box.input, nullptr);
    EXPECT_EQ(box.output, nullptr);
    EXPECT_EQ(box.result, cut.Get());
}

} // namespace
