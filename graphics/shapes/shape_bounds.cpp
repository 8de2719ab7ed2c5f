// The bounds of a shape in its own coordinates. Curves are bounded by their control points, which
// the curve never leaves; rectangles, ovals and arcs by their rectangle.
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cstdint>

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

} // namespace

TRect* RShape::LocalBounds(TRect* out) const {
    *out = TRect{0, 0, 0, 0};
    if (!record || !record->geometry) return out;
    TMatrix m;
    GetMapping(&m);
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
    case kShapeOval:
        GetRectangle(out);
        *out = MapRect(*out, m);
        break;
    case kShapeRoundRect: {
        TRoundRect rr;
        GetRoundRectangle(&rr);
        *out = MapRect(rr.rect, m);
        break;
    }
    case kShapeArc: {
        TArc arc;
        GetArc(&arc);
        *out = MapRect(arc.rect, m);
        break;
    }
    case kShapePolygons:
        *out = PointBounds<TPolygon>(record->geometry, GeometryBytes(), -1, m);
        break;
    case kShapeQuadratics:
        // The first contour only, as the exact bounds will have it.
        *out = PointBounds<TQuadratic>(record->geometry, GeometryBytes(), 1, m);
        break;
    case kShapeCubics:
        *out = PointBounds<TPolygon>(record->geometry, GeometryBytes(), 1, m);
        break;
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
    default:
        break;
    }
    return out;
}
