/*
 * Draws the surfaces of the visible top-level windows onto a black canvas and encodes it as a PNG,
 * using the pixels the windows already have without asking them to paint.
 */
#include "host/window/painting/screenshot.h"

#include "host/graphics/graphics_context.h"
#include "host/window/screens.h"
#include "host/window/window_state.h"

using namespace HostWindow;

bool HostScreenshotPng(std::vector<uint8_t>* png, const RECT* area) {
    if (!png) return false;
    const RECT shot = area ? *area : HostVirtualScreen();
    if (shot.right <= shot.left || shot.bottom <= shot.top) return false;
    HostGraphics::TGraphicsStatus status;
    std::shared_ptr<HostGraphics::TBitmap> canvas = HostGraphics::TBitmap::Create(
        static_cast<uint32_t>(shot.right - shot.left),
        static_cast<uint32_t>(shot.bottom - shot.top), HostGraphics::kPixelFormat32bppRGB, &status);
    if (!canvas) return false;
    auto graphics = HostGraphics::TGraphics::FromImage(canvas, &status);
    if (!graphics) return false;
    graphics->Clear(0xFF000000);
    // Pixel for pixel: whole-pixel places, no smoothing between neighbours.
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    graphics->SetInterpolationMode(HostGraphics::kInterpolationNearestNeighbor);
    // Held until the PNG is made, so the window list and the surfaces stay put while they are
    // read.
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const auto& tops = Desktop()->children;
    // The list runs from the topmost window down, so walking it backwards lets higher windows
    // cover lower ones.
    for (auto at = tops.rbegin(); at != tops.rend(); ++at) {
        const TWindow* top = *at;
        if (!(top->style & kWSVisible) || (top->style & kWSMinimize) || !top->surface) continue;
        // With shot.left = -1920, a window at -1900 lands at x = 20. The size comes from the
        // surface, which keeps the drawing unscaled.
        const HostGraphics::TRectF place{static_cast<float>(top->window.left - shot.left),
                                         static_cast<float>(top->window.top - shot.top),
                                         static_cast<float>(top->surface->Width()),
                                         static_cast<float>(top->surface->Height())};
        graphics->DrawImage(*top->surface, place, nullptr);
    }
    return graphics->SnapshotPng(png) == HostGraphics::TGraphicsStatus::kOk;
}
