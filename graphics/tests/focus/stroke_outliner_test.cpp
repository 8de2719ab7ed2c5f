#include "graphics/focus/stroke_outliner.h"

#include "core/tests/fixed_literal.h"
#include "graphics/values/style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using HostGraphics::TPixelPoint;

namespace stroke_outliner_test {
namespace {

using TPolygonList = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

struct TCollect : IStrokePolygonSink {
    TPolygonList polygons;
    void Polygon(const TPixelPoint* points, int32_t count) override {
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int32_t i = 0; i < count; ++i)
            p.emplace_back(points[i].x, points[i].y);
        polygons.push_back(p);
    }
};

TPoint P(double x, double y) {
    return {F(x), F(y)};
}

// The outline of a polyline in a fresh state, with the style when given.
TPolygonList Outline(std::vector<TPoint> points, double width, bool closed = false,
                     const TStyleData* style = nullptr, double side = 0.5) {
    TCollect sink;
    TStrokeState stroke;
    stroke.width = F(width);
    stroke.side = F(side);
    stroke.style = style;
    stroke.sink = &sink;
    TDashState dash;
    dash.lengths = DeviceDashLengths(style, kFixedOne);
    StrokePolyline(points.data(), static_cast<int32_t>(points.size()), closed, stroke, dash);
    return sink.polygons;
}

struct TBounds {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
};

TBounds BoundsOf(const TPolygonList& list) {
    TBounds b;
    for (const auto& polygon : list)
        for (const auto& [x, y] : polygon) {
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    return b;
}

// A style with the attributes, join flags and dash lengths.
struct TTestStyle {
    TStyleData data;
    TTestStyle(uint32_t attributes, uint32_t join, std::vector<double> dashes = {}) {
        data.attributes = attributes;
        data.joinFlags = join;
        if (!dashes.empty()) {
            data.dashRecord = TDashRecord::New(static_cast<int16_t>(dashes.size()));
            for (size_t i = 0; i < dashes.size(); ++i)
                data.dashRecord->SetLength(static_cast<int32_t>(i), F(dashes[i]));
        }
    }
};

} // namespace

TEST(StrokeOutliner, StraightBandsAndMiters) {
    // Three collinear points: two rectangles 4 pixels high centred on the line, the join
    // adding nothing beyond its two corners.
    EXPECT_EQ(Outline({P(0, 10), P(10, 10), P(20, 10)}, 4),
              (TPolygonList{{{0, 12}, {10, 12}, {10, 8}, {0, 8}},
                            {{10, 12}, {20, 12}, {20, 8}, {10, 8}}}));
    // A right-angle turn is mitered with limit 1.0: both polygons share the miter corners.
    EXPECT_EQ(
        Outline({P(0, 0), P(10, 0), P(10, 10)}, 2),
        (TPolygonList{{{0, 1}, {9, 1}, {11, -1}, {0, -1}}, {{9, 1}, {9, 10}, {11, 10}, {11, -1}}}));
    // Side 0 puts the band on the right-hand side of travel (below a rightward path), side 1.0
    // on the left.
    EXPECT_EQ(Outline({P(0, 0), P(10, 0)}, 4, false, nullptr, 0),
              (TPolygonList{{{0, 4}, {10, 4}, {10, 0}, {0, 0}}}));
    EXPECT_EQ(Outline({P(0, 0), P(10, 0)}, 4, false, nullptr, 1),
              (TPolygonList{{{0, 0}, {10, 0}, {10, -4}, {0, -4}}}));
}

TEST(StrokeOutliner, JoinsByTurnAndFlags) {
    // Each case: the turn's points, the join flags, and the point count of the first polygon
    // (which carries the join): 4 for a miter, 5 for a bevel, more for a round join.
    struct TCase {
        std::vector<TPoint> points;
        uint32_t join;
        size_t least, most;
    };
    const std::vector<TPoint> right = {P(0, 0), P(20, 0), P(20, 20)};
    // A turn of 150 degrees (back along a steep line) is too sharp for a miter of limit 1.0.
    const std::vector<TPoint> sharp = {P(0, 0), P(20, 0), P(20 - 17.32, 10)};
    const TCase cases[] = {
        {right, 0, 4, 4},           {sharp, 0, 5, 5},           {right, kJoinBevel, 5, 5},
        {right, kJoinRound, 6, 40}, {sharp, kJoinRound, 6, 40},
    };
    for (const TCase& c : cases) {
        TTestStyle style(0, c.join);
        const TPolygonList list = Outline(c.points, 6, false, &style.data);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_GE(list[0].size(), c.least) << c.join;
        EXPECT_LE(list[0].size(), c.most) << c.join;
    }
    // A round join keeps the outer edge at half the width from the vertex.
    TTestStyle round(0, kJoinRound);
    const TBounds b = BoundsOf(Outline(right, 6, false, &round.data));
    EXPECT_EQ(b.right, 23);
    EXPECT_EQ(b.top, -3);
}

TEST(StrokeOutliner, ShortSegmentKeepsItsInnerCorner) {
    // After a sharp turn a very short last segment would put the inner intersection far beyond
    // it; the inner corner stays on the incoming band's own edge instead.
    TTestStyle bevel(0, kJoinBevel);
    const TPolygonList list = Outline({P(0, 0), P(40, 0), P(39.5, 1)}, 6, false, &bevel.data);
    const TBounds b = BoundsOf(list);
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, 44);
}

TEST(StrokeOutliner, Caps) {
    TTestStyle square(kStyleSquareCaps, 0), round(kStyleRoundCaps, 0);
    EXPECT_EQ(Outline({P(0, 0), P(10, 0)}, 2, false, &square.data),
              (TPolygonList{{{-1, 1}, {11, 1}, {11, -1}, {-1, -1}}}));
    const TPolygonList rounded = Outline({P(0, 0), P(10, 0)}, 4, false, &round.data);
    ASSERT_EQ(rounded.size(), 1u);
    EXPECT_GT(rounded[0].size(), 6u);
    const TBounds b = BoundsOf(rounded);
    EXPECT_EQ(b.left, -2);
    EXPECT_EQ(b.right, 12);
    EXPECT_EQ(b.top, -2);
    EXPECT_EQ(b.bottom, 2);
}

TEST(StrokeOutliner, ClosedOutlinesJoinEveryVertex) {
    // A polyline back at its start is closed: four polygons, every corner mitered, no caps even
    // with square caps in the style.
    TTestStyle square(kStyleSquareCaps, 0);
    const TPolygonList list =
        Outline({P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}, 2, false, &square.data);
    ASSERT_EQ(list.size(), 4u);
    for (const auto& polygon : list)
        EXPECT_EQ(polygon.size(), 4u);
    const TBounds b = BoundsOf(list);
    EXPECT_EQ(b.left, -1);
    EXPECT_EQ(b.right, 11);
    EXPECT_EQ(b.top, -1);
    EXPECT_EQ(b.bottom, 11);
}

TEST(StrokeOutliner, DashesContinueAcrossCorners) {
    // Dashes of 4 and gaps of 2 round a closed 10 x 10 square: the dashes start at 0, 6, 12, 18,
    // 24, 30 and 36; the one from 18 to 22 crosses the corner (10, 10) as one polygon with the
    // miter there.
    TTestStyle dashed(0, 0, {4, 2});
    const TPolygonList list =
        Outline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 2, true, &dashed.data);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0],
              (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {4, 1}, {4, -1}, {0, -1}}));
    const auto& corner = list[3];
    EXPECT_EQ(corner.size(), 6u);
    EXPECT_NE(std::find(corner.begin(), corner.end(), std::make_pair(11, 11)), corner.end());
    EXPECT_NE(std::find(corner.begin(), corner.end(), std::make_pair(9, 9)), corner.end());
    // A pattern shorter than a pixel in all draws the line solid.
    TTestStyle tiny(0, 0, {0.25, 0.25});
    EXPECT_EQ(Outline({P(0, 0), P(10, 0)}, 2, false, &tiny.data).size(), 1u);
    // So does one of many elements each a hair long, however long it is in all.
    std::vector<double> hairs(400, 0.01);
    hairs.push_back(2);
    TTestStyle many(0, 0, hairs);
    EXPECT_EQ(Outline({P(0, 0), P(1000, 0)}, 2, false, &many.data).size(), 1u);
}

TEST(StrokeOutliner, StreamedCurvesCloseAndCap) {
    // A quadratic from (0, 0) through (10, 20) to (20, 0), streamed and capped: one polygon per
    // flattened piece, its points within the band around the curve.
    TCollect sink;
    TStrokeState stroke;
    stroke.width = F(2);
    stroke.sink = &sink;
    TDashState dash;
    TDevicePointBuffer buffer;
    StrokeCap(P(0, 0), P(10, 20), true, buffer, stroke, dash);
    EXPECT_TRUE(StrokeQuadratic(P(0, 0), P(10, 20), P(20, 0), buffer, stroke, dash));
    EXPECT_TRUE(StrokeNextPoint(F(20), 0, buffer, stroke, dash));
    StrokeFinish(buffer, stroke, dash, false);
    ASSERT_GT(sink.polygons.size(), 4u);
    const TBounds b = BoundsOf(sink.polygons);
    EXPECT_GE(b.left, -1);
    EXPECT_LE(b.right, 21);
    EXPECT_LE(b.bottom, 11);
    // A closed stream (back at its first point) emits one polygon per segment.
    TCollect closedSink;
    TStrokeState closed;
    closed.width = F(2);
    closed.sink = &closedSink;
    TDevicePointBuffer closedBuffer;
    for (const TPoint& p : {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)})
        StrokeNextPoint(p.x, p.y, closedBuffer, closed, dash);
    StrokeFinish(closedBuffer, closed, dash, true);
    EXPECT_EQ(closedSink.polygons.size(), 4u);
    EXPECT_EQ(BoundsOf(closedSink.polygons).right, 11);
    // Streamed with dashes it gives the dashes of the same square as a polyline.
    TTestStyle dashed(0, 0, {4, 2});
    TCollect dashedSink;
    TStrokeState streamed;
    streamed.width = F(2);
    streamed.style = &dashed.data;
    streamed.sink = &dashedSink;
    TDashState walk;
    walk.lengths = DeviceDashLengths(&dashed.data, kFixedOne);
    TDevicePointBuffer dashedBuffer;
    for (const TPoint& p : {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)})
        StrokeNextPoint(p.x, p.y, dashedBuffer, streamed, walk);
    StrokeFinish(dashedBuffer, streamed, walk, true);
    EXPECT_EQ(dashedSink.polygons,
              Outline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 2, true, &dashed.data));
}

TEST(StrokeOutliner, PendingPiecesAndFlatPieces) {
    TCurvePieceStack stack;
    int32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t i = 0; i < 21; ++i) {
        words[0] = i;
        stack.Push(words);
    }
    EXPECT_EQ(stack.count, 20);
    int32_t out[8];
    EXPECT_EQ(stack.Pop(out), 0u);
    EXPECT_EQ(out[0], 19); // the push beyond the room was dropped
    while (stack.Pop(out) == 0) {
    }
    EXPECT_EQ(stack.count, 0);
    EXPECT_EQ(stack.Pop(out), kStatusPiecesEmpty);
    // A flat piece gives its start point only; a curved one several points, never its end.
    TDevicePointBuffer flat;
    EXPECT_TRUE(FlattenQuadraticToBuffer(flat, P(0, 0), P(3, 4), P(4, 4), P(5, 4), F(0.25)));
    ASSERT_EQ(flat.Count(), 1);
    EXPECT_EQ(flat.Points()[0].x, 3);
    TDevicePointBuffer curved;
    EXPECT_TRUE(FlattenQuadraticToBuffer(curved, P(0, 0), P(0, 0), P(10, 20), P(20, 0), F(0.25)));
    EXPECT_GT(curved.Count(), 4);
    EXPECT_NE(curved.Points()[curved.Count() - 1].x, 20);
    // The point list refuses a point once its capacity would reach the limit.
    TDevicePointBuffer full(4, 0x4000);
    int32_t appended = 0;
    while (full.AppendPixel({appended, 0}) && appended < 100000)
        ++appended;
    EXPECT_LT(appended, TDevicePointBuffer::kLargestDevicePoints);
}

} // namespace stroke_outliner_test
