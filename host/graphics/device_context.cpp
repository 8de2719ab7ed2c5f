/*
 * Answers a caller's numbered question about a device. DeviceCaps uses the context's own record
 * when its horizontal resolution is set and otherwise has SurfaceCaps build one from the surface,
 * so both kinds of context go through the same switch.
 */
#include "host/graphics/device_context.h"

#include <cmath>

#include "host/fonts/logical_dpi.h"

namespace HostGraphics {

namespace {

// Without a surface only the resolution is filled in, and the sizes stay 0.
TDeviceCaps SurfaceCaps(const TDeviceContext& context) {
    TDeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = HostFonts::LogicalDpi();
    if (context.surface) {
        caps.horzRes = caps.physicalWidth = static_cast<int32_t>(context.surface->Width());
        caps.vertRes = caps.physicalHeight = static_cast<int32_t>(context.surface->Height());
    }
    return caps;
}

// At 96 pixels per inch 960 pixels give 254 mm; without a positive resolution the answer is 0,
// which avoids a division by zero.
int32_t Millimetres(int32_t pixels, int32_t dpi) {
    return dpi > 0 ? static_cast<int32_t>(std::lround(pixels * 25.4 / dpi)) : 0;
}

} // namespace

int32_t DeviceCaps(const TDeviceContext& context, int32_t index) {
    const TDeviceCaps caps = context.caps.logPixelsX > 0 ? context.caps : SurfaceCaps(context);
    switch (index) {
    case kCapsHorzSize:
        return Millimetres(caps.horzRes, caps.logPixelsX);
    case kCapsVertSize:
        return Millimetres(caps.vertRes, caps.logPixelsY);
    case kCapsHorzRes:
        return caps.horzRes;
    case kCapsVertRes:
        return caps.vertRes;
    case kCapsLogPixelsX:
        return caps.logPixelsX;
    case kCapsLogPixelsY:
        return caps.logPixelsY;
    case kCapsPhysicalWidth:
        return caps.physicalWidth;
    case kCapsPhysicalHeight:
        return caps.physicalHeight;
    case kCapsPhysicalOffsetX:
        return caps.physicalOffsetX;
    case kCapsPhysicalOffsetY:
        return caps.physicalOffsetY;
    default:
        return 0;
    }
}

} // namespace HostGraphics
