/*
 * Checks the rectangles a shape reports around itself, how region shapes combine with others, and
 * how insetting changes a shape. Small builders turn plain numbers into 16.16 records and hand
 * them to a shape in copy mode, so the local buffers can go when the builder returns. The two
 * bounds tests are tables: each row makes a new shape through a function, and Near compares the
 * result with a slack counted in raw 16.16 units. LocalBounds is asked for the geometry under the
 * shape's own transform, Bounds also for the frame line and an outer matrix, and CloseBounds for
 * four mapped corners.
 */
#include "core/kernel/memory.h"
#include "core/tests/fixed_literal.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/matrix.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The bounds of nothing: minima start at the top of the range and maxima at the bottom, so joining
// the first point gives that point's own box.
constexpr TRect kInvertedBounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// The rectangle is a local, so the shape has to copy it; borrowing would leave a dangling pointer
// after the return. The kind picks a rectangle or an oval over the same four edges.
RShape RectShape(double l, double t, double r, double b, int16_t kind = kShapeRect) {
    TRect rect(F(l), F(t), F(r), F(b));
    return RShape(kind, &rect, kShapeCopy);
}

// A polygon record of the contours given, as points in whole units.
std::vector<uint8_t> PolygonBytes(const std::vector<std::vector<std::pair<double, double>>>& cs) {
    // Starts with room for the contour count alone; each contour then appends its own count and
    // points. Three points and one point make 4 + (4 + 24) + (4 + 8) = 44 bytes.
    std::vector<uint8_t> out(4);
    const int32_t n = static_cast<int32_t>(cs.size());
    std::memcpy(out.data(), &n, 4);
    for (const auto& c : cs) {
        const int32_t count = static_cast<int32_t>(c.size());
        // The old end is kept as an offset, not a pointer, because the resize may move the buffer.
        const size_t at = out.size();
        out.resize(at + 4 + 8 * c.size());
        std::memcpy(out.data() + at, &count, 4);
        for (size_t i = 0; i < c.size(); ++i) {
            const TPoint p{F(c[i].first), F(c[i].second)};
            std::memcpy(out.data() + at + 4 + 8 * i, &p, 8);
        }
    }
    return out;
}

// Copy mode is needed here: the byte buffer is freed on return.
RShape Polygons(const std::vector<std::vector<std::pair<double, double>>>& cs) {
    std::vector<uint8_t> bytes = PolygonBytes(cs);
    return RShape(reinterpret_cast<TPolygons*>(bytes.data()), kShapeCopy);
}

// Cubic contours have the same layout as polygons, a count and then points, so the polygon bytes
// serve unchanged. What differs is the reading: after the first point, three more make each curve.
RShape Cubics(const std::vector<std::vector<std::pair<double, double>>>& cs) {
    std::vector<uint8_t> bytes = PolygonBytes(cs);
    return RShape(reinterpret_cast<TCubics*>(bytes.data()), kShapeCopy);
}

// One quadratic contour: points in whole units, `off` marks the control points.
RShape Quadratic(const std::vector<std::pair<double, double>>& points, uint32_t offMask) {
    // The mask is a single word, one bit per point from the highest bit down, so this builder
    // serves contours of at most 32 points. 0x40000000 marks point 1, the second one.
    const int32_t n = static_cast<int32_t>(points.size());
    std::vector<uint32_t> words = {1, static_cast<uint32_t>(n), offMask};
    for (const auto& [x, y] : points) {
        words.push_back(static_cast<uint32_t>(F(x)));
        words.push_back(static_cast<uint32_t>(F(y)));
    }
    return RShape(reinterpret_cast<TQuadratics*>(words.data()), kShapeCopy);
}

// Angles run clockwise from the top, with 0x4000 for a quarter turn; a negative sweep runs
// backwards. The wedge flag adds the centre to the outline.
RShape Arc(double l, double t, double r, double b, int32_t start, int32_t sweep, bool wedge) {
    TArc arc{TRect(F(l), F(t), F(r), F(b)), start, sweep, int16_t(wedge ? 1 : 0), {}};
    return RShape(&arc, kShapeCopy);
}

// Takes edges and turns them into an origin and a size, so right and bottom are not covered: (0,
// 0, 10, 10) holds pixels 0 to 9. The new region is handed to the shape and not deleted here.
RShape RegionShape(int32_t l, int32_t t, int32_t r, int32_t b) {
    return RShape(new HostGraphics::TRegion(HostGraphics::TRect{l, t, r - l, b - t}), 0);
}

TMatrix Scaled(double s) {
    TMatrix m;
    m.Scale(F(s), F(s));
    return m;
}

// Angles use the same units as the arcs: 0x2000 is an eighth of a turn.
TMatrix Rotated(int32_t angle) {
    TMatrix m;
    m.Rotate(angle);
    return m;
}

// The shape counts its own reference to the transform record, so the local handle may go at the
// end.
void WithTransform(RShape& shape, const TSMatrix& m) {
    RTransform t;
    t.Init();
    t.SetMapping(m);
    shape.SetTransform(t.Record());
}

// The fill decides whether the line matters at all: frame fills draw it, the paint fill does not.
// Attributes of 0 leave those the style got from Init.
void WithStroke(RShape& shape, double width, int16_t fill, uint32_t attributes = 0) {
    RStyle style;
    style.Init();
    style.SetLineWidth(F(width));
    if (attributes) style.SetAttributes(attributes);
    shape.SetStyle(style.Record());
    shape.SetFill(fill);
}

::testing::AssertionResult Near(const TRect& got, const TRect& want, Fixed slack) {
    // The difference is taken in 64 bits because inverted bounds hold INT32_MAX and INT32_MIN,
    // whose distance does not fit in 32.
    auto off = [&](Fixed a, Fixed b) { return std::abs(int64_t{a} - b) > slack; };
    if (off(got.left, want.left) || off(got.top, want.top) || off(got.right, want.right) ||
        off(got.bottom, want.bottom))
        return ::testing::AssertionFailure()
               << "(" << got.left / 65536.0 << ", " << got.top / 65536.0 << ", "
               << got.right / 65536.0 << ", " << got.bottom / 65536.0 << ") instead of ("
               << want.left / 65536.0 << ", " << want.top / 65536.0 << ", " << want.right / 65536.0
               << ", " << want.bottom / 65536.0 << ")";
    return ::testing::AssertionSuccess();
}

// Expected rectangles are written in units and may have fractions, such as 7.5 or -0.5.
TRect R(double l, double t, double r, double b) {
    return TRect(F(l), F(t), F(r), F(b));
}

} // namespace

// Covers what each kind reports without its line: points and single curves give a zero rectangle,
// a contour list without contours gives inverted bounds, and curved outlines give the extremes
// they really reach, not those of their control points.
TEST(ShapeBounds, LocalBoundsByKind) {
    struct TCase {
        const char* name;
        std::function<RShape()> make;
        TRect expected;
        Fixed slack;
    };
    const TCase cases[] = {
        {"null", [] { return RShape(); }, R(0, 0, 0, 0), 0},
        {"point",
         [] {
             TPoint p(F(3), F(4));
             return RShape(&p, kShapeCopy);
         },
         R(0, 0, 0, 0), 0},
        {"curve",
         [] {
             TCurve c{{F(1), F(2), F(3), F(4), F(5), F(6)}};
             return RShape(&c, kShapeCopy);
         },
         R(0, 0, 0, 0), 0},
        {"no contours", [] { return Polygons({}); }, kInvertedBounds, 0},
        {"region of pixels 0 to 9", [] { return RegionShape(0, 0, 10, 10); },
         R(-0.5, -0.5, 9.5, 9.5), 0},
        {"rectangle scaled",
         [] {
             RShape s = RectShape(1, 2, 3, 4);
             WithTransform(s, Scaled(2));
             return s;
         },
         R(2, 4, 6, 8), 0},
        {"polygon",
         [] {
             // The second contour is a single point, and it alone sets the left edge of -4:
             // polygon bounds count points from both contours.
             return Polygons({{{1, 5}, {7, -2}, {3, 9}}, {{-4, 0}}});
         },
         R(-4, -2, 7, 9), 0},
        // The curve through (0, 0) and (10, 0) pulled towards (5, 10) reaches y = 5 only.
        {"quadratic",
         [] {
             // At the middle of the curve the control point weighs one half and the ends one
             // quarter each, so y = 10 / 2 = 5.
             return Quadratic({{0, 0}, {5, 10}, {10, 0}}, 0x40000000);
         },
         R(0, 0, 10, 5), 2},
        // Two contours: the first only.
        {"quadratic first contour",
         [] {
             // The second contour is one point at (50, 50). Were it counted, the right and bottom
             // edges would be 50 and not 10 and 5.
             uint32_t words[] = {2,
                                 3,
                                 0x40000000,
                                 uint32_t(F(0)),
                                 0,
                                 uint32_t(F(5)),
                                 uint32_t(F(10)),
                                 uint32_t(F(10)),
                                 0,
                                 1,
                                 0,
                                 uint32_t(F(50)),
                                 uint32_t(F(50))};
             return RShape(reinterpret_cast<TQuadratics*>(words), kShapeCopy);
         },
         R(0, 0, 10, 5), 2},
        {"all control points",
         [] {
             // With no point on the curve, the curve passes through the middles between
             // neighbours: (5, 0), (10, 5), (5, 10) and (0, 5). It therefore touches each side of
             // the square.
             return Quadratic({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0xF0000000);
         },
         R(0, 0, 10, 10), 2},
        {"cubic",
         [] {
             // Here y = 30t(1 - t), which peaks at t = 1/2 with 7.5, below the control points at
             // 10.
             return Cubics({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}});
         },
         R(0, 0, 10, 7.5), 2},
        {"straight cubic",
         [] {
             // Each control point lies on its end point, so the curve is a straight line and its
             // bounds are exact, with no slack.
             return Cubics({{{0, 0}, {0, 0}, {10, 4}, {10, 4}}});
         },
         R(0, 0, 10, 4), 0},
        // A quarter turn clockwise from the top, and with the wedge's centre.
        {"arc", [] { return Arc(0, 0, 10, 10, 0, 0x4000, false); }, R(5, 0, 10, 5), 2},
        {"wedge", [] { return Arc(0, 0, 10, 20, 0x4000, 0x4000, true); }, R(5, 10, 10, 20), 2},
        {"half arc", [] { return Arc(0, 0, 10, 10, 0, 0x8000, false); }, R(5, 0, 10, 10), 2},
        {"backwards arc", [] { return Arc(0, 0, 10, 10, 0, -0x4000, false); }, R(0, 0, 5, 5), 2},
        // A circle turned by an eighth is as wide as before; its square would not be.
        {"oval rotated",
         [] {
             // The corners of the square would reach 5 * sqrt(2), about 7.07, so an answer made
             // from mapped corners fails here.
             RShape s = RectShape(-5, -5, 5, 5, kShapeOval);
             WithTransform(s, Rotated(0x2000));
             return s;
         },
         R(-5, -5, 5, 5), 16},
        {"round rectangle rotated",
         [] {
             // Corner ovals as wide and high as the box leave no straight sides, so this is the
             // same circle in another kind of record.
             TRoundRect rr{R(-5, -5, 5, 5), F(10), F(10)};
             RShape s(&rr, kShapeCopy);
             WithTransform(s, Rotated(0x2000));
             return s;
         },
         R(-5, -5, 5, 5), 16},
        {"picture",
         [] {
             // The null entry between the two parts must be skipped; counted as an empty rectangle
             // it could pull the bounds about. The result joins both boxes: left 0, top -3, right
             // 6, bottom 2.
             RShape a = RectShape(0, 0, 1, 1), b = RectShape(5, -3, 6, 2);
             TShapeData* parts[] = {a.Record(), nullptr, b.Record()};
             RShape p;
             p.SetPicture(3, parts);
             return p;
         },
         R(0, -3, 6, 2), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RShape shape = c.make();
        // Left unset on purpose of the check: LocalBounds fills it and returns its address, which
        // is dereferenced in the comparison.
        TRect r;
        EXPECT_TRUE(Near(*shape.LocalBounds(&r), c.expected, c.slack));
    }
}

// Bounds adds what the frame line covers before the outer matrix applies, so the line is scaled
// with the shape. A null matrix means no outer mapping.
TEST(ShapeBounds, BoundsCountTheLine) {
    struct TCase {
        const char* name;
        std::function<RShape()> make;
        const TMatrix* m;
        TRect expected;
        Fixed slack;
    };
    // The rows hold pointers to these matrices, so they must live as long as the table.
    static const TMatrix twice = Scaled(2);
    static const TMatrix turned = Rotated(0x2000);
    const TCase cases[] = {
        {"null", [] { return RShape(); }, nullptr, R(0, 0, 0, 0), 0},
        {"painted rectangle scaled", [] { return RectShape(0, 0, 10, 10); }, &twice,
         R(0, 0, 20, 20), 0},
        // A centred line of 2 reaches 1 out, its mitred corners 1 along both axes.
        {"framed rectangle",
         [] {
             RShape s = RectShape(0, 0, 10, 10);
             WithStroke(s, 2, kFillOpenFrame);
             return s;
         },
         nullptr, R(-1, -1, 11, 11), 2},
        {"frame inside",
         [] {
             // An inside line grows inwards from the edge and leaves the bounds as the geometry
             // has them.
             RShape s = RectShape(0, 0, 10, 10);
             WithStroke(s, 2, kFillClosedFrame, kStyleInside);
             return s;
         },
         nullptr, R(0, 0, 10, 10), 2},
        {"frame outside scaled",
         [] {
             // The whole width of 2 lies outside, giving -2 to 12; doubled by the matrix that is
             // -4 to 24. The slack doubles as well.
             RShape s = RectShape(0, 0, 10, 10);
             WithStroke(s, 2, kFillClosedFrame, kStyleOutside);
             return s;
         },
         &twice, R(-4, -4, 24, 24), 4},
        // Painted shapes ignore the line.
        {"painted with a style",
         [] {
             RShape s = RectShape(0, 0, 10, 10);
             WithStroke(s, 2, kFillPaint);
             return s;
         },
         nullptr, R(0, 0, 10, 10), 0},
        {"oval frame",
         [] {
             RShape s = RectShape(0, 0, 10, 10, kShapeOval);
             WithStroke(s, 4, kFillClosedFrame);
             return s;
         },
         nullptr, R(-2, -2, 12, 12), 2},
        {"oval frame turned",
         [] {
             // Radius 5 and half the line make a circle of radius 6, which a turn does not change.
             RShape s = RectShape(-5, -5, 5, 5, kShapeOval);
             WithStroke(s, 2, kFillClosedFrame);
             return s;
         },
         &turned, R(-6, -6, 6, 6), 8},
        {"line with flat ends",
         [] {
             // Flat ends stop at the end points, so the line adds 1 above and below but nothing at
             // x = 0 or x = 10.
             TLine line{F(0), F(0), F(10), F(0)};
             RShape s(&line, kShapeCopy);
             WithStroke(s, 2, kFillOpenFrame);
             return s;
         },
         nullptr, R(0, -1, 10, 1), 2},
        {"line with square caps",
         [] {
             // Square caps carry the line on by half its width, here 1 at each end.
             TLine line{F(0), F(0), F(10), F(0)};
             RShape s(&line, kShapeCopy);
             WithStroke(s, 2, kFillOpenFrame, kStyleSquareCaps);
             return s;
         },
         nullptr, R(-1, -1, 11, 1), 2},
        // The curves' bounds cover every contour, grown by the line.
        {"two quadratic contours",
         [] {
             // The words are those of the local bounds test, which counts the first contour alone.
             // Here the point at (50, 50) counts too and reaches 51 with half the line.
             uint32_t words[] = {2,
                                 3,
                                 0x40000000,
                                 uint32_t(F(0)),
                                 0,
                                 uint32_t(F(5)),
                                 uint32_t(F(10)),
                                 uint32_t(F(10)),
                                 0,
                                 1,
                                 0,
                                 uint32_t(F(50)),
                                 uint32_t(F(50))};
             RShape s(reinterpret_cast<TQuadratics*>(words), kShapeCopy);
             WithStroke(s, 2, kFillClosedFrame);
             return s;
         },
         nullptr, R(-1, -1, 51, 51), 2},
        {"polygon contours",
         [] {
             // Two level strokes at y = 0 and y = 20: half the line gives -1 and 21, while the
             // flat ends keep x within 0 to 30.
             RShape s = Polygons({{{0, 0}, {10, 0}}, {{20, 20}, {30, 20}}});
             WithStroke(s, 2, kFillOpenFrame);
             return s;
         },
         nullptr, R(0, -1, 30, 21), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RShape shape = c.make();
        TRect r;
        EXPECT_TRUE(Near(*shape.Bounds(&r, c.m), c.expected, c.slack));
    }
}

// Unlike the upright bounds, the four corners turn with the shape. Their order is top left, top
// right, bottom right, bottom left, as seen before the transform.
TEST(ShapeBounds, CloseBoundsMapTheCorners) {
    TPoint quad[4];
    RShape().CloseBounds(quad);
    for (const TPoint& p : quad)
        EXPECT_EQ(p, TPoint(0, 0));
    RShape square = RectShape(0, 0, 10, 10);
    WithTransform(square, Rotated(0x4000));
    square.CloseBounds(quad);
    // A quarter turn clockwise on the screen takes (10, 0) to (0, 10).
    const TPoint turned[4] = {{0, 0}, {0, F(10)}, {F(-10), F(10)}, {F(-10), 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, turned[i].x, 2) << i;
        EXPECT_NEAR(quad[i].y, turned[i].y, 2) << i;
    }
    // A picture gives the corners of its parts' joined box, so corner 0 is (0, 0) and corner 2 is
    // (5, 6), the far corner of the second part.
    RShape a = RectShape(0, 0, 1, 1), b = RectShape(4, 4, 5, 6);
    TShapeData* parts[] = {a.Record(), nullptr, b.Record()};
    RShape picture;
    picture.SetPicture(3, parts);
    picture.CloseBounds(quad);
    EXPECT_EQ(quad[0], TPoint(0, 0));
    EXPECT_EQ(quad[2], TPoint(F(5), F(6)));
    // A picture without parts has inverted bounds, so its first corner is INT32_MAX twice, unlike
    // the zeros of a null shape.
    RShape empty;
    empty.SetPicture(0, nullptr);
    empty.CloseBounds(quad);
    EXPECT_EQ(quad[0], TPoint(INT32_MAX, INT32_MAX));
}

// Each operation changes the region shape in place. Both areas are 100 pixels and share 5 * 5 =
// 25, which gives 175 for the union, 75 for the difference and 150 for the exclusive or.
TEST(ShapeBounds, RegionsCombineWithShapes) {
    struct TCase {
        const char* name;
        void (RShape::*operation)(TShapeData*, IFocus*, uint16_t);
        int64_t area; // of the region 0..9 combined with the square 5..14
        bool inBoth;
        bool inOther;
    };
    const TCase cases[] = {
        {"intersection", &RShape::IntersectShape, 25, true, false},
        {"union", &RShape::UnionShape, 175, true, true},
        {"difference", &RShape::DifferenceShape, 75, false, false},
        {"exclusive or", &RShape::XOrShape, 150, false, true},
    };
    TOffscreenFocus focus;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, since the operation overwrites it.
        RShape region = RegionShape(0, 0, 10, 10);
        const RShape square = RectShape(5, 5, 15, 15);
        (region.*c.operation)(square.Record(), focus.focus, 0);
        // Adding up the rectangles gives the area only as long as they do not overlap, so this
        // checks that too.
        int64_t area = 0;
        for (const HostGraphics::TRect& r : region.GetRegion()->Rects())
            area += int64_t{r.width} * r.height;
        EXPECT_EQ(area, c.area);
        // Pixel (7, 7) lies in both areas, (12, 12) in the square alone; together they tell the
        // four operations apart.
        EXPECT_EQ(region.GetRegion()->Contains(7, 7), c.inBoth);
        EXPECT_EQ(region.GetRegion()->Contains(12, 12), c.inOther);
        // A region shape combines as it is.
        RShape again = RegionShape(0, 0, 10, 10);
        // The same square as a region, so the result must match the one reached from the
        // rectangle.
        const RShape other = RegionShape(5, 5, 15, 15);
        (again.*c.operation)(other.Record(), focus.focus, 0);
        EXPECT_TRUE(*again.GetRegion() == *region.GetRegion());
    }
    // Other kinds stay as they are, with or without a focus.
    RShape rect = RectShape(0, 0, 10, 10);
    const RShape square = RectShape(5, 5, 15, 15);
    rect.UnionShape(square.Record(), focus.focus, 0);
    rect.UnionShape(square.Record(), nullptr, 0);
    TRect r;
    EXPECT_EQ(rect.Type(), kShapeRect);
    EXPECT_EQ(*rect.GetRectangle(&r), R(0, 0, 10, 10));
    // Turning a rectangle into a region needs a focus, so a region combined with one fails when
    // the focus is null, where the rectangle above was simply left alone.
    RShape region = RegionShape(0, 0, 10, 10);
    EXPECT_EQ(StatusOf([&] { region.UnionShape(square.Record(), nullptr, 0); }), kStatusMissing);
    // A focus without regions.
    class TNoRegions : public CLegacyFocus {
    public:
        TNoRegions() : CLegacyFocus(nullptr) {}
        void BeginLayer(float, RShape) override {}
        void EndLayer() override {}
        void SetAntialiasing(bool) override {}
    };
    // A counted object, so it is made with new and let go with Release.
    auto* plain = new TNoRegions;
    TGUID missing{};
    // The failure reports which interface was asked for and not found; the identifier comes back
    // through the second argument.
    EXPECT_EQ(StatusOf([&] { region.UnionShape(square.Record(), plain, 0); }, &missing), -2);
    EXPECT_TRUE(missing == Sorvex::Win::kIID_IFocusDCDrawing);
    plain->Release();
}

// Each check builds on the last, as the inset changes the shape itself. A positive inset shrinks,
// a negative one grows.
TEST(ShapeInset, BoxesMoveTheirEdges) {
    RShape rect = RectShape(0, 0, 10, 10);
    rect.InsetShape(F(1), F(2));
    TRect r;
    EXPECT_EQ(*rect.GetRectangle(&r), R(1, 2, 9, 8));
    // Past the middle the edges cross and are put in order again.
    rect.InsetShape(F(5), 0);
    EXPECT_EQ(*rect.GetRectangle(&r), R(4, 2, 6, 8));
    TRoundRect rr{R(0, 0, 20, 20), F(6), F(3)};
    RShape round(&rr, kShapeCopy);
    // The corner ovals lose twice the inset and stop at zero: 6 - 4 = 2, and 3 - 4 becomes 0.
    round.InsetShape(F(2), F(2));
    TRoundRect out;
    round.GetRoundRectangle(&out);
    EXPECT_EQ(out.rect, R(2, 2, 18, 18));
    EXPECT_EQ(out.ovalWidth, F(2));
    EXPECT_EQ(out.ovalHeight, 0);
    RShape oval = RectShape(0, 0, 10, 10, kShapeOval);
    oval.InsetShape(F(-1), F(-1));
    EXPECT_EQ(*oval.GetRectangle(&r), R(-1, -1, 11, 11));
    // Nothing changes an empty shape or a zero inset.
    RShape none;
    // An inset makes no record for a null handle, unlike a property setter.
    none.InsetShape(F(1), F(1));
    EXPECT_EQ(none.Record(), nullptr);
    oval.InsetShape(0, 0);
    EXPECT_EQ(*oval.GetRectangle(&r), R(-1, -1, 11, 11));
    // A region moves by whole pixels.
    RShape region = RegionShape(0, 0, 10, 10);
    // Each inset is rounded to the nearest pixel, 1.4 to 1 and 2.6 to 3, so the region starts at
    // (1, 3) and measures 10 - 2 = 8 by 10 - 6 = 4.
    region.InsetShape(F(1.4), F(2.6));
    EXPECT_TRUE(*region.GetRegion() == HostGraphics::TRegion(HostGraphics::TRect{1, 3, 8, 4}));
}

TEST(ShapeInset, OutlinesAreInsetThroughTheirPixels) {
    // A polygon and a circle of quadratics: made polygons, inside what they were.
    const double k = 10 * 0.41421356;
    // The eight control points form an octagon around (20, 20). The curve touches the middle of
    // each side, such as (20, 10) between the last point and the first, which makes a circle of
    // radius 10.
    RShape shapes[] = {
        Polygons({{{20, 0}, {40, 20}, {20, 40}, {0, 20}, {20, 0}}}),
        Quadratic({{20 + k, 10},
                   {30, 20 - k},
                   {30, 20 + k},
                   {20 + k, 30},
                   {20 - k, 30},
                   {10, 20 + k},
                   {10, 20 - k},
                   {20 - k, 10}},
                  0xFF000000),
    };
    for (RShape& shape : shapes) {
        SCOPED_TRACE(shape.Type());
        TRect before;
        shape.LocalBounds(&before);
        RShape grown(shape.Record());
        shape.InsetShape(F(2), F(2));
        ASSERT_EQ(shape.Type(), kShapePolygons);
        TRect after;
        shape.LocalBounds(&after);
        // Each side moves in by the inset, a pointed side (the diamond's, where both insets
        // add up) by up to twice that, within a pixel.
        for (const int64_t moved :
             {int64_t{after.left} - before.left, int64_t{before.right} - after.right,
              int64_t{after.top} - before.top, int64_t{before.bottom} - after.bottom}) {
            // The signs are chosen so that inwards is positive on all four sides. An inset of 2
            // less one pixel gives 1; twice the inset plus one pixel gives 5.
            EXPECT_GE(moved, F(1));
            EXPECT_LE(moved, F(5));
        }
        EXPECT_EQ(shape.GetFill(), kFillPaint);
    }
    // Growing works the same way, and a polygon under a transform keeps it.
    RShape diamond = Polygons({{{20, 0}, {40, 20}, {20, 40}, {0, 20}, {20, 0}}});
    TMatrix moved;
    moved.Move(F(100), 0);
    WithTransform(diamond, moved);
    // The transform puts the diamond at x = 100 to 140. Growing by 3 moves each tip out by 3 to 6,
    // within a pixel: the left one lands between 93 and 98, the right one between 142 and 147.
    diamond.InsetShape(F(-3), F(-3));
    TRect r;
    diamond.LocalBounds(&r);
    EXPECT_GE(r.left, F(93));
    EXPECT_LE(r.left, F(98));
    EXPECT_GE(r.right, F(142));
    EXPECT_LE(r.right, F(147));
}
