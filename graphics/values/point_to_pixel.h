// The scale between document points and screen pixels, horizontally and vertically: views whose
// coordinate units differ convert between each other by these factors. 1.0 each until the
// display layer sets the screen's own at start-up.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

// Two 16.16 factors: x pixels per point horizontally, y vertically.
struct TCPoint : TPoint {
    using TPoint::TPoint;
};

extern TCPoint gPointToPixel;

// n device pixels as a 16.16 length in points along an axis of the given pixels-per-point scale,
// rounded; -1 for a scale of 0.
inline int64_t DevicePixelsToPoints(int32_t n, Fixed scale) {
    if (scale == 0) return -1;
    const int64_t magnitude = scale < 0 ? -int64_t{scale} : int64_t{scale};
    return (int64_t{n} * (int64_t{1} << 32) + magnitude / 2) / scale;
}
