// The device-context record the window and printer layers hand out: the surface drawn on, where
// the context's origin lies on it, and the pixels it may touch.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/graphics_bitmap.h"
#include "platform/host/graphics_region.h"

namespace HostGraphics {

struct TDeviceContext {
    std::shared_ptr<TBitmap> surface; // 32-bit RGB or premultiplied ARGB rows are drawn in place
    int32_t originX = 0;              // surface pixel of the context's (0, 0)
    int32_t originY = 0;
    TRegion clip = TRegion::Infinite(); // in surface pixels
};

} // namespace HostGraphics
