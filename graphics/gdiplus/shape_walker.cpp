// The shape walker of the drawing focus: the geometry of one shape, placed as its fill, style and
// part ask, fed figure by figure into a draw sink.
#include "core/kernel/exception.h"
#include "graphics/gdiplus/curve_expanders.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/gdiplus/pixel_snap.h"
#include "graphics/shapes/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Sorvex::Win {

using HostGraphics::TMatrix;
using HostGraphics::TPointF;

namespace {

constexpr int16_t kPartGeometry = 0;
constexpr int16_t kPartLineArea = 1;
constexpr int16_t kPartOuterEdge = 2;
constexpr int16_t kPartInnerEdge = 3;
constexpr int16_t kPartFromFill = 4;
constexpr Fixed kHalfUnit = 0x8000;
// Binary angles: a full turn, and the quarter turn from "up" to the x axis.
constexpr float kFullTurn = 65536.0f;
constexpr int32_t kQuarterTurn = 0x4000;
// The most points one curve contour may expand to.
constexpr int32_t kMostCurvePoints = 1 << 24;
// Slopes closer than this count as parallel.
constexpr float kParallelTolerance = 0.001f;

float Fx(Fixed v) {
    return static_cast<float>(v) / 65536.0f;
}

bool IsFrame(int16_t fill) {
    return fill == kFillOpenFrame || fill == kFillClosedFrame;
}

bool Mirrors(const TMatrix& m) {
    const float* e = m.Elements();
    return e[0] * e[3] - e[1] * e[2] < 0;
}

bool Same(TPointF a, TPointF b) {
    return a.x == b.x && a.y == b.y;
}

// Whether the directions before and after a shared point run along one line.
bool Parallel(TPointF a, TPointF b) {
    auto small = [](float num, float den) {
        return den != 0 && std::fabs(num / den) < kParallelTolerance;
    };
    if (a.x == 0 && (b.x == 0 || small(b.x, b.y))) return true;
    if (b.x == 0 && small(a.x, a.y)) return true;
    if (a.y == 0 && (b.y == 0 || small(b.y, b.x))) return true;
    if (b.y == 0 && small(a.y, a.x)) return true;
    if (a.x == 0 || b.x == 0 || a.y == 0 || b.y == 0) return false;
    const float s1 = a.y / a.x, s2 = b.y / b.x;
    if ((s1 < 0) != (s2 < 0)) return false;
    const float q = std::fabs(s1) > std::fabs(s2) ? s1 / s2 : s2 / s1;
    return std::fabs(q - 1) < kParallelTolerance;
}

// Moves every segment of the contour by d along its normal ((-dy, dx) × d / length) and joins
// consecutive moved segments where their lines meet. `points` holds no repeated closing point.
void OffsetContour(std::vector<TPointF>& points, bool closed, float d) {
    const size_t n = points.size();
    if (n < 2 || d == 0) return;
    const size_t segments = closed ? n : n - 1;
    std::vector<TPointF> dir(segments), move(segments);
    for (size_t i = 0; i < segments; ++i) {
        const TPointF a = points[i], b = points[(i + 1) % n];
        dir[i] = {b.x - a.x, b.y - a.y};
        const float length = std::hypot(dir[i].x, dir[i].y);
        move[i] =
            length > 0 ? TPointF{-dir[i].y * d / length, dir[i].x * d / length} : TPointF{0, 0};
        // A segment along the one before it keeps that one's move.
        if (i > 0 && length > 0 && Parallel(dir[i - 1], dir[i])) move[i] = move[i - 1];
    }
    auto joined = [&](TPointF p, size_t before, size_t after) {
        const TPointF d1 = dir[before], d2 = dir[after];
        const TPointF v1 = move[before], v2 = move[after];
        const float cross = d1.x * d2.y - d1.y * d2.x;
        if (Parallel(d1, d2) || cross == 0) return TPointF{p.x + v1.x, p.y + v1.y};
        const TPointF w{v2.x - v1.x, v2.y - v1.y};
        const float t = (w.x * d2.y - w.y * d2.x) / cross;
        return TPointF{p.x + v1.x + t * d1.x, p.y + v1.y + t * d1.y};
    };
    std::vector<TPointF> moved(n);
    for (size_t i = 1; i < segments; ++i)
        moved[i] = joined(points[i], i - 1, i);
    if (closed) {
        moved[0] = joined(points[0], segments - 1, 0);
    } else {
        moved[0] = {points[0].x + move[0].x, points[0].y + move[0].y};
        moved[n - 1] = {points[n - 1].x + move[segments - 1].x,
                        points[n - 1].y + move[segments - 1].y};
    }
    points.swap(moved);
}

// Moves the ends of an open contour along it: the start forward, the end back.
void Shorten(std::vector<TPointF>& points, float start, float end) {
    auto along = [](TPointF& p, TPointF toward, float by) {
        const float dx = toward.x - p.x, dy = toward.y - p.y;
        const float length = std::hypot(dx, dy);
        if (length > 0 && by != 0) p = {p.x + dx * by / length, p.y + dy * by / length};
    };
    const size_t n = points.size();
    if (n < 2) return;
    along(points[0], points[1], start);
    along(points[n - 1], points[n - 2], end);
}

// ---- curve contours ----

// Segments each cubic is flattened into for the inside test.
constexpr int32_t kInsideTestSteps = 32;

TPointF BezierPoint(const TPointF* q, float t) {
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    return {a * q[0].x + b * q[1].x + c * q[2].x + e * q[3].x,
            a * q[0].y + b * q[1].y + c * q[2].y + e * q[3].y};
}

// Whether the inside of a closed run of cubics (n = 3k + 1 points) lies to the right of its
// direction: a ray from just right of the middle of the first segment crosses the flattened
// contour an odd number of times.
bool CurveRightIsInside(const TPointF* p, int32_t n) {
    const TPointF mid = BezierPoint(p, 0.5f);
    TPointF tangent{p[3].x + p[2].x - p[1].x - p[0].x, p[3].y + p[2].y - p[1].y - p[0].y};
    if (tangent.x == 0 && tangent.y == 0) tangent = {p[3].x - p[0].x, p[3].y - p[0].y};
    const float length = std::hypot(tangent.x, tangent.y);
    if (!(length > 0)) return true;
    float minX = p[0].x, maxX = minX, minY = p[0].y, maxY = minY;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x), maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y), maxY = std::max(maxY, p[i].y);
    }
    const float nudge = 1e-4f * std::hypot(maxX - minX, maxY - minY);
    const TPointF q{mid.x - tangent.y / length * nudge, mid.y + tangent.x / length * nudge};
    bool inside = false;
    for (int32_t s = 0; s + 3 < n; s += 3) {
        TPointF a = p[s];
        for (int32_t step = 1; step <= kInsideTestSteps; ++step) {
            const TPointF b = BezierPoint(p + s, static_cast<float>(step) / kInsideTestSteps);
            if ((a.y > q.y) != (b.y > q.y) && a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y) > q.x)
                inside = !inside;
            a = b;
        }
    }
    return inside;
}

// Shortens an open run of cubics and moves its edges by d, as a polygon of all its points: each
// side of the control polygon moves along its normal, so the curve follows its tangents.
// Coinciding points move together.
void PlaceCurve(TPointF* p, int32_t n, float d, float start, float end, bool mirrored) {
    const bool closed = Same(p[0], p[n - 1]);
    if (d == 0 && (closed || (start == 0 && end == 0))) return;
    const int32_t last = closed ? n - 1 : n;
    std::vector<TPointF> distinct;
    std::vector<size_t> index(static_cast<size_t>(last));
    for (int32_t i = 0; i < last; ++i) {
        if (distinct.empty() || !Same(distinct.back(), p[i])) distinct.push_back(p[i]);
        index[static_cast<size_t>(i)] = distinct.size() - 1;
    }
    if (closed && distinct.size() > 1 && Same(distinct.front(), distinct.back())) {
        distinct.pop_back();
        for (size_t& i : index)
            if (i == distinct.size()) i = 0;
    }
    if (!closed) Shorten(distinct, start, end);
    float offset = d;
    if (closed && !CurveRightIsInside(p, n)) offset = -offset;
    if (mirrored) offset = -offset;
    OffsetContour(distinct, closed, offset);
    for (int32_t i = 0; i < last; ++i)
        p[i] = distinct[index[static_cast<size_t>(i)]];
    if (closed) p[n - 1] = p[0];
}

// How the caps of the style end an open contour, for snapping.
TSnapEnds SnapEndsOf(uint32_t attributes) {
    return (attributes & (kStyleSquareCaps | kStyleRoundCaps)) ? TSnapEnds::kExtended
                                                               : TSnapEnds::kFlat;
}

// An arc's angles as they lie in device pixels, where its box is drawn upright: the device
// matrix's quarter turns and mirrors (its class is below 4, so its 2x2 part is a signed
// permutation once the scales are taken off). A mirror also reverses the sweep: a wedge mirrored
// left to right must not come out turned half a turn instead.
void DeviceArcAngles(const TMatrix& device, float& start, float& sweep) {
    const float* e = device.Elements();
    auto sign = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
    const bool upright = std::fabs(e[0]) >= std::fabs(e[1]);
    const float m11 = upright ? sign(e[0]) : 0, m12 = upright ? 0 : sign(e[1]);
    const float m21 = upright ? 0 : sign(e[2]), m22 = upright ? sign(e[3]) : 0;
    constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180;
    const float x = std::cos(start * kRadiansPerDegree), y = std::sin(start * kRadiansPerDegree);
    float turned = std::atan2(x * m12 + y * m22, x * m11 + y * m21) / kRadiansPerDegree;
    // Quarter turns stay exact.
    turned = std::round(turned * 4096.0f) / 4096.0f;
    start = turned;
    if (m11 * m22 - m12 * m21 < 0) sweep = -sweep;
}

// Moves an arc's ends onto pixels: each end is taken on the oval, snapped, and its angle found
// again on the unit circle the arc is drawn on. The sweep changes only by the turns of its ends,
// so that its direction and a full turn stay.
void SnapArcEnds(const HostGraphics::TRectF& oval, float& start, float& sweep, int16_t fill,
                 TPointF deviceWidth) {
    constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180;
    const TPointF centre{oval.x + oval.width / 2, oval.y + oval.height / 2};
    auto snapped = [&](float degrees) {
        const float radians = degrees * kRadiansPerDegree;
        TPointF p{centre.x + oval.width / 2 * std::cos(radians),
                  centre.y + oval.height / 2 * std::sin(radians)};
        SnapPoint(p, fill, deviceWidth);
        return std::atan2((p.y - centre.y) / oval.height, (p.x - centre.x) / oval.width) /
               kRadiansPerDegree;
    };
    // The turn from one angle to another, the short way.
    auto turn = [](float from, float to) { return std::remainder(to - from, 360.0f); };
    const float end = start + sweep;
    const float startTurn = turn(start, snapped(start));
    const float endTurn = turn(end, snapped(end));
    start += startTurn;
    sweep += endTurn - startTurn;
}

// The line width in device pixels along x and along y.
TPointF DeviceLineWidths(TGDIPlusDrawSink& sink, float width, bool pixelLine) {
    if (pixelLine) return {width, width};
    const TPointF x = sink.DeviceMatrix().ApplyVector({width, 0});
    const TPointF y = sink.DeviceMatrix().ApplyVector({0, width});
    return {std::hypot(x.x, x.y), std::hypot(y.x, y.y)};
}

// The box between two corners, moved inwards by `offset` on every side.
HostGraphics::TRectF InsetBox(TPointF a, TPointF b, float offset) {
    return {std::min(a.x, b.x) + offset, std::min(a.y, b.y) + offset,
            std::max(0.0f, std::fabs(b.x - a.x) - 2 * offset),
            std::max(0.0f, std::fabs(b.y - a.y) - 2 * offset)};
}

} // namespace

void XGDIPlusFocus::BuildOutline(const RShape& shape, int16_t fill, const RStyle& style,
                                 TGDIPlusDrawSink& sink, int16_t part, bool halfShift) {
    if (part == kPartFromFill)
        part = fill == kFillOpenFrame                              ? kPartLineArea
               : (fill == kFillPaint || fill == kFillPaintWinding) ? kPartGeometry
                                                                   : kPartOuterEdge;
    const float width = LineWidth();
    const uint32_t attributes = style.Attributes();
    Fixed shift = style.OrthogonalShift();
    if (halfShift && fill != kFillOpenFrame) shift += kHalfUnit;
    // The offset of the edges, inwards when positive.
    float d = -Fx(shift);
    if (IsFrame(fill)) {
        if (attributes & kStyleInside) d += width / 2;
        if (attributes & kStyleOutside) d -= width / 2;
    }
    if (fill == kFillPaintInsideFrame) d += width / 2;
    if (fill == kFillPaintWithFrame) d -= width / 2;
    if (part == kPartOuterEdge) d -= width / 2;
    if (part == kPartInnerEdge) d += width / 2;
    const float startExtension = Fx(style.StartOffset());
    const float endExtension = Fx(style.EndOffset());

    // A rectangle's box, moved inwards by d: in device pixels for a pixel line or pixel
    // alignment under a matrix that keeps rectangles rectangles (a pixel line's offset counts in
    // device pixels, any other in world units), snapped to pixels under pixel alignment.
    bool boxInDevice = false;
    auto box = [&](const TRect& r, float offset) {
        const int matrixClass = MatrixClass(sink.DeviceMatrix());
        const bool aligned = PixelAlignment() && matrixClass < 4;
        const bool inDevice = (IsPixelLine() && offset != 0 && matrixClass < 4) || aligned;
        boxInDevice = inDevice;
        TPointF a{Fx(r.left), Fx(r.top)}, b{Fx(r.right), Fx(r.bottom)};
        if (inDevice && !IsPixelLine() && offset != 0) {
            const HostGraphics::TRectF world = InsetBox(a, b, offset);
            a = {world.x, world.y}, b = {world.x + world.width, world.y + world.height};
            offset = 0;
        }
        if (inDevice) {
            a = sink.DeviceMatrix().Apply(a);
            b = sink.DeviceMatrix().Apply(b);
        }
        sink.SetDeviceCoordinates(inDevice);
        HostGraphics::TRectF result = InsetBox(a, b, offset);
        if (aligned) {
            SnapBox(result, fill, DeviceLineWidths(sink, width, IsPixelLine()));
        }
        return result;
    };

    // Contours (polygons and curves) are snapped in device pixels under pixel alignment; a pixel
    // line's offset counts there too, any other is applied in world units first.
    struct TContourSpace {
        bool aligned, deviceFirst, inDevice, mirrored;
        TSnapEnds ends;
    };
    auto EnterContourSpace = [&]() {
        TContourSpace space;
        space.aligned = PixelAlignment();
        space.deviceFirst = IsPixelLine() && (d != 0 || space.aligned);
        space.inDevice = space.deviceFirst || space.aligned;
        sink.SetDeviceCoordinates(space.inDevice);
        space.mirrored = Mirrors(sink.DeviceMatrix());
        space.ends = SnapEndsOf(attributes);
        return space;
    };
    switch (shape.Type()) {
    case kShapeLine: {
        TLine line;
        shape.GetLine(&line);
        TPointF p0{Fx(line.x0), Fx(line.y0)}, p1{Fx(line.x1), Fx(line.y1)};
        const float dx = p1.x - p0.x, dy = p1.y - p0.y;
        const float length = std::hypot(dx, dy);
        const TPointF unit = length > 0 ? TPointF{dx / length, dy / length} : TPointF{1, 0};
        if (d != 0 || startExtension != 0 || endExtension != 0) {
            const float side = Mirrors(sink.DeviceMatrix()) ? -d : d;
            const TPointF normal{-unit.y * side, unit.x * side};
            p0 = {p0.x + normal.x + unit.x * startExtension,
                  p0.y + normal.y + unit.y * startExtension};
            p1 = {p1.x + normal.x - unit.x * endExtension, p1.y + normal.y - unit.y * endExtension};
        }
        if (part == kPartLineArea) {
            const TPointF half{-unit.y * width / 2, unit.x * width / 2};
            const TPointF area[4] = {{p0.x + half.x, p0.y + half.y},
                                     {p1.x + half.x, p1.y + half.y},
                                     {p1.x - half.x, p1.y - half.y},
                                     {p0.x - half.x, p0.y - half.y}};
            sink.AddPolygon(area, 4);
        } else {
            sink.AddLine(p0.x, p0.y, p1.x, p1.y, (attributes & kStyleRoundCaps) != 0);
        }
        break;
    }
    case kShapeRect:
    case kShapeOval: {
        TRect r;
        shape.GetRectangle(&r);
        const HostGraphics::TRectF b = box(r, d);
        if (shape.Type() == kShapeRect)
            sink.AddRectangle(b.x, b.y, b.width, b.height);
        else
            sink.AddEllipse(b.x, b.y, b.width, b.height);
        break;
    }
    case kShapeRoundRect: {
        TRoundRect rr;
        shape.GetRoundRectangle(&rr);
        const HostGraphics::TRectF b = box(rr.rect, d);
        TPointF corner{Fx(rr.ovalWidth), Fx(rr.ovalHeight)};
        if (IsPixelLine() && d != 0 && MatrixClass(sink.DeviceMatrix()) < 4) {
            corner = sink.DeviceMatrix().ApplyVector(corner);
            corner = {std::fabs(corner.x), std::fabs(corner.y)};
        }
        const float cw = std::clamp(corner.x, 0.0f, b.width);
        const float ch = std::clamp(corner.y, 0.0f, b.height);
        if (cw > 0 && ch > 0) {
            sink.AddArc(b.x, b.y, cw, ch, 180, 90);
            sink.AddArc(b.x + b.width - cw, b.y, cw, ch, 270, 90);
            sink.AddArc(b.x + b.width - cw, b.y + b.height - ch, cw, ch, 0, 90);
            sink.AddArc(b.x, b.y + b.height - ch, cw, ch, 90, 90);
            sink.CloseFigure();
        } else {
            sink.AddRectangle(b.x, b.y, b.width, b.height);
        }
        break;
    }
    case kShapePolygons: {
        const TPolygons* polygons = shape.GetPolygons(nullptr);
        if (!polygons || shape.GeometryBytes() < sizeof(int32_t) || polygons->contourCount <= 0)
            break;
        const auto [aligned, deviceFirst, inDevice, mirrored, ends] = EnterContourSpace();
        // The record may come from a damaged document: each contour must lie whole within it.
        const uint32_t bytes = shape.GeometryBytes();
        uint32_t at = sizeof(int32_t);
        for (int32_t c = 0; c < polygons->contourCount; ++c) {
            if (uint64_t{at} + sizeof(int32_t) > bytes) ThrowDamagedContours();
            const auto* contour =
                reinterpret_cast<const TPolygon*>(reinterpret_cast<const uint8_t*>(polygons) + at);
            if (contour->count < 0 || ContourBytes(contour, contour->count) > bytes - at)
                ThrowDamagedContours();
            at += static_cast<uint32_t>(ContourBytes(contour, contour->count));
            if (contour->count <= 1) continue;
            std::vector<TPointF>& points = scratchPoints;
            points.clear();
            for (int32_t i = 0; i < contour->count; ++i) {
                TPointF p{Fx(contour->points[i].x), Fx(contour->points[i].y)};
                if (deviceFirst) p = sink.DeviceMatrix().Apply(p);
                // Repeated points make no segment.
                if (points.empty() || !Same(points.back(), p)) points.push_back(p);
            }
            bool closed = points.size() > 1 && Same(points.front(), points.back());
            if (closed) points.pop_back();
            if (!closed) Shorten(points, startExtension, endExtension);
            closed = ContourCloses(fill, closed);
            float offset = d;
            if (closed && !contour->RightIsInside()) offset = -offset;
            if (mirrored) offset = -offset;
            OffsetContour(points, closed, offset);
            if (inDevice && !deviceFirst)
                sink.DeviceMatrix().TransformPoints(points.data(),
                                                    static_cast<int32_t>(points.size()));
            if (aligned)
                SnapContour(points, closed, ends, fill,
                            DeviceLineWidths(sink, width, IsPixelLine()));
            if (polygons->contourCount > 1) sink.StartFigure();
            if (closed)
                sink.AddPolygon(points.data(), static_cast<int32_t>(points.size()));
            else
                sink.AddLines(points.data(), static_cast<int32_t>(points.size()));
        }
        break;
    }
    case kShapeQuadratics:
    case kShapeCubics: {
        TQuadraticExpander quadratics(shape.GetQuadratics(nullptr), shape.GeometryBytes());
        TCubicExpander cubics(shape.GetCubics(nullptr), shape.GeometryBytes());
        TExpandToCubic& expander = shape.Type() == kShapeQuadratics
                                       ? static_cast<TExpandToCubic&>(quadratics)
                                       : static_cast<TExpandToCubic&>(cubics);
        const auto [aligned, deviceFirst, inDevice, mirrored, ends] = EnterContourSpace();
        const bool several = expander.ContourCount() > 1;
        int32_t capacity = 0;
        while (expander.NextSize(capacity)) {
            // A count no outline can have is refused before anything is allocated for it.
            if (capacity > kMostCurvePoints)
                ThrowGDIStatus(static_cast<int32_t>(HostGraphics::TGraphicsStatus::kValueOverflow));
            if (scratchPoints.size() < static_cast<size_t>(capacity) + 1)
                scratchPoints.resize(static_cast<size_t>(capacity) + 1);
            const int32_t n = expander.Next(scratchPoints.data());
            if (n < 4 || (n - 1) % 3 != 0) break;
            // A closed outline ends where it starts.
            if (ContourCloses(fill, false)) scratchPoints[n - 1] = scratchPoints[0];
            if (deviceFirst) sink.DeviceMatrix().TransformPoints(scratchPoints.data(), n);
            PlaceCurve(scratchPoints.data(), n, d, startExtension, endExtension, mirrored);
            if (inDevice && !deviceFirst)
                sink.DeviceMatrix().TransformPoints(scratchPoints.data(), n);
            if (aligned)
                SnapCurve(scratchPoints.data(), n, ends, fill,
                          DeviceLineWidths(sink, width, IsPixelLine()));
            if (several) sink.StartFigure();
            sink.AddBeziers(scratchPoints.data(), n);
        }
        break;
    }
    case kShapeArc: {
        TArc arc;
        shape.GetArc(&arc);
        const float offset = (ArcCloses(arc) || fill > kFillClosedFrame) ? d : 0;
        const HostGraphics::TRectF b = box(arc.rect, offset);
        float start = static_cast<float>(arc.startAngle - kQuarterTurn) * 360.0f / kFullTurn;
        float sweep = static_cast<float>(arc.arcAngle) * 360.0f / kFullTurn;
        if (boxInDevice) DeviceArcAngles(sink.DeviceMatrix(), start, sweep);
        // Offset ends come off the pixels the oval was snapped to: they are snapped again.
        if (offset != 0 && boxInDevice && PixelAlignment() && b.width > 0 && b.height > 0)
            SnapArcEnds(b, start, sweep, fill, DeviceLineWidths(sink, width, IsPixelLine()));
        sink.Translate(b.x + b.width / 2, b.y + b.height / 2);
        sink.Scale(b.width, b.height);
        sink.AddArc(-0.5f, -0.5f, 1, 1, start, sweep);
        if (ArcCloses(arc) && sweep != 0) {
            // A wedge is closed through the oval's centre.
            const double end = double(start + sweep) * M_PI / 180.0;
            sink.AddLine(static_cast<float>(0.5 * std::cos(end)),
                         static_cast<float>(0.5 * std::sin(end)), 0, 0, false);
            sink.CloseFigure();
        }
        break;
    }
    default:
        // The other kinds have no outline of their own.
        break;
    }
}

} // namespace Sorvex::Win
