/*
 * Converts shape records to pixel regions and draws them on a host device context, keeping a
 * matrix, a clip and a pattern origin as shared state. Coordinates are 16.16 fixed point; cubics
 * and quadratics are mapped to device space before they are flattened, so the tolerance counts in
 * pixels at every zoom. Painted areas and clips both get their pixels from ShapeToRegion, while
 * frames pass through DeviceContours to one-pixel runs or stroked bands. Pictures recurse part by
 * part through the same entry points. ShapeToRegion and DrawShape change the matrix during a call
 * and must restore it, even on a throw.
 */
#include "graphics/focus/dc_focus.h"

#include "graphics/focus/stroke_outliner.h"
#include "graphics/shapes/curve_flattening.h"
#include "graphics/shapes/region_inset.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_point.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_region.h"
#include "graphics/shapes/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using HostGraphics::TCombineMode;
using HostGraphics::TFillMode;
using HostGraphics::TPixelPoint;
using HostGraphics::TRegion;

TClass CDCFocus::sClass(kCDCFocusClassTag, kCLegacyFocusClassTag, 0, &CDCFocus::RegisterClass);

namespace {

// Pixel coordinates are kept within this range, so that no region edge or width wraps.
constexpr int64_t kPixelLimit = int64_t{1} << 29;
// Curves are flattened to within this many device pixels.
constexpr double kFlatness = 0.25;

// The shift floors rather than truncates, so negative values go down: 1.5 gives 1 and -0.5 gives
// -1. Callers add their rounding term in 64 bits first, so a coordinate near the end of the 32-bit
// range cannot wrap before the clamp.
int32_t Pixels(int64_t v) {
    return static_cast<int32_t>(std::clamp(v >> 16, -kPixelLimit, kPixelLimit));
}

// A device coordinate to the pixel whose right or bottom edge it is: (v + 1.0) >> 16.
int32_t EdgePixel(int64_t v) {
    // A whole coordinate moves up by one: 2.0 gives 3, and 2.75 also gives 3. The offset of minus
    // one that the constructor puts in the matrix cancels this, so local 2.0 in a fresh focus
    // lands on edge 2.
    return Pixels(v + kFixedOne);
}

// Nearest whole pixel, with halves going up: 2.5 gives 3 and -1.0 gives -1. It equals EdgePixel(v
// - 0.5), which is how one-pixel frames and region edges come to agree.
int32_t Rounded(int64_t v) {
    return Pixels(v + kFixedOne / 2);
}

// The pen of the style in whole device pixels per axis (16.16), at least one pixel.
TPoint PenSize(const RStyle& style, const TSMatrix& m) {
    // A shape without a style has a one-pixel pen, whatever the matrix.
    if (!style.Record()) return {kFixedOne, kFixedOne};
    const Fixed width = FxRoundToUnit(style.LineWidth());
    const TPoint d = m.DTransform(width, width);
    // Works on the magnitude, so a mirroring matrix still gives a positive pen. 2.5 rounds to 3.0,
    // and 0.25 rounds to zero but is raised to 1.0, so a frame cannot vanish when zoomed out. The
    // upper limit is the largest whole 16.16 value.
    auto whole = [](Fixed v) {
        const int64_t magnitude = std::abs(int64_t{v});
        const int64_t rounded = (magnitude + 0x8000) & ~int64_t{0xFFFF};
        return static_cast<Fixed>(std::clamp<int64_t>(rounded, kFixedOne, INT32_MAX & ~0xFFFF));
    };
    return {whole(d.x), whole(d.y)};
}

// `least` is the fewest points that give a region; fewer yield an empty one. It must be at least
// 1, because the closing test below reads the first and last pixel.
TRegion RegionOfPolygon(const std::vector<TPoint>& points, size_t least) {
    if (points.size() < least) return TRegion();
    std::vector<TPixelPoint> pixels;
    pixels.reserve(points.size() + 1);
    for (const TPoint& p : points)
        pixels.push_back({EdgePixel(p.x), EdgePixel(p.y)});
    // The ring is closed after rounding, so ends that differ by a fraction but share a pixel get
    // no extra point.
    if (pixels.front().x != pixels.back().x || pixels.front().y != pixels.back().y)
        pixels.push_back(pixels.front());
    // Alternate filling makes a self-crossing contour leave holes where it covers an area twice.
    return TRegion::Polygon(pixels.data(), static_cast<int32_t>(pixels.size()),
                            TFillMode::kAlternate);
}

// Every contour of a polygon or cubic record that lies whole within its bytes.
std::vector<const TPolygon*> Contours(const TPolygons* list, uint32_t bytes) {
    // The pointers lead into the shape's own record, so they are good only while that record stays
    // alive and unmoved. A null list gives no contours.
    std::vector<const TPolygon*> out;
    if (!list) return out;
    for (const TPolygon* c = list->NextContour(nullptr, bytes); c; c = list->NextContour(c, bytes))
        out.push_back(c);
    return out;
}

std::vector<const TQuadratic*> Contours(const TQuadratics* list, uint32_t bytes) {
    std::vector<const TQuadratic*> out;
    if (!list) return out;
    for (const TQuadratic* c = list->NextContour(nullptr, bytes); c;
         c = list->NextContour(c, bytes))
        out.push_back(c);
    return out;
}

std::vector<TPoint> Mapped(const TPoint* points, int32_t count, const TSMatrix& m) {
    // A negative count is taken as zero. The points are copied, so the mapping leaves the shape's
    // record untouched.
    std::vector<TPoint> out(points, points + std::max(count, 0));
    if (!out.empty()) m.TransformPoints(static_cast<int32_t>(out.size()), out.data());
    return out;
}

// The oval of `r` as a closed quadratic spline of eight control points, local coordinates.
std::vector<TPoint> OvalControls(const TRect& r) {
    // Sums and differences are taken in 64 bits, since left + right of two large fixed values can
    // exceed 32 bits.
    const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
    // tan(22.5 degrees) of the radii.
    const int64_t kx = FrcMul(0x1A82799A, static_cast<int32_t>((int64_t{r.right} - r.left) / 2));
    const int64_t ky = FrcMul(0x1A82799A, static_cast<int32_t>((int64_t{r.bottom} - r.top) / 2));
    auto P = [](int64_t x, int64_t y) { return TPoint{Fixed(x), Fixed(y)}; };
    // No point here lies on the curve: a quadratic spline passes through the midpoint of two
    // neighbouring control points. For an oval from 0 to 100, kx is about 20.71, so the top
    // controls sit at x 70.71 and 29.29 and the curve touches the top edge at 50.
    return {P(cx + kx, r.top),    P(r.right, cy - ky), P(r.right, cy + ky), P(cx + kx, r.bottom),
            P(cx - kx, r.bottom), P(r.left, cy + ky),  P(r.left, cy - ky),  P(cx - kx, r.top)};
}

// The round rectangle as a closed quadratic spline: each corner from the end of one straight
// side through two control points to the start of the next; `off` marks the control points.
void RoundRectControls(const TRoundRect& rr, std::vector<TPoint>* controls,
                       std::vector<bool>* off) {
    TRect r = rr.rect;
    r.Validate();
    // The corner oval may be no larger than the rectangle, or the corners would overlap. An oval
    // width of 300 on a 100 wide rectangle becomes 100, which leaves no straight part along the
    // top. Negative sizes count by magnitude.
    const int64_t w = std::min<int64_t>(std::abs(int64_t{rr.ovalWidth}), int64_t{r.right} - r.left);
    const int64_t h =
        std::min<int64_t>(std::abs(int64_t{rr.ovalHeight}), int64_t{r.bottom} - r.top);
    const int64_t rx = w / 2, ry = h / 2;
    const int64_t kx = FrcMul(0x1A82799A, Fixed(rx)), ky = FrcMul(0x1A82799A, Fixed(ry));
    auto add = [&](int64_t x, int64_t y, bool control) {
        controls->push_back({Fixed(x), Fixed(y)});
        off->push_back(control);
    };
    // Sixteen points, going from the left side over the top and round to the left side again. With
    // a 100 by 100 rectangle at 0 and a 40 by 40 oval, rx is 20 and kx about 8.28, so the first
    // corner is (0, 20), controls (0, 11.72) and (11.72, 0), then (20, 0).
    add(r.left, r.top + ry, false), add(r.left, r.top + ry - ky, true);
    add(r.left + rx - kx, r.top, true), add(r.left + rx, r.top, false);
    add(r.right - rx, r.top, false), add(r.right - rx + kx, r.top, true);
    add(r.right, r.top + ry - ky, true), add(r.right, r.top + ry, false);
    add(r.right, r.bottom - ry, false), add(r.right, r.bottom - ry + ky, true);
    add(r.right - rx + kx, r.bottom, true), add(r.right - rx, r.bottom, false);
    add(r.left + rx, r.bottom, false), add(r.left + rx - kx, r.bottom, true);
    add(r.left, r.bottom - ry + ky, true), add(r.left, r.bottom - ry, false);
}

// A closed quadratic spline of local control points, mapped and flattened.
void FlattenControls(const std::vector<TPoint>& controls, const std::vector<bool>& off,
                     const TSMatrix& m, TCurveOutline* out) {
    const int32_t n = static_cast<int32_t>(controls.size());
    // Builds just the head of a quadratic contour: one word for the count, then the flag bits. The
    // buffer has no room for points, so the mapped points have to be passed beside it.
    std::vector<uint32_t> words(1 + size_t(TQuadratic::FlagWords(n)), 0);
    words[0] = static_cast<uint32_t>(n);
    // Flags fill each word from its highest bit: point 0 is bit 31 of the first flag word, and
    // point 33 is bit 30 of the second.
    for (int32_t i = 0; i < n; ++i)
        if (off[size_t(i)]) words[1 + size_t(i / 32)] |= 1u << (31 - i % 32);
    const auto* q = reinterpret_cast<const TQuadratic*>(words.data());
    FlattenQuadraticContour(q, Mapped(controls.data(), n, m), out);
}

// The outline of an oval or a round rectangle (`kind`), every point mapped by `m`.
TCurveOutline RoundShapeOutline(const RShape& shape, int16_t kind, const TSMatrix& m) {
    std::vector<TPoint> controls;
    std::vector<bool> off;
    if (kind == kShapeOval) {
        TRect r;
        shape.GetRectangle(&r);
        controls = OvalControls(r);
        // All eight points of an oval are control points, so every flag is set.
        off.assign(controls.size(), true);
    } else {
        TRoundRect rr;
        shape.GetRoundRectangle(&rr);
        RoundRectControls(rr, &controls, &off);
    }
    TCurveOutline outline(kFlatness);
    FlattenControls(controls, off, m, &outline);
    return outline;
}

// One outline of a shape in device coordinates, whether it closes, and whether its points are
// those of a flattened curve.
struct TDeviceContour {
    std::vector<TPoint> points;
    bool closed = true;
    // Lets DrawUnderMatrix choose the pixel-by-pixel path for one-pixel frames; straight-edged
    // shapes leave it false and are stroked as bands.
    bool curve = false;
};

// Kinds without an outline, such as points, give an empty list, so framing them draws nothing. For
// polygons, cubics and quadratics the fill and the meeting of the ends decide through
// ContourCloses whether the outline closes; lines stay open, and rectangles, ovals and round
// rectangles close.
std::vector<TDeviceContour> DeviceContours(const RShape& shape, const TSMatrix& m) {
    std::vector<TDeviceContour> out;
    const int16_t kind = shape.Type();
    const int16_t fill = shape.GetFill();
    auto flattened = [&](TCurveOutline& outline, bool closed) {
        TDeviceContour c;
        c.points = outline.Points();
        c.closed = closed;
        c.curve = true;
        out.push_back(std::move(c));
    };
    // Compares the local points exactly, before mapping, so rounding in the matrix cannot make
    // separate ends meet. A single point does not count as meeting itself.
    auto meet = [](const TPoint* points, int32_t count) {
        return count > 1 && points[0] == points[count - 1];
    };
    switch (kind) {
    case kShapeLine: {
        TLine line;
        shape.GetLine(&line);
        const TPoint ends[2] = {{line.x0, line.y0}, {line.x1, line.y1}};
        out.push_back({Mapped(ends, 2, m), false});
        break;
    }
    case kShapeRect: {
        TRect r;
        shape.GetRectangle(&r);
        const TPoint corners[4] = {
            {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        out.push_back({Mapped(corners, 4, m), true});
        break;
    }
    case kShapePolygons:
        for (const TPolygon* c :
             Contours(static_cast<const TPolygons*>(shape.Geometry(kind)), shape.GeometryBytes()))
            out.push_back(
                {Mapped(c->points, c->count, m), ContourCloses(fill, meet(c->points, c->count))});
        break;
    case kShapeCubics:
        for (const TPolygon* c :
             Contours(static_cast<const TPolygons*>(shape.Geometry(kind)), shape.GeometryBytes())) {
            // A new outline for each contour, so that the points of one do not run on into the
            // next.
            TCurveOutline outline(kFlatness);
            FlattenCubicContour(Mapped(c->points, c->count, m), &outline);
            flattened(outline, ContourCloses(fill, meet(c->points, c->count)));
        }
        break;
    case kShapeQuadratics:
        for (const TQuadratic* q : Contours(static_cast<const TQuadratics*>(shape.Geometry(kind)),
                                            shape.GeometryBytes())) {
            TCurveOutline outline(kFlatness);
            // A contour that begins and ends off the curve closes through their midpoint.
            const bool offEnds = q->count > 1 && q->OffCurve(0) && q->OffCurve(q->count - 1);
            const bool closed = ContourCloses(fill, offEnds || meet(q->Points(), q->count));
            FlattenQuadraticContour(q, Mapped(q->Points(), q->count, m), &outline, closed);
            flattened(outline, closed);
        }
        break;
    case kShapeOval:
    case kShapeRoundRect: {
        TCurveOutline outline = RoundShapeOutline(shape, kind, m);
        flattened(outline, true);
        break;
    }
    case kShapeArc: {
        TArc arc;
        shape.GetArc(&arc);
        // The arc is outlined in local coordinates and its points are mapped afterwards, unlike
        // the cubics and quadratics, which are mapped first.
        const std::vector<TPoint> local = ArcOutline(arc);
        out.push_back({Mapped(local.data(), int32_t(local.size()), m), ArcCloses(arc), true});
        break;
    }
    default:
        break;
    }
    return out;
}

// A row of pixels of a one-pixel line: from x, `length` pixels along row y.
struct THairlineRun {
    int32_t x, y, length;
};

// The pixels of a one-pixel line through the points, each joined to the next (the last to the
// first when closed) by the pixels nearest to the straight way between them, as runs along the
// rows; coordinates are those of the pixels' edges, as the bands of wider frames take them.
// Only the pieces within `box` (device pixels) are walked, so that far points cost nothing.
std::vector<THairlineRun> HairlineRuns(const std::vector<TPoint>& points, bool closed,
                                       const HostGraphics::TRect& box) {
    std::vector<THairlineRun> runs;
    const size_t n = points.size();
    if (n == 0) return runs;
    bool any = false;
    int32_t lastX = 0, lastY = 0;
    const auto put = [&](int32_t x, int32_t y) {
        // Neighbouring segments share their joint, so the second would plot it again. Only an
        // immediate repeat is dropped; a path that comes back to a pixel later can list it twice.
        if (any && x == lastX && y == lastY) return;
        any = true;
        // Remembered before the box test, so pixels outside the box also count as the last one
        // visited.
        lastX = x, lastY = y;
        if (x < box.x || y < box.y || x >= box.x + box.width || y >= box.y + box.height) return;
        if (!runs.empty()) {
            THairlineRun& r = runs.back();
            // A run grows at either end, because the walk may go right or left along a row. A step
            // to another row, or a jump within the row, starts a new run.
            if (r.y == y && x == r.x + r.length) {
                ++r.length;
                return;
            }
            if (r.y == y && x == r.x - 1) {
                --r.x, ++r.length;
                return;
            }
        }
        runs.push_back({x, y, 1});
    };
    const double left = box.x - 1.0, top = box.y - 1.0;
    const double right = double(box.x) + box.width, bottom = double(box.y) + box.height;
    // Rounded(v) is the left or top edge of a one-pixel band centred on v, since EdgePixel(v -
    // 0.5) gives the same value. 9.25 gives 9 both ways.
    const auto pixel = [](Fixed v) { return double(Rounded(v)); };
    // A closed outline has one more segment, from the last point back to the first through the
    // modulo below. A single open point has none and is plotted on its own.
    const size_t segments = closed ? n : n - 1;
    if (segments == 0) put(Rounded(points[0].x), Rounded(points[0].y));
    for (size_t i = 0; i < segments; ++i) {
        double x0 = pixel(points[i].x), y0 = pixel(points[i].y);
        double x1 = pixel(points[(i + 1) % n].x), y1 = pixel(points[(i + 1) % n].y);
        // The piece of the way within the box (the box grown by a pixel).
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        // Cuts the range t0 to t1 against one side of the box. A negative p means the line is
        // entering there and raises t0, a positive p means it is leaving and lowers t1. With p
        // zero the line runs parallel to that side, and q alone tells whether it is within. False
        // means that nothing of the line is left.
        const auto keep = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double t = q / p;
            if (p < 0) {
                if (t > t1) return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0) return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        // With a box from 0 to 100 and a row running from x -201 to 199, the left side gives t0 =
        // 200 / 400 = 0.5 and the right side t1 = 301 / 400. The walk then covers -1 to 100, a
        // pixel beyond the box at each end, and put drops those two.
        if (!keep(-dx, x0 - left) || !keep(dx, right - x0) || !keep(-dy, y0 - top) ||
            !keep(dy, bottom - y0))
            continue;
        // With t at 0 or 1 this gives the whole pixel of the end point exactly, so uncut segments
        // still meet at their joint.
        const auto from = [&](double t, double a, double d) {
            return int32_t(std::lround(a + t * d));
        };
        int32_t ax = from(t0, x0, dx), ay = from(t0, y0, dy);
        const int32_t bx = from(t1, x0, dx), by = from(t1, y0, dy);
        // Bresenham's walk from a to b, both ends included.
        const int32_t sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        // ey is kept negative, so the sum of both is the error term and the two tests below mirror
        // each other.
        const int64_t ex = std::abs(int64_t{bx} - ax), ey = -std::abs(int64_t{by} - ay);
        int64_t error = ex + ey;
        for (;;) {
            put(ax, ay);
            if (ax == bx && ay == by) break;
            // Taken once before both tests, so that the x step does not affect the choice of the y
            // step. From (0, 0) to (3, 1) the walk visits (0, 0), (1, 0), (2, 1) and (3, 1), which
            // become two runs of two pixels.
            const int64_t twice = 2 * error;
            if (twice >= ey) error += ey, ax += sx;
            if (twice <= ex) error += ex, ay += sy;
        }
    }
    return runs;
}

// Drops the low eight bits of each channel and sets full opacity: red 0x8040, green 0 and blue
// 0xFFFF give 0xFF8000FF.
uint32_t ArgbOf(const TRGBColor& c) {
    return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 |
           uint32_t(c.blue >> 8);
}

// Fills each outliner polygon with the brush.
struct TFillSink final : IStrokePolygonSink {
    // Both are borrowed, so the graphics and the brush must outlive the sink.
    HostGraphics::TGraphics& graphics;
    const HostGraphics::TBrush& brush;
    TFillSink(HostGraphics::TGraphics& g, const HostGraphics::TBrush& b) : graphics(g), brush(b) {}
    void Polygon(const TPixelPoint* points, int32_t count) override {
        std::vector<HostGraphics::TPointF> p;
        p.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            p.push_back({float(points[i].x), float(points[i].y)});
        // Winding fill keeps a polygon solid where it overlaps itself in the same direction;
        // alternate fill would open holes there.
        graphics.FillPolygon(brush, p.data(), count, TFillMode::kWinding);
    }
};

} // namespace

CDCFocus::CDCFocus(const CObject* maker, HDC dc) : CLegacyFocus(maker), context(dc) {
    // Device pixel n covers local n to n + 1 less the half pixel that the region rules add.
    matrix.Move(-kFixedOne, -kFixedOne);
}

CDCFocus::~CDCFocus() = default;

// The casts matter, because each interface is its own base with its own address. A reference is
// added just for the two interfaces answered here; the base class does its own counting for the
// rest.
IVLUnknown* CDCFocus::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == Sorvex::kIID_IFocusCTM)
        answer = static_cast<Sorvex::IFocusCTM*>(this);
    else if (iid == Sorvex::Win::kIID_IFocusDCDrawing)
        answer = static_cast<Sorvex::Win::IFocusDCDrawing*>(this);
    else
        return CLegacyFocus::AcquireInterface(iid);
    AddRef();
    return answer;
}

void CDCFocus::ConcatMatrix(const TSMatrix& m) {
    // The product applies `m` to points before the matrix already held. An identity changes
    // nothing and is skipped.
    if (m.complexity <= kMatrixIdentity) return;
    matrix *= m;
}

void CDCFocus::Translate(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    matrix.Move(dx, dy);
}

// The copy includes the offset of minus one unit per axis that the constructor adds.
void CDCFocus::GetCTM(TSMatrix* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = matrix;
}

// Unlike drawing and the screen queries, which quietly do nothing or answer zero without a
// context, this throws.
HDC CDCFocus::AcquireDC(bool) {
    if (!context) ThrowError(kStatusMissing);
    return context;
}

HRGN CDCFocus::ShapeToRegion(TShapeData* record, int16_t mode, int32_t inDevice, bool,
                             bool* exact) {
    // Starts as exact; RegionUnderMatrix clears it for general outlines and for pictures with an
    // inexact part.
    if (exact) *exact = true;
    // Callers own the returned region and delete it, so even a null record gets a new, empty one.
    if (!record) return new TRegion();
    const RShape shape(record);
    // The shape's own transform applies first, for this call only.
    const TSMatrix saved = matrix;
    TMatrix own;
    // Pictures come back here for each part, so the mappings of nested pictures build up, and each
    // level restores the matrix it found.
    shape.GetMapping(&own);
    if (own.complexity > kMatrixIdentity) matrix *= own;
    try {
        HRGN region = RegionUnderMatrix(shape, mode, inDevice != 0, exact);
        matrix = saved;
        return region;
    } catch (...) {
        matrix = saved;
        throw;
    }
}

// Four routes: a stored region is copied, a picture unites its parts, upright boxes use the host's
// own shapes, and the rest become polygons. The last two work in device pixels and go back to
// focus-relative ones in `finish`.
HRGN CDCFocus::RegionUnderMatrix(const RShape& shape, int16_t mode, bool inDevice, bool* exact) {
    const int32_t dx = Rounded(matrix.tx), dy = Rounded(matrix.ty);
    const int16_t kind = shape.Type();
    if (kind == kShapeWinRegion) {
        // A stored region is only moved by the whole-pixel origin; the scale of the matrix does
        // not affect it.
        auto region = std::make_unique<TRegion>(*shape.GetRegion());
        const bool device = (shape.Attributes() & kRegionInDevice) != 0;
        if (device && !inDevice) region->Translate(-dx, -dy);
        if (!device && inDevice) region->Translate(dx, dy);
        return region.release();
    }
    if (kind == kShapePicture) {
        auto united = std::make_unique<TRegion>();
        const int32_t count = shape.PictureCount();
        std::vector<TShapeData*> parts(static_cast<size_t>(std::max(count, 0)));
        if (count > 0)
            parts.resize(static_cast<size_t>(shape.GetPictureParts(1, count, parts.data())));
        for (TShapeData* part : parts) {
            bool partExact = true;
            std::unique_ptr<TRegion> r(ShapeToRegion(part, mode, inDevice, false, &partExact));
            united->Combine(*r, TCombineMode::kUnion);
            // One inexact part makes the whole union inexact.
            if (exact && !partExact) *exact = false;
        }
        return united.release();
    }
    const RStyle style = shape.GetStyle();
    const TPoint pen = PenSize(style, matrix);
    const int16_t fill = shape.GetFill();
    auto finish = [&](TRegion region) {
        if (!inDevice) region.Translate(-dx, -dy);
        return new TRegion(region);
    };
    // Below an affine matrix the sides stay parallel to the axes, so two mapped corners describe
    // the shape. A turned or skewed box takes the outline route instead.
    const bool box = (kind == kShapeRect || kind == kShapeOval || kind == kShapeRoundRect) &&
                     matrix.complexity < kMatrixAffine;
    if (box) {
        TRect r;
        Fixed cornerW = 0, cornerH = 0;
        int16_t boxKind = kind;
        if (kind == kShapeRoundRect) {
            TRoundRect rr;
            shape.GetRoundRectangle(&rr);
            r = rr.rect;
            // The corner sizes follow the length of the mapped axes, without regard to mirroring:
            // an oval width of 10 at double scale becomes 20.
            cornerW = FixMul(rr.ovalWidth, FxLen(matrix.a, matrix.b));
            cornerH = FixMul(rr.ovalHeight, FxLen(matrix.c, matrix.d));
            // A corner oval with no width or no height leaves square corners.
            if (rr.ovalWidth == 0 || rr.ovalHeight == 0) boxKind = kShapeRect;
        } else {
            shape.GetRectangle(&r);
        }
        TPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        matrix.TransformPoints(2, corners);
        // A mirroring matrix swaps the corners, so the edges are sorted again. They are kept in 64
        // bits so that growing them by the pen cannot wrap.
        int64_t left = std::min(corners[0].x, corners[1].x),
                right = std::max(corners[0].x, corners[1].x);
        int64_t top = std::min(corners[0].y, corners[1].y),
                bottom = std::max(corners[0].y, corners[1].y);
        // The inner edge also starts from the outer one and is shrunk by a full pen below. With
        // edges 10 and 30 and a centred pen of 4, the frame grows to 8 and 32, which gives pixel
        // edges 9 and 33; the inner edge is then 13 to 29.
        if (mode != kRegionOfGeometry) {
            // The outer edge of the frame: the pen lies inside, outside or across the outline.
            TPoint grow{kFixedOne / 2, kFixedOne / 2};
            if (style.Record()) {
                // If both side flags are set, inside wins.
                const uint32_t attributes = style.Attributes();
                grow = attributes & kStyleInside    ? TPoint{0, 0}
                       : attributes & kStyleOutside ? pen
                                                    : TPoint{pen.x / 2, pen.y / 2};
            }
            left -= grow.x, right += grow.x, top -= grow.y, bottom += grow.y;
        }
        int32_t l = EdgePixel(left), t = EdgePixel(top), rr = EdgePixel(right),
                b = EdgePixel(bottom);
        int32_t cw = Rounded(cornerW), ch = Rounded(cornerH);
        if (mode == kRegionOfInnerEdge) {
            // The wider of the two pen sizes is taken off all four sides.
            const int32_t shrink = std::max(pen.x, pen.y) >> 16;
            l += shrink, t += shrink, rr -= shrink, b -= shrink;
            cw -= 1, ch -= 1;
        }
        // A pen that fills the whole box leaves no inner area: edges 0 and 6 with a shrink of 4
        // become 4 and 2, so the result is empty.
        if (rr <= l || b <= t) return finish(TRegion());
        switch (boxKind) {
        case kShapeOval:
            return finish(TRegion::Ellipse(l, t, rr, b));
        case kShapeRoundRect:
            return finish(TRegion::RoundRect(l, t, rr, b, cw, ch));
        default:
            return finish(TRegion(HostGraphics::TRect{l, t, rr - l, b - t}));
        }
    }
    // From here on `mode` plays no part: the geometry, outer and inner variants all get the region
    // of the plain outline.
    if (exact) *exact = false;
    // Outlines: one region per contour, the first combined with the others.
    std::vector<TRegion> contours;
    // Frames lie half a pen up and to the left of their painted outlines, as drawing puts them.
    TPoint shift{0, 0};
    // Only curveRegion applies this shift; rectangles and polygons are taken as mapped. With half
    // a pixel, EdgePixel(v - 0.5) is the same as Rounded(v).
    if (fill == kFillOpenFrame || fill == kFillClosedFrame)
        shift =
            style.Record() ? TPoint{pen.x / 2, pen.y / 2} : TPoint{kFixedOne / 2, kFixedOne / 2};
    else if (fill == kFillPaintOutline)
        shift = {kFixedOne / 2, kFixedOne / 2};
    auto curveRegion = [&](TCurveOutline& outline) {
        std::vector<TPoint>& points = outline.Points();
        // Moves the outline's own points, so an outline should pass through here once only.
        for (TPoint& p : points)
            p.x = Fixed(int64_t{p.x} - shift.x), p.y = Fixed(int64_t{p.y} - shift.y);
        // Curves need three points to enclose anything, while the polygon cases accept two.
        return RegionOfPolygon(points, 3);
    };
    switch (kind) {
    case kShapeRect: {
        TRect r;
        shape.GetRectangle(&r);
        const TPoint corners[4] = {
            {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        contours.push_back(RegionOfPolygon(Mapped(corners, 4, matrix), 2));
        break;
    }
    case kShapePolygons:
        for (const TPolygon* c :
             Contours(static_cast<const TPolygons*>(shape.Geometry(kind)), shape.GeometryBytes()))
            contours.push_back(RegionOfPolygon(Mapped(c->points, c->count, matrix), 2));
        break;
    case kShapeCubics:
        for (const TPolygon* c :
             Contours(static_cast<const TPolygons*>(shape.Geometry(kind)), shape.GeometryBytes())) {
            TCurveOutline outline(kFlatness);
            FlattenCubicContour(Mapped(c->points, c->count, matrix), &outline);
            contours.push_back(curveRegion(outline));
        }
        break;
    case kShapeQuadratics:
        for (const TQuadratic* q : Contours(static_cast<const TQuadratics*>(shape.Geometry(kind)),
                                            shape.GeometryBytes())) {
            TCurveOutline outline(kFlatness);
            FlattenQuadraticContour(q, Mapped(q->Points(), q->count, matrix), &outline);
            contours.push_back(curveRegion(outline));
        }
        break;
    case kShapeOval:
    case kShapeRoundRect: {
        // Under a general matrix: the quadratic outline, every point mapped.
        TCurveOutline outline = RoundShapeOutline(shape, kind, matrix);
        contours.push_back(curveRegion(outline));
        break;
    }
    case kShapeArc: {
        TArc arc;
        shape.GetArc(&arc);
        const std::vector<TPoint> local = ArcOutline(arc);
        TCurveOutline outline(kFlatness);
        // The points already form the arc's outline, so they are joined by straight lines; going
        // through an outline lets the arc share curveRegion's shift.
        for (const TPoint& p : Mapped(local.data(), int32_t(local.size()), matrix))
            outline.Line(p);
        contours.push_back(curveRegion(outline));
        break;
    }
    default:
        // Points, lines, text and pictures have no area of their own.
        return finish(TRegion());
    }
    if (contours.empty()) return finish(TRegion());
    TRegion result = contours.front();
    // With kFillPaint, an area covered by two contours is a hole, as in a ring made of an outer
    // and an inner square. Other fills keep it covered.
    const TCombineMode join = fill == kFillPaint ? TCombineMode::kXor : TCombineMode::kUnion;
    for (size_t i = 1; i < contours.size(); ++i)
        result.Combine(contours[i], join);
    return finish(result);
}

// Changes the target's own region in place. The mode is checked before the cast, and before the
// target is touched.
void CDCFocus::CombineShapeRegion(TShapeData* target, TShapeData* shape, int32_t mode,
                                  int32_t option) {
    if (mode < static_cast<int32_t>(TCombineMode::kIntersect) ||
        mode > static_cast<int32_t>(TCombineMode::kExclude))
        ThrowError(kStatusBadParameter);
    const RShape into(target);
    TRegion* region = into.GetRegion();
    if (!region) ThrowError(kStatusBadParameter);
    const auto combine = static_cast<TCombineMode>(mode);
    const bool targetDevice = (into.Attributes() & kRegionInDevice) != 0;
    const RShape other(shape);
    if (other.Type() != kShapeWinRegion) {
        // Low bits 0 select the geometry, 1 or 3 the outer edge, and 2 the inner edge.
        const int16_t code = (option & 3) == 0 ? kRegionOfGeometry
                             : (option & 1)    ? kRegionOfOuterEdge
                                               : kRegionOfInnerEdge;
        // Made directly in the target's kind of coordinates, so it needs no move afterwards.
        std::unique_ptr<TRegion> made(ShapeToRegion(shape, code, targetDevice, false, nullptr));
        region->Combine(*made, combine);
        return;
    }
    // Both in the target's coordinates, device or relative to the focus origin.
    TRegion given(*other.GetRegion());
    const bool shapeDevice = (other.Attributes() & kRegionInDevice) != 0;
    const int32_t dx = Rounded(matrix.tx), dy = Rounded(matrix.ty);
    // With the origin at pixel 20, a relative x of 5 is 25 in device pixels; the opposite case
    // subtracts the 20 again.
    if (targetDevice && !shapeDevice) given.Translate(dx, dy);
    if (!targetDevice && shapeDevice) given.Translate(-dx, -dy);
    region->Combine(given, combine);
}

// ---- clip, states and pattern origin ----

void CDCFocus::SaveOrRestoreState(bool save) {
    if (save) {
        saved.push_back({matrix, clip, patternX, patternY});
        return;
    }
    // A restore without a matching save is ignored.
    if (saved.empty()) return;
    // This refers to the top entry itself, so the pop has to come after everything has been copied
    // out.
    const TSavedState& state = saved.back();
    matrix = state.matrix;
    clip = state.clip;
    patternX = state.patternX;
    patternY = state.patternY;
    saved.pop_back();
}

// Answers 1 while any clip area is left. The region is made in device pixels, so later changes of
// the matrix do not move a clip already set. A shape without a record gives an empty region:
// intersecting with it empties the clip, subtracting it changes nothing.
uint8_t CDCFocus::ClipShape(int16_t mode, RShape shape, int16_t regionOption) {
    if (mode != kClipIntersect && mode != kClipSubtract) ThrowError(kStatusBadParameter);
    std::unique_ptr<TRegion> region(ShapeToRegion(shape.Record(), regionOption, 1, false, nullptr));
    clip.Combine(*region,
                 mode == kClipIntersect ? TCombineMode::kIntersect : TCombineMode::kExclude);
    return clip.IsEmpty() ? 0 : 1;
}

void CDCFocus::GetClipBounds(TRect* out) {
    // With an unlimited clip the caller's rectangle is left as it was, so it should hold a
    // sensible value beforehand.
    if (!out || clip.IsInfinite()) return;
    // Undoes the edge rule by taking one off: bounds at x 10 and 5 wide give device coordinates 9
    // and 14, which EdgePixel turns back into 10 and 15. The corners are sorted afterwards, since
    // a mirroring matrix swaps them.
    const HostGraphics::TRect b = clip.Bounds();
    // Pixel n spans the local coordinates whose edge rule gives n.
    const TPoint corners[2] = {
        DeviceToLocal({IntToFixed(b.x - 1), IntToFixed(b.y - 1)}),
        DeviceToLocal({IntToFixed(b.x + b.width - 1), IntToFixed(b.y + b.height - 1)})};
    *out = TRect(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                 std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
}

void CDCFocus::OffsetPatternOrigin(int32_t dx, int32_t dy) {
    // Scaling up and shifting down cancel out; the detail serves to reach the clamp in Pixels. The
    // result is the plain sum, held within the pixel limit instead of wrapping.
    patternX = Pixels(int64_t{patternX} * kFixedOne + int64_t{dx} * kFixedOne);
    patternY = Pixels(int64_t{patternY} * kFixedOne + int64_t{dy} * kFixedOne);
}

void CDCFocus::GetPatternOrigin(int32_t* x, int32_t* y) {
    if (x) *x = patternX;
    if (y) *y = patternY;
}

HostGraphics::TRect CDCFocus::ScreenRect() const {
    if (!context || !context->surface) return {};
    // Seen from the context's origin: with an origin of 10 and a surface 100 wide, x runs from -10
    // to 89.
    return {-context->originX, -context->originY, int32_t(context->surface->Width()),
            int32_t(context->surface->Height())};
}

int32_t CDCFocus::ScreenDepth() const {
    if (!context || !context->surface) return 0;
    return int32_t(HostGraphics::BitsPerPixel(context->surface->Format()));
}

// ---- drawing ----

int32_t CDCFocus::DrawShape(RShape shape) {
    // Nothing to draw on, nothing to draw, or a hit test under way: each returns the same 0 as a
    // finished drawing, so the result does not tell them apart.
    if (!context || !context->surface || !shape.Record() || IsHitTesting()) return 0;
    if (clip.IsEmpty()) return 0;
    // The shape's own transform applies first, for this call only.
    const TSMatrix kept = matrix;
    TMatrix own;
    shape.GetMapping(&own);
    if (own.complexity > kMatrixIdentity) matrix *= own;
    try {
        DrawUnderMatrix(shape);
    } catch (...) {
        matrix = kept;
        throw;
    }
    matrix = kept;
    return 0;
}

void CDCFocus::DrawUnderMatrix(const RShape& shape) {
    const int16_t kind = shape.Type();
    // Tested before the fill, so a picture's own fill and ink have no effect. Parts are drawn in
    // list order, later ones over earlier ones, each with its own mapping through DrawShape.
    if (kind == kShapePicture) {
        const int32_t count = shape.PictureCount();
        std::vector<TShapeData*> parts(static_cast<size_t>(std::max(count, 0)));
        if (count > 0)
            parts.resize(static_cast<size_t>(shape.GetPictureParts(1, count, parts.data())));
        for (TShapeData* part : parts)
            DrawShape(RShape(part));
        return;
    }
    const int16_t fill = shape.GetFill();
    const bool frame = fill == kFillOpenFrame || fill == kFillClosedFrame;
    const bool paint = IsPaintFill(fill);
    if (!frame && !paint) return;
    // Lines are drawn as open frames only.
    if (kind == kShapeLine && fill != kFillOpenFrame) return;
    HostGraphics::TGraphicsStatus status;
    // A new graphics object is made for each shape, so the modes and the clip have to be set again
    // every time.
    std::unique_ptr<HostGraphics::TGraphics> graphics =
        HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) ThrowMemoryException();
    // Whole coordinates are pixel edges, as the pixel rules of the outlines and regions count.
    graphics->SetSmoothingMode(HostGraphics::kSmoothingNone);
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    if (!clip.IsInfinite()) graphics->SetClipRegion(clip, TCombineMode::kIntersect);
    TRGBColor rgb;
    const RInk ink = shape.GetInk();
    if (ink.Record()) InkToRGB(ink.Record(), &rgb);
    const HostGraphics::TBrush brush = HostGraphics::TBrush::Solid(ArgbOf(rgb));
    if (kind == kShapePoint && paint) {
        TPoint p;
        shape.GetPoint(&p);
        p = p * matrix;
        // A point is one pixel at any zoom. At local (3, 3) in a fresh focus it maps to 2.0 and
        // fills pixel 3.
        graphics->FillRectangle(brush, {float(EdgePixel(p.x)), float(EdgePixel(p.y)), 1, 1});
        return;
    }
    if (paint || kind == kShapeWinRegion) {
        // The pixels of the shape's area, by the same rules as its region.
        std::unique_ptr<TRegion> area(
            ShapeToRegion(shape.Record(), kRegionOfGeometry, 1, false, nullptr));
        if (!paint) {
            // A framed region: its edge one pen wide, inside it.
            const TPoint pen = PenSize(shape.GetStyle(), matrix);
            TRegion inner(*area);
            // Subtracting the inset copy leaves just the rim: a 10 by 10 region with a 2 pixel pen
            // keeps 100 - 36 = 64 pixels.
            InsetRegion(&inner, pen.x >> 16, pen.y >> 16);
            area->Combine(inner, TCombineMode::kExclude);
        }
        if (area && !area->IsEmpty()) graphics->FillRegion(brush, *area);
        return;
    }
    // Frames: every outline becomes filled bands, so that the width, the side, the caps, the
    // joins and the dashes are drawn alike at every zoom.
    const RStyle style = shape.GetStyle();
    // One width serves all directions, so the two axis scales are averaged: 2 across and 4 down
    // give 3. The sum is taken in 64 bits to avoid overflow.
    const Fixed scale = Fixed((int64_t{FxLen(matrix.a, matrix.b)} + FxLen(matrix.c, matrix.d)) / 2);
    Fixed width = style.Record() ? style.LineWidth() : kFixedOne;
    // Widths given in pixels stay the same at every zoom; others grow with the scale. Either kind
    // is then raised to at least one pixel.
    if (style.Record() && !style.IsPixelLineWidth()) width = FixMul(width, scale);
    width = std::max(width, kFixedOne);
    const uint32_t attributes = style.Attributes();
    TFillSink sink(*graphics, brush);
    const std::vector<Fixed> dashes = DeviceDashLengths(style.Record(), scale);
    // The device pixels a line may reach: the surface, from the context's origin.
    const HostGraphics::TRect box{-context->originX, -context->originY,
                                  int32_t(context->surface->Width()),
                                  int32_t(context->surface->Height())};
    for (TDeviceContour& contour : DeviceContours(shape, matrix)) {
        // A one-pixel frame of a curve joins the flattened points pixel by pixel: as bands, its
        // short steep or shallow pieces would each lose the pixels their rounded corners miss.
        if (contour.curve && width == kFixedOne && dashes.empty() &&
            !(attributes & (kStyleInside | kStyleOutside))) {
            // Two points or fewer stay open, since closing them would only retrace the same line.
            const bool closed = contour.closed && contour.points.size() > 2;
            for (const THairlineRun& r : HairlineRuns(contour.points, closed, box))
                graphics->FillRectangle(brush, {float(r.x), float(r.y), float(r.length), 1});
            continue;
        }
        // Stroke and dash state are new for each contour, so the dash pattern starts again at the
        // beginning of each one.
        TStrokeState stroke;
        stroke.width = width;
        stroke.style = style.Record();
        stroke.sink = &sink;
        // Points go to pixels by the edge rule, (v + 1.0) >> 16.
        stroke.origin = {-kFixedOne / 2, -kFixedOne / 2};
        const bool closed = contour.closed && contour.points.size() > 2;
        if (attributes & (kStyleInside | kStyleOutside)) {
            const bool inside = attributes & kStyleInside;
            const bool rightInside =
                !closed ||
                TPolygon::RightIsInside(contour.points.data(), int32_t(contour.points.size()));
            // Side 0 is for a pen wanted on the right of the path's direction, kFixedOne for the
            // left. If the right is inside and the style asks for outside, the side is kFixedOne.
            // An open contour has no inside, so its right stands for it.
            stroke.side = (inside == rightInside) ? 0 : kFixedOne;
        }
        TDashState dash;
        dash.lengths = dashes;
        StrokePolyline(contour.points.data(), int32_t(contour.points.size()), closed, stroke, dash);
    }
}
