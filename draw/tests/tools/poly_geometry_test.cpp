// The point-list geometry of the curve tools: stroke bounds with their caps and joins, offsets,
// the orientation probe, nearest points, parallel directions and the list operations.
#include "draw/tools/poly_geometry.h"

#include "core/kernel/memory.h"
#include "core/tests/fixed_literal.h"
#include "graphics/values/matrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

TPoint P(double x, double y) {
    return TPoint(F(x), F(y));
}

// The count is read through its pointer, after the call that sets it has run (the order in which
// a call's arguments are worked out is the compiler's).
std::vector<TPoint> Taken(TPoint* points, const int32_t* count) {
    std::vector<TPoint> out(points, points + *count);
    Free(points);
    return out;
}

TEST(PolyGeometry, StrokeBoundsOfAnOpenSegmentByCap) {
    const TPoint line[] = {P(0, 0), P(10, 0)};
    struct {
        int cap;
        TRect want;
    } cases[] = {
        {kStrokeCapButt, TRect(F(0), F(-1), F(10), F(1))},
        {kStrokeCapSquare, TRect(F(-1), F(-1), F(11), F(1))},
        {kStrokeCapRound, TRect(F(-1), F(-1), F(11), F(1))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PolylineStrokeBounds(line, 2, false, nullptr, F(1), F(1), c.cap, kStrokeJoinMiter,
                                       F(10)),
                  c.want)
            << c.cap;
}

TEST(PolyGeometry, StrokeBoundsOfOnePointAndOfAZeroWidthAreThePoints) {
    const TPoint one[] = {P(3, 4)};
    EXPECT_EQ(PolylineStrokeBounds(one, 1, false, nullptr, F(2), F(2), 0, 0, F(10)),
              TRect(F(3), F(4), F(3), F(4)));
    const TPoint tri[] = {P(0, 0), P(10, 0), P(5, 8)};
    TSMatrix twice;
    twice.a = F(2);
    twice.d = F(2);
    twice.complexity = kMatrixScale;
    EXPECT_EQ(PolylineStrokeBounds(tri, 3, false, &twice, 0, 0, 0, 0, F(10)),
              TRect(0, 0, F(20), F(16)));
}

TEST(PolyGeometry, MiterPointWithinTheLimitElseBevel) {
    // A right angle at (10, 0): the outer miter point is (11, -1).
    const TPoint prev = P(0, 0), v = P(10, 0), next = P(10, 10);
    TPoint out[2];
    StrokeCornerPoints(prev, v, next, nullptr, F(2), kStrokeJoinMiter, F(10), out);
    EXPECT_EQ(out[0], P(11, -1));
    EXPECT_EQ(out[1], P(11, -1));
    StrokeCornerPoints(prev, v, next, nullptr, F(2), kStrokeJoinMiter, F(0.5), out);
    // The bevel: the ends of the two offset edges at the vertex.
    EXPECT_EQ(out[0], P(10, -1));
    EXPECT_EQ(out[1], P(11, 0));
}

TEST(PolyGeometry, RoundJoinUsesTheTangentOnSharpCornersOnly) {
    TPoint out[2];
    // 90 degrees: the tangent at half the width from the vertex, towards the miter point.
    StrokeCornerPoints(P(0, 0), P(10, 0), P(10, 10), nullptr, F(2), kStrokeJoinRound, F(10), out);
    const double d = 1 / std::sqrt(2.0);
    for (const TPoint& p : out) {
        const double dx = (p.x - F(10)) / 65536.0, dy = p.y / 65536.0;
        EXPECT_NEAR(dx * d - dy * d, 1.0, 1e-3) << "on the tangent";
    }
    // A gentle corner: the offset edges' crossing.
    StrokeCornerPoints(P(0, 0), P(10, 0), P(20, 1), nullptr, F(2), kStrokeJoinRound, F(10), out);
    EXPECT_EQ(out[0], out[1]);
}

TEST(PolyGeometry, ClosedSquareInsetOnlyOffsetsInwards) {
    // Clockwise on screen (y down): the inside lies to the right of the first edge.
    const TPoint square[] = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)};
    EXPECT_TRUE(PolygonInsideProbe(square, 4));
    const TRect r = PolylineStrokeBounds(square, 5, true, nullptr, F(2), 0, kStrokeCapButt,
                                         kStrokeJoinMiter, F(10));
    // The path moves 1.0 inwards and is stroked 1.0 either side: the outer edge stays.
    EXPECT_EQ(r, TRect(0, 0, F(10), F(10)));
    const TPoint reversed[] = {P(0, 0), P(0, 10), P(10, 10), P(10, 0), P(0, 0)};
    EXPECT_FALSE(PolygonInsideProbe(reversed, 4));
    EXPECT_EQ(PolylineStrokeBounds(reversed, 5, true, nullptr, F(2), 0, kStrokeCapButt,
                                   kStrokeJoinMiter, F(10)),
              TRect(0, 0, F(10), F(10)));
    const TPoint two[] = {P(0, 0), P(1, 1)};
    EXPECT_FALSE(PolygonInsideProbe(two, 2));
}

TEST(PolyGeometry, NearestPointsOfASegment) {
    struct {
        TPoint point, a, b;
        bool unbounded;
        TPoint want;
        double distance;
    } cases[] = {
        {P(5, 5), P(0, 0), P(10, 0), false, P(5, 0), 5},
        {P(15, 5), P(0, 0), P(10, 0), false, P(10, 0), std::hypot(5, 5)},
        {P(15, 5), P(0, 0), P(10, 0), true, P(15, 0), 5},
        {P(3, 20), P(0, 0), P(0, 10), false, P(0, 10), std::hypot(3, 10)},
        {P(10, 0), P(0, 0), P(10, 10), false, P(5, 5), std::hypot(5, 5)},
        {P(30, 0), P(0, 0), P(10, 10), false, P(10, 10), std::hypot(20, 10)},
    };
    for (const auto& c : cases) {
        Fixed d = 0;
        EXPECT_EQ(NearestPointOnSegment(c.point, c.a, c.b, &d, c.unbounded), c.want);
        EXPECT_NEAR(d / 65536.0, c.distance, 1e-3);
    }
}

TEST(PolyGeometry, ParallelDirections) {
    struct {
        double a, b, c, d;
        bool want;
    } cases[] = {
        {1, 1, -1, -1, true}, {1, 1, 1, -1, false}, {1, 0, 2000, 1, true}, {1, 0, 100, 1, false},
        {0, 1, 0, -3, true},  {0, 1, 1, 1, false},  {2, 4, 1, 2, true},    {2, 4, 1, 2.1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectionsParallel(c.a, c.b, c.c, c.d), c.want)
            << c.a << " " << c.b << " " << c.c << " " << c.d;
}

TEST(PolyGeometry, LinesIntersectUnlessParallel) {
    TPoint x(F(99), F(99));
    EXPECT_TRUE(IntersectLines(P(0, 0), P(10, 10), P(0, 10), P(10, 0), &x));
    EXPECT_EQ(x, P(5, 5));
    EXPECT_TRUE(IntersectLines(P(3, 0), P(3, 10), P(0, 2), P(10, 2), &x));
    EXPECT_EQ(x, P(3, 2));
    x = P(99, 99);
    EXPECT_FALSE(IntersectLines(P(0, 0), P(10, 10), P(0, 1), P(10, 11), &x));
    EXPECT_FALSE(IntersectLines(P(1, 0), P(1, 10), P(2, 1), P(2, 11), &x));
    EXPECT_EQ(x, P(99, 99)) << "nothing written";
}

TEST(PolyGeometry, TurnAnglesOfAPath) {
    EXPECT_NEAR(TurnAngle(P(0, 0), P(1, 0), P(1, 0), P(2, 0)), 0, 1e-9);
    EXPECT_NEAR(std::fabs(TurnAngle(P(0, 0), P(1, 0), P(1, 0), P(0, 0))), M_PI, 1e-9);
    EXPECT_NEAR(TurnAngle(P(0, 0), P(1, 0), P(1, 0), P(1, 1)), M_PI / 2, 1e-9);
}

TEST(PolyGeometry, OffsetPolylineMovesEdgesAndMeetsAtCorners) {
    TPoint open[] = {P(0, 0), P(10, 0), P(10, 10)};
    OffsetPolyline(open, 3, F(1), false);
    // The left normal of the first edge points to +y on screen coordinates: (0, 1).
    EXPECT_EQ(open[0], P(0, 1));
    EXPECT_EQ(open[1], P(9, 1));
    EXPECT_EQ(open[2], P(9, 10));
    TPoint straight[] = {P(0, 0), P(5, 0), P(10, 0)};
    OffsetPolyline(straight, 3, F(2), false);
    EXPECT_EQ(straight[1], P(5, 2)) << "a parallel edge continues the previous one";
    TPoint square[] = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)};
    OffsetPolyline(square, 5, F(1), true);
    EXPECT_EQ(square[0], P(1, 1));
    EXPECT_EQ(square[2], P(9, 9));
    EXPECT_EQ(square[4], square[0]);
}

TEST(PolyGeometry, CubicsJoinAndSplit) {
    const TPoint line[] = {P(0, 0), P(10, 0), P(20, 5)};
    int32_t n = 3;
    std::vector<TPoint> cubic = Taken(PolylineToCubics(line, &n), &n);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(cubic, (std::vector<TPoint>{P(0, 0), P(0, 0), P(10, 0), P(10, 0), P(10, 0), P(20, 5),
                                          P(20, 5)}));
    int32_t one = 1;
    EXPECT_EQ(PolylineToCubics(line, &one), line);

    const TPoint a[] = {P(0, 0), P(10, 0)};
    const TPoint near[] = {P(10.5, 0), P(20, 0)};
    const TPoint far[] = {P(12, 0), P(20, 0)};
    TPointListJoin join;
    join.first = a;
    join.firstCount = 2;
    join.second = near;
    join.secondCount = 2;
    bool isCubic = true;
    std::vector<TPoint> joined = Taken(JoinPointLists(join, &n, &isCubic), &n);
    EXPECT_FALSE(isCubic);
    EXPECT_EQ(joined, (std::vector<TPoint>{P(0, 0), P(10, 0), P(20, 0)}));
    join.second = far;
    joined = Taken(JoinPointLists(join, &n, &isCubic), &n);
    EXPECT_EQ(joined, (std::vector<TPoint>{P(0, 0), P(10, 0), P(12, 0), P(20, 0)}));
    // Joined at the first list's start, the second list reversed: it ends at its first point.
    join.atFirstsEnd = false;
    join.secondReversed = true;
    const TPoint before[] = {P(-2, 0), P(-9, 0)};
    join.second = before;
    joined = Taken(JoinPointLists(join, &n, &isCubic), &n);
    EXPECT_EQ(joined, (std::vector<TPoint>{P(-9, 0), P(-2, 0), P(0, 0), P(10, 0)}));
    // With a cubic list the gap is a straight cubic segment.
    join.atFirstsEnd = true;
    join.secondReversed = false;
    join.second = far;
    join.secondCubic = true;
    join.secondCount = 2;
    joined = Taken(JoinPointLists(join, &n, &isCubic), &n);
    EXPECT_TRUE(isCubic);
    EXPECT_EQ(n, 4 + 2 + 2);
    EXPECT_EQ(joined[4], P(10, 0));
    EXPECT_EQ(joined[5], P(12, 0));

    const TPoint five[] = {P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(5, 0)};
    std::vector<TPoint> head = Taken(SplitPointList(five, 5, true, 3, &n), &n);
    EXPECT_EQ(head, (std::vector<TPoint>{P(1, 0), P(2, 0), P(3, 0)}));
    std::vector<TPoint> tail = Taken(SplitPointList(five, 5, false, 3, &n), &n);
    EXPECT_EQ(tail, (std::vector<TPoint>{P(3, 0), P(4, 0), P(5, 0)}));
    EXPECT_EQ(SplitPointList(five, 5, true, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
}

} // namespace
