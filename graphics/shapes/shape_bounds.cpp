// The bounds of shapes: in their own coordinates (LocalBounds), of what drawing paints under a
// matrix with the line's width, caps and joins (Bounds), and as a quadrilateral (CloseBounds).
// Curves are bounded exactly from the points where their derivative vanishes, ellipses and arcs
// from the angles where their mapped coordinates turn, so that no query flattens anything.
// Region shapes also combine with other shapes through a drawing focus.
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {
TThickLineBounds sThickLineBounds = nullptr;
}

void SetThickLineBounds(TThickLineBounds bounds) {
    sThickLineBounds = bounds;
}

namespace {

// The union that no point has touched yet: the first point replaces it.
constexpr TRect kNoBounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

TRect Normalised(TPoint a, TPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A rectangle mapped by the matrix: two corners while it keeps rectangles upright, else the
// bounds of all four.
TRect MapRect(const TRect& r, const TMatrix& m) {
    if (m.complexity == kMatrixIdentity) return r;
    TPoint corners[4] = {
        {r.left, r.top}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.bottom}};
    const int32_t count = m.complexity <= kMatrixQuarterTurn ? 2 : 4;
    m.TransformPoints(count, corners);
    TRect out = Normalised(corners[0], corners[1]);
    for (int32_t i = 2; i < count; ++i)
        out |= corners[i];
    return out;
}

// The union of the points of `count` contours (all while `count` is negative) read within
// `bytes` of the record; a contour that does not lie whole within it ends the walk.
template <class Contour>
TRect PointBounds(const void* list, uint32_t bytes, int32_t count, const TMatrix& m) {
    TRect out = kNoBounds;
    if (!list || bytes < sizeof(int32_t)) return out;
    const auto* base = static_cast<const uint8_t*>(list);
    int32_t contours = *reinterpret_cast<const int32_t*>(base);
    if (count >= 0) contours = std::min(contours, count);
    uint64_t at = sizeof(int32_t);
    for (int32_t c = 0; c < contours; ++c) {
        if (at + sizeof(int32_t) > bytes) break;
        const auto* contour = reinterpret_cast<const Contour*>(base + at);
        if (contour->count < 0) break; // no record holds it: the walk ends here
        const uint64_t size = ContourBytes(contour, contour->count);
        if (size > bytes - at) break;
        const TPoint* points = nullptr;
        if constexpr (requires { contour->Points(); })
            points = contour->Points();
        else
            points = contour->points;
        for (int32_t i = 0; i < contour->count; ++i)
            out |= m.complexity == kMatrixIdentity ? points[i] : points[i] * m;
        at += size;
    }
    return out;
}

Fixed ToFixed(double v) {
    if (!(v == v)) return 0;
    return static_cast<Fixed>(
        std::clamp(std::floor(v * kFixedOne + 0.5), double(INT32_MIN), double(INT32_MAX)));
}

double ToDouble(Fixed v) {
    return v / double(kFixedOne);
}

// The first contour of a curve record when it lies whole within the record's bytes.
template <class Contour>
const Contour* FirstContour(const void* list, uint32_t bytes) {
    if (!list || bytes < 2 * sizeof(int32_t)) return nullptr;
    const auto* base = static_cast<const uint8_t*>(list);
    if (*reinterpret_cast<const int32_t*>(base) < 1) return nullptr;
    const auto* contour = reinterpret_cast<const Contour*>(base + sizeof(int32_t));
    if (contour->count < 0 || ContourBytes(contour, contour->count) > bytes - sizeof(int32_t))
        return nullptr;
    return contour;
}

// Every contour of a curve record that lies whole within its bytes.
template <class Contour>
std::vector<const Contour*> AllContours(const void* list, uint32_t bytes) {
    std::vector<const Contour*> out;
    if (!list || bytes < sizeof(int32_t)) return out;
    const auto* base = static_cast<const uint8_t*>(list);
    const int32_t contours = *reinterpret_cast<const int32_t*>(base);
    uint64_t at = sizeof(int32_t);
    for (int32_t c = 0; c < contours; ++c) {
        if (at + sizeof(int32_t) > bytes) break;
        const auto* contour = reinterpret_cast<const Contour*>(base + at);
        if (contour->count < 0) break;
        const uint64_t size = ContourBytes(contour, contour->count);
        if (size > bytes - at) break;
        out.push_back(contour);
        at += size;
    }
    return out;
}

TPoint Mid(const TPoint& a, const TPoint& b) {
    return {static_cast<Fixed>((int64_t{a.x} + b.x) / 2),
            static_cast<Fixed>((int64_t{a.y} + b.y) / 2)};
}

// The parameter (16.16) where one axis of the quadratic turns, or -1 when it does not within it.
Fixed QuadraticTurn(Fixed p0, Fixed p1, Fixed p2) {
    const int64_t den = int64_t{p0} - 2 * int64_t{p1} + p2;
    if (den == 0) return -1;
    const int64_t num = int64_t{p0} - p1;
    const double t = double(num) / double(den);
    return t > 0 && t < 1 ? ToFixed(t) : -1;
}

// The exact bounds of a closed quadratic contour whose points are mapped first: its on-curve
// points (given and implied) and the turning points of each curved piece.
TRect QuadraticBounds(const TQuadratic* q, const TMatrix& m) {
    TRect out = kNoBounds;
    const int32_t n = q->count;
    if (n <= 0) return out;
    std::vector<TPoint> p(q->Points(), q->Points() + n);
    if (m.complexity != kMatrixIdentity) m.TransformPoints(n, p.data());
    bool anyOn = false;
    for (int32_t i = 0; i < n; ++i)
        if (!q->OffCurve(i)) anyOn = true;
    // Leading control points before the first on-curve point do not belong to the curve when the
    // contour ends on the curve.
    int32_t firstOn = 0;
    const bool wraps = !anyOn || (q->OffCurve(0) && q->OffCurve(n - 1));
    if (!wraps)
        while (firstOn < n && q->OffCurve(firstOn))
            ++firstOn;
    for (int32_t i = firstOn; i < n; ++i) {
        if (!q->OffCurve(i)) {
            out |= p[size_t(i)];
            continue;
        }
        const int32_t before = (i + n - 1) % n, after = (i + 1) % n;
        const TPoint c = p[size_t(i)];
        const TPoint a = q->OffCurve(before) ? Mid(p[size_t(before)], c) : p[size_t(before)];
        const TPoint b = q->OffCurve(after) ? Mid(c, p[size_t(after)]) : p[size_t(after)];
        out |= a;
        out |= b;
        for (const Fixed t : {QuadraticTurn(a.x, c.x, b.x), QuadraticTurn(a.y, c.y, b.y)}) {
            if (t < 0) continue;
            TPoint at;
            TQuadratic::ComputeAt(&at, a, c, b, t);
            out |= at;
        }
    }
    return out;
}

// The exact bounds of a cubic contour whose points are mapped first.
TRect CubicBounds(const TPolygon* c, const TMatrix& m) {
    TRect out = kNoBounds;
    const int32_t n = c->count;
    if (n <= 0) return out;
    std::vector<TPoint> p(c->points, c->points + n);
    if (m.complexity != kMatrixIdentity) m.TransformPoints(n, p.data());
    for (int32_t i = 0; i < n; i += 3)
        out |= p[size_t(i)];
    out |= p[size_t(n - 1)];
    for (int32_t i = 0; i + 3 < n; i += 3) {
        const TPoint& p0 = p[size_t(i)];
        const TPoint& p1 = p[size_t(i + 1)];
        const TPoint& p2 = p[size_t(i + 2)];
        const TPoint& p3 = p[size_t(i + 3)];
        if (p1 == p0 && p2 == p3) continue;
        // The derivative per axis: a t^2 + b t + c with a = -p0 + 3 p1 - 3 p2 + p3,
        // b = 2 (p0 - 2 p1 + p2), c = p1 - p0.
        auto turns = [](long double v0, long double v1, long double v2, long double v3,
                        long double out2[2]) {
            const long double a = -v0 + 3 * v1 - 3 * v2 + v3;
            const long double b = 2 * (v0 - 2 * v1 + v2);
            const long double cc = v1 - v0;
            int count = 0;
            if (std::fabs(a) < 1e-12L) {
                if (std::fabs(b) > 1e-12L) out2[count++] = -cc / b;
                return count;
            }
            const long double disc = b * b - 4 * a * cc;
            if (disc < 0) return 0;
            const long double root = std::sqrt(disc);
            out2[count++] = (-b + root) / (2 * a);
            out2[count++] = (-b - root) / (2 * a);
            return count;
        };
        long double roots[2];
        for (int axis = 0; axis < 2; ++axis) {
            const auto v = [&](const TPoint& q) { return (long double)(axis ? q.y : q.x); };
            const int k = turns(v(p0), v(p1), v(p2), v(p3), roots);
            for (int r = 0; r < k; ++r) {
                if (!(roots[r] > 0 && roots[r] < 1)) continue;
                TPoint at;
                TCubic::ComputeAt(&at, p0, p1, p2, p3, ToFixed(double(roots[r])));
                out |= at;
            }
        }
    }
    return out;
}

// The bounds of the arc of the ellipse in `rect` from `start` over `sweep` (fractions of a turn
// in 16.16, 0 up, clockwise) mapped by an affine matrix: its end points and the angles at which a
// mapped coordinate turns; with `centre` the centre too.
TRect EllipseArcBounds(const TRect& rect, int32_t start, int32_t sweep, bool centre,
                       const TMatrix& m) {
    const double cx = (ToDouble(rect.left) + ToDouble(rect.right)) / 2;
    const double cy = (ToDouble(rect.top) + ToDouble(rect.bottom)) / 2;
    const double rx = (ToDouble(rect.right) - ToDouble(rect.left)) / 2;
    const double ry = (ToDouble(rect.bottom) - ToDouble(rect.top)) / 2;
    const double a = ToDouble(m.a), b = ToDouble(m.b), c = ToDouble(m.c), d = ToDouble(m.d);
    const double tx = ToDouble(m.tx), ty = ToDouble(m.ty);
    auto at = [&](double angle) {
        const double x = cx + rx * std::sin(angle), y = cy - ry * std::cos(angle);
        return TPoint{ToFixed(x * a + y * c + tx), ToFixed(x * b + y * d + ty)};
    };
    const double turn = 2 * std::numbers::pi;
    const bool full = sweep >= 0x10000 || sweep <= -0x10000;
    double from = start / 65536.0 * turn, span = sweep / 65536.0 * turn;
    if (span < 0) from += span, span = -span;
    TRect out = kNoBounds;
    if (!full) {
        out |= at(from);
        out |= at(from + span);
        if (centre) out |= TPoint{ToFixed(cx * a + cy * c + tx), ToFixed(cx * b + cy * d + ty)};
    }
    // x' = const + rx a sin t - ry c cos t turns where rx a cos t + ry c sin t = 0; likewise y'.
    for (const double base : {std::atan2(-rx * a, ry * c), std::atan2(-rx * b, ry * d)})
        for (const double t : {base, base + turn / 2}) {
            const double rel = std::fmod(std::fmod(t - from, turn) + turn, turn);
            if (full || rel <= span) out |= at(t);
        }
    return out;
}

// A round rectangle mapped by an affine matrix: its straight middle mapped, grown by the mapped
// corner ellipse.
TRect RoundRectBounds(const TRoundRect& rr, const TMatrix& m) {
    const int64_t width = int64_t{rr.rect.right} - rr.rect.left;
    const int64_t height = int64_t{rr.rect.bottom} - rr.rect.top;
    const Fixed ow = static_cast<Fixed>(std::clamp<int64_t>(rr.ovalWidth, 0, std::abs(width)));
    const Fixed oh = static_cast<Fixed>(std::clamp<int64_t>(rr.ovalHeight, 0, std::abs(height)));
    TRect r = rr.rect;
    r.Validate();
    const TRect corner{r.left, r.top, r.left + ow, r.top + oh};
    TRect out = kNoBounds;
    for (const TPoint shift :
         {TPoint{0, 0}, TPoint{Fixed(r.right - r.left - ow), 0},
          TPoint{0, Fixed(r.bottom - r.top - oh)},
          TPoint{Fixed(r.right - r.left - ow), Fixed(r.bottom - r.top - oh)}}) {
        TRect c = corner;
        c.left += shift.x, c.right += shift.x, c.top += shift.y, c.bottom += shift.y;
        out |= EllipseArcBounds(c, 0, 0x10000, false, m);
    }
    return out;
}

// The extents of the stroke on either side of the outline: inside, outside or centred.
struct TStroke {
    bool counts = false;
    Fixed width = 0;
    Fixed inner = 0;
    Fixed outer = 0;
    int cap = 0;  // 0 flat, 1 square, 2 round
    int join = 0; // 0 miter, 1 round, 2 bevel
    Fixed miter = kFixedOne;
};

TStroke StrokeOf(const RShape& shape) {
    TStroke s;
    const int16_t fill = shape.GetFill();
    const RStyle style = shape.GetStyle();
    if (!style.Record() || (fill != kFillOpenFrame && fill != kFillClosedFrame)) return s;
    s.width = style.LineWidth();
    if (s.width == 0) return s;
    s.counts = true;
    const uint32_t attributes = style.Attributes();
    if (attributes & kStyleInside)
        s.inner = s.width;
    else if (attributes & kStyleOutside)
        s.outer = s.width;
    else
        s.inner = s.width / 2, s.outer = s.width - s.width / 2;
    s.cap = attributes & kStyleSquareCaps ? 1 : attributes & kStyleRoundCaps ? 2 : 0;
    TJoinRecord join;
    style.GetJoin(&join);
    s.join = join.flags & kJoinRound ? 1 : join.flags & kJoinBevel ? 2 : 0;
    s.miter = join.miterLimit;
    return s;
}

// How far a distance d of the shape's coordinates reaches along x and along y under the matrix.
TPoint Reach(Fixed d, const TMatrix& m) {
    if (m.complexity <= kMatrixTranslation) return {d, d};
    const double a = ToDouble(m.a), b = ToDouble(m.b), c = ToDouble(m.c), dd = ToDouble(m.d);
    return {ToFixed(ToDouble(d) * std::hypot(a, c)), ToFixed(ToDouble(d) * std::hypot(b, dd))};
}

TRect Grown(TRect r, TPoint by) {
    if (r.left > r.right) return r; // nothing taken in
    auto clampAdd = [](Fixed v, int64_t add) {
        return static_cast<Fixed>(std::clamp<int64_t>(v + add, INT32_MIN, INT32_MAX));
    };
    r.left = clampAdd(r.left, -int64_t{by.x});
    r.top = clampAdd(r.top, -int64_t{by.y});
    r.right = clampAdd(r.right, by.x);
    r.bottom = clampAdd(r.bottom, by.y);
    return r;
}

// The bounds of a polyline stroked with the extents under the matrix: the drawing tools' own
// measure when they are there, else the points grown by the larger extent.
TRect ThickLineBounds(const TPoint* points, int32_t count, bool closed, const TMatrix& m,
                      const TStroke& s, Fixed miterExtra) {
    if (count <= 0) return kNoBounds;
    if (sThickLineBounds)
        return sThickLineBounds(points, count, closed, m.complexity ? &m : nullptr, s.inner,
                                s.outer, s.cap, s.join, s.miter + miterExtra);
    TRect out = kNoBounds;
    for (int32_t i = 0; i < count; ++i)
        out |= m.complexity == kMatrixIdentity ? points[i] : points[i] * m;
    return Grown(out, Reach(std::max(s.inner, s.outer), m));
}

TRect MappedCorners(const TRect& r, const TMatrix& m) {
    if (m.complexity == kMatrixIdentity) return r;
    TPoint corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    m.TransformPoints(4, corners);
    TRect out = Normalised(corners[0], corners[2]);
    out |= corners[1];
    out |= corners[3];
    return out;
}

} // namespace

TRect* RShape::LocalBounds(TRect* out) const {
    TMatrix m;
    GetMapping(&m);
    return LocalBoundsUnder(m, out);
}

TRect* RShape::LocalBoundsUnder(const TMatrix& m, TRect* out) const {
    *out = TRect{0, 0, 0, 0};
    if (!record || !record->geometry) return out;
    switch (Type()) {
    case kShapeLine: {
        TLine line;
        GetLine(&line);
        TPoint a{line.x0, line.y0}, b{line.x1, line.y1};
        if (m.complexity != kMatrixIdentity) a = a * m, b = b * m;
        *out = Normalised(a, b);
        break;
    }
    case kShapeRect:
        GetRectangle(out);
        *out = MapRect(*out, m);
        break;
    case kShapeOval:
        GetRectangle(out);
        if (m.complexity == kMatrixAffine)
            *out = EllipseArcBounds(*out, 0, 0x10000, false, m);
        else
            *out = MapRect(*out, m);
        break;
    case kShapeRoundRect: {
        TRoundRect rr;
        GetRoundRectangle(&rr);
        *out = m.complexity == kMatrixAffine ? RoundRectBounds(rr, m) : MapRect(rr.rect, m);
        break;
    }
    case kShapeArc: {
        TArc arc;
        GetArc(&arc);
        if (m.complexity == kMatrixPerspective) {
            *out = MapRect(arc.rect, m);
            break;
        }
        arc.rect.Validate();
        *out = EllipseArcBounds(arc.rect, arc.startAngle, arc.arcAngle, arc.wedge != 0, m);
        break;
    }
    case kShapePolygons:
        *out = PointBounds<TPolygon>(record->geometry, GeometryBytes(), -1, m);
        break;
    case kShapeQuadratics:
        // The first contour only.
        if (const TQuadratic* q = FirstContour<TQuadratic>(record->geometry, GeometryBytes()))
            *out = QuadraticBounds(q, m);
        else
            *out = kNoBounds;
        break;
    case kShapeCubics:
        if (const TPolygon* c = FirstContour<TPolygon>(record->geometry, GeometryBytes()))
            *out = CubicBounds(c, m);
        else
            *out = kNoBounds;
        break;
    case kShapeBitmap: {
        const TBitmap* b = GetBitmap();
        const int64_t right = int64_t{b->position.x} + int64_t{b->width} * kFixedOne;
        const int64_t bottom = int64_t{b->position.y} + int64_t{b->height} * kFixedOne;
        *out = MapRect({b->position.x, b->position.y,
                        Fixed(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                        Fixed(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX))},
                       m);
        break;
    }
    case kShapePicture:
    case kShapeAlternatives: {
        TRect all = kNoBounds;
        if (Type() == kShapePicture) {
            const auto* list = static_cast<const TPictureList*>(record->geometry);
            for (int32_t i = 0; i < list->count; ++i)
                if (TShapeData* entry = list->entries[i]) {
                    TRect r;
                    all |= *RShape(entry).LocalBounds(&r);
                }
        } else {
            const TAlternatives* list = GetAlternatives();
            for (int32_t i = 0; list && i < list->count; ++i)
                if (TShapeData* entry = list->entries[i].shape) {
                    TRect r;
                    all |= *RShape(entry).LocalBounds(&r);
                }
        }
        *out = all.left > all.right ? all : MapRect(all, m);
        break;
    }
    case kShapeWinRegion: {
        // Pixel n covers n - 0.5 to n + 0.5.
        const HostGraphics::TRect box = GetRegion()->Bounds();
        auto edge = [](int64_t pixel) {
            const int64_t v = pixel * kFixedOne - kFixedOne / 2;
            return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        *out = TRect{edge(box.x), edge(box.y), edge(int64_t{box.x} + box.width),
                     edge(int64_t{box.y} + box.height)};
        break;
    }
    case kShapeBitmapAtPoint: {
        const auto* b = static_cast<const TBitmapAtPoint*>(record->geometry);
        if (!b->bitmap) break;
        const int64_t w = int64_t{int16_t(b->bitmap->Width())} * kFixedOne;
        const int64_t h = int64_t{int16_t(b->bitmap->Height())} * kFixedOne;
        auto at = [](int64_t v) {
            return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        *out = MapRect({at(b->centre.x - w / 2), at(b->centre.y - h / 2),
                        at(b->centre.x - w / 2 + w), at(b->centre.y - h / 2 + h)},
                       m);
        break;
    }
    case kShapeBitmapInRect:
        *out = MapRect(static_cast<const TBitmapInRect*>(record->geometry)->rect, m);
        break;
    case kShapeWindowsIcon: {
        const TPoint p = static_cast<const TIconRecord*>(record->geometry)->point;
        auto at = [](int64_t v) {
            return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        *out = MapRect(
            {p.x, p.y, at(int64_t{p.x} + 25 * kFixedOne), at(int64_t{p.y} + 17 * kFixedOne)}, m);
        break;
    }
    case kShapeDeviceBitmap: {
        const auto* d = static_cast<const TDeviceBitmap*>(record->geometry);
        auto at = [](int32_t v) {
            return static_cast<Fixed>(
                std::clamp<int64_t>(int64_t{v} * kFixedOne, INT32_MIN, INT32_MAX));
        };
        *out = TRect{at(d->left), at(d->top), at(d->right), at(d->bottom)};
        break;
    }
    default:
        break;
    }
    return out;
}

TRect* RShape::Bounds(TRect* out, const TMatrix* m) const {
    *out = TRect{0, 0, 0, 0};
    if (!record) return out;
    TStroke stroke = StrokeOf(*this);
    if (!stroke.counts && (!m || m->complexity < kMatrixAffine)) {
        LocalBounds(out);
        if (m && out->left <= out->right) *out = MappedCorners(*out, *m);
        return out;
    }
    if (!stroke.counts) stroke = TStroke{};
    // The geometry is mapped by the shape's own transform, then by m.
    TMatrix own;
    GetMapping(&own);
    TMatrix combined = own;
    if (m) combined.SetProduct(*m, own);
    const TMatrix& M = combined;
    switch (Type()) {
    case kShapeLine: {
        TLine line;
        GetLine(&line);
        const TPoint points[2] = {{line.x0, line.y0}, {line.x1, line.y1}};
        *out = ThickLineBounds(points, 2, false, M, stroke, 0);
        break;
    }
    case kShapeRect: {
        TRect r;
        GetRectangle(&r);
        if (!stroke.counts) {
            *out = MappedCorners(r, M);
            break;
        }
        const TPoint outline[5] = {{r.left, r.top},
                                   {r.right, r.top},
                                   {r.right, r.bottom},
                                   {r.left, r.bottom},
                                   {r.left, r.top}};
        *out = ThickLineBounds(outline, 5, true, M, stroke, 0);
        break;
    }
    case kShapePolygons: {
        // The tools' miter test counts a miter exactly at the limit as too long.
        constexpr Fixed kMiterExtra = 66; // 0.001
        TRect all = kNoBounds;
        for (const TPolygon* c : AllContours<TPolygon>(record->geometry, GeometryBytes())) {
            if (c->count <= 0) continue;
            const bool closed = c->count > 1 && c->points[0] == c->points[c->count - 1];
            all |= ThickLineBounds(c->points, c->count, closed, M, stroke, kMiterExtra);
        }
        *out = all;
        break;
    }
    case kShapeQuadratics:
    case kShapeCubics: {
        // Every contour, grown by the stroke: a closed contour by its outer extent (the line
        // reaches no farther out at its extreme points), an open one by the larger extent, with
        // room for square or round caps at its ends.
        TRect all = kNoBounds;
        auto take = [&](TRect r, bool closed, const TPoint* first, const TPoint* last) {
            const Fixed reach = closed ? stroke.outer : std::max(stroke.inner, stroke.outer);
            all |= Grown(r, Reach(reach, M));
            if (!closed && stroke.cap && first && last) {
                const Fixed cap = ToFixed(ToDouble(reach) * std::numbers::sqrt2);
                for (const TPoint* p : {first, last}) {
                    const TPoint at = M.complexity ? *p * M : *p;
                    all |= Grown(TRect{at.x, at.y, at.x, at.y}, Reach(cap, M));
                }
            }
        };
        if (Type() == kShapeQuadratics) {
            for (const TQuadratic* q : AllContours<TQuadratic>(record->geometry, GeometryBytes()))
                take(QuadraticBounds(q, M), true, nullptr, nullptr);
        } else {
            for (const TPolygon* c : AllContours<TPolygon>(record->geometry, GeometryBytes())) {
                if (c->count <= 0) continue;
                const bool closed = c->points[0] == c->points[c->count - 1];
                take(CubicBounds(c, M), closed, &c->points[0], &c->points[c->count - 1]);
            }
        }
        *out = all;
        break;
    }
    case kShapeOval:
    case kShapeRoundRect:
    case kShapeArc: {
        TRect r;
        TRect shape = kNoBounds;
        const Fixed outer = stroke.outer;
        if (Type() == kShapeOval) {
            GetRectangle(&r);
            r.Validate();
            r = Grown(r, {outer, outer});
            shape = M.complexity < kMatrixAffine    ? MapRect(r, M)
                    : M.complexity == kMatrixAffine ? EllipseArcBounds(r, 0, 0x10000, false, M)
                                                    : MappedCorners(r, M);
        } else if (Type() == kShapeRoundRect) {
            TRoundRect rr;
            GetRoundRectangle(&rr);
            rr.rect.Validate();
            rr.rect = Grown(rr.rect, {outer, outer});
            shape = M.complexity < kMatrixAffine    ? MapRect(rr.rect, M)
                    : M.complexity == kMatrixAffine ? RoundRectBounds(rr, M)
                                                    : MappedCorners(rr.rect, M);
        } else {
            TArc arc;
            GetArc(&arc);
            arc.rect.Validate();
            if (M.complexity == kMatrixPerspective) {
                shape = MappedCorners(Grown(arc.rect, {stroke.width, stroke.width}), M);
            } else {
                // The arc itself, grown by the stroke as an open or (wedge) closed line.
                shape = EllipseArcBounds(arc.rect, arc.startAngle, arc.arcAngle, arc.wedge != 0, M);
                const Fixed reach = std::max(stroke.inner, stroke.outer);
                shape = Grown(shape, Reach(stroke.cap && !arc.wedge
                                               ? ToFixed(ToDouble(reach) * std::numbers::sqrt2)
                                               : reach,
                                           M));
            }
        }
        *out = shape;
        break;
    }
    case kShapeBitmapAtPoint:
    case kShapeBitmapInRect: {
        // The rectangle before the shape's own transform, mapped by the whole matrix.
        TRect r;
        LocalBoundsUnder(TMatrix(), &r);
        *out = MappedCorners(r, M);
        break;
    }
    default:
        LocalBounds(out);
        if (m && out->left <= out->right) *out = MappedCorners(*out, *m);
        break;
    }
    return out;
}

void RShape::CloseBounds(TPoint quad[4]) const {
    for (int i = 0; i < 4; ++i)
        quad[i] = TPoint{0, 0};
    if (!record) return;
    TRect r;
    if (Type() == kShapePicture) {
        r = kNoBounds;
        const auto* list = static_cast<const TPictureList*>(record->geometry);
        for (int32_t i = 0; list && i < list->count; ++i) {
            if (!list->entries[i]) continue;
            TPoint q[4];
            RShape(list->entries[i]).CloseBounds(q);
            r |= Normalised(q[0], q[2]);
            r |= Normalised(q[1], q[3]);
        }
    } else {
        // Without the shape's own transform: the corners are mapped by it below.
        LocalBoundsUnder(TMatrix(), &r);
    }
    quad[0] = {r.left, r.top};
    quad[1] = {r.right, r.top};
    quad[2] = {r.right, r.bottom};
    quad[3] = {r.left, r.bottom};
    TMatrix m;
    GetMapping(&m);
    if (m.complexity > kMatrixIdentity) m.TransformPoints(4, quad);
}

namespace {

// GDI's region modes.
constexpr int32_t kRegionAnd = 1;
constexpr int32_t kRegionOr = 2;
constexpr int32_t kRegionXor = 3;
constexpr int32_t kRegionDiff = 4;

} // namespace

void RShape::CombineShape(TShapeData* other, IFocus* focus, uint16_t flags, int32_t mode) {
    if (Type() != kShapeWinRegion) return;
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
        focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
    if (!drawing) ThrowMissingInterface(Sorvex::Win::kIID_IFocusDCDrawing, "RShape::CombineShape");
    drawing->CombineShapeRegion(record, other, mode, flags);
}

void RShape::IntersectShape(TShapeData* other, IFocus* focus, uint16_t flags) {
    CombineShape(other, focus, flags, kRegionAnd);
}
void RShape::UnionShape(TShapeData* other, IFocus* focus, uint16_t flags) {
    CombineShape(other, focus, flags, kRegionOr);
}
void RShape::DifferenceShape(TShapeData* other, IFocus* focus, uint16_t flags) {
    CombineShape(other, focus, flags, kRegionDiff);
}
void RShape::XOrShape(TShapeData* other, IFocus* focus, uint16_t flags) {
    CombineShape(other, focus, flags, kRegionXor);
}
