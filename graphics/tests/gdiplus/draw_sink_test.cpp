// The draw sinks (the path sink and the direct stroke and fill sinks) and the curve expanders.
#include "graphics/gdiplus/draw_sink.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "graphics/gdiplus/curve_expanders.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using HostGraphics::TBrush;
using HostGraphics::TGraphicsStatus;
using TFloatMatrix = HostGraphics::TMatrix;
using HostGraphics::TPen;
using HostGraphics::TPointF;
using Sorvex::Win::TDirectFillSink;
using Sorvex::Win::TDirectStrokeSink;
using Sorvex::Win::TGDIPlusDrawSink;
using Sorvex::Win::TGraphicsPathSink;
using Sorvex::Win::XGDIPlusFocus;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// 16.16 fixed point: the whole part sits in the upper 16 bits, so FK(4) is 0x40000 and the
// expanders should give it back as the float 4.
constexpr Fixed FK(int v) {
    return v << 16;
}

// A contour list in a memory-manager block of exactly its words, freed with the holder.
template <typename T>
struct TContours {
    // Owned by the holder. Its type only tells the expander which layout to expect, since the
    // contents are raw 32-bit words.
    T* list;
    // Size of the block in bytes, handed to the expanders as the record's limit. It matches the
    // words exactly, with no slack, so that the refusal cases below really end where their lists
    // end.
    uint32_t bytes;
    explicit TContours(const std::vector<int32_t>& words)
        : list(static_cast<T*>(SiMalloc(static_cast<uint32_t>(words.size() * 4)))),
          bytes(static_cast<uint32_t>(words.size() * 4)) {
        std::memcpy(static_cast<void*>(list), words.data(), bytes);
    }
    ~TContours() { Free(list); }
};

// One quadratic contour from its off-curve flag words and points.
std::vector<int32_t> Quadratic(const std::vector<uint32_t>& offBits,
                               const std::vector<TPoint>& points) {
    // The layout is the contour count, the point count, the flag words, then x and y for each
    // point. Flags run one bit per point from the top bit down, so 0x40000000 marks point 1. The
    // caller must pass one word for every 32 points or part of it, because nothing here pads them.
    std::vector<int32_t> words = {1, static_cast<int32_t>(points.size())};
    for (uint32_t w : offBits)
        words.push_back(static_cast<int32_t>(w));
    for (const TPoint& p : points) {
        words.push_back(p.x);
        words.push_back(p.y);
    }
    return words;
}

// Expands a list that holds exactly one contour. NextSize gives the room needed, Next writes the
// points and returns how many there are, and the vector is then cut down to that number. The
// capacity may therefore be larger than the result but never smaller.
std::vector<TPointF> Expand(const std::vector<int32_t>& words) {
    TContours<TQuadratics> contours(words);
    XGDIPlusFocus::TQuadraticExpander expander(contours.list, contours.bytes);
    int32_t capacity = 0;
    EXPECT_TRUE(expander.NextSize(capacity));
    std::vector<TPointF> out(static_cast<size_t>(capacity));
    out.resize(static_cast<size_t>(expander.Next(out.data())));
    EXPECT_LE(out.size(), static_cast<size_t>(capacity));
    // A second call must find no further contour, which also shows that Next moved past the first
    // one.
    EXPECT_FALSE(expander.NextSize(capacity));
    return out;
}

// Whether the call threw a drawing-layer failure.
bool FailsInDrawing(const std::function<void()>& call) {
    // Exceptions here are thrown as pointers and have to be released by whoever catches them.
    // Something that is not a CException passes through to the test framework.
    try {
        call();
    } catch (CException* e) {
        // The type is asked before Release, since the object may be gone afterwards.
        const bool drawing = dynamic_cast<CGDIPlusException*>(e) != nullptr;
        e->Release();
        return drawing;
    }
    return false;
}

// Compares with a tolerance, because control points at two thirds of the way are not exact in
// float.
void ExpectPoint(TPointF p, float x, float y) {
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
}

// Lets one loop run the same figures through each kind of sink.
enum class TSinkKind { kPath, kStroke, kFill };

// Runs `figures` into a sink of the kind over the focus, and draws what a path sink collected
// with the pen and the brush.
void DrawThrough(TSinkKind kind, TOffscreenFocus& o, const TFloatMatrix* figure,
                 const std::function<void(TGDIPlusDrawSink&)>& figures) {
    // Pen and brush are declared ahead of the switch so that they outlive the sink that uses them.
    const TPen pen(kBlack, 3);
    const TBrush brush = TBrush::Solid(kBlack);
    switch (kind) {
    case TSinkKind::kPath: {
        // A path sink only collects, so nothing reaches the surface until the two calls after the
        // figures. Filling and stroking both happen, so a figure expected to leave no mark is
        // tested for both.
        TGraphicsPathSink sink(o.focus, figure);
        figures(sink);
        sink.FillPath(o.G(), brush, false);
        sink.DrawPath(o.G(), pen);
        break;
    }
    case TSinkKind::kStroke: {
        // A direct sink draws while the figures are being added, so there is no later drawing
        // step. The sink ends with this block, before the caller reads any pixels.
        TDirectStrokeSink sink(pen, o.focus, figure);
        figures(sink);
        break;
    }
    case TSinkKind::kFill: {
        TDirectFillSink sink(brush, false, o.focus, figure);
        figures(sink);
        break;
    }
    }
}

const char* Name(TSinkKind kind) {
    return kind == TSinkKind::kPath ? "path" : kind == TSinkKind::kStroke ? "stroke" : "fill";
}

} // namespace

// ---- expanders ----

TEST(CurveExpanders, OffCurveOvalClosesAfterTwentyFourPoints) {
    // Eight points, all of them off the curve, so the expander has to make up its own starting
    // point on the curve.
    const std::vector<TPoint> ring = {{FK(2), 0}, {FK(4), FK(2)},  {FK(4), FK(4)},  {FK(2), FK(6)},
                                      {0, FK(6)}, {FK(-2), FK(4)}, {FK(-2), FK(2)}, {0, 0}};
    // The top eight bits are set, one for each of points 0 to 7.
    std::vector<TPointF> out = Expand(Quadratic({0xFF000000u}, ring));
    // One starting point and three more for each of the eight curves: 1 + 8 * 3 = 25. The
    // assertion stops the test before out[24] could be read past the end.
    ASSERT_EQ(out.size(), 25u);
    ExpectPoint(out[0], 3, 1); // the midpoint of points 0 and 1
    ExpectPoint(out[24], out[0].x, out[0].y);
}

TEST(CurveExpanders, OnCurvePointsBecomeStraightCubics) {
    std::vector<TPointF> out = Expand(Quadratic({0}, {{0, 0}, {FK(4), 0}, {FK(4), FK(4)}}));
    ASSERT_EQ(out.size(), 7u); // 3n - 2, not closed
    // Both control points lie at the midpoint of the side from (0, 0) to (4, 0). The second side
    // likewise fills entries 4 and 5, and its end is entry 6.
    ExpectPoint(out[1], 2, 0);
    ExpectPoint(out[2], 2, 0);
    ExpectPoint(out[6], 4, 4);
}

TEST(CurveExpanders, OnOffOnGivesOneCubic) {
    std::vector<TPointF> out =
        Expand(Quadratic({0x40000000u}, {{0, 0}, {FK(3), FK(3)}, {FK(6), 0}}));
    ASSERT_EQ(out.size(), 4u);
    ExpectPoint(out[0], 0, 0);
    // Each control point lies two thirds of the way from its end to the off-curve point (3, 3): 0
    // + 2/3 * 3 = 2 from the first end, and 6 + 2/3 * (3 - 6) = 4 from the last.
    ExpectPoint(out[1], 2, 2);
    ExpectPoint(out[2], 4, 2);
    ExpectPoint(out[3], 6, 0);
}

TEST(CurveExpanders, ThirtyThreePointContourWrapsToItsRealPointZero) {
    // Point 0 is off the curve and lies after two words of flags; points 1 to 32 are on it.
    std::vector<TPoint> points = {{0, FK(30)}};
    for (int i = 1; i <= 32; ++i)
        points.push_back({FK(i), 0});
    // 33 points need two flag words. If the points were taken to start after the first word, the
    // second one would be read as an x and point 1 would come out as (30, 1) instead of (1, 0).
    std::vector<TPointF> out = Expand(Quadratic({0x80000000u, 0}, points));
    ASSERT_EQ(out.size(), 97u); // P1, 31 straight cubics, the curve through P0, the closing P1
    // Point 0 is off the curve, so the contour starts at point 1.
    ExpectPoint(out[0], 1, 0);
    // The 31 straight cubics take three entries each after the start, so the last of them ends at
    // index 93.
    ExpectPoint(out[93], 32, 0);
    // The curve from P32 through the real P0 back to P1.
    ExpectPoint(out[94], 32 + 2.0f / 3 * (0 - 32), 2.0f / 3 * 30);
    // The control points come to about (10.67, 20) and (0.33, 20). Both depend on the height 30 of
    // point 0, so a wrong point 0 would show here.
    ExpectPoint(out[95], 1 + 2.0f / 3 * (0 - 1), 2.0f / 3 * 30);
    ExpectPoint(out[96], 1, 0);
}

TEST(CurveExpanders, EmptyListsAndCubics) {
    // A list of zero contours is valid: NextSize returns false and leaves the capacity as it was,
    // hence the starting value of -1.
    TContours<TQuadratics> none({0});
    XGDIPlusFocus::TQuadraticExpander empty(none.list, none.bytes);
    int32_t capacity = -1;
    EXPECT_FALSE(empty.NextSize(capacity));
    EXPECT_EQ(capacity, -1);
    EXPECT_EQ(empty.ContourCount(), 0);
    // A null list counts as empty even with a size of 100 bytes, and is not refused.
    XGDIPlusFocus::TQuadraticExpander absent(nullptr, 100);
    EXPECT_FALSE(absent.NextSize(capacity));
    // Cubic contours carry no flag words: a count of 4 with its four points, then a count of 1
    // with the point (5, 5).
    TContours<TCubics> cubics({2, 4, 0, 0, FK(1), 0, FK(2), 0, FK(3), 0, 1, FK(5), FK(5)});
    XGDIPlusFocus::TCubicExpander expander(cubics.list, cubics.bytes);
    EXPECT_EQ(expander.ContourCount(), 2);
    ASSERT_TRUE(expander.NextSize(capacity));
    // Cubic points are passed on as they are, so the capacity equals the count of points.
    EXPECT_EQ(capacity, 4);
    std::vector<TPointF> out(4);
    EXPECT_EQ(expander.Next(out.data()), 4);
    ExpectPoint(out[3], 3, 0);
    ASSERT_TRUE(expander.NextSize(capacity));
    EXPECT_EQ(expander.Next(out.data()), 1);
    ExpectPoint(out[0], 5, 5);
    EXPECT_FALSE(expander.NextSize(capacity));
}

// The counts in a list are checked against the size of its block. A list that claims too much
// raises a drawing failure, but the contours before the bad one can still be read.
TEST(CurveExpanders, ListsClaimingMoreThanTheirRecordAreRefused) {
    struct TCase {
        const char* what;
        bool quadratic;
        std::vector<int32_t> words;
        int32_t goodContours; // contours read before the refusal
    };
    // The count 1 << 28 is there for the arithmetic: at 8 bytes a point it comes to 2^31 bytes,
    // which no longer fits a signed 32-bit integer. The 33-point case has one flag word where two
    // are needed, and the second-contour case uses up all five words on its first contour.
    const TCase cases[] = {
        {"no room for the contour's count", true, {1}, 0},
        {"more points than the record holds", true, {1, 5, 0, 0, 0}, 0},
        {"a count no record can hold", true, {1, 1 << 28, 0, 0, 0}, 0},
        {"a negative count", true, {1, -3, 0, 0, 0}, 0},
        {"a second contour past the end", true, {2, 1, 0, 0, 0}, 1},
        {"the flags of 33 points in one word", true, {1, 33, 0}, 0},
        {"cubic points past the end", false, {1, 4, 0, 0, 0, 0}, 0},
        {"a cubic contour count past the end", false, {3, 1, 0, 0, 1, 0, 0}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TContours<TQuadratics> list(c.words);
        // Both expanders are built for every case, over the same words, and outside the guarded
        // call. Construction must therefore accept a bad list, and the refusal has to come while
        // reading.
        XGDIPlusFocus::TQuadraticExpander quadratics(list.list, list.bytes);
        XGDIPlusFocus::TCubicExpander cubics(reinterpret_cast<TCubics*>(list.list), list.bytes);
        // One arm is cast to the base so that both arms share a type. The result is a reference to
        // the chosen expander, not a copy.
        XGDIPlusFocus::TExpandToCubic& expander =
            c.quadratic ? static_cast<XGDIPlusFocus::TExpandToCubic&>(quadratics) : cubics;
        // Lives outside the lambda to survive the throw, and goes up only after Next has returned,
        // so it counts contours read in full.
        int32_t read = 0;
        EXPECT_TRUE(FailsInDrawing([&] {
            int32_t capacity = 0;
            std::vector<TPointF> out;
            while (expander.NextSize(capacity)) {
                out.resize(static_cast<size_t>(capacity));
                expander.Next(out.data());
                ++read;
            }
        }));
        EXPECT_EQ(read, c.goodContours);
    }
}

// ---- sinks ----

TEST(DrawSinks, ZeroSizedFiguresDrawNothingInAnySink) {
    const std::function<void(TGDIPlusDrawSink&)> figures[] = {
        [](TGDIPlusDrawSink& s) { s.AddRectangle(10, 10, 0, 20); },
        [](TGDIPlusDrawSink& s) { s.AddRectangle(10, 10, 20, 0); },
        [](TGDIPlusDrawSink& s) { s.AddEllipse(10, 10, 0, 20); },
        [](TGDIPlusDrawSink& s) { s.AddEllipse(10, 10, 20, 0); },
        [](TGDIPlusDrawSink& s) { s.AddArc(10, 10, 0, 20, 0, 180); },
        [](TGDIPlusDrawSink& s) { s.AddArc(10, 10, 20, 0, 0, 180); },
        // In the direct sinks a scale of 0 in the local transformation makes a side 0 too (the
        // path sink maps its path as a whole at the end).
        [](TGDIPlusDrawSink& s) {
            // The width of 20 becomes 0 once scaled, although the figure's own sides are not zero.
            s.Scale(0, 1);
            s.AddRectangle(10, 10, 20, 20);
            s.AddEllipse(10, 10, 20, 20);
        },
    };
    for (TSinkKind kind : {TSinkKind::kPath, TSinkKind::kStroke, TSinkKind::kFill}) {
        // The path sink leaves out the last entry, so the scaling figure has to stay last in the
        // array.
        const size_t count = std::size(figures) - (kind == TSinkKind::kPath ? 1 : 0);
        for (size_t index = 0; index < count; ++index) {
            SCOPED_TRACE(testing::Message() << Name(kind) << " sink, figure " << index);
            TOffscreenFocus o(40, kWhite);
            DrawThrough(kind, o, nullptr, figures[index]);
            EXPECT_EQ(o.CountOther(kWhite), 0);
        }
    }
}

TEST(DrawSinks, TwoPointPolygonIsAnOpenLineInAPathAndADrawnPolygonWhenStroked) {
    const TPointF two[2] = {{5, 20}, {35, 20}};
    // All three sinks share this surface. It must still be white after the path and fill blocks,
    // so that check comes before the stroke sink draws.
    TOffscreenFocus o(40, kWhite);
    {
        TGraphicsPathSink path(o.focus, nullptr);
        path.AddPolygon(two, 2);
        const HostGraphics::TPath& p = path.Path();
        ASSERT_EQ(p.Points().size(), 2u);
        // Two points are not closed into a figure: the last one carries no close flag.
        EXPECT_EQ(p.Types()[1] & HostGraphics::kPathPointCloseSubpath, 0);
        ExpectPoint(path.GetLastPoint(), 35, 20);
    }
    const TBrush black = TBrush::Solid(kBlack);
    const TPen pen(kBlack, 3);
    {
        TDirectFillSink fill(black, false, o.focus, nullptr);
        fill.AddPolygon(two, 2); // encloses nothing
    }
    EXPECT_EQ(o.CountOther(kWhite), 0);
    {
        TDirectStrokeSink stroke(pen, o.focus, nullptr);
        stroke.AddPolygon(two, 2);
        // Stroking a polygon leaves the sink's last point at (0, 0), whereas the path sink above
        // reports the polygon's end.
        ExpectPoint(stroke.GetLastPoint(), 0, 0);
    }
    EXPECT_EQ(o.Pixel(20, 20), kBlack);
    EXPECT_EQ(o.Pixel(20, 10), kWhite);
}

TEST(DrawSinks, ZeroLengthLineAddsNothingToAPathButIsStroked) {
    TOffscreenFocus o(40, kWhite);
    TPen round(kBlack, 6);
    // A line without length has no body, so only its caps can show. Round ones make a visible dot.
    round.SetLineCap(HostGraphics::TLineCap::kRound);
    {
        TGraphicsPathSink path(o.focus, nullptr);
        path.AddLine(20, 20, 20, 20, false);
        EXPECT_TRUE(path.Path().Empty());
        // Drawing the empty path is allowed and leaves the surface white.
        path.DrawPath(o.G(), round);
    }
    EXPECT_EQ(o.CountOther(kWhite), 0);
    {
        TDirectStrokeSink stroke(round, o.focus, nullptr);
        stroke.AddLine(20, 20, 20, 20, false);
    }
    EXPECT_EQ(o.Pixel(20, 20), kBlack); // a round dot
}

TEST(DrawSinks, KeptDotIsNudgedInDeviceX) {
    TOffscreenFocus o(20);
    TSMatrix scale;
    scale.a = scale.d = FK(4);
    // Called once the elements have been written by hand, before the matrix is given to the focus.
    scale.UpdateComplexity();
    o.focus->ConcatMatrix(scale);
    int exponent = 0;
    std::frexp(12.0f, &exponent);
    // The x of 3 lies at device 12 under the scale of 4. As 12 is 0.75 * 2^4, the exponent is 4
    // and the expected nudge is 100 * 2^-19, about 0.00019 pixels.
    const float expected = 100 * std::ldexp(1.0f, exponent - 23);
    TGraphicsPathSink sink(o.focus, nullptr);
    // With the last argument true the zero-length line is kept as two points, unlike the one in
    // the test before, which was dropped.
    sink.AddLine(3, 1, 3, 1, true);
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    ASSERT_EQ(path->Points().size(), 2u);
    // The path holds units from before the focus scale, so the distance is multiplied by 4 to
    // compare it in device pixels.
    EXPECT_NEAR(std::fabs(4 * (path->Points()[1].x - path->Points()[0].x)), expected, 1e-6);
    // The stroke sink asks the graphics' own transform, whatever the distance of the ends
    // before it: these two meet only in device pixels.
    const TFloatMatrix world(4e-8f, 0, 0, 1, 12, 0);
    // KeepDot changes this point in place. At a scale of 4e-8, x values of 3 and 3.5 both round to
    // device 12, so the nudge of 0.00019 moves the point by roughly 4768 of its own units.
    TPointF from{3, 1};
    EXPECT_TRUE(Sorvex::Win::KeepDot(world, from, {3.5f, 1}));
    EXPECT_NEAR(std::fabs(world.Apply(from).x - world.Apply({3.5f, 1}).x), expected, 1e-6);
    TPointF apart{0, 0};
    // These ends are 5 device pixels apart in y, so there is no dot to keep.
    EXPECT_FALSE(Sorvex::Win::KeepDot(world, apart, {0, 5}));
    EXPECT_FALSE(Sorvex::Win::KeepDot(TFloatMatrix(0, 0, 0, 0, 1, 1), apart, {0, 0})); // singular
}

TEST(DrawSinks, ShearOrFreeRotationStopsOnlyTheDirectSinksBoxFigures) {
    struct TCase {
        const char* what;
        std::function<void(TGDIPlusDrawSink&)> figure;
        bool stroked; // drawn by the stroke sink under a shear
        bool filled;  // drawn by the fill sink under a shear
    };
    const TPointF triangle[3] = {{-10, -10}, {10, -10}, {0, 10}};
    const TPointF bezier[4] = {{-10, 0}, {-5, -10}, {5, 10}, {10, 0}};
    const TCase cases[] = {
        {"rectangle", [](TGDIPlusDrawSink& s) { s.AddRectangle(-10, -10, 20, 20); }, false, false},
        {"ellipse", [](TGDIPlusDrawSink& s) { s.AddEllipse(-10, -10, 20, 20); }, false, false},
        {"arc", [](TGDIPlusDrawSink& s) { s.AddArc(-10, -10, 20, 20, 0, 180); }, false, false},
        {"line", [](TGDIPlusDrawSink& s) { s.AddLine(-10, 0, 10, 0, false); }, true, false},
        {"lines", [&](TGDIPlusDrawSink& s) { s.AddLines(triangle, 3); }, true, false},
        {"polygon", [&](TGDIPlusDrawSink& s) { s.AddPolygon(triangle, 3); }, true, true},
        {"béziers", [&](TGDIPlusDrawSink& s) { s.AddBeziers(bezier, 4); }, true, false},
    };
    // The shear moves x by half of y, taking the corner (-10, -10) to (-15, -10). After it, or
    // after a turn by 30 degrees, a box no longer has sides along the axes, which the direct sinks
    // need for rectangles, ellipses and arcs. Figures given by points can be mapped point by
    // point.
    const std::function<void(TGDIPlusDrawSink&)> transforms[] = {
        [](TGDIPlusDrawSink& s) { s.MultiplyTransform(TFloatMatrix(1, 0, 0.5f, 1, 0, 0)); },
        [](TGDIPlusDrawSink& s) { s.Rotate(30); },
    };
    for (const TCase& c : cases)
        for (const auto& transform : transforms)
            for (TSinkKind kind : {TSinkKind::kStroke, TSinkKind::kFill}) {
                SCOPED_TRACE(testing::Message() << c.what << " in the " << Name(kind) << " sink");
                TOffscreenFocus o(60, kWhite);
                DrawThrough(kind, o, nullptr, [&](TGDIPlusDrawSink& s) {
                    // Called first so that it applies last: the figure is sheared or turned about
                    // the origin, then moved to the middle of the surface.
                    s.Translate(30, 30);
                    transform(s);
                    c.figure(s);
                });
                const bool drawn = kind == TSinkKind::kStroke ? c.stroked : c.filled;
                EXPECT_EQ(o.CountOther(kWhite) > 0, drawn);
            }
}

// The direct sinks map box figures through scales, mirrors and quarter turns as the path sink
// maps them, arcs with their angles.
TEST(DrawSinks, DirectSinksFollowTheLocalTransformationAsThePathDoes) {
    const std::function<void(TGDIPlusDrawSink&)> transforms[] = {
        [](TGDIPlusDrawSink& s) { s.Scale(2, 0.5f); },
        [](TGDIPlusDrawSink& s) { s.Scale(-1, 1); },
        [](TGDIPlusDrawSink& s) { s.MultiplyTransform(TFloatMatrix(0, 1, -1, 0, 0, 0)); },
        [](TGDIPlusDrawSink& s) { s.MultiplyTransform(TFloatMatrix(0, -1, 1, 0, 0, 0)); },
    };
    // The arcs sweep in opposite directions because a mirror reverses the sweep. Under Scale(-1,
    // 1) an angle t becomes 180 - t, so the arc from 30 over 100 degrees becomes one from 150 over
    // -100.
    const std::function<void(TGDIPlusDrawSink&)> figures[] = {
        [](TGDIPlusDrawSink& s) { s.AddArc(-20, -10, 40, 20, 30, 100); },
        [](TGDIPlusDrawSink& s) { s.AddArc(-20, -10, 40, 20, 300, -200); },
        [](TGDIPlusDrawSink& s) { s.AddRectangle(-20, -10, 30, 15); },
        [](TGDIPlusDrawSink& s) { s.AddEllipse(-20, -10, 30, 15); },
    };
    int index = 0;
    for (const auto& transform : transforms)
        for (const auto& figure : figures) {
            // The number names the pair: divided by 4 it gives the transformation, and the
            // remainder gives the figure. So 6 is the mirror with the rectangle.
            SCOPED_TRACE(index++);
            auto draw = [&](TGDIPlusDrawSink& s) {
                s.Translate(40, 40);
                transform(s);
                figure(s);
            };
            TOffscreenFocus direct(80, kWhite), path(80, kWhite);
            // Without smoothing a pixel is either drawn or not, so faint differences in edge
            // shading do not add to the count.
            direct.G().SetSmoothingMode(HostGraphics::kSmoothingNone);
            path.G().SetSmoothingMode(HostGraphics::kSmoothingNone);
            const TPen pen(kBlack, 3);
            {
                TDirectStrokeSink sink(pen, direct.focus, nullptr);
                draw(sink);
            }
            {
                TGraphicsPathSink sink(path.focus, nullptr);
                draw(sink);
                sink.DrawPath(path.G(), pen);
            }
            const int32_t drawn = path.CountOther(kWhite);
            // Makes sure there is something to compare. It also keeps the limit below at 2 or
            // more, as 21 / 10 is 2 in whole numbers.
            ASSERT_GT(drawn, 20);
            EXPECT_LT(direct.CountDifferent(path), drawn / 10);
        }
}

TEST(DrawSinks, DirectSinksDrawInDeviceCoordinatesAndUnderTheFigureTransformation) {
    TOffscreenFocus o(60, kWhite);
    TSMatrix scale;
    scale.a = scale.d = FK(2);
    scale.UpdateComplexity();
    o.focus->ConcatMatrix(scale);
    // The figure transformation applies before the focus scale: (0, 0) moves to (5, 5) and then
    // doubles to (10, 10).
    const TFloatMatrix figure(1, 0, 0, 1, 5, 5);
    const TFloatMatrix before = o.G().WorldTransform();
    const TBrush black = TBrush::Solid(kBlack);
    {
        TDirectFillSink sink(black, false, o.focus, &figure);
        // Figure units: (0, 0) lands on device (10, 10).
        ExpectPoint(sink.DeviceMatrix().Apply({0, 0}), 10, 10);
        sink.AddRectangle(0, 0, 5, 5); // device 10 to 20
        // From here on figures are given in device pixels, past both the scale and the figure
        // transformation. DeviceMatrix still describes the mapping from figure units, as the next
        // checks show.
        sink.SetDeviceCoordinates(true);
        ExpectPoint(sink.DeviceMatrix().Apply({0, 0}), 10, 10);
        ExpectPoint(sink.InverseDeviceMatrix().Apply({10, 10}), 0, 0);
        sink.AddRectangle(40, 40, 5, 5); // device pixels 40 to 45
    }
    // The sink may leave the focus in device space, so this comes before the world transform is
    // compared with the earlier one.
    o.focus->LeaveDeviceSpace();
    EXPECT_TRUE(o.G().WorldTransform() == before); // the sink's saved state is given back
    EXPECT_EQ(o.Pixel(15, 15), kBlack);
    EXPECT_EQ(o.Pixel(22, 22), kWhite);
    EXPECT_EQ(o.Pixel(42, 42), kBlack);
    // A side still doubled by the focus scale would reach from 40 to 50 and blacken this pixel.
    EXPECT_EQ(o.Pixel(47, 47), kWhite);
}

TEST(DrawSinks, TexturesKeepToTheFocusNotToTheFigure) {
    // A two-pixel texture: black in its first column, white in its second.
    TGraphicsStatus status{};
    std::shared_ptr<HostGraphics::TBitmap> tile =
        HostGraphics::TBitmap::Create(2, 1, HostGraphics::kPixelFormat32bppARGB, &status);
    tile->SetPixel(0, 0, kBlack);
    tile->SetPixel(1, 0, kWhite);
    const TBrush texture = TBrush::Texture(tile);
    const TFloatMatrix figure(1, 0, 0, 1, 1, 0);
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "fill sink" : "path sink");
        // The background is neither black nor white, so a pixel the fill missed cannot pass for
        // part of the texture.
        TOffscreenFocus o(20, 0xFF00FF00);
        o.G().SetSmoothingMode(HostGraphics::kSmoothingNone);
        if (direct) {
            TDirectFillSink sink(texture, false, o.focus, &figure);
            sink.AddRectangle(0, 0, 10, 10);
        } else {
            TGraphicsPathSink sink(o.focus, &figure);
            sink.AddRectangle(0, 0, 10, 10);
            sink.FillPath(o.G(), texture, false);
        }
        // The figure moved by one pixel; the pattern stays where the focus has it.
        EXPECT_EQ(o.Pixel(2, 5), kBlack);
        EXPECT_EQ(o.Pixel(3, 5), kWhite);
        EXPECT_EQ(texture.Transform().IsIdentity(), true); // the caller's brush is untouched
    }
}

TEST(DrawSinks, FigureAndLocalTransformationsReachTheAcquiredPath) {
    TOffscreenFocus o(20);
    HostGraphics::TMatrix figure(1, 0, 0, 1, 10, 0);
    TGraphicsPathSink sink(o.focus, &figure);
    Sorvex::Win::TSavedTransform saved;
    sink.SaveTransform(saved);
    // Zero means that no local transformation has been set yet.
    EXPECT_EQ(saved.saved, 0);
    sink.Scale(2, 2);
    sink.AddRectangle(1, 1, 2, 2);
    // DeviceMatrix takes in the figure transformation but not the local scale, so (1, 1) only
    // moves by 10.
    ExpectPoint(sink.DeviceMatrix().Apply({1, 1}), 11, 1);
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    HostGraphics::TRectF bounds = path->Bounds();
    // 1 * 2 + 10 = 12. In the other order it would be (1 + 10) * 2 = 22.
    EXPECT_FLOAT_EQ(bounds.x, 12); // scaled by the local transformation, then moved by 10
    EXPECT_FLOAT_EQ(bounds.width, 4);
    // The local transformation is still in force after the path has been acquired.
    sink.SaveTransform(saved);
    EXPECT_EQ(saved.saved, 1);
    // Restoring a default-made state clears the local transformation.
    sink.RestoreTransform(Sorvex::Win::TSavedTransform());
    sink.SaveTransform(saved);
    EXPECT_EQ(saved.saved, 0);
}

TEST(DrawSinks, LocalTransformationsApplyBeforeThoseAlreadyThere) {
    // Translate then scale: the scale applies to the figure first.
    TOffscreenFocus o(40, kWhite);
    const TBrush black = TBrush::Solid(kBlack);
    {
        TDirectFillSink sink(black, false, o.focus, nullptr);
        sink.Translate(10, 10);
        sink.Scale(2, 2);
        sink.AddRectangle(0, 0, 5, 5); // 10 to 20, not 20 to 30
    }
    EXPECT_EQ(o.Pixel(15, 15), kBlack);
    // This pixel tells the two orders apart: it would be black if the translation had been scaled
    // as well.
    EXPECT_EQ(o.Pixel(25, 25), kWhite);
}
