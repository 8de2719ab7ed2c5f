/*
 * Does the fixed-point geometry of point lists: coordinates are widened to doubles for slopes,
 * angles and lengths, and results are rounded back to 16.16. The stroke bounds tie much of it
 * together: PolylineStrokeBounds shifts an uneven stroke onto its middle line with OffsetPolyline,
 * taking the side from PolygonInsideProbe, then collects the corners that StrokeCornerPoints and
 * SegmentEndCorners give into one rectangle. The list routines at the end convert, join, split and
 * rotate arrays into new blocks. Two static initialisers pass the bounds, join and split functions
 * on as pointers, so these are also reached without a direct call.
 */
#include "draw/tools/poly_geometry.h"

#include "core/kernel/memory.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
// Measured on a ratio, so it is relative: slopes 1 and 1.0005 count as parallel, 1 and 1.002 do
// not.
constexpr double kParallelTolerance = 0.001;
// An empty bounds accumulator.
const TRect kNoBounds(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
                      static_cast<Fixed>(0x80000000));
// Ends nearer than this join without a connecting edge.
constexpr Fixed kJoinGap = kFixedOne;

// 65536 stands for 1.0, so 0x18000 becomes 1.5. A double holds any 32-bit integer, so nothing is
// lost here; rounding happens on the way back, in DoubleToFixed.
double Real(Fixed v) {
    return v / 65536.0;
}

// b - a in reals, without the 32-bit difference overflowing.
double Diff(Fixed b, Fixed a) {
    // Both operands are widened before the subtraction: 20000 minus -20000 is 40000, which 16.16
    // cannot hold but a double can.
    return (double(b) - double(a)) / 65536.0;
}

// Sums of coordinates wrap in 32 bits, as the rest of the geometry does.
Fixed Plus(Fixed a, Fixed b) {
    // The addition is done unsigned because signed overflow is undefined in C++.
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Works from kNoBounds, whose left and top are the highest value and right and bottom the lowest,
// so the first point taken in sets all four sides.
void TakeIn(TRect* r, const TPoint& p) {
    r->left = std::min(r->left, p.x);
    r->top = std::min(r->top, p.y);
    r->right = std::max(r->right, p.x);
    r->bottom = std::max(r->bottom, p.y);
}

// A null matrix means no mapping, which spares callers a branch.
TPoint Mapped(const TPoint& p, const TSMatrix* m) {
    return m ? p * *m : p;
}

// The left unit normal of a -> b in reals; false for a segment of length 0.
bool LeftNormal(const TPoint& a, const TPoint& b, double* nx, double* ny) {
    // For (0,0) to (10,0) this gives the normal (0,1). With y downwards that points down the
    // screen, to the right hand of someone travelling along the segment; the side choices further
    // down rest on this sign.
    const double dx = Diff(b.x, a.x), dy = Diff(b.y, a.y);
    const double len = std::hypot(dx, dy);
    // A zero length would divide 0 by 0. nx and ny stay unset here, so the result must be tested
    // before they are read.
    if (len == 0) return false;
    *nx = -dy / len;
    *ny = dx / len;
    return true;
}

// A negative d goes to the other side: with the normal (0,1), (5,5) moves to (5,7) for d = 2 and
// to (5,3) for d = -2.
TPoint Moved(const TPoint& p, double nx, double ny, Fixed d) {
    return TPoint(Plus(p.x, DoubleToFixed(nx * Real(d))), Plus(p.y, DoubleToFixed(ny * Real(d))));
}

// The points are not initialised. count must not be negative, since the cast would turn it into a
// huge size.
TPoint* NewPoints(int32_t count) {
    return static_cast<TPoint*>(Malloc(static_cast<uint32_t>(count) * sizeof(TPoint), kAllocThrow));
}

} // namespace

// Halves round upwards for both signs: 1.5 units of 1/65536 become 2, and -1.5 become -1. Negating
// before or after the call can therefore differ by one unit.
Fixed DoubleToFixed(double x) {
    // Beyond the 16.16 range the result is pinned; no number converts to nothing.
    const double v = std::floor(x * 65536.0 + 0.5);
    // NaN is the one value unequal to itself. It would fail both range tests below and reach a
    // cast whose result is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return kFixedMax;
    if (v <= -2147483648.0) return static_cast<Fixed>(0x80000000);
    return static_cast<Fixed>(v);
}

Fixed PointDistance(const TPoint& a, const TPoint& b) {
    // Two points 40000 apart are beyond the 16.16 range; the answer is then kFixedMax and not a
    // wrapped, negative distance.
    return DoubleToFixed(std::hypot(Diff(b.x, a.x), Diff(b.y, a.y)));
}

void ExtendSegment(TPoint* start, TPoint* end, Fixed back, Fixed ahead) {
    if (back == 0 && ahead == 0) return;
    // The direction is taken before either end moves, so both shifts use the same unit vector.
    // From (0,0) to (3,4) with ahead = 10 it is (0.6, 0.8), and the end lands on (9,12).
    const double dx = Diff(end->x, start->x), dy = Diff(end->y, start->y);
    const double len = std::hypot(dx, dy);
    if (len == 0) return;
    const double ux = dx / len, uy = dy / len;
    start->x = Plus(start->x, -DoubleToFixed(ux * Real(back)));
    start->y = Plus(start->y, -DoubleToFixed(uy * Real(back)));
    end->x = Plus(end->x, DoubleToFixed(ux * Real(ahead)));
    end->y = Plus(end->y, DoubleToFixed(uy * Real(ahead)));
}

void SegmentEndCorners(const TPoint& start, const TPoint& end, Fixed left, Fixed right,
                       TPoint out[2]) {
    double nx, ny;
    if (!LeftNormal(start, end, &nx, &ny)) {
        // Without a direction both corners fall on the end itself, so callers still get two usable
        // points.
        out[0] = out[1] = end;
        return;
    }
    // From (0,0) to (10,0) with 2 on both sides the corners are (10,2) and (10,-2). Approaching
    // the same end from the opposite direction swaps the two, which the bevel in
    // StrokeCornerPoints has to allow for.
    out[0] = Moved(end, nx, ny, left);
    out[1] = Moved(end, nx, ny, -right);
}

void OffsetSegment(TPoint* start, TPoint* end, Fixed d) {
    double nx, ny;
    // One normal from the unmoved points serves both ends, which keeps the segment's length and
    // direction but for rounding. A segment of length 0 stays where it is.
    if (d == 0 || !LeftNormal(*start, *end, &nx, &ny)) return;
    *start = Moved(*start, nx, ny, d);
    *end = Moved(*end, nx, ny, d);
}

bool IntersectLines(const TPoint& a1, const TPoint& a2, const TPoint& b1, const TPoint& b2,
                    TPoint* out) {
    double x, y;
    // Vertical lines are taken apart because their slope would divide by zero; x is then known and
    // y is read off the other line.
    if (a1.x == a2.x) {
        if (b1.x == b2.x) return false;
        x = Real(a1.x);
        y = Real(b1.y) + (x - Real(b1.x)) * Diff(b2.y, b1.y) / Diff(b2.x, b1.x);
    } else if (b1.x == b2.x) {
        x = Real(b1.x);
        y = Real(a1.y) + (x - Real(a1.x)) * Diff(a2.y, a1.y) / Diff(a2.x, a1.x);
    } else {
        const double sa = Diff(a2.y, a1.y) / Diff(a2.x, a1.x);
        const double sb = Diff(b2.y, b1.y) / Diff(b2.x, b1.x);
        // Just exactly equal slopes are refused. Nearly parallel lines do get a crossing, possibly
        // far away and pinned to the 16.16 range, which is why OffsetPolyline asks
        // DirectionsParallel first.
        if (sa == sb) return false;
        // Solves y = s * x + c for both lines. Through (0,0),(2,2) and (0,4),(4,0): sa = 1, sb =
        // -1, ca = 0, cb = 4, so x = 4 / 2 = 2 and y = 2.
        const double ca = Real(a1.y) - sa * Real(a1.x);
        const double cb = Real(b1.y) - sb * Real(b1.x);
        x = (cb - ca) / (sa - sb);
        y = sa * x + ca;
    }
    if (out) *out = TPoint(DoubleToFixed(x), DoubleToFixed(y));
    return true;
}

double TurnAngle(const TPoint& p, const TPoint& q, const TPoint& r, const TPoint& s) {
    // The difference of two atan2 results lies within 2 pi either way, so one correction is
    // enough: from 170 to -170 degrees it is -340, which becomes 20. Positive turns are clockwise
    // on screen, as y grows downwards.
    double t =
        std::atan2(Diff(s.y, r.y), Diff(s.x, r.x)) - std::atan2(Diff(q.y, p.y), Diff(q.x, p.x));
    if (t > kPi) t -= 2 * kPi;
    if (t < -kPi) t += 2 * kPi;
    return t;
}

bool DirectionsParallel(double a, double b, double c, double d) {
    // The zero components come first so that the slopes below divide by nothing zero. If d is 0
    // while c is not, c / d is infinite and the answer is false, as it should be for a vertical
    // and a horizontal direction.
    if (a == 0) return c == 0 || std::fabs(c / d) < kParallelTolerance;
    if (c == 0) return std::fabs(a / b) < kParallelTolerance;
    if (b == 0) return d == 0 || std::fabs(d / c) < kParallelTolerance;
    if (d == 0) return std::fabs(b / a) < kParallelTolerance;
    const double s1 = b / a, s2 = d / c;
    if ((s1 < 0) != (s2 < 0)) return false;
    // The steeper slope goes on top, so the ratio is at least 1 and the order of the two
    // directions does not matter. 0.5 and 0.5004 give 1.0008 and pass. Opposite directions have
    // equal slopes and pass too.
    const double ratio = std::fabs(s1) >= std::fabs(s2) ? s1 / s2 : s2 / s1;
    return std::fabs(ratio - 1) < kParallelTolerance;
}

TPoint NearestPointOnSegment(const TPoint& point, const TPoint& a, const TPoint& b, Fixed* distance,
                             bool unbounded) {
    TPoint out;
    // A segment whose ends coincide comes this way as well; when bounded, the clamp leaves its own
    // point as the answer.
    if (a.x == b.x) {
        out.x = a.x;
        out.y = unbounded ? point.y : std::clamp(point.y, std::min(a.y, b.y), std::max(a.y, b.y));
        if (distance)
            *distance = out.y == point.y ? DoubleToFixed(std::fabs(Diff(a.x, point.x)))
                                         : PointDistance(point, out);
        return out;
    }
    if (a.y == b.y) {
        out.y = a.y;
        out.x = unbounded ? point.x : std::clamp(point.x, std::min(a.x, b.x), std::max(a.x, b.x));
        if (distance)
            *distance = out.x == point.x ? DoubleToFixed(std::fabs(Diff(a.y, point.y)))
                                         : PointDistance(point, out);
        return out;
    }
    // Neither difference is 0 here, so s and 1 / s both exist. The perpendicular through the point
    // has slope -1 / s; setting it equal to the line gives x. For (0,0) to (4,4) and the point
    // (4,0): x = (0 + 4 - 0) / 2 = 2, so the foot is (2,2).
    const double s = Diff(b.y, a.y) / Diff(b.x, a.x);
    const double c = Real(a.y) - s * Real(a.x);
    const double x = (Real(point.y) + Real(point.x) / s - c) / (s + 1 / s);
    out = TPoint(DoubleToFixed(x), DoubleToFixed(s * x + c));
    if (!unbounded) {
        // The segment is not vertical, so comparing x alone tells whether the foot lies past an
        // end. The whole end point is then taken, so y stays on the segment.
        const TPoint& lo = a.x < b.x ? a : b;
        const TPoint& hi = a.x < b.x ? b : a;
        if (out.x < lo.x) out = lo;
        if (out.x > hi.x) out = hi;
    }
    if (distance) *distance = PointDistance(point, out);
    return out;
}

bool PolygonInsideProbe(const TPoint* points, int32_t count) {
    if (!points || count < 3) return false;
    const TPoint& p1 = points[0];
    const TPoint& p2 = points[1];
    // Halving before adding keeps the midpoint of the first edge from overflowing.
    TPoint probe((p1.x >> 1) + (p2.x >> 1), (p1.y >> 1) + (p2.y >> 1));
    if (p1.y == p2.y) {
        // The probe sits 2/65536 off the edge, on the right of its direction: below an edge that
        // runs right, and, in the other branch, left of an edge that runs down.
        probe.y = Plus(p1.y, p1.x < p2.x ? 2 : -2);
    } else {
        // The shifts drop the lowest bit: with x = 3 on both ends the midpoint would be 1 + 1 = 2.
        // On a vertical edge that error would eat into the tiny distance from the edge, so the
        // exact x is used.
        if (p1.x == p2.x) probe.x = p1.x;
        probe.x = Plus(probe.x, p1.y < p2.y ? -2 : 2);
    }
    int crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TPoint& s = points[i];
        const TPoint& e = points[(i + 1) % count];
        const TPoint& next = points[(i + 2) % count];
        if (RayCrossesEdge(probe, s, e, next.y)) ++crossings;
    }
    // An odd number of crossings means the probe is inside, whichever way the polygon winds.
    return (crossings & 1) != 0;
}

void OffsetPolyline(TPoint* points, int32_t count, Fixed d, bool closed) {
    if (!points || count < 2 || d == 0) return;
    const int32_t edges = count - 1;
    // The offset edges first, each from the original points.
    struct TEdge {
        TPoint s, e;
    };
    TEdge* offset =
        static_cast<TEdge*>(Malloc(static_cast<uint32_t>(edges) * sizeof(TEdge), kAllocThrow));
    for (int32_t i = 0; i < edges; ++i) {
        offset[i] = {points[i], points[i + 1]};
        OffsetSegment(&offset[i].s, &offset[i].e, d);
    }
    // Looks at the original edges, which the loop below leaves untouched; the new vertices gather
    // in result and are copied back at the end.
    auto parallel = [&](int32_t i, int32_t j) {
        return DirectionsParallel(
            Diff(points[i + 1].x, points[i].x), Diff(points[i + 1].y, points[i].y),
            Diff(points[j + 1].x, points[j].x), Diff(points[j + 1].y, points[j].y));
    };
    TPoint* result = NewPoints(count);
    // Starting from a copy means a vertex for which IntersectLines finds no crossing keeps its old
    // place.
    std::memcpy(result, points, static_cast<size_t>(count) * sizeof(TPoint));
    for (int32_t i = 1; i < edges; ++i) {
        if (parallel(i - 1, i)) {
            // The offset edge continues where the previous one ended.
            result[i] = offset[i - 1].e;
        } else {
            TPoint x;
            // The new vertex is where the two shifted edges meet. For (0,0),(10,0),(10,10) and d =
            // 2 the edges move to y = 2 and x = 8, so the corner becomes (8,2).
            if (IntersectLines(offset[i - 1].s, offset[i - 1].e, offset[i].s, offset[i].e, &x))
                result[i] = x;
        }
    }
    if (closed) {
        TPoint x;
        if (parallel(edges - 1, 0)) {
            result[0] = offset[0].s;
        } else if (IntersectLines(offset[0].s, offset[0].e, offset[edges - 1].s,
                                  offset[edges - 1].e, &x)) {
            result[0] = x;
        }
        // A closed list repeats its first point at the end, so the corner between the last and the
        // first edge is worked out once and written to both.
        result[count - 1] = result[0];
    } else {
        result[0] = offset[0].s;
        result[count - 1] = offset[edges - 1].e;
    }
    std::memcpy(points, result, static_cast<size_t>(count) * sizeof(TPoint));
    Free(result);
    Free(offset);
}

void StrokeCornerPoints(const TPoint& prev, const TPoint& v, const TPoint& next,
                        const TSMatrix* matrix, Fixed width, int join, Fixed miterLimit,
                        TPoint out[2]) {
    const Fixed h = width / 2;
    // Offsets are computed in unmapped coordinates and mapped here, so the stroke is transformed
    // together with its path.
    auto finish = [&](TPoint a, TPoint b) {
        out[0] = Mapped(a, matrix);
        out[1] = Mapped(b, matrix);
    };
    if (width == 0) return finish(v, v);
    // At the start of a path, or where it turns straight back, the incoming edge gives no usable
    // corner; the ends of the stroke beside v are taken square to the edge towards next.
    if (prev == v || prev == next) {
        TPoint c[2];
        SegmentEndCorners(next, v, h, h, c);
        return finish(c[0], c[1]);
    }
    // Narrowed to float so that a straight reversal, whose angle may miss pi in the last digits of
    // a double, still compares equal to it below.
    const float t = static_cast<float>(TurnAngle(prev, v, v, next));
    const float pi = static_cast<float>(kPi);
    if (next == v || t == 0 || t == pi || t == -pi) {
        TPoint c[2];
        SegmentEndCorners(prev, v, h, h, c);
        return finish(c[0], c[1]);
    }
    // The outer side of the turn: for (0,0),(10,0),(10,10) t is pi / 2 and the normals point into
    // the corner, so the outside is at -h.
    const Fixed side = t >= 0 ? -h : h;
    auto bevel = [&] {
        TPoint c1[2], c2[2];
        SegmentEndCorners(prev, v, h, h, c1);
        // Taken from next towards v, so left and right are swapped against c1. This is why the
        // outer pair is c1[1] with c2[0], or c1[0] with c2[1].
        SegmentEndCorners(next, v, h, h, c2);
        if (t < 0)
            finish(c1[0], c2[1]);
        else
            finish(c1[1], c2[0]);
    };
    if (join == kStrokeJoinMiter) {
        TPoint a1 = prev, a2 = v, b1 = v, b2 = next;
        OffsetSegment(&a1, &a2, side);
        OffsetSegment(&b1, &b2, side);
        // Mapped before the angle is measured, so the miter limit applies to the corner as it
        // appears after the matrix. The result is stored directly, because finish would map it
        // twice.
        a1 = Mapped(a1, matrix);
        a2 = Mapped(a2, matrix);
        b1 = Mapped(b1, matrix);
        b2 = Mapped(b2, matrix);
        const double theta = std::fabs(TurnAngle(a1, a2, b2, b1));
        TPoint x;
        // theta is the angle between the two edges, and the quotient is the distance from vertex
        // to miter tip in stroke widths: about 0.71 for a right angle, 1.93 for 30 degrees. At or
        // over the limit the corner is bevelled.
        if (theta > 0 && 1 / (2 * std::sin(theta / 2)) < Real(miterLimit) &&
            IntersectLines(a1, a2, b1, b2, &x)) {
            out[0] = out[1] = x;
            return;
        }
        return bevel();
    }
    if (join == kStrokeJoinRound) {
        TPoint a1 = prev, a2 = v, b1 = v, b2 = next;
        OffsetSegment(&a1, &a2, side);
        OffsetSegment(&b1, &b2, side);
        TPoint m;
        if (!IntersectLines(a1, a2, b1, b2, &m)) return bevel();
        // Up to a quarter turn the sharp corner is less than 1.42 half widths from the vertex, so
        // it stands in for the arc.
        if (std::fabs(t) < pi / 2) return finish(m, m);
        // The tangent at the apex of the round join, half the width from the vertex.
        const double dx = Diff(m.x, v.x), dy = Diff(m.y, v.y);
        const double len = std::hypot(dx, dy);
        if (len == 0) return bevel();
        const TPoint c(Plus(v.x, DoubleToFixed(dx / len * Real(h))),
                       Plus(v.y, DoubleToFixed(dy / len * Real(h))));
        const TPoint c2(Plus(c.x, -DoubleToFixed(dy)), Plus(c.y, DoubleToFixed(dx)));
        // Both start at the apex, so a crossing that IntersectLines cannot find still leaves a
        // point on the arc.
        TPoint p1 = c, p2 = c;
        IntersectLines(a1, a2, c, c2, &p1);
        IntersectLines(b1, b2, c, c2, &p2);
        return finish(p1, p2);
    }
    bevel();
}

TRect PolylineStrokeBounds(const TPoint* points, int32_t count, bool closed, const TSMatrix* matrix,
                           Fixed inset, Fixed outset, int cap, int join, Fixed miterLimit) {
    if (!points || count <= 0) return TRect();
    if (count == 1) return TRect(points[0].x, points[0].y, points[0].x, points[0].y);
    const Fixed width = inset + outset;
    TPoint* copy = nullptr;
    const TPoint* p = points;
    Fixed half = outset;
    if (inset != outset) {
        copy = NewPoints(count);
        std::memcpy(copy, points, static_cast<size_t>(count) * sizeof(TPoint));
        // With inset 1 and outset 3, d is -1 and half becomes 2: the middle line moves one unit
        // outwards and carries an even stroke of 4. Positive d goes to the right of the first
        // edge, so the sign flips when the inside lies on the left.
        Fixed d = FxDiv(inset - outset, 2 * kFixedOne);
        if (closed && !PolygonInsideProbe(points, count)) d = -d;
        OffsetPolyline(copy, count, d, closed);
        p = copy;
        half = FxDiv(inset + outset, 2 * kFixedOne);
    }
    TRect r = kNoBounds;
    if (half == 0) {
        for (int32_t i = 0; i < count; ++i)
            TakeIn(&r, Mapped(p[i], matrix));
    } else {
        TPoint c[2];
        for (int32_t i = 1; i + 1 < count; ++i) {
            StrokeCornerPoints(p[i - 1], p[i], p[i + 1], matrix, width, join, miterLimit, c);
            TakeIn(&r, c[0]);
            TakeIn(&r, c[1]);
        }
        if (closed && count > 2) {
            // The repeated last point is the corner of the ring; its neighbours are the point
            // before it and the second one.
            StrokeCornerPoints(p[count - 2], p[count - 1], p[1], matrix, width, join, miterLimit,
                               c);
            TakeIn(&r, c[0]);
            TakeIn(&r, c[1]);
        } else if (!closed) {
            // Square and round caps both reach half the stroke past the end, so one rule bounds
            // both.
            const Fixed reach = cap == kStrokeCapButt ? 0 : half;
            TPoint s = p[count - 2], e = p[count - 1];
            ExtendSegment(&s, &e, 0, reach);
            SegmentEndCorners(s, e, half, half, c);
            TakeIn(&r, Mapped(c[0], matrix));
            TakeIn(&r, Mapped(c[1], matrix));
            // The same steps with the first edge reversed, which makes the first point the end
            // that gets the cap.
            s = p[1];
            e = p[0];
            ExtendSegment(&s, &e, 0, reach);
            SegmentEndCorners(s, e, half, half, c);
            TakeIn(&r, Mapped(c[0], matrix));
            TakeIn(&r, Mapped(c[1], matrix));
        }
    }
    if (copy) Free(copy);
    // When no point was taken in, the inverted accumulator must not get out. A closed list of two
    // points with a stroke ends here.
    if (r == kNoBounds) return TRect();
    return r;
}

TPoint* PolylineToCubics(const TPoint* points, int32_t* count) {
    // The input comes back with its const removed and is still the caller's; compare the pointers
    // before freeing the result.
    if (!points || !count || *count < 2) return const_cast<TPoint*>(points);
    const int32_t n = *count;
    TPoint* out = NewPoints(3 * n - 2);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Control points that coincide with their end points make a cubic a straight line. Three
        // points give 2 + 3 + 2 = 7.
        if (i > 0) out[k++] = points[i]; // incoming control point
        out[k++] = points[i];
        if (i + 1 < n) out[k++] = points[i]; // outgoing control point
    }
    *count = k;
    return out;
}

TPoint* JoinPointLists(const TPointListJoin& join, int32_t* count, bool* cubic) {
    const bool asCubic = join.firstCubic || join.secondCubic;
    const TPoint* first = join.first;
    int32_t firstCount = join.firstCount;
    const TPoint* second = join.second;
    int32_t secondCount = join.secondCount;
    TPoint* converted1 = nullptr;
    TPoint* converted2 = nullptr;
    if (asCubic && !join.firstCubic) {
        converted1 = PolylineToCubics(first, &firstCount);
        // The same pointer back means nothing was converted; clearing it keeps the caller's list
        // from being freed below.
        if (converted1 == first)
            converted1 = nullptr;
        else
            first = converted1;
    }
    if (asCubic && !join.secondCubic) {
        converted2 = PolylineToCubics(second, &secondCount);
        if (converted2 == second)
            converted2 = nullptr;
        else
            second = converted2;
    }
    // The second list in the order in which it follows (or precedes) the first.
    const bool reverse = join.secondReversed;
    std::vector<TPoint> ordered;
    ordered.reserve(static_cast<size_t>(std::max(secondCount, 0)));
    for (int32_t i = 0; i < secondCount; ++i)
        ordered.push_back(second[reverse ? secondCount - 1 - i : i]);
    // ordered's joining end: its first point when joining at the first list's end, else its last.
    const TPoint a = join.atFirstsEnd ? first[firstCount - 1] : first[0];
    std::vector<TPoint> connector;
    if (!ordered.empty()) {
        const TPoint b = join.atFirstsEnd ? ordered.front() : ordered.back();
        // Ends this close count as one point, and the second list's copy is dropped. For cubic
        // lists this keeps the pattern: 4 + 4 points become 7, two segments sharing an end.
        if (std::hypot(Diff(b.x, a.x), Diff(b.y, a.y)) < Real(kJoinGap)) {
            if (join.atFirstsEnd)
                ordered.erase(ordered.begin());
            else
                ordered.pop_back();
        } else if (asCubic) {
            // A cubic list needs two control points between two ends on the curve. Placing them on
            // the ends adds a straight segment: 4 + 2 + 4 = 10 points, three segments. A plain
            // polyline needs nothing, since neighbours are joined by an edge anyway.
            connector = join.atFirstsEnd ? std::vector<TPoint>{a, b} : std::vector<TPoint>{b, a};
        }
    }
    const int32_t total = firstCount + static_cast<int32_t>(connector.size() + ordered.size());
    TPoint* out = NewPoints(total);
    int32_t k = 0;
    auto put = [&](const TPoint* from, size_t n) {
        if (n) std::memcpy(out + k, from, n * sizeof(TPoint));
        k += static_cast<int32_t>(n);
    };
    if (join.atFirstsEnd) {
        put(first, static_cast<size_t>(firstCount));
        put(connector.data(), connector.size());
        put(ordered.data(), ordered.size());
    } else {
        put(ordered.data(), ordered.size());
        put(connector.data(), connector.size());
        put(first, static_cast<size_t>(firstCount));
    }
    if (converted1) Free(converted1);
    if (converted2) Free(converted2);
    if (count) *count = k;
    if (cubic) *cubic = asCubic;
    return out;
}

TPoint* SplitPointList(const TPoint* points, int32_t count, bool firstPart, int32_t index,
                       int32_t* outCount) {
    // Cleared first, so the refusals below leave a count of 0 beside the null.
    if (outCount) *outCount = 0;
    if (!points || index < 1 || index > count) return nullptr;
    const int32_t from = firstPart ? 1 : index;
    // With 5 points and index 3 the first part is points 1 to 3 and the second 3 to 5, three
    // points each.
    const int32_t n = firstPart ? index : count - index + 1;
    if (n <= 0) return nullptr;
    TPoint* out = NewPoints(n);
    std::memcpy(out, points + (from - 1), static_cast<size_t>(n) * sizeof(TPoint));
    if (outCount) *outCount = n;
    return out;
}

TPoint* RingFromPoint(const TPoint* points, int32_t count, int32_t start) {
    if (count < 1) return nullptr;
    auto* out = static_cast<TPoint*>(Malloc(8 * static_cast<uint32_t>(count), kAllocThrow));
    if (start <= 1 || start >= count) {
        std::memcpy(out, points, 8 * static_cast<size_t>(count));
        return out;
    }
    // The first loop stops before the repeated last point and the second goes on from the
    // beginning. A B C D A from point 3 gives C D, then A B C: again five points, the ends equal.
    int32_t k = 0;
    for (int32_t i = start - 1; i <= count - 2; ++i)
        out[k++] = points[i];
    for (int32_t i = 0; i <= start - 1 && k < count; ++i)
        out[k++] = points[i];
    return out;
}

namespace {

// Shape bounds measure strokes as the drawing tools do.
[[maybe_unused]] const bool sThickLineBoundsInstalled = [] {
    SetThickLineBounds(&PolylineStrokeBounds);
    return true;
}();

// The drawing joins and splits curves by the rule of the curve tools.
[[maybe_unused]] const bool sCurveListServicesInstalled = [] {
    SetCurveListServices({&JoinPointLists, &SplitPointList});
    return true;
}();

} // namespace
