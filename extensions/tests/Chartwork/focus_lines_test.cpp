// The chart focus's lines and dots: polylines with gaps and breaks, lines and dots cut at the
// chart box, and the plain drawing of what they make.
#include "chart_fixture.h"
#include "recording_device_focus.h"
#include "world_picture.h"

#include "core/lists/fixed_list.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "host/graphics/graphics_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// One recording device serves each test, and its list of drawn shapes keeps growing, so a test
// that draws in several rounds clears device.drawn before the next round and then counts from
// zero.
class FocusLinesTest : public ChartTest {
protected:
    // The base set-up has to run first, because the next statement already reads contents. Just
    // the dimension bits are replaced; the other display flags keep what the base gave them.
    void SetUp() override {
        ChartTest::SetUp();
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    }
    // A flat focus without offsets over the recording device focus.
    std::unique_ptr<CGFocus> Focus(uint16_t flags) {
        // Zero offsets put the chart's origin at device point (0, 0), so that expected points can
        // be written with At() and no shift.
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(0, 0);
        return std::make_unique<CGFocus>(&device, contents, nullptr, 0, flags, p);
    }
    // Gives the device point for a chart point: 16.16 fixed point with y negated, since chart y
    // grows upwards and device y downwards. At(1, 1) is (65536, -65536).
    static TPoint At(double x, double y) { return TPoint(CgToFixed(x), -CgToFixed(y)); }

    // The focuses keep a pointer to this device. They are locals of the test bodies, so they are
    // gone before the fixture's members are destroyed.
    TRecordingDeviceFocus device;
};

// A point without depth: LineOf sets z to 0. A test that needs depth adds its point with
// Add3DLinePoint itself.
struct TLinePointSpec {
    double x, y;
    uint16_t flags;
};

// Builds an open line list from specs and leaves it for the caller to finish with End3DLine. The
// caller also owns the returned list, which is why the tests put it straight into a TempRef.
CFixedList* LineOf(CGFocus& focus, std::initializer_list<TLinePointSpec> points) {
    // Starting from null gives an empty list, so the first spec becomes entry 1 and goes through
    // the same call as the others.
    CFixedList* list = focus.Start3DLine(nullptr);
    for (const TLinePointSpec& s : points) {
        TGVector v{s.x, s.y, 0};
        focus.Add3DLinePoint(list, &v, s.flags);
    }
    return list;
}

// A gap (NaN in x) ends the running polyline and is itself left out. A flagged point still belongs
// to the polyline it ends, and the next point starts a new one without being joined to it. In the
// second row the flag on the first point A splits nothing off, the flag on C gives A-B-C, and the
// flag on the last point E leaves no empty piece behind.
TEST_F(FocusLinesTest, GapsAndBreaksSplitALineIntoPolylines) {
    const struct {
        const char* name;
        std::initializer_list<TLinePointSpec> points;
        std::vector<std::vector<TPoint>> drawn;
    } rows[] = {
        {"A, NaN, B, C: the point A and the line B-C",
         {{1, 1, 0}, {NAN, 2, 0}, {3, 3, 0}, {4, 4, 0}},
         {{At(1, 1)}, {At(3, 3), At(4, 4)}}},
        {"flagged A, B, flagged C, D, flagged E: A-B-C and D-E",
         {{1, 1, 1}, {2, 2, 0}, {3, 3, 1}, {4, 4, 0}, {5, 5, 1}},
         {{At(1, 1), At(2, 2), At(3, 3)}, {At(4, 4), At(5, 5)}}},
        {"a gap first and last",
         {{NAN, 0, 0}, {1, 1, 0}, {2, 2, 0}, {NAN, 0, 0}},
         {{At(1, 1), At(2, 2)}}},
        {"empty", {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsHilite);
        TempRef<CFixedList> list(LineOf(*focus, r.points));
        focus->End3DLine(list.Get(), 5);
        // The count is asserted, not just expected, because the loop below indexes device.drawn by
        // the expected pieces.
        ASSERT_EQ(device.drawn.size(), r.drawn.size());
        for (size_t k = 0; k < r.drawn.size(); ++k) {
            const TDrawnShape& d = device.drawn[k];
            // A run of one point reaches the device as a point shape, since a polygon of one point
            // would have no line to show; longer runs come as polygons.
            EXPECT_EQ(d.kind, r.drawn[k].size() == 1 ? kShapePoint : kShapePolygons);
            EXPECT_EQ(d.fill, kFillOpenFrame);
            EXPECT_EQ(d.points, r.drawn[k]);
        }
    }
}

// Clipping moves an end to the border and keeps the rest of the line. From (0, 0) to (0, 200) the
// cut falls halfway, at (0, 100); from (0, 0) to (300, 0) it falls a third of the way along, at
// (100, 0). The same line goes in twice, so both drawing paths must agree on the cut.
TEST_F(FocusLinesTest, LinesAndDotsAreCutAtTheBoxTheFocusClips) {
    // The box runs from -100 to 100 on every axis.
    const struct {
        const char* name;
        uint16_t flags;
        TGVector a, b;
        std::vector<TPoint> drawn; // none: nothing drawn
    } rows[] = {
        {"inside to above stops at the top",
         kCGFocusFlagsHilite,
         {0, 0, 0},
         {0, 200, 0},
         {At(0, 0), At(0, 100)}},
        {"both ends above draws nothing", kCGFocusFlagsHilite, {0, 150, 0}, {10, 200, 0}, {}},
        {"without clipping drawn whole",
         kCGFocusFlagsDraw,
         {0, 0, 0},
         {0, 200, 0},
         {At(0, 0), At(0, 200)}},
        {"beyond the right side",
         kCGFocusFlagsHilite,
         {0, 0, 0},
         {300, 0, 0},
         {At(0, 0), At(100, 0)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(r.flags);
        // As a single line and as a line list of two points.
        focus->Draw3DLine(3, r.a, r.b);
        TempRef<CFixedList> list(LineOf(*focus, {{r.a.x, r.a.y, 0}, {r.b.x, r.b.y, 0}}));
        focus->End3DLine(list.Get(), 3);
        // Two shapes for a visible row, one from the single line and one from the list; none when
        // both ends lie above the box.
        ASSERT_EQ(device.drawn.size(), r.drawn.empty() ? 0u : 2u);
        if (r.drawn.empty()) continue;
        // The two paths differ in the kind of shape they make, a line against polygons, although
        // the points are equal.
        EXPECT_EQ(device.drawn[0].kind, kShapeLine);
        EXPECT_EQ(device.drawn[0].points, r.drawn);
        EXPECT_EQ(device.drawn[1].kind, kShapePolygons);
        EXPECT_EQ(device.drawn[1].points, r.drawn);
    }
}

// A dot has no extent to cut, so with clipping it is dropped as a whole and not moved to the
// border: y 150 lies beyond the limit of 100. Without clipping it is drawn at 150.
TEST_F(FocusLinesTest, ADotBeyondAClippedRangeIsDropped) {
    for (const uint16_t flags : {kCGFocusFlagsHilite, kCGFocusFlagsDraw}) {
        SCOPED_TRACE(flags);
        device.drawn.clear();
        auto focus = Focus(flags);
        focus->Draw3DDot(TGVector{10, 150, 0});
        // The expectation follows the clip bit in the flags themselves, not the name of the flag
        // set.
        if (flags & kCGFocusClipY) {
            EXPECT_TRUE(device.drawn.empty());
            continue;
        }
        ASSERT_EQ(device.drawn.size(), 1u);
        EXPECT_EQ(device.drawn[0].kind, kShapePoint);
        EXPECT_EQ(device.drawn[0].points, std::vector<TPoint>{At(10, 150)});
        EXPECT_EQ(device.drawn[0].styleAttributes, 0u);
    }
    // While a hold lives the dot's style gets the held bit.
    device.drawn.clear();
    auto focus = Focus(kCGFocusFlagsDraw);
    {
        // The inner block bounds the hold's life, so the dot must be drawn inside it. The device
        // has recorded the style by then, and the check can follow after the hold has ended.
        // Without a hold the attributes were 0 above.
        TGFocusHold hold(focus.get());
        focus->Draw3DDot(TGVector{1, 1, 0});
    }
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].styleAttributes, kCGFocusHeldStyleBit);
}

TEST_F(FocusLinesTest, OutsideValuesNeverReachADevicePointUndefined) {
    auto focus = Focus(kCGFocusFlagsDraw);
    // A NaN in y alone is no gap: the first point stays in the line, and all three points arrive
    // in one shape.
    TempRef<CFixedList> list(
        LineOf(*focus, {{1e300, NAN, 0}, {-INFINITY, INFINITY, 0}, {1, 1e-300, 0}}));
    focus->End3DLine(list.Get(), 1);
    ASSERT_EQ(device.drawn.size(), 1u);
    // Values too large for fixed point stop at the ends of int32_t, and NaN becomes 0. The
    // negation of y comes after that: infinity becomes INT32_MAX and then -INT32_MAX, which is
    // INT32_MIN + 1, so negating cannot overflow. The tiny 1e-300 rounds to 0.
    const std::vector<TPoint> expected{TPoint(INT32_MAX, 0), TPoint(INT32_MIN, INT32_MIN + 1),
                                       At(1, 0)};
    EXPECT_EQ(device.drawn[0].points, expected);
    // With clipping on, outside values are cut or dropped and whatever is drawn lies in the
    // box; a circle of them draws nothing.
    device.drawn.clear();
    auto clipping = Focus(kCGFocusFlagsHilite);
    TempRef<CFixedList> wild(
        LineOf(*clipping,
               {{1, NAN, 0}, {-INFINITY, INFINITY, 0}, {2, 2, 0}, {1e300, -1e300, 0}, {3, 3, 0}}));
    clipping->End3DLine(wild.Get(), 1);
    // Neither the number of shapes nor their points are fixed here. Whatever comes out must lie
    // within 100 units of the origin on both axes.
    for (const TDrawnShape& d : device.drawn)
        for (const TPoint& p : d.points) {
            EXPECT_LE(std::abs(p.x), CgToFixed(100));
            EXPECT_LE(std::abs(p.y), CgToFixed(100));
        }
    TGVector nanCentre{NAN, NAN, 0};
    device.drawn.clear();
    // The result tells whether the part was accepted: false goes together with an empty device.
    EXPECT_FALSE(clipping->Draw3DCirclePart(1, &nanCentre, 10, 0, 90, 0x01));
    EXPECT_TRUE(device.drawn.empty());
    // A span of many turns draws one full circle of 18 pieces.
    EXPECT_TRUE(clipping->Draw3DCirclePart(1, nullptr, 10, 0, 1e300, 0x01));
    ASSERT_EQ(device.drawn.size(), 1u);
    // One starting point, then a control point and an end point for each piece: 1 + 2 * 18 = 37.
    // The huge span is finite, so it is limited to a full turn, whereas an infinite angle is
    // refused.
    EXPECT_EQ(device.drawn[0].points.size(), 1u + 2u * 18u);
}

// In the try state the drawing calls run as usual but only widen the extent, which can then be
// read before anything is painted.
TEST_F(FocusLinesTest, TheTryStateMeasuresLinesAndDrawsNothing) {
    contents->SetDisplayFlags(uint16_t(contents->DisplayFlags() | kDisplayFreePlacement));
    auto focus = Focus(kCGFocusFlagsHilite);
    focus->SetTryState(true);
    TempRef<CFixedList> list(LineOf(*focus, {{-10, 5, 0}, {20, -30, 0}}));
    focus->End3DLine(list.Get(), 1);
    focus->Draw3DDot(TGVector{50, 0, 0});
    EXPECT_TRUE(device.drawn.empty());
    // The rectangle joins the line and the dot, so the extent adds up over calls. Left -10 and
    // bottom 30 come from the line, and so does top -5, as chart y 5 lies 5 above the origin.
    // Right 50 comes from the dot alone; the line reaches just 20.
    EXPECT_EQ(focus->Extent(), TRect(At(-10, 0).x, At(0, 5).y, At(50, 0).x, At(0, -30).y));
}

TEST_F(FocusLinesTest, LinePointListsKeepFlagsAndAnswerGapsAsMissing) {
    auto focus = Focus(kCGFocusFlagsDraw);
    T3DLinePoint first{TGVector{1, 2, 3}, 0x0006};
    // Starting with a point makes it entry 1 and keeps its flags word whole, as the 0x0006 read
    // back below shows.
    TempRef<CFixedList> list(focus->Start3DLine(&first));
    EXPECT_EQ(list->ElementSize(), kCgLinePointBytes);
    TGVector gap{NAN, 1, 1};
    focus->Add3DLinePoint(list.Get(), &gap, 0);
    focus->Add3DLinePoint(list.Get(), &first.v, kCgLineBreak); // no duplicate test
    focus->Add3DLinePoint(list.Get(), nullptr, 0);
    // The start point, the gap and the repeated point are entries; the null point added nothing.
    // Unlike the quadratic lists, line lists keep a repeat.
    EXPECT_EQ(list->Count(), 3);
    T3DLinePoint out;
    ASSERT_TRUE(focus->Get3DLinePoint(list.Get(), 1, &out));
    EXPECT_TRUE(out.v.Equal(TGVector{1, 2, 3}));
    EXPECT_EQ(out.flags, 0x0006);
    // The gap takes up an index but answers false, so a false result alone does not mean the end
    // of the list. A loop over a line list has to run to Count().
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 2, &out)) << "a gap";
    ASSERT_TRUE(focus->Get3DLinePoint(list.Get(), 3, &out));
    EXPECT_EQ(out.flags, kCgLineBreak);
    // Indices run from 1 to Count(): 4 lies behind the last entry and 0 before the first, and both
    // answer false.
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 4, &out));
    EXPECT_FALSE(focus->Get3DLinePoint(list.Get(), 0, &out));
}

} // namespace

namespace {

// What a quadratic curve drawn on the device holds.
struct TCurveCount {
    size_t points = 0;
    size_t controls = 0;
};
// The number of set control flags equals the number of pieces, because each quadratic piece has
// exactly one control point. A shape without control flags counts 0.
TCurveCount CountOf(const TDrawnShape& d) {
    TCurveCount c;
    c.points = d.points.size();
    for (bool k : d.control)
        c.controls += k ? 1 : 0;
    return c;
}

// The number of pieces is the span divided by 20 degrees, rounded up: 90 / 20 = 4.5 gives 5, and
// 360 / 20 gives 18. The points are 1 + 2 * pieces, plus 2 when the centre opens and closes the
// outline: 1 + 10 + 2 = 13 for a quarter and 1 + 36 = 37 for a full circle, or 39 through the
// centre. An empty span leaves one curve point between two centres, 3 in all.
TEST_F(FocusLinesTest, CirclePartsAreMadeOfOnePieceForEachTwentyDegrees) {
    const struct {
        const char* name;
        double start, end;
        uint32_t flags;
        size_t points, pieces;
        bool centre;
    } rows[] = {
        {"0-90: 5 pieces and the centre at both ends", 0, 90, 0x01, 13, 5, true},
        {"0-360: 18 pieces, no centre", 0, 360, 0x01, 37, 18, false},
        {"0-360 through the centre", 0, 360, 0x01 | kCgCircleThroughCentre, 39, 18, true},
        {"90-0 is drawn over the same angles", 90, 0, 0x01, 13, 5, true},
        {"350-710", 350, 710, 0x01, 37, 18, false},
        {"10-10: nothing but the centre and one point", 10, 10, 0x01, 3, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsHilite);
        TGVector centre{10, 20, 0};
        EXPECT_TRUE(focus->Draw3DCirclePart(4, &centre, 50, r.start, r.end, r.flags));
        ASSERT_EQ(device.drawn.size(), 1u);
        const TDrawnShape& d = device.drawn[0];
        EXPECT_EQ(d.kind, kShapeQuadratics);
        EXPECT_EQ(d.fill, kFillPaint);
        EXPECT_EQ(CountOf(d).points, r.points);
        EXPECT_EQ(CountOf(d).controls, r.pieces);
        const TPoint c = At(10, 20);
        // Compared as booleans, so a full circle must also not touch the centre.
        EXPECT_EQ(d.points.front() == c, r.centre);
        EXPECT_EQ(d.points.back() == c, r.centre);
        // Pieces alternate: a control point between two points on the curve.
        for (size_t k = 1; k + 1 < d.points.size(); ++k) {
            if (d.control[k]) {
                EXPECT_FALSE(d.control[k - 1] || d.control[k + 1]);
            }
        }
    }
}

TEST_F(FocusLinesTest, ACirclePartEndsExactlyAtItsEndAngle) {
    auto focus = Focus(kCGFocusFlagsDraw);
    EXPECT_TRUE(focus->Draw3DCirclePart(4, nullptr, 50, 350, 710, 0x01));
    ASSERT_EQ(device.drawn.size(), 1u);
    const TDrawnShape& d = device.drawn[0];
    // The full circle has no centre point, so front and back both lie on the curve. Exact equality
    // is asked for, since a rounding difference between 350 and 710 degrees would leave the
    // outline slightly open.
    EXPECT_EQ(d.points.front(), d.points.back()) << "710 ends at 350, where it began";
    // 0-90 about the origin: from (50, 0) clockwise to (0, -50); the control point of each
    // piece lies outside the circle.
    device.drawn.clear();
    EXPECT_TRUE(focus->Draw3DCirclePart(4, nullptr, 50, 0, 90, 0x01));
    const TDrawnShape& q = device.drawn[0];
    // Index 0 and the last index hold the centre of the sector, so the curve runs from index 1 to
    // size - 2, here 11.
    EXPECT_EQ(q.points[1], At(50, 0));
    EXPECT_EQ(q.points[q.points.size() - 2], At(0, -50));
    // The control point is where the tangents at the ends of a piece meet, at radius r / cos(half
    // the piece's angle). A piece spans at most 20 degrees, so the limit is 50 / cos 10 = 50.77,
    // and the 1e-3 allows for rounding to fixed point.
    const double r2 = std::hypot(q.points[2].x / 65536.0, q.points[2].y / 65536.0);
    EXPECT_GT(r2, 50.0);
    EXPECT_LT(r2, 50.0 / std::cos(10.0 * M_PI / 180.0) + 1e-3);
}

TEST_F(FocusLinesTest, CirclePartsAreCulledClippedAndFramedApart) {
    auto focus = Focus(kCGFocusFlagsHilite);
    // The culling triangle of a part from start to end faces the eye; taken the other way
    // round it faces away.
    EXPECT_TRUE(focus->Draw3DCirclePart(4, nullptr, 50, 0, 90, 0x01 | 0x80));
    // With the culling flag the order of the angles decides. Without it the same swapped angles
    // are drawn, as the 90-0 row of the piece test shows.
    EXPECT_FALSE(focus->Draw3DCirclePart(4, nullptr, 50, 90, 0, 0x01 | 0x80));
    EXPECT_EQ(device.drawn.size(), 1u);
    // A centre beyond the clipped range, and outside values, draw nothing.
    TGVector above{0, 150, 0};
    // The centre decides for the whole part: at y 150 with radius 10 nothing is drawn, and no
    // attempt is made to cut the curve at the box.
    EXPECT_FALSE(focus->Draw3DCirclePart(4, &above, 10, 0, 90, 0x01));
    EXPECT_FALSE(focus->Draw3DCirclePart(4, nullptr, NAN, 0, 90, 0x01));
    EXPECT_FALSE(focus->Draw3DCirclePart(4, nullptr, 10, 0, INFINITY, 0x01));
    // A radius of 0 is refused in the same way as the NaN radius and the infinite angle above.
    EXPECT_FALSE(focus->Draw3DCirclePart(4, nullptr, 0, 0, 90, 0x01));
    EXPECT_EQ(device.drawn.size(), 1u);
    // A sector whose arc is framed apart: the sector filled, then the arc alone in the line
    // style as an open outline.
    device.drawn.clear();
    EXPECT_TRUE(focus->Draw3DCirclePart(4, nullptr, 50, 0, 90, 0x01 | 0x40 | kCgCircleFrameArc));
    ASSERT_EQ(device.drawn.size(), 2u);
    EXPECT_EQ(device.drawn[0].fill, kFillPaint);
    EXPECT_EQ(device.drawn[0].points.size(), 13u);
    EXPECT_EQ(device.drawn[1].fill, kFillOpenFrame);
    // The arc is the sector's outline without its two centre points, 13 - 2 = 11, so its first
    // point is already on the curve at (50, 0).
    EXPECT_EQ(device.drawn[1].points.size(), 11u);
    EXPECT_EQ(device.drawn[1].points.front(), At(50, 0));
    // In the x-z plane the circle turns about y: its points keep the centre's y.
    device.drawn.clear();
    // The null centre stands for the origin, so the kept y is 0. In this flat chart the depth does
    // not show, and the circle collapses onto a horizontal line.
    EXPECT_TRUE(focus->Draw3DCirclePart(4, nullptr, 50, 0, 90, 0x01 | kCgCircleXZ));
    for (const TPoint& p : device.drawn[0].points)
        EXPECT_EQ(p.y, 0);
}

// A point that repeats the last one with the same curve flag is skipped, and the count stays 1.
// With the other flag it is a different kind of point and is kept, making 2. A null point is
// ignored, both when starting a list and when adding to it.
TEST_F(FocusLinesTest, QuadraticListsKeepARepeatOnlyWhenItsCurveFlagDiffers) {
    auto focus = Focus(kCGFocusFlagsDraw);
    TGVector a{1, 2, 3};
    TempRef<CFixedList> list(focus->Start3DQuadratic(&a, true));
    EXPECT_EQ(list->ElementSize(), kCgQuadraticPointBytes);
    focus->Add3DQuadraticPoint(list.Get(), &a, true);
    EXPECT_EQ(list->Count(), 1);
    focus->Add3DQuadraticPoint(list.Get(), &a, false);
    EXPECT_EQ(list->Count(), 2);
    focus->Add3DQuadraticPoint(list.Get(), nullptr, true);
    EXPECT_EQ(list->Count(), 2);
    T3DQuadraticPoint e;
    list->GetAt(2, &e);
    EXPECT_TRUE(e.v.Equal(a));
    EXPECT_EQ(e.onCurve, 0);
    TempRef<CFixedList> empty(focus->Start3DQuadratic(nullptr, true));
    EXPECT_EQ(empty->Count(), 0);
    // An empty list makes no curve, and ending it answers false.
    EXPECT_FALSE(focus->End3DQuadratic(empty.Get(), 4, 0x01));
}

TEST_F(FocusLinesTest, TheQuadraticShapeMarksEachControlPointInItsWord) {
    // One point more than the 32 bits of a control word, so the shape needs a second word and the
    // points must start after it.
    constexpr int32_t n = 33;
    std::vector<TPoint> points;
    std::vector<uint8_t> onCurve;
    for (int32_t k = 0; k < n; ++k) {
        points.emplace_back(k, -k);
        onCurve.push_back(k % 2 == 0 ? 1 : 0); // every odd point a control point
    }
    RShape shape = CGFocus::MakeQuadraticShape(points.data(), onCurve.data(), n);
    ASSERT_EQ(shape.Type(), kShapeQuadratics);
    const auto* words = reinterpret_cast<const uint32_t*>(shape.GetQuadratics(nullptr));
    EXPECT_EQ(words[0], 1u); // one contour
    EXPECT_EQ(words[1], uint32_t(n));
    // The bits run from the top down: point 0 has bit 31, point 1 bit 30, and point 31 bit 0. Each
    // odd point sets one bit, so each hex digit is 0101, or 5.
    EXPECT_EQ(words[2], 0x55555555u) << "points 1, 3, ..., 31: bits 30, 28, ..., 0";
    EXPECT_EQ(words[3], 0u) << "point 32 is on the curve";
    // One word for the contours, one for the count and two control words for 33 points put the
    // coordinates at word 4. This local hides the fixture's device for the rest of the test.
    const auto* device = reinterpret_cast<const TPoint*>(words + 4);
    EXPECT_EQ(device[32], TPoint(32, -32));
}

// The points are visited from last to first, and a point at y 97 or -97 ends its piece without
// being joined to the next. In the first row (25, 50) goes to (30, 97), where the line breaks;
// (20, 30) starts the next piece, which ends on -97. Without a break, three points come out as
// four, because the first visited point is repeated to close the outline.
TEST_F(FocusLinesTest, AnAreaBorderBreaksAtThePlanesOfTheBand) {
    const struct {
        const char* name;
        std::initializer_list<TLinePointSpec> points; // x, y, flags
        std::vector<std::vector<TPoint>> drawn;
    } rows[] = {
        {"ends on -97 and 97: two pieces, from the last point backwards",
         {{0, -97, 0}, {10, 20, 0}, {20, 30, 0}, {30, 97, 0}, {25, 50, 0}},
         {{At(25, 50), At(30, 97)}, {At(20, 30), At(10, 20), At(0, -97)}}},
        {"no break: closed with the first visited point",
         {{5, 0, 0}, {10, 10, 0}, {20, 0, 0}},
         {{At(20, 0), At(10, 10), At(5, 0), At(20, 0)}}},
        {"fewer than 3 points draw nothing", {{5, 0, 0}, {10, 10, 0}}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsDraw);
        TempRef<CFixedList> band(LineOf(*focus, r.points));
        focus->Draw2DPAreaBorder(band.Get());
        ASSERT_EQ(device.drawn.size(), r.drawn.size());
        for (size_t k = 0; k < r.drawn.size(); ++k)
            EXPECT_EQ(device.drawn[k].points, r.drawn[k]);
    }
}

TEST_F(FocusLinesTest, HitTestingAndHighlightingDrawLinesAsOpenOutlines) {
    // A device of its own, since hit testing is a property of the device and the fixture's one is
    // not set up for it. The param keeps its initial offsets, which does not matter because the
    // test compares fills and no points.
    TRecordingDeviceFocus hitting(true);
    auto* p = new CGView3DParam(nullptr);
    CGFocus focus(&hitting, contents, nullptr, 0, kCGFocusFlagsDraw, p);
    ASSERT_TRUE(focus.HitTesting());
    focus.Draw3DLine(TGVector{0, 0, 0}, TGVector{1, 1, 0});
    focus.Draw3DDot(TGVector{0, 0, 0});
    ASSERT_EQ(hitting.drawn.size(), 2u);
    EXPECT_EQ(hitting.drawn[0].fill, kFillOpenFrame);
    EXPECT_EQ(hitting.drawn[1].fill, kFillOpenFrame);
}

} // namespace

namespace {

TEST_F(FocusLinesTest, DirectionLinesAndProjectedLinesTakeNoScales) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        device.drawn.clear();
        auto* p = new CGView3DParam(nullptr);
        // The unequal scales make a wrongly scaled direction visible, and the unequal parts of the
        // direction do the same for the swapping of the axes.
        p->SetOffsets(0, 0);
        p->SetScales(2.0, 3.0);
        CGFocus focus(&device, contents, nullptr, 0,
                      uint16_t(kCGFocusFlagsDraw | (swapped ? kCGFocusAxesSwapped : 0)), p);
        // The start is scaled; the direction (4, 5) is added unscaled.
        focus.DrawDirect3DLine(TGVector{1, 1, 0}, TGVector{4, 5, 0}, nullptr);
        // Already projected points, converted without the scales.
        focus.DrawLine(TGVector{1, 2, 0}, TGVector{3, 4, 0});
        ASSERT_EQ(device.drawn.size(), 2u);
        const TPoint start = At(2.0, 3.0); // (1, 1) scaled either way round
        // From the start (2, 3) the direction (4, 5) leads to (6, 8). With swapped axes it is
        // taken as (5, 4) and leads to (7, 7). Had the scales been applied, the end would lie much
        // further out.
        const TPoint end(start.x + CgToFixed(swapped ? 5 : 4),
                         start.y - CgToFixed(swapped ? 4 : 5));
        EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{start, end}));
        // Swapping still applies to projected points: (1, 2) becomes (2, 1), with neither
        // coordinate multiplied by 2 or 3.
        const std::vector<TPoint> plain = swapped ? std::vector<TPoint>{At(2, 1), At(4, 3)}
                                                  : std::vector<TPoint>{At(1, 2), At(3, 4)};
        EXPECT_EQ(device.drawn[1].points, plain);
    }
}

TEST_F(FocusLinesTest, ALineWithItsOwnInkAndStyleIsNotClipped) {
    auto focus = Focus(kCGFocusFlagsHilite);
    RInk ink(TColor(TDirectColor(kColorRGB, 1, 2, 3)));
    RStyle style;
    style.SetAttributes(0x10);
    // The focus has the clipping flags under which the other Draw3DLine overload stops at 100.
    // This overload keeps the end at 300 and passes the given ink and style on to the device.
    focus->Draw3DLine(ink.Record(), style.Record(), TGVector{0, 0, 0}, TGVector{0, 300, 0});
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{At(0, 0), At(0, 300)}));
    EXPECT_TRUE(device.drawn[0].hasInk);
    EXPECT_EQ(device.drawn[0].styleAttributes, 0x10u);
}

TEST_F(FocusLinesTest, InA3DChartLinesAreProjectedFromTheEye) {
    contents->SetDisplayFlags(
        uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    auto* p = new CGView3DParam(nullptr); // the eye at (0, 0, 500), no rotation
    p->SetOffsets(0, 0);
    CGFocus focus(&device, contents, nullptr, 0, kCGFocusScale | kCGFocusRotate, p);
    ASSERT_TRUE(focus.Is3D());
    TempRef<CFixedList> list(LineOf(focus, {{10, 20, 0}, {-10, 20, 0}}));
    TGVector deep{10, 20, 250};
    focus.Add3DLinePoint(list.Get(), &deep, 0);
    focus.End3DLine(list.Get(), 1);
    ASSERT_EQ(device.drawn.size(), 1u);
    // The eye stands at z 500, so a point at depth z is enlarged by 500 / (500 - z). At z 0 that
    // is 1 and the points stay where they are; at z 250 it is 2, and (10, 20) becomes (20, 40).
    EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{At(10, 20), At(-10, 20), At(20, 40)}));
}

} // namespace

namespace {

// Drawn with the contents' draw styles into an offscreen world.
class FocusLinesWorldTest : public ChartStylesTest {
protected:
    // In the dimension, what `draw` draws with a chart focus whose lines are red into a white
    // world of 400 x 300, the box's middle at the world's middle, a pixel a unit: the RGB of
    // the world at each of the pixels.
    std::vector<uint32_t> DrawnAt(uint16_t dimension,
                                  const std::function<void(CGFocus&, int16_t red)>& draw,
                                  const std::vector<std::pair<int32_t, int32_t>>& at) {
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | dimension));
        const int16_t red = NewFill(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
        const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
        auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
            400, 300, Sorvex::Win::kOffscreenFormatARGB, &white, 1.0f);
        IFocus* device = world->AcquireFocus(nullptr);
        {
            auto* p = new CGView3DParam(nullptr);
            p->SetOffsets(IntToFixed(200), IntToFixed(150));
            CGFocus focus(device, contents, nullptr, 0, kCGFocusFlagsHilite, p);
            // Draw3DDot takes no colour of its own and uses this one. End3DLine is given its
            // colour by the caller, so the draw function receives the same red as an argument.
            focus.SetLineColor(red);
            draw(focus, red);
        }
        // The inner block has already ended the chart focus, which draws through this device. The
        // device is then released before the pixels are read from the world's bitmap.
        device->Release();
        std::vector<uint32_t> rgb;
        for (const auto& [x, y] : at) {
            uint32_t argb = 0;
            world->SharedBitmap()->GetPixel(x, y, &argb);
            // The alpha byte is masked off, so the results can be compared with plain RGB
            // constants such as kRed.
            rgb.push_back(argb & 0x00FFFFFF);
        }
        // The world goes last, because the loop above still reads its bitmap.
        world->Release();
        return rgb;
    }
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A dot and a line of a single point are painted into a world, each on the pixel under its
// point, in flat and in 3D charts.
TEST_F(FocusLinesWorldTest, ADotAndALineOfOnePointShowInAWorld) {
    for (const uint16_t dimension : {kDisplay2D, kDisplay3D}) {
        SCOPED_TRACE(dimension);
        const std::vector<uint32_t> rgb =
            DrawnAt(dimension,
                    [](CGFocus& focus, int16_t red) {
                        // Chart (-50, 0) lands on pixel (200 - 50, 150) = (150, 150), and the
                        // line's point (50, 40) on (250, 150 - 40) = (250, 110). The two white
                        // samples lie 3 pixels beside these. Depth 0 keeps the same pixels in the
                        // 3D chart.
                        focus.Draw3DDot(TGVector{-50, 0, 0});
                        TempRef<CFixedList> list(focus.Start3DLine(nullptr));
                        TGVector one{50, 40, 0};
                        focus.Add3DLinePoint(list.Get(), &one, 0);
                        focus.End3DLine(list.Get(), red);
                    },
                    {{150, 150}, {250, 110}, {153, 150}, {250, 113}});
        EXPECT_EQ(rgb, (std::vector<uint32_t>{kRed, kRed, kWhite, kWhite}))
            << "the dot, the line of one point, and beside each";
    }
}

// On the first segment, on the second (chart y 20 is 20 pixels up), inside the corner off the
// line, and beyond the line's start.
TEST_F(FocusLinesWorldTest, APolylineIsDrawnInItsStyleIntoAWorld) {
    for (const uint16_t dimension : {kDisplay2D, kDisplay3D}) {
        SCOPED_TRACE(dimension);
        const std::vector<uint32_t> rgb = DrawnAt(
            dimension,
            [](CGFocus& focus, int16_t red) {
                // In pixels the line runs from (150, 150) to (250, 150) and then up to (250, 110).
                TempRef<CFixedList> list(focus.Start3DLine(nullptr));
                for (TGVector v : {TGVector{-50, 0, 0}, TGVector{50, 0, 0}, TGVector{50, 40, 0}})
                    focus.Add3DLinePoint(list.Get(), &v, 0);
                focus.End3DLine(list.Get(), red);
            },
            {{200, 150}, {250, 130}, {200, 120}, {100, 150}});
        EXPECT_EQ(rgb, (std::vector<uint32_t>{kRed, kRed, kWhite, kWhite}));
    }
}

} // namespace

namespace {

// Quick parts join the points on the curve with straight lines, so there are no control points. A
// quarter has 5 pieces and 6 curve points, 8 with the centre at both ends, and a full circle has
// 18 + 1 = 19. The first row swaps the angles and sets the culling flag, and is drawn all the
// same.
TEST_F(FocusLinesTest, QuickCirclePartsAreStraightPiecesWithTheirOwnFlags) {
    const struct {
        const char* name;
        double start, end;
        uint32_t flags;
        std::vector<size_t> points; // of each shape drawn
    } rows[] = {
        {"a sector and its arc apart; culling and shading ignored",
         90,
         0,
         0x80 | 0x02 | 0x01,
         {8, 6}},
        {"a sector framed with its fill: no arc apart", 0, 90, 0x40, {8, 8}},
        {"a full circle: no centre", 0, 360, 0x80, {19, 19}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        device.drawn.clear();
        auto focus = Focus(kCGFocusFlagsHilite);
        // With a line colour set, each row expects a second shape after the fill. The round quick
        // circle further down sets no line colour and expects one shape.
        focus->SetLineColor(2);
        EXPECT_TRUE(focus->DrawQuick3DCirclePart(4, nullptr, 50, r.start, r.end, r.flags));
        std::vector<size_t> points;
        for (const TDrawnShape& d : device.drawn) {
            EXPECT_EQ(d.kind, kShapePolygons);
            points.push_back(d.points.size());
        }
        EXPECT_EQ(points, r.points);
        // Every point of the curve lies on the circle (50 units about the origin).
        for (const TPoint& p : device.drawn[0].points) {
            // The centre of a sector, at distance 0, is let through beside the points at distance
            // 50. The 1e-3 allows for rounding to fixed point.
            const double d = std::hypot(p.x / 65536.0, p.y / 65536.0);
            EXPECT_TRUE(d < 1e-3 || std::abs(d - 50) < 1e-3) << d;
        }
    }
}

} // namespace

namespace {

TEST_F(FocusLinesTest, AQuadraticListClosesIntoAFilledOrOpenlyFramedCurve) {
    auto focus = Focus(kCGFocusFlagsHilite);
    focus->SetLineColor(2);
    // Hands over a new list of three points, the middle one off the curve. The caller owns it and
    // puts it into a TempRef.
    auto curve = [&] {
        TGVector a{0, 0, 0}, k{10, 10, 0}, b{20, 0, 0};
        CFixedList* list = focus->Start3DQuadratic(&a, true);
        focus->Add3DQuadraticPoint(list, &k, false);
        focus->Add3DQuadraticPoint(list, &b, true);
        return list;
    };
    TempRef<CFixedList> list(curve());
    // A frame without fill is an open outline.
    EXPECT_TRUE(focus->End3DQuadratic(list.Get(), 4, kCGDrawFrame));
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].kind, kShapeQuadratics);
    EXPECT_EQ(device.drawn[0].fill, kFillOpenFrame);
    // The device's flags mark control points, the opposite of the onCurve values true, false, true
    // given to the list.
    EXPECT_EQ(device.drawn[0].control, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(device.drawn[0].points, (std::vector<TPoint>{At(0, 0), At(10, 10), At(20, 0)}));
    // A fill is painted; two points are no curve.
    device.drawn.clear();
    EXPECT_TRUE(focus->End3DQuadratic(list.Get(), 4, kCGDrawFill));
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].fill, kFillPaint);
    device.drawn.clear();
    TGVector a{0, 0, 0}, b{1, 1, 0};
    TempRef<CFixedList> two(focus->Start3DQuadratic(&a, true));
    focus->Add3DQuadraticPoint(two.Get(), &b, true);
    EXPECT_FALSE(focus->End3DQuadratic(two.Get(), 4, kCGDrawFill));
    EXPECT_TRUE(device.drawn.empty());
    // Measuring draws nothing and records the points.
    focus->SetTryState(true);
    // True here says that the curve was accepted, not that something was painted.
    EXPECT_TRUE(focus->End3DQuadratic(list.Get(), 4, kCGDrawFill));
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(focus->Extent().right, At(20, 0).x);
}

} // namespace

namespace {

TEST_F(FocusLinesTest, RoundCirclesStayRoundUnderUnequalScales) {
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick);
        device.drawn.clear();
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(0, 0);
        p->SetScales(2.0, 0.5);
        CGFocus focus(&device, contents, nullptr, 0, kCGFocusFlagsDraw, p);
        TGVector centre{5, 10, 0};
        // The round flag makes one factor apply to both axes. Under the scales 2 and 0.5 the
        // radius 20 becomes 40 in every direction, where an unequal scaling would give an ellipse
        // of 40 by 10. The centre still takes both scales: (5, 10) becomes (10, 5), which is (10,
        // -5) on the device.
        const uint32_t flags = kCGDrawFill | kCgCircleRound;
        EXPECT_TRUE(quick ? focus.DrawQuick3DCirclePart(4, &centre, 20, 0, 360, flags)
                          : focus.Draw3DCirclePart(4, &centre, 20, 0, 360, flags));
        ASSERT_EQ(device.drawn.size(), 1u);
        const TDrawnShape& d = device.drawn[0];
        // The device centre is (10, -5); every point on the curve lies 40 device units from it.
        for (size_t k = 0; k < d.points.size(); ++k) {
            // Control points lie outside the circle and would fail the distance check. The quick
            // form makes polygons, which may come without control flags, so the empty test must
            // come before the index.
            if (!d.control.empty() && d.control[k]) continue;
            const double dx = d.points[k].x / 65536.0 - 10, dy = d.points[k].y / 65536.0 + 5;
            EXPECT_NEAR(std::hypot(dx, dy), 40, 1e-3);
        }
    }
}

} // namespace

namespace {

TEST_F(FocusLinesTest, HighlightingHandsLinesOverOnlyInOutlineMode) {
    for (const uint32_t mode : {kCGFocusHiliteOutline, kCGFocusHiliteArea}) {
        SCOPED_TRACE(mode);
        device.drawn.clear();
        // The test holds its own reference, so it can still read the recorded fills after the
        // drawing. It detaches the service from the focus before it lets that reference go.
        auto* service = new THiliteRecorder;
        auto focus = Focus(kCGFocusFlagsHilite);
        focus->SetHiliteService(service, mode);
        focus->Draw3DLine(TGVector{0, 0, 0}, TGVector{1, 1, 0});
        TempRef<CFixedList> list(LineOf(*focus, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
        focus->End3DLine(list.Get(), 1);
        focus->Draw3DDot(TGVector{0, 0, 0});
        // One open outline for each of the three calls: the line, the list as a whole whatever its
        // number of points, and the dot. In area mode the service receives none of them.
        const std::vector<int16_t> expected = mode == kCGFocusHiliteOutline
                                                  ? std::vector<int16_t>(3, kFillOpenFrame)
                                                  : std::vector<int16_t>{};
        EXPECT_EQ(service->fills, expected);
        EXPECT_TRUE(device.drawn.empty()) << "nothing goes to the device itself";
        focus->ClearHiliteService();
        service->Release();
    }
}

} // namespace

namespace {

// A pie of five values drawn as sectors of quadratic pieces into a world of 400 x 300, flat
// and turned in 3D, and written as a PNG: pngcheck passes it, and Pillow finds each sector's
// colour in the middle of its angles and the background beyond the rim.
TEST_F(FocusLinesWorldTest, APieOfFiveSectorsShowsEachInItsColourInAPicture) {
    const double values[] = {10, 20, 30, 15, 25}; // of 100: 36, 72, 108, 54 and 90 degrees
    const std::array<int, 3> colours[] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
    for (const uint16_t dimension : {kDisplay2D, kDisplay3D}) {
        SCOPED_TRACE(dimension);
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | dimension));
        auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
            400, 300, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
        world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
        IFocus* device = world->AcquireFocus(nullptr);
        // The sample pixels and their colours are collected while the focus exists but are needed
        // after it is gone, so they live outside the inner block.
        std::vector<std::pair<int, int>> at;
        std::vector<std::array<int, 3>> expected;
        {
            auto* p = new CGView3DParam(nullptr);
            p->SetRotate(20, 30, 0);
            p->SetOffsets(IntToFixed(200), IntToFixed(150));
            CGFocus focus(device, contents, nullptr, 0, kCGFocusFlagsDraw, p);
            auto sample = [&](double r, double degrees, std::array<int, 3> rgb) {
                const double a = degrees * M_PI / 180;
                // The sine is negated because angles turn clockwise: at 90 degrees the rim lies at
                // negative chart y.
                TGVector v{r * std::cos(a), -r * std::sin(a), 0}; // clockwise, as the focus turns
                TPoint d;
                // The focus that draws the pie also projects the samples, so they follow its
                // rotation and offsets in both dimensions without any 3D arithmetic here.
                focus.TransAllDot(&d, &v);
                at.emplace_back(int(std::lround(d.x / 65536.0)), int(std::lround(d.y / 65536.0)));
                expected.push_back(rgb);
            };
            double from = 0;
            for (int k = 0; k < 5; ++k) {
                // A value is a hundredth of a turn, so it is multiplied by 3.6. The borders fall
                // at 36, 108, 216, 270 and 360 degrees, and the middles sampled below at 18, 72,
                // 162, 243 and 315.
                const double to = from + values[k] * 3.6;
                const std::array<int, 3>& c = colours[k];
                // Multiplying by 0x101 spreads an 8-bit part over 16 bits, so that 255 becomes
                // 65535 and 0 stays 0.
                const int16_t fill =
                    NewFill(TDirectColor(kColorRGB, uint16_t(c[0] * 0x101), uint16_t(c[1] * 0x101),
                                         uint16_t(c[2] * 0x101)));
                EXPECT_TRUE(focus.Draw3DCirclePart(fill, nullptr, 100, from, to, kCGDrawFill));
                // Radius 60 of 100 at the middle angle keeps the sample well away from the rim,
                // the centre and the neighbouring sectors, where edges could mix colours.
                sample(60, (from + to) / 2, c);
                from = to;
            }
            sample(130, 45, {255, 255, 255});
        }
        device->Release();
        // The picture is made from the world, so this has to come before the world's release, and
        // after the focus and the device are done with it.
        const std::vector<std::array<int, 3>> rgb = PicturePixels(world, at);
        world->Release();
        ASSERT_EQ(rgb.size(), expected.size());
        for (size_t k = 0; k < rgb.size(); ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rgb[k][size_t(c)], expected[k][size_t(c)], 2)
                    << "sample " << k << " at " << at[k].first << "," << at[k].second;
    }
}

} // namespace
