/*
 * Marks a window for repainting together with what shows through it. HostInvalidateDeep redraws
 * the window and, while it is transparent, climbs from parent to parent, moving the area into each
 * parent's coordinates. It stops after the first opaque parent or before the desktop window.
 */
#include "graphics/gdiplus/window_invalidation.h"

#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"

#include <optional>

namespace Sorvex::Win {

TInvalidateDeep gInvalidateDeep = HostInvalidateDeep;
TScreenScrollNote gScreenScrollNote = nullptr;

// A null gInvalidateDeep falls back to the host form, so clearing the pointer is allowed.
void InvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow) {
    (gInvalidateDeep ? gInvalidateDeep : HostInvalidateDeep)(window, rect, region, eraseNow);
}

namespace {

bool IsTransparent(HWND window) {
    return (static_cast<uint32_t>(GetWindowLongW(window, kGWLExStyle)) & kWSExTransparent) != 0;
}

// A transparent window is only invalidated: its parent paints what shows through.
void Redraw(HWND window, const RECT* rect, HRGN region, uint32_t extra) {
    const uint32_t flags = kRDWInvalidate | (IsTransparent(window) ? 0 : extra);
    RedrawWindow(window, rect, region, flags);
}

} // namespace

void HostInvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow) {
    const uint32_t extra = kRDWErase | (eraseNow ? kRDWEraseNow : 0);
    Redraw(window, rect, region, extra);
    if (!IsTransparent(window)) return;
    RECT area{};
    // A region takes precedence over the rectangle; `area` is not used then.
    if (!region) {
        if (rect)
            area = *rect;
        else
            GetClientRect(window, &area);
    }
    // Adds up the shifts so that the caller's region can be moved back at the end: steps of (10,
    // 5) and (20, 30) end in Translate(-30, -35).
    int32_t movedX = 0, movedY = 0;
    HWND child = window;
    const HWND desktop = GetDesktopWindow();
    for (HWND parent = GetAncestor(child, kGAParent); parent && parent != desktop;
         parent = GetAncestor(child, kGAParent)) {
        POINT origin{0, 0};
        MapWindowPoints(child, parent, &origin, 1);
        if (region) {
            region->Translate(origin.x, origin.y);
        } else {
            area.left += origin.x, area.right += origin.x;
            area.top += origin.y, area.bottom += origin.y;
        }
        movedX += origin.x, movedY += origin.y;
        Redraw(parent, region ? nullptr : &area, region, extra);
        if (!IsTransparent(parent)) break;
        child = parent;
    }
    if (region) region->Translate(-movedX, -movedY);
}

} // namespace Sorvex::Win
