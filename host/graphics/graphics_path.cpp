/*
 * Outlines are kept as two parallel arrays, one of points and one of type bytes, plus a flag
 * saying that the next point opens a new figure. The shape methods append through Add, which
 * consumes that flag; CloseFigure marks the last point and sets it again. Flattened turns curves
 * into line segments, and Widen works on that flattened copy, replacing the path with polygons
 * that together cover the pen's stroke.
 */
#include "host/graphics/graphics_path.h"

#include <algorithm>
#include <cmath>

#include "host/graphics/graphics_pen.h"

namespace HostGraphics {

namespace {

// Parts of a quarter ellipse: Béziers of at most 90 degrees stay within 0.03% of the ellipse.
constexpr float kLargestArcPart = 90.0f;
// Each level halves the curve, so one curve gives at most 2^16 = 65536 segments.
constexpr int kLargestFlatteningDepth = 16;
// Sides of the polygon that stands for a round join or cap.
constexpr int kRoundSides = 16;

TPointF Lerp(TPointF a, TPointF b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Appends the end of each piece but not p0, which the caller already holds. The first half is
// handled before the second, so the points come out in curve order.
void FlattenBezier(TPointF p0, TPointF p1, TPointF p2, TPointF p3, float flatness, int depth,
                   std::vector<TPointF>* out) {
    const float dx = p3.x - p0.x, dy = p3.y - p0.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The distance of a control point from the chord itself, not from its line: a straight
    // curve whose control points lie on its line beyond an end reaches past the chord.
    auto distance = [&](TPointF p) {
        // A curve that ends where it starts has no chord to measure from, and dividing by its
        // length would fail; the distance to the start point still shows how far it bulges.
        if (length == 0) return std::hypot(p.x - p0.x, p.y - p0.y);
        const float along = ((p.x - p0.x) * dx + (p.y - p0.y) * dy) / (length * length);
        if (along < 0) return std::hypot(p.x - p0.x, p.y - p0.y);
        if (along > 1) return std::hypot(p.x - p3.x, p.y - p3.y);
        return std::fabs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / length;
    };
    // With NaN or infinite coordinates the flatness test may never succeed, so the check on the
    // length stops the recursion at once instead of letting it branch to full depth.
    if (depth >= kLargestFlatteningDepth || std::max(distance(p1), distance(p2)) <= flatness ||
        !std::isfinite(length)) {
        out->push_back(p3);
        return;
    }
    // Halving by repeated midpoints: m lies on the curve at t = 0.5 and is both the end of the
    // first half and the start of the second.
    const TPointF a = Lerp(p0, p1, 0.5f), b = Lerp(p1, p2, 0.5f), c = Lerp(p2, p3, 0.5f);
    const TPointF d = Lerp(a, b, 0.5f), e = Lerp(b, c, 0.5f), m = Lerp(d, e, 0.5f);
    FlattenBezier(p0, a, d, m, flatness, depth + 1, out);
    FlattenBezier(m, e, c, p3, flatness, depth + 1, out);
}

// Twice the signed area of the triangle, its sign giving the turn at b: (0,0), (1,0), (1,1) gives
// +1, a turn from the x axis towards the y axis.
float Cross(TPointF a, TPointF b, TPointF c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Adds a polygon turning counter-clockwise in the winding sense, so that all parts of a widened
// path add up under the winding rule.
void AddOriented(TPath* path, std::vector<TPointF> polygon) {
    // The sum is twice the signed area. Without a common direction, a join counted -1 over a
    // segment counted +1 would cancel to 0 and leave a hole in the stroke.
    float area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const TPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area == 0) return;
    if (area < 0) std::reverse(polygon.begin(), polygon.end());
    path->AddPolygon(polygon.data(), static_cast<int32_t>(polygon.size()));
}

// The corners lie on the circle, so the flat sides come in to about 0.98 of the radius.
void AddDisc(TPath* path, TPointF centre, float radius) {
    std::vector<TPointF> polygon;
    for (int i = 0; i < kRoundSides; ++i) {
        const double angle = 2 * M_PI * i / kRoundSides;
        polygon.push_back({centre.x + radius * static_cast<float>(std::cos(angle)),
                           centre.y + radius * static_cast<float>(std::sin(angle))});
    }
    AddOriented(path, std::move(polygon));
}

} // namespace

TGraphicsStatus TPath::LastPoint(TPointF* point) const {
    if (points.empty()) return TGraphicsStatus::kWrongState;
    *point = points.back();
    return TGraphicsStatus::kOk;
}

// The first point of a figure is stored as a start whatever type was asked for, so callers can
// pass the line type without checking.
void TPath::Add(TPointF point, uint8_t type) {
    if (newFigure) {
        type = kPathPointStart;
        newFigure = false;
    }
    points.push_back(point);
    types.push_back(type);
}

// The flag is or-ed in, so the last point keeps its line or curve type.
void TPath::CloseFigure() {
    if (!types.empty()) types.back() |= kPathPointCloseSubpath;
    newFigure = true;
}

void TPath::AddLine(TPointF from, TPointF to) {
    // A shared end is stored once: (0,0)-(5,0) followed by (5,0)-(5,5) gives three points. The
    // comparison is exact, and after a closed figure the point is repeated because the new figure
    // needs its own start.
    const bool joins =
        !newFigure && !points.empty() && points.back().x == from.x && points.back().y == from.y;
    if (!joins) Add(from, kPathPointLine);
    Add(to, kPathPointLine);
}

void TPath::AddLines(const TPointF* line, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        Add(line[i], kPathPointLine);
}

void TPath::AddBezier(TPointF p1, TPointF c1, TPointF c2, TPointF p2) {
    const bool joins =
        !newFigure && !points.empty() && points.back().x == p1.x && points.back().y == p1.y;
    if (!joins) Add(p1, kPathPointLine);
    Add(c1, kPathPointBezier);
    Add(c2, kPathPointBezier);
    Add(p2, kPathPointBezier);
}

TGraphicsStatus TPath::AddBeziers(const TPointF* bezierPoints, int32_t count) {
    // Curves share their ends, so the count must be 3n + 1: 7 points make two curves, while 6 are
    // refused before anything is added.
    if (count < 4 || (count - 1) % 3 != 0) return TGraphicsStatus::kInvalidParameter;
    for (int32_t i = 0; i + 3 < count; i += 3)
        AddBezier(bezierPoints[i], bezierPoints[i + 1], bezierPoints[i + 2], bezierPoints[i + 3]);
    return TGraphicsStatus::kOk;
}

// A negative width or height is kept as it is; if just one of them is negative, the corners run
// the other way round, which counts under the winding rule.
void TPath::AddRectangle(TRectF r) {
    StartFigure();
    const TPointF corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    AddLines(corners, 4);
    CloseFigure();
}

void TPath::AddEllipse(TRectF rect) {
    StartFigure();
    ArcBeziers(rect, 0, 360, false);
    CloseFigure();
}

void TPath::AddArc(TRectF rect, float startAngle, float sweepAngle) {
    ArcBeziers(rect, startAngle, sweepAngle, true);
}

void TPath::ArcBeziers(TRectF rect, float startAngle, float sweepAngle, bool join) {
    const float rx = rect.width / 2, ry = rect.height / 2;
    const TPointF centre{rect.x + rx, rect.y + ry};
    sweepAngle = std::clamp(sweepAngle, -360.0f, 360.0f);
    // The angles point from the centre to the ends (on a circle they are the parameter itself);
    // the curve is drawn by the parameter that reaches the same points, in the same turn.
    const double from = startAngle * M_PI / 180.0;
    // Converts a direction from the centre into the ellipse's parameter: with radii 2 and 1, 45
    // degrees becomes about 63.4. atan2 answers within one turn, so whole turns are added back to
    // stay near the input: 405 becomes about 423.4.
    auto parameter = [&](double a) {
        if (std::fabs(rx) == std::fabs(ry)) return a;
        const double t = std::atan2(std::fabs(rx) * std::sin(a), std::fabs(ry) * std::cos(a));
        return t + 2 * M_PI * std::round((a - t) / (2 * M_PI));
    };
    double angle = parameter(from);
    const double to = std::fabs(sweepAngle) >= 360.0f ? angle + std::copysign(2 * M_PI, sweepAngle)
                                                      : parameter(from + sweepAngle * M_PI / 180.0);
    const double sweep = to - angle;
    // The small allowance keeps rounding noise in a quotient of 4 from adding a fifth part. At
    // least one part is kept, so a zero sweep does not divide by zero below.
    const int parts = std::max(
        1, static_cast<int>(std::ceil(std::fabs(sweep) * 180.0 / M_PI / kLargestArcPart - 1e-4)));
    const double step = sweep / parts;
    // Length of the control handles relative to the radius, about 0.5523 for a quarter turn. It
    // takes the sign of the step, so backward arcs get handles pointing backward.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // The point at parameter a, moved along the tangent by `along`; 0 gives the point on the
    // ellipse itself.
    auto at = [&](double a, double along) {
        const double c = std::cos(a), s = std::sin(a);
        return TPointF{static_cast<float>(centre.x + rx * (c - along * s)),
                       static_cast<float>(centre.y + ry * (s + along * c))};
    };
    // An arc continues the open figure with a line to its start; an ellipse starts its own.
    (void)join;
    Add(at(angle, 0), kPathPointLine);
    for (int i = 0; i < parts; ++i) {
        const double next = angle + step;
        Add(at(angle, k), kPathPointBezier);
        Add(at(next, -k), kPathPointBezier);
        Add(at(next, 0), kPathPointBezier);
        angle = next;
    }
}

void TPath::AddPolygon(const TPointF* polygon, int32_t count) {
    if (count < 2) return;
    StartFigure();
    AddLines(polygon, count);
    CloseFigure();
}

// Types are copied as they are, bypassing Add, so the other path's figures keep their starts and
// closings. The flag set at the end makes the next point open a figure of its own.
void TPath::AddPath(const TPath& other) {
    StartFigure();
    points.insert(points.end(), other.points.begin(), other.points.end());
    types.insert(types.end(), other.types.begin(), other.types.end());
    newFigure = true;
}

void TPath::Transform(const TMatrix& matrix) {
    matrix.TransformPoints(points.data(), static_cast<int32_t>(points.size()));
}

// The matrix is applied to the control points before the curves are split, so flatness is measured
// in the units after the transform.
TPath TPath::Flattened(const TMatrix* matrix, float flatness) const {
    TPath flat(fillMode);
    std::vector<TPointF> line;
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & kPathPointTypeMask;
        TPointF p = matrix ? matrix->Apply(points[i]) : points[i];
        if (kind == kPathPointStart) {
            flat.StartFigure();
            flat.Add(p, kPathPointLine);
        } else if (kind == kPathPointBezier && i + 2 < points.size() && !flat.points.empty()) {
            const TPointF c1 = p;
            const TPointF c2 = matrix ? matrix->Apply(points[i + 1]) : points[i + 1];
            const TPointF end = matrix ? matrix->Apply(points[i + 2]) : points[i + 2];
            line.clear();
            FlattenBezier(flat.points.back(), c1, c2, end, flatness, 0, &line);
            for (const TPointF q : line)
                flat.Add(q, kPathPointLine);
            // With the loop's own increment this passes all three curve points. It also leaves i
            // on the end point, whose type byte carries the close flag tested below.
            i += 2;
        } else {
            flat.Add(p, kPathPointLine);
        }
        if (types[i] & kPathPointCloseSubpath) flat.CloseFigure();
    }
    return flat;
}

// The pen's half width is applied to points that are already transformed, so the matrix moves the
// outline but does not scale the stroke.
void TPath::Widen(const TPen& pen, const TMatrix* matrix, float flatness) {
    const TPath flat = Flattened(matrix, flatness);
    TPath wide(TFillMode::kWinding);
    const float half = pen.Width() / 2;
    size_t start = 0;
    while (start < flat.points.size()) {
        size_t end = start + 1;
        while (end < flat.points.size() &&
               (flat.types[end] & kPathPointTypeMask) != kPathPointStart)
            ++end;
        const bool closed = (flat.types[end - 1] & kPathPointCloseSubpath) != 0;
        std::vector<TPointF> figure(flat.points.begin() + static_cast<ptrdiff_t>(start),
                                    flat.points.begin() + static_cast<ptrdiff_t>(end));
        // Repeating the first point turns the closing side into an ordinary segment: a closed
        // rectangle has 5 points here and 4 segments.
        if (closed) figure.push_back(figure.front());
        for (size_t i = 0; i + 1 < figure.size(); ++i) {
            const TPointF a = figure[i], b = figure[i + 1];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            if (length == 0) continue;
            // The segment's normal scaled to half the width: for (0,0)-(10,0) and width 4 it is
            // (0, 2), giving a band from y = -2 to y = 2.
            const float nx = -(b.y - a.y) / length * half, ny = (b.x - a.x) / length * half;
            float ex = 0, ey = 0; // square caps lengthen the open ends by half the width
            const bool firstEnd = !closed && i == 0, lastEnd = !closed && i + 2 == figure.size();
            if (pen.LineCap() == TLineCap::kSquare && firstEnd) {
                ex = (b.x - a.x) / length * half;
                ey = (b.y - a.y) / length * half;
            }
            TPointF a2{a.x - ex, a.y - ey}, b2 = b;
            if (pen.LineCap() == TLineCap::kSquare && lastEnd)
                b2 = {b.x + (b.x - a.x) / length * half, b.y + (b.y - a.y) / length * half};
            AddOriented(&wide, {{a2.x + nx, a2.y + ny},
                                {b2.x + nx, b2.y + ny},
                                {b2.x - nx, b2.y - ny},
                                {a2.x - nx, a2.y - ny}});
            if (pen.LineCap() == TLineCap::kRound && firstEnd) AddDisc(&wide, a, half);
            if (pen.LineCap() == TLineCap::kRound && lastEnd) AddDisc(&wide, b, half);
            // The join with the next segment fills the wedge on the outer side.
            const bool hasNext = i + 2 < figure.size() || closed;
            if (!hasNext) continue;
            // After the closing side, b is the repeated first point, so the segment that follows
            // ends at figure[1].
            const TPointF c = i + 2 < figure.size() ? figure[i + 2] : figure[1];
            if (pen.LineJoin() == TLineJoin::kRound) {
                AddDisc(&wide, b, half);
                continue;
            }
            const float next = std::hypot(c.x - b.x, c.y - b.y);
            if (next == 0) continue;
            const float mx = -(c.y - b.y) / next * half, my = (c.x - b.x) / next * half;
            // A positive cross product means the path turns towards the normal, so the open wedge
            // is on the opposite side.
            const float side = Cross(a, b, c) > 0 ? -1.0f : 1.0f;
            const TPointF p1{b.x + side * nx, b.y + side * ny},
                p2{b.x + side * mx, b.y + side * my};
            // This triangle is the whole bevel join and also the base of a miter, which remains
            // when the tip is skipped.
            AddOriented(&wide, {b, p1, p2});
            if (pen.LineJoin() == TLineJoin::kMiter) {
                // The miter tip where the outer edges meet, unless beyond the miter limit.
                const float ux = nx + mx, uy = ny + my;
                const float u = std::hypot(ux, uy);
                if (u == 0) continue;
                // The sum of the two normals points at the tip, and its length gives the cosine of
                // half the turn. For a right angle and width 4, u is about 2.83, cosHalf 0.707 and
                // reach 2.83, a ratio of 1.41 against the limit. A line doubling straight back
                // gives u = 0 and no tip.
                const float cosHalf = u / (2 * half);
                const float reach = half / cosHalf;
                if (reach / half > pen.MiterLimit()) continue;
                const TPointF tip{b.x + side * ux / u * reach, b.y + side * uy / u * reach};
                AddOriented(&wide, {p1, tip, p2, b});
            }
        }
        start = end;
    }
    *this = std::move(wide);
}

// Control points count too, so the box can exceed the curve: (0,0), (0,4), (4,4), (4,0) gives
// height 4 although the curve only reaches y = 3.
TRectF TPath::Bounds() const {
    if (points.empty()) return {};
    float left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (const TPointF p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

} // namespace HostGraphics
