// The resolution at which font sizes in points become pixels (the screen's vertical dots per
// inch): 96 until the display layer sets the screen's own, and always 96 when headless.
#pragma once

#include <cstdint>

namespace HostFonts {

constexpr int32_t kHeadlessDpi = 96;

int32_t LogicalDpi();
// Sets the resolution; values outside 24 to 960 are taken as 96.
void SetLogicalDpi(int32_t dpi);
// A size in points in whole pixels at the logical resolution.
int32_t PointsToPixels(double points);

} // namespace HostFonts
