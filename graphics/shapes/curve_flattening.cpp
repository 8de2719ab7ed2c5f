/*
 * Turns fixed-point curves and arcs into runs of straight-line points. A quadratic contour is
 * first walked into start, line and curve steps, which an adapter hands to the outline; cubic
 * contours drive the outline directly. The outline's curve methods add the points after the start
 * only, so the pen must already stand at the curve's first point. Arcs do not use the outline and
 * are returned as a point list.
 */
#include "graphics/shapes/curve_flattening.h"

#include "core/numeric/fixed_point.h"
#include "graphics/shapes/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// The sum is taken in 64 bits because two Fixed values can overflow 32; halves truncate toward
// zero, so -3 and 0 give -1.
TPoint Mid(const TPoint& a, const TPoint& b) {
    return {static_cast<Fixed>((int64_t{a.x} + b.x) / 2),
            static_cast<Fixed>((int64_t{a.y} + b.y) / 2)};
}

// Rounds halves upward and clamps before the cast, since converting an out-of-range double to an
// integer is undefined.
Fixed Fix(double v) {
    return static_cast<Fixed>(
        std::clamp(std::floor(v + 0.5), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// Solves deviation / n^2 <= flatness for n: deviation 4 at flatness 0.25 gives 4 steps. The 1e-3
// floor prevents division by zero, and at least one step means the end point is still added.
int TCurveOutline::Steps(double deviation) const {
    // A piece of n steps deviates from its chords by about deviation / n^2.
    const double n = std::ceil(std::sqrt(std::max(deviation, 0.0) / std::max(flatness, 1e-3)));
    return static_cast<int>(std::clamp(n, 1.0, 256.0));
}

void TCurveOutline::Quadratic(const TPoint& a, const TPoint& c, const TPoint& b) {
    const double dx = (double(a.x) - 2.0 * c.x + b.x) / kFixedOne;
    const double dy = (double(a.y) - 2.0 * c.y + b.y) / kFixedOne;
    // The curve's middle lies a quarter of the second difference from the chord's: heights 0, 8, 0
    // give 16 / 4 = 4.
    const int n = Steps(std::hypot(dx, dy) / 4);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        Add({Fix(u * u * a.x + 2 * u * t * c.x + t * t * b.x),
             Fix(u * u * a.y + 2 * u * t * c.y + t * t * b.y)});
    }
}

void TCurveOutline::Cubic(const TPoint& a, const TPoint& c1, const TPoint& c2, const TPoint& b) {
    const double d1 = std::hypot(double(a.x) - 2.0 * c1.x + c2.x, double(a.y) - 2.0 * c1.y + c2.y);
    const double d2 = std::hypot(double(c1.x) - 2.0 * c2.x + b.x, double(c1.y) - 2.0 * c2.y + b.y);
    // A cubic's second derivative is at most 6 times the larger second difference, and an eighth
    // of that bounds the deviation, hence 0.75.
    const int n = Steps(0.75 * std::max(d1, d2) / kFixedOne);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        Add({Fix(w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x),
             Fix(w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y)});
    }
}

// Two off-curve points in a row imply an on-curve point midway between them. A closed walk begins
// at the first on-curve point and wraps, so leading off-curve points are used last; an open walk
// drops them. With no on-curve point the contour is walked as closed even when `closed` is false:
// four such points give four curves.
void WalkQuadraticContour(const TQuadratic* q, const TPoint* p, int32_t n, IQuadraticSteps* out,
                          bool closed) {
    if (n <= 0) return;
    int32_t first = 0;
    while (first < n && q->OffCurve(first))
        ++first;
    const bool noneOn = first == n;
    const TPoint start = noneOn ? Mid(p[n - 1], p[0]) : p[first];
    out->Start(start);
    TPoint current = start;
    bool haveControl = false;
    TPoint control;
    auto step = [&](const TPoint& x, bool off) {
        if (!off) {
            if (haveControl)
                out->Quadratic(current, control, x);
            else
                out->Line(x);
            current = x;
            haveControl = false;
        } else if (haveControl) {
            const TPoint m = Mid(control, x);
            out->Quadratic(current, control, m);
            current = m;
            control = x;
        } else {
            control = x;
            haveControl = true;
        }
    };
    if (!closed && !noneOn) {
        // Open: from the first on-curve point to the last point, which ends it.
        for (int32_t i = first + 1; i < n; ++i)
            step(p[i], q->OffCurve(i));
        // A trailing control has no end point for a curve, so it is reached by a line.
        if (haveControl) out->Line(control);
        return;
    }
    if (noneOn) {
        for (int32_t i = 0; i < n; ++i)
            step(p[i], true);
    } else {
        for (int32_t k = 1; k < n; ++k) {
            const int32_t i = (first + k) % n;
            step(p[i], q->OffCurve(i));
        }
    }
    // Closes the contour, using up any control still held.
    step(start, false);
}

void FlattenQuadraticContour(const TQuadratic* q, const std::vector<TPoint>& p, TCurveOutline* out,
                             bool closed) {
    // The walk's steps, flattened into the outline.
    struct TFlattened final : IQuadraticSteps {
        explicit TFlattened(TCurveOutline* out) : out(out) {}
        void Start(const TPoint& x) override { out->Start(x); }
        void Line(const TPoint& x) override { out->Line(x); }
        void Quadratic(const TPoint& a, const TPoint& c, const TPoint& b) override {
            out->Quadratic(a, c, b);
        }
        TCurveOutline* out;
    } steps(out);
    WalkQuadraticContour(q, p.data(), static_cast<int32_t>(p.size()), &steps, closed);
}

void FlattenCubicContour(const std::vector<TPoint>& p, TCurveOutline* out) {
    if (p.empty()) return;
    out->Start(p[0]);
    size_t i = 0;
    for (; i + 3 < p.size(); i += 3)
        out->Cubic(p[i], p[i + 1], p[i + 2], p[i + 3]);
    // Skips p[i], already emitted as the start or the last curve's end; the one or two points left
    // over become lines. Six points give one curve and two lines.
    for (++i; i < p.size(); ++i)
        out->Line(p[i]);
}

// Angles are 65536 to the turn: 0 gives (cx, cy - ry), a quarter turn (cx + rx, cy). A quarter
// sweep takes 32 steps and yields 33 points; a wedge appends the centre last.
std::vector<TPoint> ArcOutline(const TArc& arc) {
    TRect r = arc.rect;
    r.Validate();
    const double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
    const double rx = (double(r.right) - r.left) / 2, ry = (double(r.bottom) - r.top) / 2;
    const double sweep = std::clamp(arc.arcAngle / 65536.0, -1.0, 1.0);
    const int steps = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) * 128)), 1, 128);
    std::vector<TPoint> out;
    for (int i = 0; i <= steps; ++i) {
        const double a = (arc.startAngle / 65536.0 + sweep * i / steps) * 2 * std::numbers::pi;
        out.push_back({Fix(cx + rx * std::sin(a)), Fix(cy - ry * std::cos(a))});
    }
    if (arc.wedge) out.push_back({Fix(cx), Fix(cy)});
    return out;
}
