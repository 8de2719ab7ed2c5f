/*
 * Ties drawing to a window: points pass between 16.16 focus coordinates and pixels through the
 * graphics' world transform, and window positions also pass through the view holder's window
 * access. AcquireOffscreenFocus makes a transparent bitmap world for an area and records the
 * area's pixel corner as its origin; DrawOffscreenFocus later draws that bitmap back at the same
 * corner. Methods that use the focus's transform first leave device space, while drawing the copy
 * back enters it. Interfaces and worlds taken along the way are reference counted and are released
 * on the error paths too.
 */
#include "graphics/gdiplus/display_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/gdiplus/window_invalidation.h"
#include "host/window/window_calls.h"

#include <cmath>
#include <limits>
#include <memory>

namespace Sorvex::Win {

using HostGraphics::TCombineMode;
using HostGraphics::TMatrix;
using HostGraphics::TPointF;
using HostGraphics::TRectF;
using HostGraphics::TRegion;

namespace {

// A clip whose side is at most this many pixels shows nothing.
constexpr float kNoExtent = 1.1920929e-7f;
// Pixels added round an offscreen copy of an area, and of the whole clip.
constexpr int32_t kAreaMargin = 3;
constexpr int32_t kClipMargin = 2;

} // namespace

// As in the other two constructors, pixel alignment is turned on once the base focus exists.
XGDIPlusDisplayFocus::XGDIPlusDisplayFocus(HWND w, HDC context, HRGN clip, CObject* doc)
    : XGDIPlusFocus(w, context, clip, doc) {
    SetPixelAlignment(true);
}

XGDIPlusDisplayFocus::XGDIPlusDisplayFocus(std::unique_ptr<HostGraphics::TGraphics> g, CObject* doc)
    : XGDIPlusFocus(std::move(g), doc) {
    SetPixelAlignment(true);
}

XGDIPlusDisplayFocus::XGDIPlusDisplayFocus(CView* view, HWND w, CObject* doc)
    : XGDIPlusFocus(view, w, doc) {
    SetPixelAlignment(true);
}

// The cast selects the IDisplayFocus base, whose address inside the object can differ from that of
// the other bases. The caller receives its own reference; other ids go to the base focus.
IVLUnknown* XGDIPlusDisplayFocus::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::kIID_IDisplayFocus) {
        AddRef();
        return static_cast<Sorvex::IDisplayFocus*>(this);
    }
    return XGDIPlusFocus::AcquireInterface(iid);
}

void XGDIPlusDisplayFocus::CheckNoDeviceContext() {
    if (HasTakenDC()) ThrowError(kStatusBadParameter);
}

void XGDIPlusDisplayFocus::NoBackBuffer(void** out) {
    if (out) *out = nullptr;
}

::TPoint XGDIPlusDisplayFocus::MapPoint(::TPoint point, bool toWindow) {
    // Device space has to be left first, or the graphics would convert with the transform used for
    // raw pixels instead of the focus's own.
    LeaveDeviceSpace();
    TPointF p{FixedToFloat(point.x), FixedToFloat(point.y)};
    if (toWindow)
        graphics.Use().WorldToDevice(&p, 1);
    else
        graphics.Check(graphics.Use().DeviceToWorld(&p, 1), true);
    return ::TPoint(FloatToFixedClamped(p.x), FloatToFixedClamped(p.y));
}

::TPoint XGDIPlusDisplayFocus::LocalToDevice(::TPoint point) {
    return MapPoint(point, true);
}

::TPoint XGDIPlusDisplayFocus::DeviceToLocal(::TPoint point) {
    return MapPoint(point, false);
}

IWinWindowAccess* XGDIPlusDisplayFocus::AcquireWindowAccess() {
    CObject* holder = ViewHolder();
    if (!holder) return nullptr;
    return static_cast<IWinWindowAccess*>(holder->AcquireInterface(IID_IWinWindowAccess));
}

// The window does the pixel work in the view holder's coordinates; the views carry the point
// between the view argument's coordinates and the view holder's.
::TPoint XGDIPlusDisplayFocus::ConvertScreenPoint(::TPoint point, CView* view, bool fromWindow) {
    // Without a window access the point comes back unchanged.
    IWinWindowAccess* access = AcquireWindowAccess();
    if (!access) return point;
    CObject* holder = ViewHolder();
    ::TPoint answer = point;
    // The access carries a reference, so both the normal path and the catch have to release it.
    try {
        // The two directions run the same steps in opposite order: window pixel to holder to view,
        // or view to holder to window pixel. The holder's coordinates are the only ones both
        // helpers share, so swapping the steps would feed one of them the wrong coordinates. From
        // the window, the 16.16 point is first rounded to whole pixels.
        if (fromWindow) {
            POINT pixel{FixedRound(point.x), FixedRound(point.y)};
            answer = access->WinPosToViewPos(pixel);
            if (gViewHolderPoints) gViewHolderPoints(&answer, 1, view, holder, false);
        } else {
            if (gViewHolderPoints) gViewHolderPoints(&answer, 1, view, holder, true);
            answer = ::TPoint(access->ViewPosToWinPos(answer));
        }
    } catch (...) {
        access->Release();
        throw;
    }
    access->Release();
    return answer;
}

void XGDIPlusDisplayFocus::GetPatternOrigin(int32_t* x, int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}

void XGDIPlusDisplayFocus::GetMousePosition(::TPoint* out) {
    if (!out) ThrowError(kStatusMissing);
    LeaveDeviceSpace();
    // The pixel starts at (0, 0), so it has a defined value even if GetCursorPos fails. Without a
    // window it stays in screen coordinates.
    POINT pixel{0, 0};
    GetCursorPos(&pixel);
    if (window) ScreenToClient(window, &pixel);
    TPointF p{static_cast<float>(pixel.x), static_cast<float>(pixel.y)};
    graphics.Check(graphics.Use().DeviceToWorld(&p, 1), true);
    *out = ::TPoint(FloatToFixedClamped(p.x), FloatToFixedClamped(p.y));
}

void XGDIPlusDisplayFocus::InvalidatePixels(const RECT* rect, HRGN region) {
    // The view overlays' offer comes with the overlay service; until then the window is
    // invalidated directly.
    InvalidateDeep(window, rect, region, false);
}

void XGDIPlusDisplayFocus::InvalidateRect(const TRect& rect) {
    if (!window) return;
    const RECT pixels = WorldToDeviceRect(rect);
    InvalidatePixels(&pixels, nullptr);
}

int32_t XGDIPlusDisplayFocus::SaveOrRestoreBits(RShape&, RShape*, TIntRect*, uint32_t) {
    return kStatusBadParameter;
}

// Answers null when the visible clip has no extent, the area has no region, or nothing of it
// remains inside the clip. With `unclipped` the area is not cut to the visible clip and the copy
// gets no clip of its own; the check of the clip's extent still applies.
IFocus* XGDIPlusDisplayFocus::AcquireOffscreenFocus(RShape area, bool unclipped) {
    LeaveDeviceSpace();
    const TRectF clip = graphics.Use().VisibleClipBounds();
    if (clip.width <= kNoExtent || clip.height <= kNoExtent) return nullptr;
    HostGraphics::TRect box{};
    if (area.Record()) {
        std::unique_ptr<TRegion> region(ShapeToRegion(area.Record(), 0, 1, false, nullptr));
        if (!region) return nullptr;
        if (!unclipped) {
            // The visible clip is in focus coordinates while the region is already in device
            // pixels, so the clip's bounds are converted before the two are intersected.
            const TRect bounds(FloatToFixedClamped(clip.x), FloatToFixedClamped(clip.y),
                               FloatToFixedClamped(clip.x + clip.width),
                               FloatToFixedClamped(clip.y + clip.height));
            const RECT pixels = WorldToDeviceRect(bounds);
            region->Combine(
                TRegion(HostGraphics::TRect{pixels.left, pixels.top, pixels.right - pixels.left,
                                            pixels.bottom - pixels.top}),
                TCombineMode::kIntersect);
        }
        // This test has to precede the margin, which would turn an empty region into a box of 6 by
        // 6 pixels.
        if (region->IsEmpty()) return nullptr;
        box = region->Bounds();
        // The margin goes on both sides: bounds with x 10 and width 20 become x 7 and width 26.
        box = {box.x - kAreaMargin, box.y - kAreaMargin, box.width + 2 * kAreaMargin,
               box.height + 2 * kAreaMargin};
    } else {
        const TRect bounds(FloatToFixedClamped(clip.x), FloatToFixedClamped(clip.y),
                           FloatToFixedClamped(clip.x + clip.width),
                           FloatToFixedClamped(clip.y + clip.height));
        const RECT pixels = WorldToDeviceRect(bounds);
        // Here the pixels 0 to 100 become a box that starts at -2 and is 104 wide.
        box = {pixels.left - kClipMargin, pixels.top - kClipMargin,
               pixels.right - pixels.left + 2 * kClipMargin,
               pixels.bottom - pixels.top + 2 * kClipMargin};
    }
    const TDirectColor none(kColorTransparent, 0);
    auto* world =
        new XGDIPlusOffscreenWorld(box.width, box.height, kOffscreenFormatARGB, &none, 1.0f);
    try {
        world->SetOrigin(box.x, box.y);
        std::unique_ptr<HostGraphics::TGraphics> worldGraphics = std::move(world->Graphics());
        // A point goes through the focus's matrix first and is then shifted by the box's corner,
        // so the focus's pixel (box.x, box.y) lands on the bitmap's pixel (0, 0).
        worldGraphics->TranslateWorldTransform(static_cast<float>(-box.x),
                                               static_cast<float>(-box.y));
        graphics.Check(worldGraphics->MultiplyWorldTransform(WorldMatrix()), true);
        if (!unclipped && !graphics.Use().IsClipInfinite()) {
            TRegion focusClip = graphics.Use().Clip();
            // The clip region is in device pixels, so it takes the same shift as the drawing.
            focusClip.Translate(-box.x, -box.y);
            graphics.Check(worldGraphics->SetClipRegion(focusClip, TCombineMode::kIntersect), true);
        }
        // The offscreen focus takes its own reference to the world, so the one from creation is
        // given up afterwards. If a step before that throws, the catch gives it up instead.
        auto* offscreen = new XGDIPlusOffscreenFocus(world, std::move(worldGraphics), document);
        world->Release(); // the focus holds it
        return offscreen;
    } catch (...) {
        world->Release();
        throw;
    }
}

// A null focus is accepted and draws nothing.
int32_t XGDIPlusDisplayFocus::DrawOffscreenFocus(IFocus* offscreen) {
    if (!offscreen) return 0;
    auto* source = dynamic_cast<XGDIPlusOffscreenFocus*>(offscreen);
    if (!source) ThrowError(kStatusMissing);
    XGDIPlusOffscreenWorld* world = source->World();
    // The offscreen focus's drawing reaches the world's pixels first.
    source->Graphics().Use().Flush();
    // The world's origin and the bitmap's size are in pixels; under the focus's transform they
    // would be scaled and moved a second time.
    EnterDeviceSpace();
    // Pixels left transparent in the copy let what is already on the surface show through.
    graphics.Use().SetCompositingMode(HostGraphics::kCompositingSourceOver);
    if (!world->SharedBitmap()) ThrowError(kStatusWorldDetached);
    const auto& bitmap = *world->SharedBitmap();
    graphics.Check(graphics.Use().DrawImage(
                       bitmap,
                       {static_cast<float>(world->OriginX()), static_cast<float>(world->OriginY()),
                        static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height())},
                       nullptr),
                   true);
    return 0;
}

} // namespace Sorvex::Win

TViewHolderPoints gViewHolderPoints = nullptr;
