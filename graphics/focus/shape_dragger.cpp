/*
 * Redraws a shape at its current device position inside a clip rectangle that is reused between
 * draws. Draw compares the shape's bounds, pen included, with the area in `saved`; if they no
 * longer fit, it clears the shown flag and Show works out a new area through DeviceBounds and
 * AlignRect. DrawClipped then draws within a saved focus state. The coordinates in `saved` count
 * as an established area only while its shown flag is set.
 */
#include "graphics/focus/shape_dragger.h"

#include "core/kernel/exception.h"
#include "graphics/focus/dc_focus.h"
#include "graphics/values/style.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <memory>

namespace {

// Feedback areas reach this far beyond the shape, so that small moves need no new area.
constexpr int32_t kDragMargin = 16;

// The shift rounds towards minus infinity, also below zero: -0.5 (-0x8000) gives -1. Ceiling takes
// the same value to 0, and 1.5 (0x18000) to 2.
int32_t Floor(int64_t v) {
    return static_cast<int32_t>(v >> 16);
}

int32_t Ceiling(int64_t v) {
    return static_cast<int32_t>((v + 0xFFFF) >> 16);
}

// Rectangles that only touch do not meet. The sums are made in 64 bits so that a far edge cannot
// overflow.
bool Meets(const TShapeDragger::TSavedArea& a, const HostGraphics::TRect& screen) {
    return a.left < int64_t{screen.x} + screen.width && a.right > screen.x &&
           a.top < int64_t{screen.y} + screen.height && a.bottom > screen.y;
}

} // namespace

TShapeDragger::TShapeDragger(IFocus* given, const RShape* from)
    : focus(dynamic_cast<CDCFocus*>(given)) {
    // Thrown before AddRef: the destructor does not run for a constructor that throws, so no
    // reference may be held yet.
    if (!focus) ThrowError(kStatusBadParameter);
    focus->AddRef();
    if (from) shape = *from;
}

TShapeDragger::~TShapeDragger() {
    // Lets go of the shape while the focus is still referenced; left to member destruction, it
    // would go after the Release.
    shape = RShape();
    focus->Release();
}

TShapeDragger::TSavedArea TShapeDragger::DeviceBounds(bool withLine) const {
    TRect local;
    shape.LocalBounds(&local);
    TSMatrix m;
    focus->GetCTM(&m);
    TPoint corners[4] = {{local.left, local.top},
                         {local.right, local.top},
                         {local.right, local.bottom},
                         {local.left, local.bottom}};
    // All four corners are needed, since a rotating matrix can make any of them the extreme one.
    m.TransformPoints(4, corners);
    int64_t l = corners[0].x, r = l, t = corners[0].y, b = t;
    for (const TPoint& p : corners) {
        l = std::min<int64_t>(l, p.x), r = std::max<int64_t>(r, p.x);
        t = std::min<int64_t>(t, p.y), b = std::max<int64_t>(b, p.y);
    }
    // A frame's line reaches half the pen beyond the geometry, and its right and bottom edges
    // take the pixel at their coordinate: the area grows by half the pen, rounded up, and a pixel.
    const RStyle style = shape.GetStyle();
    const Fixed width = style.LineWidth();
    const TPoint pen = style.IsPixelLineWidth() ? TPoint{width, width} : m.DTransform(width, width);
    const int64_t half = std::max(std::abs(int64_t{pen.x}), std::abs(int64_t{pen.y})) / 2;
    // For a pen 3 pixels wide, half is 0x18000, which rounds up to 2, and the extra pixel makes 3.
    const int64_t grow = withLine ? int64_t{Ceiling(half)} + 1 : 0;
    TSavedArea area;
    area.left = int32_t(std::clamp<int64_t>(Floor(l) - grow, INT32_MIN, INT32_MAX));
    area.top = int32_t(std::clamp<int64_t>(Floor(t) - grow, INT32_MIN, INT32_MAX));
    area.right = int32_t(std::clamp<int64_t>(Ceiling(r) + grow, INT32_MIN, INT32_MAX));
    area.bottom = int32_t(std::clamp<int64_t>(Ceiling(b) + grow, INT32_MIN, INT32_MAX));
    return area;
}

void TShapeDragger::AlignRect(TSavedArea* area, int32_t depth, const HostGraphics::TRect& screen) {
    int32_t m = 0;
    // In each listed case depth times m is 16 bits. Other depths leave m at 0, which skips the
    // modulo steps below.
    switch (depth) {
    case 1:
        m = 16;
        break;
    case 2:
        m = 8;
        break;
    case 4:
        m = 4;
        break;
    case 8:
        m = 2;
        break;
    default:
        break;
    }
    if (m) {
        // The left edge goes to a multiple towards zero; the right moves right by its own
        // remainder.
        area->left -= area->left % m;
        area->right += area->right % m;
    }
    const int64_t left = std::max<int64_t>(int64_t{area->left} - kDragMargin, screen.x);
    const int64_t top = std::max<int64_t>(int64_t{area->top} - kDragMargin, screen.y);
    const int64_t right =
        std::min<int64_t>(int64_t{area->right} + kDragMargin, int64_t{screen.x} + screen.width);
    const int64_t bottom =
        std::min<int64_t>(int64_t{area->bottom} + kDragMargin, int64_t{screen.y} + screen.height);
    area->left = int32_t(left), area->top = int32_t(top);
    // Keeps the size from going negative. With a screen from 0 to 800 and an area starting at 900,
    // left becomes 884 and right is raised from 800 to 884: an empty area, which Show reports as
    // not shown.
    area->right = int32_t(std::max(right, left)), area->bottom = int32_t(std::max(bottom, top));
}

void TShapeDragger::Show() {
    if (saved.shown) return;
    focus->Refresh();
    saved = DeviceBounds(true);
    AlignRect(&saved, focus->ScreenDepth(), focus->ScreenRect());
    // Off the device there is nothing to show; the next Draw tries again.
    saved.shown = saved.right > saved.left && saved.bottom > saved.top;
}

void TShapeDragger::DrawClipped(const RShape* drawn) {
    focus->SaveState();
    try {
        // The area as a region in device pixels: the clip is exactly the saved rectangle.
        auto area = std::make_unique<HostGraphics::TRegion>(HostGraphics::TRect{
            saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top});
        RShape clip(area.release(), kShapeRegionDeviceMode);
        focus->ClipShape(kClipIntersect, clip, 0);
        if (drawn) focus->DrawShape(*drawn);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

void TShapeDragger::Draw(IFocus*, RShape*) {
    if (!shape.Record()) return;
    if (saved.shown) {
        const TSavedArea now = DeviceBounds(true);
        if (!Meets(now, focus->ScreenRect()) || now.left < saved.left || now.top < saved.top ||
            now.right > saved.right || now.bottom > saved.bottom) {
            DrawClipped(nullptr);
            saved.shown = false;
        }
    }
    if (!saved.shown) Show();
    hasShape = true;
    if (!saved.shown) return;
    // Measured without the pen, so the pattern is anchored to the geometry and the line width does
    // not shift it.
    const TSavedArea now = DeviceBounds(false);
    focus->OffsetPatternOrigin(-now.left, -now.top);
    try {
        DrawClipped(&shape);
    } catch (...) {
        // The same `now` is used to undo the offset on both the failing and the normal path, so
        // the origin shift does not build up from draw to draw.
        focus->OffsetPatternOrigin(now.left, now.top);
        throw;
    }
    focus->OffsetPatternOrigin(now.left, now.top);
}
