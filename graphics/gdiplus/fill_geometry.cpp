#include "graphics/gdiplus/fill_geometry.h"

#include <algorithm>
#include <cmath>

namespace Sorvex::Win {

using HostGraphics::TMatrix;
using HostGraphics::TPointF;
using HostGraphics::TRectF;

namespace {

constexpr uint16_t kFillQuarterTurn = 0x4000;
constexpr uint16_t kHalfTurn = 0x8000;
constexpr uint16_t kThreeQuarterTurns = 0xC000;
constexpr float kLargestShadowRadius = 10.0f;
// How far a cubic's control points lie along the tangents of a quarter ellipse.
constexpr float kQuarterArcControl = 0.5522848f;

} // namespace

uint16_t DeviceGradientAngle(uint16_t angle, const TMatrix& device) {
    const float* e = device.Elements();
    if (e[1] != e[2])
        return static_cast<uint16_t>(angle + (e[1] > 0 ? kFillQuarterTurn : kThreeQuarterTurns));
    if (!(e[0] > 0)) return static_cast<uint16_t>(angle + kHalfTurn);
    return angle;
}

TPointF ShadowCornerRadii(float width, float height) {
    return {std::min(std::fabs(width) / 2, kLargestShadowRadius),
            std::min(std::fabs(height) / 2, kLargestShadowRadius)};
}

void ShadowBoxPoints(const TRectF& box, TPointF out[25]) {
    const TPointF r = ShadowCornerRadii(box.width, box.height);
    const float left = box.x, top = box.y;
    const float right = box.x + box.width, bottom = box.y + box.height;
    const float kx = r.x * kQuarterArcControl, ky = r.y * kQuarterArcControl;
    int n = 0;
    out[n++] = {left + r.x, top};
    // A straight side as a cubic whose control points divide it in thirds.
    auto side = [&](TPointF to) {
        const TPointF from = out[n - 1];
        out[n++] = {from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3};
        out[n++] = {from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3};
        out[n++] = to;
    };
    auto corner = [&](TPointF c1, TPointF c2, TPointF to) {
        out[n++] = c1;
        out[n++] = c2;
        out[n++] = to;
    };
    side({right - r.x, top});
    corner({right - r.x + kx, top}, {right, top + r.y - ky}, {right, top + r.y});
    side({right, bottom - r.y});
    corner({right, bottom - r.y + ky}, {right - r.x + kx, bottom}, {right - r.x, bottom});
    side({left + r.x, bottom});
    corner({left + r.x - kx, bottom}, {left, bottom - r.y + ky}, {left, bottom - r.y});
    side({left, top + r.y});
    corner({left, top + r.y - ky}, {left + r.x - kx, top}, {left + r.x, top});
}

bool ShadowGrowth(const TRectF& bounds, float blur, TPointF* scale) {
    // A path without area casts no shadow, and its scale factors would divide by zero.
    if (!(bounds.width > 0 && bounds.height > 0)) return false;
    *scale = {(bounds.width + blur) / bounds.width, (bounds.height + blur) / bounds.height};
    return std::isfinite(scale->x) && std::isfinite(scale->y);
}

float ShadowBlendPosition(float blur, const TRectF& grown) {
    const float smaller = std::min(grown.width, grown.height);
    const float position = 2 * blur / smaller;
    // A blur beyond the smaller side still rises from the outline to the centre.
    return position >= 0 && position < 1 ? position : 1.0f;
}

} // namespace Sorvex::Win
