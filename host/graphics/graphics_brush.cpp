/*
 * Builds brushes of each kind by filling in the fields that kind uses and leaving the others at
 * their defaults. A path gradient keeps its centre in the field a linear gradient uses for its
 * start point, and its centre colour in the field of a solid colour.
 */
#include "host/graphics/graphics_brush.h"

#include <algorithm>
#include <cmath>

namespace HostGraphics {

TBrush TBrush::Solid(uint32_t argb) {
    TBrush brush;
    brush.colour = argb;
    return brush;
}

TBrush TBrush::Texture(std::shared_ptr<const TBitmap> bitmap, TWrapMode wrap) {
    TBrush brush;
    brush.kind = TBrushKind::kTexture;
    brush.texture = std::move(bitmap);
    brush.wrap = wrap;
    return brush;
}

TBrush TBrush::LinearGradient(TPointF from, TPointF to, uint32_t fromArgb, uint32_t toArgb) {
    TBrush brush;
    brush.kind = TBrushKind::kLinearGradient;
    brush.start = from;
    brush.end = to;
    brush.stops = {{0, fromArgb}, {1, toArgb}};
    return brush;
}

// A 100 by 50 rectangle at 0 degrees has a reach of 50, so the gradient runs from the left edge to
// the right; at 90 degrees the reach is 25, from top to bottom.
TBrush TBrush::LinearGradientAtAngle(TRectF rect, uint32_t fromArgb, uint32_t toArgb, float angle) {
    const double radians = angle * M_PI / 180.0;
    const auto dx = static_cast<float>(std::cos(radians));
    const auto dy = static_cast<float>(std::sin(radians));
    const TPointF centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
    // The corners' projections on the direction bound the gradient.
    const float reach = std::fabs(rect.width / 2 * dx) + std::fabs(rect.height / 2 * dy);
    return LinearGradient({centre.x - dx * reach, centre.y - dy * reach},
                          {centre.x + dx * reach, centre.y + dy * reach}, fromArgb, toArgb);
}

TBrush TBrush::PathGradient(std::vector<TPointF> boundary, uint32_t centreArgb,
                            std::vector<uint32_t> surround) {
    TBrush brush;
    brush.kind = TBrushKind::kPathGradient;
    brush.wrap = TWrapMode::kClamp;
    brush.colour = centreArgb;
    TPointF sum;
    for (const TPointF p : boundary) {
        sum.x += p.x;
        sum.y += p.y;
    }
    if (!boundary.empty()) {
        sum.x /= static_cast<float>(boundary.size());
        sum.y /= static_cast<float>(boundary.size());
    }
    brush.start = sum;
    if (surround.empty()) surround.push_back(centreArgb);
    // Afterwards there is at least one colour for each boundary point; with none given, they all
    // take the centre colour.
    while (surround.size() < boundary.size())
        surround.push_back(surround.back());
    brush.boundary = std::move(boundary);
    brush.surround = std::move(surround);
    return brush;
}

TGraphicsStatus TBrush::SetPresetBlend(std::vector<TBlendStop> presetStops) {
    if (presetStops.size() < 2 || presetStops.front().position != 0 ||
        presetStops.back().position != 1)
        return TGraphicsStatus::kInvalidParameter;
    // Equal neighbours are allowed, so 0, 0.5, 0.5, 1 makes a hard edge. The negated comparison
    // also refuses NaN, and a refused blend leaves the brush as it was.
    for (size_t i = 1; i < presetStops.size(); ++i)
        if (!(presetStops[i].position >= presetStops[i - 1].position))
            return TGraphicsStatus::kInvalidParameter;
    stops = std::move(presetStops);
    preset = true;
    return TGraphicsStatus::kOk;
}

} // namespace HostGraphics
