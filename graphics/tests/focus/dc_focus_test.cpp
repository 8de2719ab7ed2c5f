#include "graphics/focus/dc_focus.h"

#include "core/tests/fixed_literal.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using HostGraphics::TRegion;

namespace {

// A focus whose matrix maps local coordinates to device pixels unchanged.
struct TDeviceFocus {
    CDCFocus* focus = new CDCFocus(nullptr);
    TDeviceFocus() { focus->SetCTM(TSMatrix()); }
    ~TDeviceFocus() { focus->Release(); }
    TDeviceFocus(const TDeviceFocus&) = delete;
    TDeviceFocus& operator=(const TDeviceFocus&) = delete;
    std::unique_ptr<TRegion> Region(const RShape& shape, int16_t mode = kRegionOfGeometry,
                                    bool inDevice = true, bool* exact = nullptr) {
        return std::unique_ptr<TRegion>(
            focus->ShapeToRegion(shape.Record(), mode, inDevice ? 1 : 0, false, exact));
    }
};

RShape Box(int16_t kind, double l, double t, double r, double b) {
    TRect rect(F(l), F(t), F(r), F(b));
    return RShape(kind, &rect, kShapeCopy);
}

int64_t Area(const TRegion& region) {
    int64_t area = 0;
    for (const HostGraphics::TRect& r : region.Rects())
        area += int64_t{r.width} * r.height;
    return area;
}

bool Is(const TRegion& region, int32_t l, int32_t t, int32_t r, int32_t b) {
    return region == TRegion(HostGraphics::TRect{l, t, r - l, b - t});
}

RShape Squares(int16_t fill) {
    // Two nested squares: (0, 0)-(20, 20) and (5, 5)-(15, 15).
    const int32_t words[] = {2, 5,    0,    0,     F(20), 0,     F(20), F(20), 0,     F(20), 0,   0,
                             5, F(5), F(5), F(15), F(5),  F(15), F(15), F(5),  F(15), F(5),  F(5)};
    std::vector<int32_t> copy(std::begin(words), std::end(words));
    RShape shape(reinterpret_cast<TPolygons*>(copy.data()), kShapeCopy);
    shape.SetFill(fill);
    return shape;
}

void WithPen(RShape& shape, double width) {
    RStyle style;
    style.Init();
    style.SetLineWidth(F(width));
    shape.SetStyle(style.Record());
}

} // namespace

TEST(DCFocusRegions, BoxesTakeThePixelsOfTheirEdges) {
    TDeviceFocus d;
    bool exact = false;
    // Each edge in pixels is (v + 1.0) >> 16.
    EXPECT_TRUE(Is(*d.Region(Box(kShapeRect, 0, 0, 10, 10), kRegionOfGeometry, true, &exact), 1, 1,
                   11, 11));
    EXPECT_TRUE(exact);
    // As made, the focus takes local coordinates to those same pixels.
    CDCFocus* made = new CDCFocus(nullptr);
    std::unique_ptr<TRegion> local(
        made->ShapeToRegion(Box(kShapeRect, 0, 0, 10, 10).Record(), 0, 1, false, nullptr));
    EXPECT_TRUE(Is(*local, 0, 0, 10, 10));
    made->Release();
    // The frame's outer edge: half a pixel without a style, half the pen across the outline.
    EXPECT_TRUE(Is(*d.Region(Box(kShapeRect, 0, 0, 10, 10), kRegionOfOuterEdge), 0, 0, 11, 11));
    RShape framed = Box(kShapeRect, 10, 10, 30, 30);
    WithPen(framed, 4);
    EXPECT_TRUE(Is(*d.Region(framed, kRegionOfOuterEdge), 9, 9, 33, 33));
    EXPECT_TRUE(Is(*d.Region(framed, kRegionOfInnerEdge), 13, 13, 29, 29));
    // A round rectangle's inner edge is the pen smaller on every side, its corners one less.
    TRoundRect rr{TRect(F(0), F(0), F(40), F(30)), F(12), F(12)};
    RShape round(&rr, kShapeCopy);
    WithPen(round, 2);
    const std::unique_ptr<TRegion> outer = d.Region(round, kRegionOfOuterEdge);
    const std::unique_ptr<TRegion> inner = d.Region(round, kRegionOfInnerEdge);
    const HostGraphics::TRect o = outer->Bounds(), i = inner->Bounds();
    EXPECT_EQ(i.x - o.x, 2);
    EXPECT_EQ(i.y - o.y, 2);
    EXPECT_EQ(o.width - i.width, 4);
    EXPECT_EQ(*outer == TRegion::RoundRect(o.x, o.y, o.x + o.width, o.y + o.height, 12, 12), true);
    EXPECT_EQ(*inner == TRegion::RoundRect(i.x, i.y, i.x + i.width, i.y + i.height, 11, 11), true);
    // An oval is the ellipse of its box.
    EXPECT_TRUE(*d.Region(Box(kShapeOval, 0, 0, 10, 10)) == TRegion::Ellipse(1, 1, 11, 11));
}

TEST(DCFocusRegions, ContoursCombineByTheFill) {
    TDeviceFocus d;
    bool exact = true;
    // Painted: the inner square is a hole; framed: the outer square covers it.
    const std::unique_ptr<TRegion> ring = d.Region(Squares(kFillPaint), 0, true, &exact);
    EXPECT_FALSE(exact);
    EXPECT_EQ(Area(*ring), 20 * 20 - 10 * 10);
    EXPECT_FALSE(ring->Contains(10, 10));
    EXPECT_TRUE(ring->Contains(3, 3));
    const std::unique_ptr<TRegion> whole = d.Region(Squares(kFillClosedFrame));
    EXPECT_TRUE(whole->Contains(10, 10));
    EXPECT_TRUE(whole->Contains(3, 3));
}

TEST(DCFocusRegions, NullRegionAndGeneralMatrices) {
    TDeviceFocus d;
    bool exact = false;
    const std::unique_ptr<TRegion> none = d.Region(RShape(), 0, true, &exact);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(exact);
    // A region shape in device pixels is taken back to the focus origin when asked.
    d.focus->Translate(F(5), F(7));
    RShape pixels(new TRegion(HostGraphics::TRect{10, 10, 4, 4}), kShapeRegionDeviceMode);
    EXPECT_TRUE(Is(*d.Region(pixels, 0, true), 10, 10, 14, 14));
    EXPECT_TRUE(Is(*d.Region(pixels, 0, false), 5, 3, 9, 7));
    RShape local(new TRegion(HostGraphics::TRect{10, 10, 4, 4}), 0);
    EXPECT_TRUE(Is(*d.Region(local, 0, true), 15, 17, 19, 21));
    // Boxes relative to the origin.
    EXPECT_TRUE(Is(*d.Region(Box(kShapeRect, 0, 0, 10, 10), 0, false), 1, 1, 11, 11));
    // Under a rotation an oval becomes its outline: a circle keeps its area.
    TDeviceFocus turned;
    TSMatrix m;
    m.Rotate(0x2000);
    TSMatrix placed = m;
    placed.tx = F(100), placed.ty = F(100);
    turned.focus->SetCTM(placed);
    const std::unique_ptr<TRegion> circle =
        turned.Region(Box(kShapeOval, -20, -20, 20, 20), 0, true, &exact);
    EXPECT_FALSE(exact);
    EXPECT_NEAR(double(Area(*circle)), std::numbers::pi * 400, 40);
    EXPECT_TRUE(circle->Contains(100, 100));
    // A rotated rectangle is its four corners.
    const std::unique_ptr<TRegion> diamond = turned.Region(Box(kShapeRect, -10, -10, 10, 10));
    EXPECT_NEAR(double(Area(*diamond)), 400, 30);
    EXPECT_TRUE(diamond->Contains(100, 100 - 13));
    EXPECT_FALSE(diamond->Contains(100 + 9, 100 - 9));
    // Lines and points have no area.
    TLine line{0, 0, F(10), F(10)};
    EXPECT_TRUE(d.Region(RShape(&line, kShapeCopy))->IsEmpty());
}

TEST(DCFocusRegions, CombinesShapesIntoRegionShapes) {
    TDeviceFocus d;
    RShape target(new TRegion(HostGraphics::TRect{0, 0, 10, 10}), kShapeRegionDeviceMode);
    target.UnionShape(Box(kShapeRect, 9, 0, 19, 10).Record(), d.focus, 0);
    // The rectangle takes pixels 10 to 19 across and 1 to 10 down, beside the region.
    EXPECT_EQ(Area(*target.GetRegion()), 200);
    EXPECT_TRUE(target.GetRegion()->Contains(19, 10));
    EXPECT_FALSE(target.GetRegion()->Contains(19, 0));
    // Region shapes combine as they are, moved between device and origin coordinates.
    d.focus->Translate(F(3), 0);
    RShape device(new TRegion(HostGraphics::TRect{0, 0, 10, 10}), kShapeRegionDeviceMode);
    RShape origin(new TRegion(HostGraphics::TRect{0, 0, 10, 10}), 0);
    device.IntersectShape(origin.Record(), d.focus, 0);
    EXPECT_TRUE(Is(*device.GetRegion(), 3, 0, 10, 10));
    EXPECT_EQ(
        StatusOf([&] { d.focus->CombineShapeRegion(device.Record(), origin.Record(), 5, 0); }),
        kStatusBadParameter);
    // Not a region shape: refused.
    RShape rect = Box(kShapeRect, 0, 0, 1, 1);
    EXPECT_EQ(StatusOf([&] { d.focus->CombineShapeRegion(rect.Record(), origin.Record(), 1, 0); }),
              kStatusBadParameter);
}

namespace {

// A focus drawing on a white 60 x 40 surface with its own (edge-rule) matrix.
struct TDrawingFocus {
    HostGraphics::TDeviceContext dc;
    CDCFocus* focus;
    TDrawingFocus() {
        HostGraphics::TGraphicsStatus status;
        dc.surface =
            HostGraphics::TBitmap::Create(60, 40, HostGraphics::kPixelFormat32bppARGB, &status);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                dc.surface->SetPixel(x, y, 0xFFFFFFFF);
        focus = new CDCFocus(nullptr, &dc);
    }
    ~TDrawingFocus() { focus->Release(); }
    TDrawingFocus(const TDrawingFocus&) = delete;
    TDrawingFocus& operator=(const TDrawingFocus&) = delete;
    // The inked pixels of a row from x = 0, as '#' and '.'.
    std::string Row(int32_t y, int32_t width) const {
        std::string out;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t argb = 0;
            dc.surface->GetPixel(x, y, &argb);
            out += (argb & 0xFFFFFF) == 0xFFFFFF ? '.' : '#';
        }
        return out;
    }
};

void WithStyle(RShape& shape, double width, uint32_t attributes, std::vector<double> dash = {}) {
    RStyle style;
    style.Init();
    style.SetLineWidth(F(width));
    style.SetAttributes(attributes);
    if (!dash.empty()) {
        TDashDescriptor d;
        d.count = static_cast<int16_t>(dash.size());
        for (double l : dash)
            d.lengths.push_back(F(l));
        style.SetDash(d);
    }
    shape.SetStyle(style.Record());
}

} // namespace

TEST(DCFocusDrawing, FramesTakeTheirSideOfTheOutline) {
    // A 4-pixel frame of (10, 10)-(30, 30): inside keeps its outer edge on the geometry's
    // pixels (10 on), centred it straddles the edge, outside it lies wholly beyond it.
    struct TCase {
        uint32_t attributes;
        const char* row;
    };
    const TCase cases[] = {
        {kStyleInside, "..........####............####....."},
        {0, "........####................####..."},
        {kStyleOutside, "......####....................####."},
    };
    for (const TCase& c : cases) {
        TDrawingFocus d;
        RShape frame = Box(kShapeRect, 10, 10, 30, 30);
        frame.SetFill(kFillClosedFrame);
        frame.SetInk(kBlackInk.Record());
        WithStyle(frame, 4, c.attributes);
        d.focus->DrawShape(frame);
        EXPECT_EQ(d.Row(20, 35), c.row) << c.attributes;
        // The same square as a polygon whose first point is repeated: the edge of no length
        // has no side, the frame goes by the next one.
        TDrawingFocus p;
        std::vector<int32_t> words = {1,     5,     F(10), F(10), F(10), F(10),
                                      F(30), F(10), F(30), F(30), F(10), F(30)};
        RShape polygon(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
        polygon.SetFill(kFillClosedFrame);
        polygon.SetInk(kBlackInk.Record());
        WithStyle(polygon, 4, c.attributes);
        p.focus->DrawShape(polygon);
        EXPECT_EQ(p.Row(20, 35), c.row) << "polygon " << c.attributes;
    }
}

TEST(DCFocusDrawing, OpenCurveAndArcFramesGetNoClosingChord) {
    // A U of one cubic and a parabola of one quadratic, both from (10, 10) to (30, 10): their
    // chord would run along row 10. A quarter of the oval (0, 0)-(40, 40) from the top to the
    // right: its chord would cross (30, 10), a wedge's radius runs along row 20.
    std::vector<int32_t> u = {1, 4, F(10), F(10), F(10), F(30), F(30), F(30), F(30), F(10)};
    std::vector<int32_t> parabola = {1, 3, 0x40000000, F(10), F(10), F(20), F(40), F(30), F(10)};
    struct TCase {
        const char* name;
        int16_t fill;
        int32_t x, y;
        char pixel;
    };
    const TCase cases[] = {
        {"open cubic", kFillOpenFrame, 20, 10, '.'},
        {"closed cubic", kFillClosedFrame, 20, 10, '#'},
        {"open quadratic", kFillOpenFrame, 20, 10, '.'},
        {"closed quadratic", kFillClosedFrame, 20, 10, '#'},
        {"open arc", kFillOpenFrame, 30, 10, '.'},
        {"arc as a closed frame", kFillClosedFrame, 30, 10, '.'},
        {"wedge", kFillOpenFrame, 28, 20, '#'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDrawingFocus d;
        const std::string name = c.name;
        RShape shape;
        if (name.find("cubic") != std::string::npos) {
            std::vector<int32_t> copy = u;
            shape = RShape(reinterpret_cast<TCubics*>(copy.data()), kShapeCopy);
        } else if (name.find("quadratic") != std::string::npos) {
            std::vector<int32_t> copy = parabola;
            shape = RShape(reinterpret_cast<TQuadratics*>(copy.data()), kShapeCopy);
        } else {
            TArc arc{TRect(0, 0, F(40), F(40)), 0, 0x4000, int16_t(name == "wedge"), {}};
            shape = RShape(&arc, kShapeCopy);
        }
        shape.SetFill(c.fill);
        shape.SetInk(kBlackInk.Record());
        d.focus->DrawShape(shape);
        // Pixels take local (n - 1, n) to n: the chord would lie on row y - 1.
        EXPECT_EQ(d.Row(c.y - 1, 60).substr(size_t(c.x - 3), 5), std::string(5, c.pixel));
        // The curve itself is drawn.
        int32_t inked = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (const char p : d.Row(y, 60))
                inked += p == '#';
        EXPECT_GT(inked, 20);
    }
}

TEST(DCFocusDrawing, DashesClipAndPaints) {
    TDrawingFocus d;
    // A line of dashes 4 and gaps 2 along the row of local y 5.
    TLine line{0, F(5), F(30), F(5)};
    RShape dashed(&line, kShapeCopy);
    dashed.SetFill(kFillOpenFrame);
    dashed.SetInk(kBlackInk.Record());
    WithStyle(dashed, 1, 0, {4, 2});
    d.focus->DrawShape(dashed);
    EXPECT_EQ(d.Row(4, 32), "####..####..####..####..####....");
    // A line is drawn as an open frame only.
    TLine across{0, F(8), F(30), F(8)};
    RShape closedLine(&across, kShapeCopy);
    closedLine.SetFill(kFillClosedFrame);
    closedLine.SetInk(kBlackInk.Record());
    d.focus->DrawShape(closedLine);
    EXPECT_EQ(d.Row(7, 32), std::string(32, '.'));
    // A paint takes the pixels of the shape's region; the clip cuts it.
    RShape box = Box(kShapeRect, 0, 20, 20, 25);
    box.SetFill(kFillPaint);
    box.SetInk(kBlackInk.Record());
    d.focus->SaveState();
    RShape half = Box(kShapeRect, 10, 0, 60, 40);
    EXPECT_EQ(d.focus->ClipShape(kClipIntersect, half, 0), 1);
    d.focus->DrawShape(box);
    d.focus->RestoreState();
    EXPECT_EQ(d.Row(22, 24), "..........##########....");
    // After the restore the clip is whole again.
    d.focus->DrawShape(box);
    EXPECT_EQ(d.Row(22, 24), "####################....");
    // A framed region in device pixels: its edge, one pen wide, inside it.
    RShape area(new TRegion(HostGraphics::TRect{40, 10, 10, 10}), kShapeRegionDeviceMode);
    area.SetFill(kFillClosedFrame);
    area.SetInk(kBlackInk.Record());
    d.focus->DrawShape(area);
    EXPECT_EQ(d.Row(15, 52).substr(38), "..#........#..");
    EXPECT_EQ(d.Row(10, 52).substr(38), "..##########..");
    // Without a context nothing is drawn and nothing fails.
    CDCFocus* bare = new CDCFocus(nullptr);
    EXPECT_EQ(bare->DrawShape(box), 0);
    bare->Release();
}

namespace {

// The 8-connected pieces of the inked pixels of the surface.
int32_t InkedPieces(const TDrawingFocus& d) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 40; ++y)
        rows.push_back(d.Row(y, 60));
    int32_t pieces = 0;
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            if (rows[size_t(y)][size_t(x)] != '#') continue;
            ++pieces;
            stack.push_back({x, y});
            rows[size_t(y)][size_t(x)] = '.';
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= 60 || ny >= 40) continue;
                        if (rows[size_t(ny)][size_t(nx)] != '#') continue;
                        rows[size_t(ny)][size_t(nx)] = '.';
                        stack.push_back({nx, ny});
                    }
            }
        }
    return pieces;
}

// How far the inked pixels of the surface lie from a curve given by close samples, at most,
// and how far the curve runs from the nearest inked pixel, at most. A one-pixel line is drawn
// half a unit up and left of its geometry, so pixel (x, y) stands for the point (x + 1, y + 1).
// The columns and rows of the leftmost, topmost, rightmost and bottommost inked pixels.
std::vector<int32_t> InkedBounds(const TDrawingFocus& d) {
    std::vector<int32_t> bounds = {60, 40, -1, -1};
    for (int32_t y = 0; y < 40; ++y) {
        const std::string row = d.Row(y, 60);
        for (int32_t x = 0; x < 60; ++x)
            if (row[size_t(x)] == '#')
                bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x),
                          std::max(bounds[3], y)};
    }
    return bounds;
}

struct TCurveFit {
    double inkOff = 0;
    double curveBare = 0;
};
TCurveFit FitToCurve(const TDrawingFocus& d, const std::vector<std::pair<double, double>>& curve) {
    std::vector<std::pair<double, double>> inked;
    for (int32_t y = 0; y < 40; ++y) {
        const std::string row = d.Row(y, 60);
        for (int32_t x = 0; x < 60; ++x)
            if (row[size_t(x)] == '#') inked.push_back({x + 1.0, y + 1.0});
    }
    const auto nearest = [](const std::pair<double, double>& p,
                            const std::vector<std::pair<double, double>>& set) {
        double best = 1e9;
        for (const auto& q : set)
            best = std::min(best, std::hypot(p.first - q.first, p.second - q.second));
        return best;
    };
    TCurveFit fit;
    for (const auto& p : inked)
        fit.inkOff = std::max(fit.inkOff, nearest(p, curve));
    for (const auto& c : curve) {
        // Only the part of the curve on the surface can be inked.
        if (c.first < 0 || c.second < 0 || c.first > 60 || c.second > 40) continue;
        fit.curveBare = std::max(fit.curveBare, nearest(c, inked));
    }
    return fit;
}

} // namespace

TEST(DCFocusDrawing, HairlineFramesOfCurvesHaveNoGaps) {
    // Outlines flattened into short steep and shallow pieces: a one-pixel frame runs through
    // them without a break, whatever the outline's size, at whole and at fractional places.
    std::vector<int32_t> s = {1, 4, F(6), F(36), F(60), F(30), F(0), F(8), F(54), F(3)};
    struct TCase {
        const char* name;
        double l, t, r, b;
    };
    const TCase cases[] = {
        {"oval", 5, 5, 55, 35},       {"narrow oval", 20, 2, 32, 38},
        {"flat oval", 2, 14, 58, 22}, {"oval off the grid", 5.3, 4.7, 41.6, 33.2},
        {"circle", 10, 2, 46, 38},    {"s curve", 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDrawingFocus d;
        RShape shape;
        if (std::string(c.name) == "s curve") {
            std::vector<int32_t> copy = s;
            shape = RShape(reinterpret_cast<TCubics*>(copy.data()), kShapeCopy);
            shape.SetFill(kFillOpenFrame);
        } else {
            shape = Box(kShapeOval, c.l, c.t, c.r, c.b);
            shape.SetFill(kFillClosedFrame);
        }
        shape.SetInk(kBlackInk.Record());
        WithStyle(shape, 1, 0);
        d.focus->DrawShape(shape);
        EXPECT_EQ(InkedPieces(d), 1);
        // The pixels lie on the curve, one wide, and cover all of it: a frame drawn elsewhere,
        // thicker, or filled leaves pixels off it; one cut short leaves the curve bare.
        std::vector<std::pair<double, double>> curve;
        constexpr int kSamples = 2000;
        for (int i = 0; i <= kSamples; ++i) {
            const double u = double(i) / kSamples;
            if (std::string(c.name) == "s curve") {
                const double a = (1 - u) * (1 - u) * (1 - u), b = 3 * u * (1 - u) * (1 - u),
                             e = 3 * u * u * (1 - u), f = u * u * u;
                curve.push_back({6 * a + 60 * b + 0 * e + 54 * f, 36 * a + 30 * b + 8 * e + 3 * f});
            } else {
                const double angle = 2 * std::numbers::pi * u;
                curve.push_back({(c.l + c.r) / 2 + (c.r - c.l) / 2 * std::cos(angle),
                                 (c.t + c.b) / 2 + (c.b - c.t) / 2 * std::sin(angle)});
            }
        }
        const TCurveFit fit = FitToCurve(d, curve);
        EXPECT_LE(fit.inkOff, 1.2);
        EXPECT_LE(fit.curveBare, 1.2);
        if (std::string(c.name) == "s curve") continue;
        // The oval touches the frame of its rectangle at the middle of each side.
        TDrawingFocus r;
        RShape box = Box(kShapeRect, c.l, c.t, c.r, c.b);
        box.SetFill(kFillClosedFrame);
        box.SetInk(kBlackInk.Record());
        WithStyle(box, 1, 0);
        r.focus->DrawShape(box);
        EXPECT_EQ(InkedBounds(d), InkedBounds(r));
    }
    // An outline far larger than the surface walks only what lies on it: here nothing.
    TDrawingFocus d;
    RShape huge = Box(kShapeOval, 30 - 20000, 20 - 20000, 30 + 20000, 20 + 20000);
    huge.SetFill(kFillClosedFrame);
    huge.SetInk(kBlackInk.Record());
    d.focus->DrawShape(huge);
    EXPECT_EQ(InkedPieces(d), 0);
}
