// Where a slide-show page stands on the screen: the scale and offset that the scale and
// position modes give for a page size, in the module's 16.16 fixed-point arithmetic, and the
// seconds a page stays by the two stored page-time settings.
#pragma once

#include <cstdint>

class TValue;

namespace Pagereel {

// (a x 65536 +- b/2) / b over 64 bits, to the nearest (halves away from zero); a divisor of 0
// gives -1.
int32_t FixDiv(int32_t a, int32_t b);
// x x 65536 + 0.5, truncated.
int32_t FixOfDouble(double x);

struct TPlacement {
    int32_t scaleX = 0x10000;
    int32_t scaleY = 0x10000;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

struct TPlacementSettings {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    uint32_t scaleMode = 0;
    uint32_t positionMode = 0;
    // The scale for the user scale mode (already in pixels), the offset for the user offset.
    int32_t scaleX = 0x10000;
    int32_t scaleY = 0x10000;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // Pixels per point.
    int32_t pointToPixelX = 0x10000;
    int32_t pointToPixelY = 0x10000;
};

TPlacement PlacePage(const TPlacementSettings& settings, int32_t pageWidth, int32_t pageHeight);

// The seconds a page stays from the whole-seconds value and the fractional one (null when
// missing); 0 when the whole value is of no whole-number type (no timer).
double PageSeconds(const TValue* whole, const TValue* fraction);

} // namespace Pagereel
