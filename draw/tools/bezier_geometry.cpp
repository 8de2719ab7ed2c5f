/*
 * Builds shapes as cubic Bezier paths and measures such paths, working in 16.16 fixed point at the
 * interface and in double inside. A path is a flat point list: one start point, then three points
 * per segment, so neighbouring segments share an end point and n segments take 3n + 1 points. The
 * searches and the bounds first cut a segment where x or y turns, then work on pieces that run one
 * way on both axes. The functions keep no state between calls.
 */
#include "draw/tools/bezier_geometry.h"

#include "core/numeric/fixed_point.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The bisection limits: steps of the arrow-length search, halvings of a parameter search.
constexpr int kArrowSteps = 20;
// 5.0 in 16.16: the search in CalcArrow stops once the distance is within five units of the length
// asked for.
constexpr Fixed kArrowTolerance = 0x50000;
// Parameters are whole 1/65536 steps, so about 16 halvings bring an interval down to neighbours;
// the cap ends a search whose end points still lie more than a unit apart then.
constexpr int kParameterHalvings = 99;
// Samples per segment of the distance test.
constexpr int kDistanceSamples = 64;
// The control-point distance of a quarter circle of radius 1 (4/3 (sqrt 2 - 1)).
constexpr double kQuarterArc = 0.5522847498307936;

double ToD(Fixed v) {
    return v / 65536.0;
}

// Saturates instead of wrapping: the clamp comes before the rounding, so a huge distance or
// coordinate becomes the largest Fixed value.
Fixed ToFx(double v) {
    return static_cast<Fixed>(std::lround(std::clamp(v * 65536.0, -2147483647.0, 2147483647.0)));
}

TPoint PointAt(const TPoint* s, Fixed t) {
    return CubicPointAt(s[0], s[1], s[2], s[3], t);
}

// The parameters in (0, 1) where one coordinate of the segment turns, by the derivative's roots.
void TurningParameters(double c0, double c1, double c2, double c3, std::vector<double>* out) {
    // B'(t) / 3 = a t^2 + b t + c.
    const double a = -c0 + 3 * c1 - 3 * c2 + c3;
    const double b = 2 * (c0 - 2 * c1 + c2);
    const double c = c1 - c0;
    auto keep = [&](double t) {
        // Rounding to 1/65536 makes the root convert to Fixed without loss, but a root very near
        // an end can come out as exactly 0 or 1, which CubicPathBounds filters out again.
        if (t > 0 && t < 1) out->push_back(std::round(t * 65536.0) / 65536.0);
    };
    // Without the square term the derivative is linear and the quadratic formula would divide by
    // zero. Coordinates 0, 10, 10, 0 give a = 0, b = -20, c = 10 and so the turn at 0.5; with b
    // zero too, the coordinate never turns.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) keep(-c / b);
        return;
    }
    const double d = b * b - 4 * a * c;
    if (d < 0) return;
    const double r = std::sqrt(d);
    keep((-b - r) / (2 * a));
    if (d > 0) keep((-b + r) / (2 * a));
}

// 0, the turning parameters of y and then x in ascending order, 1.
std::vector<double> MonotonicPieces(const TPoint* s) {
    // The roots of both axes go into one list, so between neighbouring entries neither x nor y
    // turns and the box of a piece's two end points encloses the piece. FindCubicParameter relies
    // on that. Equal roots stay in and give empty pieces.
    std::vector<double> roots;
    TurningParameters(ToD(s[0].y), ToD(s[1].y), ToD(s[2].y), ToD(s[3].y), &roots);
    TurningParameters(ToD(s[0].x), ToD(s[1].x), ToD(s[2].x), ToD(s[3].x), &roots);
    std::sort(roots.begin(), roots.end());
    roots.insert(roots.begin(), 0.0);
    roots.push_back(1.0);
    return roots;
}

// The corners may come in either order, and the 64-bit outset keeps the widened edges from
// overflowing near the ends of the Fixed range.
bool BoxHolds(const TPoint& a, const TPoint& b, Fixed outset, const TPoint& p) {
    const int64_t l = std::min(a.x, b.x) - int64_t{outset},
                  r = std::max(a.x, b.x) + int64_t{outset};
    const int64_t t = std::min(a.y, b.y) - int64_t{outset},
                  d = std::max(a.y, b.y) + int64_t{outset};
    return p.x >= l && p.x <= r && p.y >= t && p.y <= d;
}

Fixed Distance(const TPoint& a, const TPoint& b) {
    return ToFx(std::hypot(ToD(b.x) - ToD(a.x), ToD(b.y) - ToD(a.y)));
}

} // namespace

// The difference and the product are taken in 64 bits, since both can exceed a Fixed. From 0 to
// 0x20000 at t = 0x4000 the result is 0x8000.
TPoint LerpPoint(const TPoint& a, const TPoint& b, Fixed t) {
    const auto lerp = [t](Fixed u, Fixed v) {
        return static_cast<Fixed>(u + ((int64_t{v} - u) * t + 0x8000) / 0x10000);
    };
    return TPoint(lerp(a.x, b.x), lerp(a.y, b.y));
}

TPoint CubicPointAt(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                    Fixed t) {
    TPoint out;
    TCubic::ComputeAt(&out, p0, p1, p2, p3, t);
    return out;
}

TRect CubicPathBounds(const TPoint* points, int32_t count, const TSMatrix* mapping) {
    TRect r;
    if (count <= 0) return r;
    // Control points are mapped before the turning parameters are sought, because a rotation moves
    // the extremes of a curve to other parameters; mapping a finished box would give a looser one.
    auto mapped = [&](int32_t i) { return mapping ? points[i] * *mapping : points[i]; };
    const TPoint first = mapped(0);
    r = TRect(first.x, first.y, first.x, first.y);
    if (count < 4) {
        for (int32_t i = 1; i < count; ++i)
            r |= mapped(i);
        return r;
    }
    // Steps by three because a segment's last point starts the next; points left over that
    // complete no segment are ignored.
    for (int32_t k = 0; k + 3 < count; k += 3) {
        const TPoint s[4] = {mapped(k), mapped(k + 1), mapped(k + 2), mapped(k + 3)};
        r |= s[3];
        for (const double t : MonotonicPieces(s))
            if (t > 0 && t < 1) r |= PointAt(s, ToFx(t));
    }
    return r;
}

TPoint CalcArrow(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                 Fixed length) {
    // A cubic stays inside the hull of its control points, so if all of them lie within the length
    // of the tip, no point of the curve is farther away and there is no room for the head.
    if (Distance(p0, p1) <= length && Distance(p0, p2) <= length && Distance(p0, p3) <= length)
        return p0;
    const TPoint s[4] = {p0, p1, p2, p3};
    const std::vector<double> list = MonotonicPieces(s);
    // The first piece whose end lies at least the length away holds the arrow's base.
    double lo = 0, hi = 1;
    for (size_t k = 1; k < list.size(); ++k) {
        if (Distance(p0, PointAt(s, ToFx(list[k]))) >= length) {
            lo = list[k - 1];
            hi = list[k];
            break;
        }
        // If no piece ends far enough away, both limits finish at 1 and the search returns the
        // segment's end point.
        lo = list[k];
        hi = 1;
    }
    TPoint b = PointAt(s, ToFx(hi));
    // Bisects on the distance from the tip: the start of the interval is nearer than the length,
    // its end at least as far. With control points at 0, 30, 60, 90 on a line and length 20, t =
    // 0.5 gives 45 and t = 0.25 gives 22.5, which is within the tolerance and becomes the base.
    for (int step = 0; step < kArrowSteps; ++step) {
        const double t = (lo + hi) / 2;
        b = PointAt(s, ToFx(t));
        const int64_t d = int64_t{Distance(p0, b)} - length;
        if (d > 0)
            hi = t;
        else
            lo = t;
        if (std::llabs(d) <= kArrowTolerance) break;
    }
    return b;
}

Fixed FindCubicParameter(const TPoint* p0, const TPoint* p1, const TPoint* p2, const TPoint* p3,
                         const TPoint* point) {
    const TPoint s[4] = {*p0, *p1, *p2, *p3};
    const std::vector<double> list = MonotonicPieces(s);
    constexpr Fixed kOutsets[] = {0, kFixedOne / 2, kFixedOne, kFixedOne * 3 / 2};
    // Tries every piece with the tight box before widening it by half a unit, so a piece whose box
    // holds the point wins over one that merely passes near.
    for (const Fixed outset : kOutsets) {
        for (size_t k = 1; k < list.size(); ++k) {
            Fixed lo = ToFx(list[k - 1]), hi = ToFx(list[k]);
            TPoint a = PointAt(s, lo), b = PointAt(s, hi);
            if (!BoxHolds(a, b, outset, *point)) continue;
            Fixed t = static_cast<Fixed>((int64_t{lo} + hi) / 2);
            for (int n = 0; n < kParameterHalvings && (std::abs(int64_t{b.x} - a.x) > kFixedOne ||
                                                       std::abs(int64_t{b.y} - a.y) > kFixedOne);
                 ++n) {
                t = static_cast<Fixed>((int64_t{lo} + hi) / 2);
                const TPoint m = PointAt(s, t);
                if (std::abs(int64_t{m.x} - point->x) < kFixedOne &&
                    std::abs(int64_t{m.y} - point->y) < kFixedOne)
                    return t;
                bool found = false;
                for (const Fixed grow : kOutsets) {
                    // Keeps the half whose box holds the point, the first half being asked first
                    // at each outset, and moves that end's point along with its parameter so that
                    // a and b stay the points at lo and hi.
                    if (BoxHolds(a, m, grow, *point)) {
                        hi = t;
                        b = m;
                        found = true;
                        break;
                    }
                    if (BoxHolds(m, b, grow, *point)) {
                        lo = t;
                        a = m;
                        found = true;
                        break;
                    }
                }
                if (!found) return t;
            }
            return t;
        }
    }
    // A point outside every widened box gets the middle of the segment, a value a real match can
    // also have, so the result does not tell whether the point is on the curve.
    return kFixedOne / 2;
}

// Measures to the nearest of 65 evenly spaced parameters, not to the curve itself: on an evenly
// parameterised line of 640 units the samples are 10 apart, so a point on the line can read up to
// 5. On a tie the earliest parameter is kept; `t` may be null.
Fixed CubicDistance(const TPoint* seg, const TPoint& point, Fixed* t) {
    double best = 1e300;
    int bestK = 0;
    for (int k = 0; k <= kDistanceSamples; ++k) {
        const TPoint p = PointAt(seg, static_cast<Fixed>(kFixedOne * k / kDistanceSamples));
        const double d = std::hypot(ToD(p.x) - ToD(point.x), ToD(p.y) - ToD(point.y));
        if (d < best) {
            best = d;
            bestK = k;
        }
    }
    if (t) *t = static_cast<Fixed>(kFixedOne * bestK / kDistanceSamples);
    return ToFx(best);
}

void SplitCubic(const TPoint* s, Fixed t, TPoint* first, TPoint* second) {
    const TPoint a = LerpPoint(s[0], s[1], t), b = LerpPoint(s[1], s[2], t),
                 c = LerpPoint(s[2], s[3], t);
    const TPoint d = LerpPoint(a, b, t), e = LerpPoint(b, c, t);
    const TPoint m = LerpPoint(d, e, t);
    // Both halves are complete in local arrays before anything is written, so either output may
    // overlap the input; they share the point m, which keeps the join closed.
    const TPoint f[4] = {s[0], a, d, m}, g[4] = {m, e, c, s[3]};
    std::copy(f, f + 4, first);
    std::copy(g, g + 4, second);
}

std::vector<TPoint> RectCubics(const TRect& r) {
    const TPoint c[4] = {TPoint(r.left, r.top), TPoint(r.right, r.top), TPoint(r.right, r.bottom),
                         TPoint(r.left, r.bottom)};
    const TPoint ring[5] = {c[0], c[1], c[2], c[3], c[0]};
    return PolylineCubics(ring, 5);
}

std::vector<TPoint> OvalCubics(const TRect& r) {
    // With the full width and height as corner ovals the radii are half the sides, the straight
    // edges vanish and four quarter ellipses remain, 13 points.
    return RoundRectCubics(r, r.right - r.left, r.bottom - r.top);
}

std::vector<TPoint> RoundRectCubics(const TRect& r, Fixed ovalWidth, Fixed ovalHeight) {
    const double l = ToD(r.left), t = ToD(r.top), w = ToD(r.right) - l, h = ToD(r.bottom) - t;
    // Radii are capped at half a side: a width of 300 on a rectangle 100 wide gives 50. The
    // rectangle must be normalised, as std::clamp needs an upper bound not below zero.
    const double rx = std::clamp(ToD(ovalWidth) / 2, 0.0, w / 2);
    const double ry = std::clamp(ToD(ovalHeight) / 2, 0.0, h / 2);
    const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    auto p = [](double x, double y) { return TPoint(ToFx(x), ToFx(y)); };
    std::vector<TPoint> out;
    auto straight = [&](const TPoint& a, const TPoint& b) {
        // A zero-length edge adds no segment, so the point count varies between 13 and 25 with the
        // radii.
        if (a == b) return;
        out.insert(out.end(), {a, b, b});
    };
    // Clockwise from the top edge's left end, each corner a quarter ellipse.
    const double r0 = l + w, b0 = t + h;
    out.push_back(p(l + rx, t));
    straight(p(l + rx, t), p(r0 - rx, t));
    out.insert(out.end(), {p(r0 - rx + kx, t), p(r0, t + ry - ky), p(r0, t + ry)});
    straight(p(r0, t + ry), p(r0, b0 - ry));
    out.insert(out.end(), {p(r0, b0 - ry + ky), p(r0 - rx + kx, b0), p(r0 - rx, b0)});
    straight(p(r0 - rx, b0), p(l + rx, b0));
    out.insert(out.end(), {p(l + rx - kx, b0), p(l, b0 - ry + ky), p(l, b0 - ry)});
    straight(p(l, b0 - ry), p(l, t + ry));
    out.insert(out.end(), {p(l, t + ry - ky), p(l + rx - kx, t), p(l + rx, t)});
    return out;
}

std::vector<TPoint> PolylineCubics(const TPoint* points, int32_t count) {
    std::vector<TPoint> out;
    if (count <= 0) return out;
    out.push_back(points[0]);
    // A straight side is a cubic whose control points sit on its ends. The path is not closed
    // here; RectCubics repeats its first corner for that.
    for (int32_t i = 1; i < count; ++i)
        out.insert(out.end(), {points[i - 1], points[i], points[i]});
    return out;
}

// Rounds a count up to the next 3n + 1: 5 and 6 become 7, while 7 stays; 0 and 1 are left alone.
int32_t WellFormedCubicCount(int32_t count) {
    if (count == 2 || count == 3) return 4;
    if (count > 4 && (count - 4) % 3 != 0) return count + (3 - (count - 4) % 3);
    return count;
}

std::vector<TPoint> ArcCubics(const TArc& arc) {
    const TRect& r = arc.rect;
    const double cx = (ToD(r.left) + ToD(r.right)) / 2, cy = (ToD(r.top) + ToD(r.bottom)) / 2;
    const double rx = (ToD(r.right) - ToD(r.left)) / 2, ry = (ToD(r.bottom) - ToD(r.top)) / 2;
    constexpr double kTurn = 2 * 3.14159265358979323846;
    // Angles are fractions of a turn, 0x4000 being a quarter; a negative sweep runs anticlockwise,
    // and more than one turn is cut to one.
    double start = ToD(arc.startAngle) * kTurn, sweep = ToD(arc.arcAngle) * kTurn;
    sweep = std::clamp(sweep, -kTurn, kTurn);
    // Points at an angle: 0 up, clockwise (y grows downwards).
    auto at = [&](double a) {
        return TPoint(ToFx(cx + rx * std::sin(a)), ToFx(cy - ry * std::cos(a)));
    };
    auto tangent = [&](double a, double k) {
        return std::pair<double, double>(rx * std::cos(a) * k, ry * std::sin(a) * k);
    };
    // One cubic per quarter turn or part of it: 135 degrees gives two pieces of 67.5. The small
    // subtraction keeps rounding from splitting an exact quarter in two, and a zero sweep still
    // gets one piece.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kTurn / 4) - 1e-9)));
    const double step = sweep / pieces;
    // The handle length for the piece's angle, about 0.5523 for a quarter. It takes the sign of
    // the step, which turns the tangents round for an anticlockwise arc.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    std::vector<TPoint> out;
    const TPoint centre(ToFx(cx), ToFx(cy));
    // A wedge starts at the centre and gets a straight segment out to the arc and another back, so
    // it has six points more than the open arc and ends where it began.
    if (arc.wedge) out.push_back(centre);
    const TPoint first = at(start);
    if (arc.wedge)
        out.insert(out.end(), {centre, first, first});
    else
        out.push_back(first);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = start + step * i, a1 = a0 + step;
        const auto [dx0, dy0] = tangent(a0, k);
        const auto [dx1, dy1] = tangent(a1, k);
        const TPoint p0 = at(a0), p1 = at(a1);
        out.push_back(TPoint(ToFx(ToD(p0.x) + dx0), ToFx(ToD(p0.y) + dy0)));
        out.push_back(TPoint(ToFx(ToD(p1.x) - dx1), ToFx(ToD(p1.y) - dy1)));
        out.push_back(p1);
    }
    if (arc.wedge) out.insert(out.end(), {out.back(), centre, centre});
    return out;
}

std::vector<TPoint> FlattenCubics(const TPoint* points, int32_t count, int32_t steps) {
    std::vector<TPoint> out;
    if (count <= 0) return out;
    out.push_back(points[0]);
    steps = std::max(steps, 1);
    // The last step copies the segment's end point instead of computing it, so joins and closed
    // outlines meet without rounding differences.
    for (int32_t k = 0; k + 3 < count; k += 3)
        for (int32_t i = 1; i <= steps; ++i)
            out.push_back(i == steps
                              ? points[k + 3]
                              : PointAt(&points[k], static_cast<Fixed>(kFixedOne * i / steps)));
    return out;
}
