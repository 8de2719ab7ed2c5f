// The device-context record the window and printer layers hand out: the surface drawn on, where
// the context's origin lies on it, the pixels it may touch, and the device's measures. A
// printer's context has no surface; it carries the printer output its documents and pages go to.
#pragma once

#include <cstdint>
#include <memory>

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_region.h"

namespace HostPrinting {
class TPrinterOutput;
}

namespace HostGraphics {

class TFont;

// The measures a device answers, by the numbers its callers ask with.
constexpr int32_t kCapsHorzSize = 4;        // printable width in millimetres
constexpr int32_t kCapsVertSize = 6;        // printable height in millimetres
constexpr int32_t kCapsHorzRes = 8;         // printable width in pixels
constexpr int32_t kCapsVertRes = 10;        // printable height in pixels
constexpr int32_t kCapsLogPixelsX = 88;     // pixels per inch across
constexpr int32_t kCapsLogPixelsY = 90;     // pixels per inch down
constexpr int32_t kCapsPhysicalWidth = 110; // the whole paper in pixels
constexpr int32_t kCapsPhysicalHeight = 111;
constexpr int32_t kCapsPhysicalOffsetX = 112; // the printable area's offset on the paper
constexpr int32_t kCapsPhysicalOffsetY = 113;

// Resolution and page geometry in device pixels. All zero for a context over a surface, whose
// measures come from the surface at the logical resolution.
struct TDeviceCaps {
    int32_t logPixelsX = 0;
    int32_t logPixelsY = 0;
    int32_t horzRes = 0;
    int32_t vertRes = 0;
    int32_t physicalWidth = 0;
    int32_t physicalHeight = 0;
    int32_t physicalOffsetX = 0;
    int32_t physicalOffsetY = 0;
};

struct TDeviceContext {
    std::shared_ptr<TBitmap> surface; // 32-bit RGB or premultiplied ARGB rows are drawn in place
    int32_t originX = 0;              // surface pixel of the context's (0, 0)
    int32_t originY = 0;
    TRegion clip = TRegion::Infinite(); // in surface pixels
    TDeviceCaps caps;
    std::shared_ptr<HostPrinting::TPrinterOutput> printer; // a printer's context only
    std::shared_ptr<const TFont> font; // the font text is measured in (null: the default one)
    uintptr_t fontHandle = 0;          // the window layer's handle that selected it
};

// One measure of the context by its number (0 for a number it does not know). Over a surface
// the printable and physical page are the surface at the logical resolution, with no offset.
int32_t DeviceCaps(const TDeviceContext& context, int32_t index);

} // namespace HostGraphics
