/*
 * Keeps one process-wide resolution and converts point sizes with it.
 */
#include "host/fonts/logical_dpi.h"

#include <cmath>

namespace HostFonts {
namespace {

constexpr int32_t kLeastDpi = 24;
constexpr int32_t kLargestDpi = 960;
constexpr double kPointsPerInch = 72.0;

int32_t gLogicalDpi = kHeadlessDpi;

} // namespace

int32_t LogicalDpi() {
    return gLogicalDpi;
}

void SetLogicalDpi(int32_t dpi) {
    gLogicalDpi = dpi >= kLeastDpi && dpi <= kLargestDpi ? dpi : kHeadlessDpi;
}

int32_t PointsToPixels(double points) {
    // Adding 0.5 before the floor rounds halves up: 10 points at 96 give 13.83, so 13.
    return static_cast<int32_t>(std::floor(points * gLogicalDpi / kPointsPerInch + 0.5));
}

} // namespace HostFonts
