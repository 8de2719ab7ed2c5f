/*
 * Checks the whole dash pattern before storing it, so a rejected one, NaN lengths included, leaves
 * the pen's earlier dashes in place.
 */
#include "host/graphics/graphics_pen.h"

#include <cmath>

namespace HostGraphics {

TGraphicsStatus TPen::SetDashPattern(std::vector<float> lengths) {
    if (lengths.size() % 2 != 0) return TGraphicsStatus::kInvalidParameter;
    for (const float length : lengths)
        if (!(length > 0) || !std::isfinite(length)) return TGraphicsStatus::kInvalidParameter;
    dashes = std::move(lengths);
    return TGraphicsStatus::kOk;
}

} // namespace HostGraphics
