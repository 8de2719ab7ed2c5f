// Bitmap objects on the drawing focus: an `IBitmap` held by a shape, centred on a point (one
// pixel per world unit) or stretched into a rectangle. An offscreen world's own bitmap is drawn
// as it is; any other bitmap is read as straight ARGB pixels into a bitmap of the host layer.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/writers/bitmap_iterator.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_context.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Sorvex::Win {

using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;

namespace {

constexpr float kUnit = 1.0f / 65536.0f;

float FixedToFloat(Fixed v) {
    return float(v) * kUnit;
}

// The style bit that asks for smooth scaling of a bitmap.
constexpr uint32_t kStyleSmoothBitmap = 0x400;

// The bitmap's pixels as a bitmap of the host layer: the world's own when it is an offscreen
// world's (`scale` then its factor), otherwise a straight ARGB copy in `copy`. Null when the
// bitmap has no pixels; a bitmap beyond the host layer's limits throws.
const HostGraphics::TBitmap* HostPixels(IBitmap* bitmap, float* scale,
                                        std::unique_ptr<HostGraphics::TBitmap>* copy) {
    *scale = 1.0f;
    TempRef<IGDIPlusBitmapAccess> access;
    access.Attach(
        static_cast<IGDIPlusBitmapAccess*>(bitmap->AcquireNative(IID_IGDIPlusBitmapAccess)));
    if (access.Get()) {
        if (HostGraphics::TBitmap* own = access->Bitmap(scale)) return own;
        *scale = 1.0f;
    }
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    if (width < 1 || height < 1) return nullptr;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    *copy = HostGraphics::TBitmap::Create(uint32_t(width), uint32_t(height),
                                          HostGraphics::kPixelFormat32bppARGB, &status);
    if (!*copy) ThrowError(kStatusBadParameter);
    TempRef<XBitmapOffscreenIterator> pixels;
    pixels.Attach(new XBitmapOffscreenIterator(bitmap));
    // The copy's rows hold each pixel as a 32-bit ARGB word, low byte first.
    std::vector<uint32_t> line(size_t(width), 0);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t got = pixels->NextPixels(line.data(), width);
        if (got < width) std::fill(line.begin() + got, line.end(), 0u);
        uint8_t* row = (*copy)->Row(uint32_t(y));
        for (const uint32_t argb : line) {
            row[0] = uint8_t(argb);
            row[1] = uint8_t(argb >> 8);
            row[2] = uint8_t(argb >> 16);
            row[3] = uint8_t(argb >> 24);
            row += 4;
        }
    }
    return copy->get();
}

} // namespace

void XGDIPlusFocus::DrawBitmapObject(const RShape& shape, const RStyle& style,
                                     const TMatrix* matrix) {
    IBitmap* bitmap = nullptr;
    const TRect* into = nullptr;
    TPoint centre;
    if (const auto* at = static_cast<const TBitmapAtPoint*>(shape.Geometry(kShapeBitmapAtPoint))) {
        bitmap = at->bitmap;
        centre = at->centre;
    } else if (const auto* in =
                   static_cast<const TBitmapInRect*>(shape.Geometry(kShapeBitmapInRect))) {
        bitmap = in->bitmap;
        into = &in->rect;
    }
    if (!bitmap) return;
    float scale = 1.0f;
    std::unique_ptr<HostGraphics::TBitmap> copy;
    const HostGraphics::TBitmap* pixels = HostPixels(bitmap, &scale, &copy);
    if (!pixels) return;
    HostGraphics::TRectF destination;
    if (into) {
        destination = {FixedToFloat(into->left), FixedToFloat(into->top),
                       FixedToFloat(into->right - into->left),
                       FixedToFloat(into->bottom - into->top)};
    } else {
        // Centred on the point, one pixel per world unit (the world's own factor taken out).
        const float width = float(pixels->Width()) / scale;
        const float height = float(pixels->Height()) / scale;
        destination = {FixedToFloat(centre.x) - width / 2, FixedToFloat(centre.y) - height / 2,
                       width, height};
    }
    LeaveDeviceSpace();
    HostGraphics::TGraphics& surface = graphics.Use();
    const uint32_t saved = surface.Save();
    try {
        // Smooth scaling keeps the focus's own interpolation.
        if (!(style.Attributes() & kStyleSmoothBitmap))
            surface.SetInterpolationMode(into ? HostGraphics::kInterpolationLowQuality
                                              : HostGraphics::kInterpolationNearestNeighbor);
        if (matrix) graphics.Check(surface.MultiplyWorldTransform(*matrix), true);
        graphics.Check(surface.DrawImage(*pixels, destination, nullptr), true);
    } catch (...) {
        surface.Restore(saved);
        throw;
    }
    surface.Restore(saved);
}

} // namespace Sorvex::Win
