/*
 * Pins down the edge cases of 16.16 fixed-point geometry: rectangles, points, lines, contour
 * records, Bezier points and ray crossings. F turns readable numbers into fixed ones; bare
 * integers such as 1 are the smallest fixed steps. Contours and Polygon pack points into vectors
 * of words, which the tests cast to the record types, so a vector must outlive the pointers taken
 * from it. The y axis points down, which decides what counts as clockwise.
 */
#include "core/numeric/fixed_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The cast cuts toward zero, so F(0.3) is 19660 rather than 19660.8. Keep v within -32768 to just
// under 32768, or the result does not fit a Fixed.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// A rectangle of zero width is both empty and valid, while one with its sides reversed is empty
// and not valid. Neither answer can stand in for the negation of the other.
TEST(FixedGeometry, EmptyAndValidAreNotOpposites) {
    struct Case {
        TRect r;
        bool empty, valid;
    } const cases[] = {
        {{0, 0, F(2), F(2)}, false, true},
        {{F(1), 0, F(1), F(2)}, true, true}, // zero width
        {{F(2), 0, F(1), F(2)}, true, false},
        {{0, F(3), F(1), F(2)}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.Empty(), c.empty);
        EXPECT_EQ(c.r.Valid(), c.valid);
    }
}

// Contains takes in all four edges, even of a rectangle without width, whereas Intersects wants an
// overlap with area. Two rectangles that share only the edge x = 2 therefore do not intersect, and
// their & is the zero rectangle, not a sliver at x = 2.
TEST(FixedGeometry, ContainsCountsEdgesAndTouchingDoesNotIntersect) {
    const TRect line{F(1), 0, F(1), F(4)};
    EXPECT_TRUE(line.Contains(TPoint{F(1), 0}));
    EXPECT_TRUE(line.Contains(TPoint{F(1), F(4)}));
    EXPECT_FALSE(line.Intersects(TRect{F(1), 0, F(3), F(4)}));

    const TRect a{0, 0, F(2), F(2)};
    const TRect b{F(2), 0, F(4), F(2)};
    EXPECT_TRUE(a.Contains(TPoint{F(2), F(2)}));
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_EQ(a & b, TRect{});
    EXPECT_TRUE(a.Intersects(TRect{F(1), F(1), F(3), F(3)}));
    EXPECT_TRUE(a.Contains(TRect{0, 0, F(2), F(1)}));
    EXPECT_FALSE(a.Contains(TRect{0, 0, F(3), F(1)}));
}

// An empty operand adds nothing to a full one. When both are empty the two operators differ: |
// gives back its left operand, but |= takes over the right one.
TEST(FixedGeometry, UnionsOfEmptyOperands) {
    const TRect e1{F(5), F(5), F(5), F(9)};
    const TRect e2{F(1), F(1), 0, 0};
    const TRect full{0, 0, F(2), F(2)};
    EXPECT_EQ(e1 | e2, e1);
    TRect r = e1;
    r |= e2;
    EXPECT_EQ(r, e2);
    EXPECT_EQ(e1 | full, full);
    EXPECT_EQ(full | e1, full);
    EXPECT_EQ(full | TRect(F(1), F(1), F(3), F(4)), TRect(0, 0, F(3), F(4)));

    // Adding a point stretches even an empty rectangle, and the corner at (0, 0) counts: with x =
    // -1 and y = 5 the result runs from -1 to 0 and from 0 to 5.
    TRect origin{};
    origin |= TPoint{F(-1), F(5)};
    EXPECT_EQ(origin, TRect(F(-1), 0, 0, F(5)));
}

// The sum of two sides at 0x7FFF0000 does not fit 32 bits, so it must not be formed in a Fixed.
// Halves go up: (0 + 1) / 2 gives 1 and (-3 + 0) / 2 gives -1.
TEST(FixedGeometry, CenterDoesNotOverflow) {
    EXPECT_EQ(TRect(0x7FFF0000, 0, 0x7FFF0000, 0).Center(), TPoint(0x7FFF0000, 0));
    EXPECT_EQ(TRect(0, 0, 1, 1).Center(), TPoint(1, 1));
    EXPECT_EQ(TRect(-3, -3, 0, 0).Center(), TPoint(-1, -1));
}

// Conversion to tagRECT and assignment to TIntRect round the width and keep it, while the TIntRect
// constructor rounds each side alone. For 0.5 to 1.4 the width 0.9 becomes 1, giving 0 to 1;
// rounded alone, both sides become 1 and the rectangle vanishes.
TEST(FixedGeometry, IntervalRuleRoundsBothEndsTogether) {
    struct Case {
        double left, right;
        int32_t wantLeft, wantRight;
        int16_t ctorLeft, ctorRight;
    } const cases[] = {
        {0.5, 1.4, 0, 1, 1, 1},
        {0.3, 1.9, 0, 2, 0, 2},
        {0.9, 2.2, 1, 2, 1, 2},
        {0.6, 1.6, 1, 2, 1, 2},
    };
    for (const auto& c : cases) {
        const TRect r{F(c.left), F(c.left), F(c.right), F(c.right)};
        const tagRECT w = r;
        EXPECT_EQ(w, (tagRECT{c.wantLeft, c.wantLeft, c.wantRight, c.wantRight})) << c.left;
        TIntRect assigned;
        assigned = r;
        EXPECT_EQ(assigned.left, c.wantLeft);
        EXPECT_EQ(assigned.right, c.wantRight);
        const TIntRect built(r);
        EXPECT_EQ(built.left, c.ctorLeft);
        EXPECT_EQ(built.right, c.ctorRight);
    }
}

// Halves go toward positive infinity, not away from zero: -1.5 becomes -1 and -2.5 becomes -2.
TEST(FixedGeometry, PointsRoundHalfUp) {
    const tagPOINT p = TPoint{F(1.5), F(-1.5)};
    EXPECT_EQ(p, (tagPOINT{2, -1}));
    const TIntPoint ip = TPoint{F(-2.5), F(3.49)};
    EXPECT_EQ(ip, (TIntPoint{-2, 3}));
    EXPECT_EQ(TPoint(TIntPoint{-3, 7}), TPoint(F(-3), F(7)));
    EXPECT_EQ(TPoint(1, 2) + 5, TPoint(6, 7));
}

TEST(FixedGeometry, ArithmeticAndConstruction) {
    TRect r;
    r = TPoint{F(3), F(4)};
    EXPECT_EQ(r, TRect(0, 0, F(3), F(4)));
    r = tagRECT{1, 2, 3, 4};
    EXPECT_EQ(r, TRect(F(1), F(2), F(3), F(4)));
    EXPECT_EQ(TCRect(TIntRect{-1, 2, 3, 4}), TRect(F(-1), F(2), F(3), F(4)));
    // Offset moves (1, 2, 3, 4) to (2, 2, 4, 4), and Inset by 1 then brings opposite sides
    // together at 3. The order of the chain does not matter to the sum, but each call must hand
    // back r itself.
    r.Offset(F(1), 0).Inset(F(1));
    EXPECT_EQ(r, TRect(F(3), F(3), F(3), F(3)));
    EXPECT_EQ(r.Length(1), 0);
    TRect big{F(1), F(2), F(3), F(4)};
    big *= F(2);
    EXPECT_EQ(big, TRect(F(2), F(4), F(6), F(8)));
    // Division by zero does not trap: each of these positive sides becomes -1, the raw fixed
    // value.
    big /= 0;
    EXPECT_EQ(big, TRect(-1, -1, -1, -1));
    TRect turned{F(2), F(3), F(1), F(0)};
    EXPECT_EQ(turned.Validate(), TRect(F(1), 0, F(2), F(3)));
    // A line lying on the rectangle's top edge counts as inside and is only cut to its width; one
    // wholly outside becomes the zero line.
    TLine onTop{F(-1), 0, F(5), 0};
    onTop &= TRect{0, 0, F(4), F(4)};
    EXPECT_EQ(onTop, (TLine{0, 0, F(4), 0}));
    TLine outside{F(5), F(5), F(6), F(6)};
    outside &= TRect{0, 0, F(4), F(4)};
    EXPECT_EQ(outside, TLine{});
}

// Subtract keeps the part of the area on the point's side of r. With p at x = 1, left of r's 4,
// the right side moves from 10 to 4 and the other sides stay. A point inside r leaves no such
// part, so the area shrinks to an empty rectangle at that point.
TEST(FixedGeometry, SubtractNarrowsOnThePointsSide) {
    const TRect area{0, 0, F(10), F(10)};
    const TRect r{F(4), F(4), F(6), F(6)};
    struct Case {
        TPoint p;
        TRect want;
    } const cases[] = {
        {{F(5), F(5)}, {F(5), F(5), F(5), F(5)}}, {{F(1), F(5)}, {0, 0, F(4), F(10)}},
        {{F(8), F(5)}, {F(6), 0, F(10), F(10)}},  {{F(5), F(1)}, {0, 0, F(10), F(4)}},
        {{F(5), F(8)}, {0, F(6), F(10), F(10)}},
    };
    for (const auto& c : cases) {
        TRect a = area;
        a.Subtract(r, c.p);
        EXPECT_EQ(a, c.want);
    }
}

// The point is a direction from the centre, not a position, and a full turn is 0x10000 with 0x4000
// pointing down. Scaling by the half sides makes (4, 2) in the 8 by 4 rectangle a diagonal, hence
// 0x2000 instead of a flatter angle. A rectangle without width answers 0.
TEST(FixedGeometry, PointToAngleOnTheInscribedEllipse) {
    const TRect square{0, 0, F(4), F(4)};
    EXPECT_EQ(square.FxPtToAngle(TPoint{F(1), 0}), 0);
    EXPECT_EQ(square.FxPtToAngle(TPoint{0, F(1)}), 0x4000);
    EXPECT_EQ(square.FxPtToAngle(TPoint{F(-1), 0}), 0x8000);
    const TRect wide{0, 0, F(8), F(4)};
    EXPECT_EQ(wide.FxPtToAngle(TPoint{F(4), F(2)}), 0x2000);
    EXPECT_EQ(TRect(0, 0, 0, F(4)).FxPtToAngle(TPoint{F(1), F(1)}), 0);
}

// A record of contours built in a vector of words.
std::vector<int32_t> Contours(const std::vector<std::vector<TPoint>>& contours) {
    // Layout: the number of contours, then for each its number of points followed by x, y pairs. A
    // single contour holding (1, 2) becomes 1, 1, 1, 2.
    std::vector<int32_t> words{static_cast<int32_t>(contours.size())};
    for (const auto& c : contours) {
        words.push_back(static_cast<int32_t>(c.size()));
        for (const auto& p : c) {
            words.push_back(p.x);
            words.push_back(p.y);
        }
    }
    return words;
}

TEST(FixedGeometry, ContourWalks) {
    auto words = Contours({{{1, 2}}, {{3, 4}, {5, 6}}});
    auto* list = reinterpret_cast<TPolygons*>(words.data());
    EXPECT_EQ(list->ByteSize(), 4u + 12u + 20u);
    ASSERT_NE((*list)[1], nullptr);
    EXPECT_EQ((*list)[1]->points[1], TPoint(5, 6));
    // Index -1 means the first contour, and an index past the last gives null.
    EXPECT_EQ((*list)[-1], list->NextContour(nullptr));
    EXPECT_EQ((*list)[2], nullptr);

    auto none = Contours({});
    auto* empty = reinterpret_cast<const TPolygons*>(none.data());
    EXPECT_EQ(empty->ByteSize(), 4u);
    // With no contours the unbounded walk still returns the address where a first one would start.
    // Check the count before reading through it; the index operator does so and gives null.
    EXPECT_EQ(empty->NextContour(nullptr), empty->contours);
    EXPECT_EQ((*empty)[0], nullptr);
}

TEST(FixedGeometry, BoundedWalksKeepWithinTheRecordsBytes) {
    auto words = Contours({{{1, 2}}, {{3, 4}, {5, 6}}});
    const auto whole = static_cast<uint32_t>(4 * words.size());
    auto* list = reinterpret_cast<const TPolygons*>(words.data());
    EXPECT_EQ(list->ByteSize(whole), whole);
    EXPECT_EQ(list->ByteSize(whole + 8), whole) << "bytes beyond the record are not its";
    const TPolygon* first = list->NextContour(nullptr, whole);
    ASSERT_EQ(first, list->contours);
    const TPolygon* second = list->NextContour(first, whole);
    ASSERT_EQ(second, list->NextContour(first));
    EXPECT_EQ(list->NextContour(second, whole), nullptr);
    // Cut short, a contour that does not lie whole within the bytes is none.
    EXPECT_EQ(list->ByteSize(whole - 1), 0u);
    // One byte less cuts into the last point of the second contour, so that contour is refused
    // although its start and count are still within the bytes.
    EXPECT_EQ(list->NextContour(first, whole - 1), nullptr);
    EXPECT_EQ(list->NextContour(nullptr, 3), nullptr);
    struct Case {
        const char* what;
        size_t word;
        int32_t value;
    };
    // Counts that a damaged record may hold: each makes the record too short, never a walk
    // outside it (the unbounded walk jumps gigabytes for them).
    for (const Case& c :
         {Case{"a huge point count", 1, 0x7FFFFFFF}, Case{"a negative point count", 4, -1},
          Case{"more contours than the bytes hold", 0, 0x40000000},
          Case{"a negative contour count", 0, -2}}) {
        // Each case damages its own copy. In this record word 0 counts the contours, and words 1
        // and 4 count the points of the first and second.
        auto bad = words;
        bad[c.word] = c.value;
        auto* damaged = reinterpret_cast<TPolygons*>(bad.data());
        EXPECT_EQ(damaged->ByteSize(whole), 0u) << c.what;
    }
    auto quadratic = std::vector<int32_t>{1, 0x40000000, 0};
    auto* q = reinterpret_cast<const TQuadratics*>(quadratic.data());
    EXPECT_EQ(q->ByteSize(12), 0u) << "a point count whose flag words alone overflow 32 bits";
    EXPECT_EQ(q->NextContour(nullptr, 12), nullptr);
    // 0x40000000 points take 0x2000000 flag words and 0x80000000 coordinate words, over 8 GiB in
    // all, so the size has to be computed in 64 bits to be compared with a limit.
    EXPECT_EQ(TQuadratic::BytesOf(0x40000000), 4 * (1 + 0x2000000ull + 0x80000000ull));
    // Contour count, point count, one flag word and two coordinates: five words, 20 bytes.
    auto one = std::vector<int32_t>{1, 1, 0, 7, 8};
    EXPECT_EQ(reinterpret_cast<const TQuadratics*>(one.data())->ByteSize(20), 20u);
}

TEST(FixedGeometry, QuadraticFlagWords) {
    // 33 points: two flag words; point 0 in bit 31 of the first, point 32 in bit 31 of the next.
    std::vector<uint32_t> words(1 + 1 + 2 + 2 * 33);
    words[0] = 1;
    words[1] = 33;
    words[2] = 0x40000000; // point 1 off the curve
    words[3] = 0x80000000; // point 32
    auto* list = reinterpret_cast<TQuadratics*>(words.data());
    const TQuadratic* q = (*list)[0];
    EXPECT_FALSE(q->OffCurve(0));
    EXPECT_TRUE(q->OffCurve(1));
    EXPECT_FALSE(q->OffCurve(31));
    EXPECT_TRUE(q->OffCurve(32));
    // Even a contour without points has one flag word; a second begins with point 33.
    EXPECT_EQ(TQuadratic::FlagWords(0), 1);
    EXPECT_EQ(TQuadratic::FlagWords(32), 1);
    EXPECT_EQ(TQuadratic::FlagWords(33), 2);
    EXPECT_EQ(list->ByteSize(), 4u * words.size());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(q->Points()),
              reinterpret_cast<const uint8_t*>(words.data() + 4));

    // A cubic stores no flag words. All coordinates here are zero, so the different answers for 3
    // and 4 come from the index: ends of curves fall on every third point.
    std::vector<int32_t> cubic{4, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto* c = reinterpret_cast<const TCubic*>(cubic.data());
    EXPECT_FALSE(c->OffCurve(3));
    EXPECT_TRUE(c->OffCurve(4));
}

TEST(FixedGeometry, BezierPointsExactAtBothEnds) {
    // Fractions such as -3.3 and a far point such as 9999 would expose any rounding drift, yet
    // parameters 0 and kFixedOne must return the end points to the last bit.
    const TPoint p0{F(-3.3), F(7.1)}, p1{F(100.7), F(-20)}, p2{F(5.5), F(0.25)},
        p3{F(-0.4), F(9999)};
    TPoint out;
    TQuadratic::ComputeAt(&out, p0, p1, p2, 0);
    EXPECT_EQ(out, p0);
    TQuadratic::ComputeAt(&out, p0, p1, p2, kFixedOne);
    EXPECT_EQ(out, p2);
    TCubic::ComputeAt(&out, p0, p1, p2, p3, 0);
    EXPECT_EQ(out, p0);
    TCubic::ComputeAt(&out, p0, p1, p2, p3, kFixedOne);
    EXPECT_EQ(out, p3);
    // Halfway the weights are 1/4, 1/2 and 1/4: x = (0 + 2 * 2 + 4) / 4 = 2 and y = (0 + 2 * 2 +
    // 0) / 4 = 1.
    TQuadratic::ComputeAt(&out, {0, 0}, {F(2), F(2)}, {F(4), 0}, kFixedOne / 2);
    EXPECT_EQ(out, TPoint(F(2), F(1)));
}

// Dropping the contour count leaves the point count and its points, which is the layout of a
// single TPolygon.
std::vector<int32_t> Polygon(const std::vector<TPoint>& points) {
    auto words = Contours({points});
    words.erase(words.begin());
    return words;
}

TEST(FixedGeometry, RightIsInsideBothWaysAndShortPolygons) {
    const std::vector<TPoint> clockwise{{0, 0}, {F(4), 0}, {F(4), F(2)}, {0, F(2)}};
    auto cw = Polygon(clockwise);
    EXPECT_TRUE(reinterpret_cast<const TPolygon*>(cw.data())->RightIsInside());
    // The same points in reverse order trace the same outline the other way, so the answer must
    // flip.
    auto ccw = Polygon({clockwise.rbegin(), clockwise.rend()});
    EXPECT_FALSE(reinterpret_cast<const TPolygon*>(ccw.data())->RightIsInside());
    const std::vector<TPoint> slanted{{0, 0}, {F(4), F(4)}, {0, F(4)}};
    auto tri = Polygon(slanted);
    EXPECT_TRUE(reinterpret_cast<const TPolygon*>(tri.data())->RightIsInside());
    auto triBack = Polygon({slanted.rbegin(), slanted.rend()});
    EXPECT_FALSE(reinterpret_cast<const TPolygon*>(triBack.data())->RightIsInside());

    // Fewer than two points (the record holds only what its count says): false, nothing read.
    for (const auto& pts : {std::vector<TPoint>{}, std::vector<TPoint>{{F(1), F(1)}}}) {
        auto words = Polygon(pts);
        EXPECT_FALSE(reinterpret_cast<const TPolygon*>(words.data())->RightIsInside());
    }
    EXPECT_FALSE(TPolygon::RightIsInside(nullptr, 4));
}

// A ring of points answers as the polygon of them; a self-crossing outline goes by the side of
// its first edge, whatever its area adds up to (a bow tie's lobes cancel).
TEST(FixedGeometry, RightIsInsideOfARingGoesByItsFirstEdge) {
    // Both bow ties have a signed area of 16 - 16 = 0, so area cannot decide. Repeated points make
    // edges of no length, which have no right side and must be passed over; if nothing but such
    // edges exists, the answer is false.
    const struct {
        const char* what;
        std::vector<TPoint> points;
        bool right;
    } cases[] = {
        {"clockwise", {{0, 0}, {F(4), 0}, {F(4), F(2)}, {0, F(2)}}, true},
        {"anticlockwise", {{0, F(2)}, {F(4), F(2)}, {F(4), 0}, {0, 0}}, false},
        {"bow tie, first edge over its lobe", {{0, 0}, {F(4), 0}, {0, F(4)}, {F(4), F(4)}}, true},
        {"bow tie, first edge under its lobe", {{0, F(4)}, {F(4), F(4)}, {0, 0}, {F(4), 0}}, false},
        {"clockwise, its first point repeated",
         {{F(10), F(10)}, {F(10), F(10)}, {F(30), F(10)}, {F(30), F(30)}, {F(10), F(30)}},
         true},
        {"anticlockwise, repeats and a closing copy",
         {{0, 0}, {0, 0}, {0, F(2)}, {F(4), F(2)}, {F(4), F(2)}, {F(4), 0}, {0, 0}},
         false},
        {"one point repeated", {{F(1), F(1)}, {F(1), F(1)}, {F(1), F(1)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bare array and the packed record must agree on each outline.
        EXPECT_EQ(TPolygon::RightIsInside(c.points.data(), int32_t(c.points.size())), c.right);
        auto words = Polygon(c.points);
        EXPECT_EQ(reinterpret_cast<const TPolygon*>(words.data())->RightIsInside(), c.right);
    }
}

TEST(FixedGeometry, BoundsOfPolygons) {
    auto words = Polygon({{F(2), F(-1)}, {F(-3), F(5)}, {F(1), F(1)}});
    TRect r;
    EXPECT_EQ(reinterpret_cast<const TPolygon*>(words.data())->Bounds(&r), &r);
    EXPECT_EQ(r, TRect(F(-3), F(-1), F(2), F(5)));
    auto none = Polygon({});
    // Filled with other values first, so that the zero rectangle for no points proves Bounds
    // writes its result instead of leaving it alone.
    r = TRect{1, 2, 3, 4};
    reinterpret_cast<const TPolygon*>(none.data())->Bounds(&r);
    EXPECT_EQ(r, TRect{});
}

TEST(FixedGeometry, RayCrossesEdgesSpanningTheWholeRange) {
    // Differences of 33 bits whose product needs more than 64: the crossing is still found.
    constexpr Fixed kMost = INT32_MAX, kLeast = INT32_MIN;
    // This edge follows x + y = -1, and a crossing counts only when it lies strictly left of the
    // point. At y = 0 it is at x = -1, so (1, 0) sees it and (-1, 0), which sits on the edge, does
    // not.
    const TPoint start{kMost, kLeast}, end{kLeast, kMost};
    EXPECT_TRUE(RayCrossesEdge({kMost, (1 << 30) - 50}, start, end, 0));
    EXPECT_FALSE(RayCrossesEdge({kLeast, (1 << 30) - 50}, start, end, 0));
    EXPECT_TRUE(RayCrossesEdge({1, 0}, start, end, 0)); // the edge crosses y = 0 at x = -1
    EXPECT_FALSE(RayCrossesEdge({-1, 0}, start, end, 0));
}

} // namespace
