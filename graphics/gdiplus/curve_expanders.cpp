/*
 * Turns font-style contours in 16.16 numbers into float points for cubic Bézier paths. For each
 * contour NextSize looks ahead and reports how many points to make room for, then Next steps to
 * that contour and fills the caller's array, which it does not check. Quadratic contours are
 * rebuilt segment by segment, while cubic ones are just converted.
 */
#include "graphics/gdiplus/curve_expanders.h"

#include "core/kernel/exception.h"
#include "core/numeric/fixed_geometry.h"

#include <algorithm>
#include <cstdint>

namespace Sorvex::Win {

using HostGraphics::TPointF;

namespace {

constexpr float kUnit = 1.0f / 65536.0f;

TPointF ToFloat(const TPoint& p) {
    return {static_cast<float>(p.x) * kUnit, static_cast<float>(p.y) * kUnit};
}

// The midpoint on the 16.16 values, the quotient truncated toward zero.
TPoint Midpoint(const TPoint& a, const TPoint& b) {
    // The sum is formed in 64 bits because two large coordinates can exceed 32.
    return TPoint(static_cast<Fixed>((int64_t{a.x} + b.x) / 2),
                  static_cast<Fixed>((int64_t{a.y} + b.y) / 2));
}

int32_t PointsOf(const TQuadratic* c) {
    return c->count > 0 ? c->count : 0;
}

} // namespace

void ThrowDamagedContours() {
    ThrowGDIStatus(static_cast<int32_t>(HostGraphics::TGraphicsStatus::kInvalidParameter));
}

// A point yields at most three outputs, and one more may close the contour, hence 3n + 1. Three
// on-curve points use 7 of their 10 places.
bool XGDIPlusFocus::TQuadraticExpander::NextSize(int32_t& capacity) {
    const TQuadratic* next = Peek();
    if (next) {
        const int64_t points = 3 * int64_t{PointsOf(next)} + 1;
        capacity = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
    }
    return next != nullptr;
}

int32_t XGDIPlusFocus::TQuadraticExpander::Next(TPointF* out) {
    if (!Step()) return 0;
    const int32_t n = PointsOf(contour);
    if (n == 0) return 0;
    const TPoint* points = contour->Points();
    int32_t written = 0;
    auto emit = [&](TPointF p) { out[written++] = p; };
    // A contour that starts off the curve is walked from point 1 and ends with point 0.
    const bool startsOff = contour->OffCurve(0);
    // With four points and point 0 off the curve, the walk is 1, 2, 3, 0.
    const int32_t first = startsOff ? 1 : 0;
    int32_t previous = 0;
    // Starting as if after an off-curve point keeps an on-curve start from drawing a line to
    // itself, and lets an off-curve start begin at its midpoint with point 0.
    bool previousOff = true;
    for (int32_t step = 0; step < n; ++step) {
        const int32_t i = first + step < n ? first + step : 0; // a wrapped walk ends on point 0
        const bool off = contour->OffCurve(i);
        const TPoint& c = points[i];
        if (off && previousOff)
            emit(ToFloat(Midpoint(points[previous], c)));
        else if (!off && !previousOff) {
            // A straight line becomes a cubic with both control points at its middle: from (0,0)
            // to (2,0) they are (1,0) twice.
            const TPointF m = ToFloat(Midpoint(points[previous], c));
            emit(m);
            emit(m);
        }
        if (!off) {
            emit(ToFloat(c));
        } else {
            // After the last point comes point 0, and after point 0 (a wrapped walk's end) 1.
            const int32_t after = i + 1 < n ? i + 1 : 0;
            const TPointF cf = ToFloat(c);
            const TPointF nf = ToFloat(points[after]);
            const TPointF end =
                contour->OffCurve(after) ? TPointF{(cf.x + nf.x) * 0.5f, (cf.y + nf.y) * 0.5f} : nf;
            const TPointF p0 = written ? out[written - 1] : cf;
            // Raises the quadratic to a cubic, each control point two thirds of the way from an
            // end to c. From (0,0) by (3,3) to (6,0) they are (2,2) and (4,2). The end point
            // itself comes from the next step or the closing line below.
            const TPointF k1{p0.x + 0.6666667f * (cf.x - p0.x), p0.y + 0.6666667f * (cf.y - p0.y)};
            emit(k1);
            emit({k1.x + 0.33333334f * (end.x - p0.x), k1.y + 0.33333334f * (end.y - p0.y)});
        }
        previous = i;
        previousOff = off;
    }
    // A walk ending off the curve still lacks its last end point, which is where the contour
    // began.
    if (previousOff && written) emit(out[0]);
    return written;
}

bool XGDIPlusFocus::TCubicExpander::NextSize(int32_t& capacity) {
    const TCubic* next = Peek();
    if (next) capacity = next->count > 0 ? next->count : 0;
    return next != nullptr;
}

// Points pass through one for one, so the contour must already be laid out as a cubic path, and
// the count equals the size NextSize gave.
int32_t XGDIPlusFocus::TCubicExpander::Next(TPointF* out) {
    if (!Step()) return 0;
    const int32_t n = contour->count > 0 ? contour->count : 0;
    for (int32_t i = 0; i < n; ++i)
        out[i] = ToFloat(contour->points[i]);
    return n;
}

} // namespace Sorvex::Win
