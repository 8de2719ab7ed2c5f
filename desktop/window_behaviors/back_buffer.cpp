/*
 * Keeps an off-screen bitmap of a window's picture, draws the changed parts of the view into it
 * and copies the result to the screen with the overlays on top. Two records drive this: the
 * invalid region, still to be rendered, and the screen-dirty rectangle, still to be copied. Each
 * has a flag that puts the buffer once into a list of the single redraw scheduler. The scheduler
 * works the lists off from message hooks, rendering first and then copying the buffers that have
 * nothing invalid left. A rendering marks its area dirty, so a change passes from request to
 * bitmap to screen. Overlays live beside the bitmap, are drawn only during a copy and point back
 * to their buffer uncounted, so buffer and overlay must each unlink from the other before going.
 */
#include "desktop/window_behaviors/back_buffer.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/graphics/graphics_region.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "desktop/window_behaviors/view_overlay_service.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <memory>

using HostGraphics::TCombineMode;
using HostGraphics::TRegion;
using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// How far an overlay's screen bounds reach beyond its rounded bounds, for antialiased edges.
constexpr int32_t kBufOverlayMargin = 2;
// The view's size rectangle at the origin.
constexpr int16_t kBufSizeInfoSize = 6;
// The hierarchy walk of the buffer operations: every level, the root included.
constexpr uint16_t kBufWalkFlags = 6;
constexpr uint16_t kBufDrawPass = 1;

// Right and bottom are exclusive, so equal edges are empty, and so are inverted ones such as left
// 5, right 3.
bool BufRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that do not meet give the zero rectangle, so that inverted edges never reach a region
// or a copy.
RECT BufIntersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (BufRectEmpty(r)) return RECT{};
    return r;
}

bool BufInside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The smallest rectangle around both, not their exact union: {0,0,10,10} and {90,90,100,100} give
// {0,0,100,100}. An empty operand is passed over, as its zero edges would otherwise pull the
// result to the origin.
RECT BufUnion(const RECT& a, const RECT& b) {
    if (BufRectEmpty(a)) return b;
    if (BufRectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Turns edges into position and size: {10,20,30,50} becomes x 10, y 20, width 20, height 30.
HostGraphics::TRect BufHostRect(const RECT& r) {
    return HostGraphics::TRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT BufToRECT(const HostGraphics::TRect& r) {
    if (r.width <= 0 || r.height <= 0) return RECT{};
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

// A new region; one that cannot be made is the memory exception.
HRGN BufNewRegion(const RECT* r = nullptr) {
    // The non-throwing new lets a failure leave as the kernel's memory exception, not as
    // std::bad_alloc. The caller owns the region; without a rectangle, or with an empty one, it
    // starts out empty.
    HRGN region = new (std::nothrow) TRegion();
    if (!region) ThrowMemoryException();
    if (r && !BufRectEmpty(*r)) *region = TRegion(BufHostRect(*r));
    return region;
}

struct TBufRegionDelete {
    void operator()(TRegion* r) const { delete r; }
};
using TBufRegionHold = std::unique_ptr<TRegion, TBufRegionDelete>;

// The shift rounds towards minus infinity, also below zero: -0.5 is -0x8000 and gives -1, not 0.
int32_t BufFloorFixed(Fixed v) {
    return v >> 16;
}
// Adding one less than a whole unit rounds up: 1.5 is 0x18000, the sum is 0x27FFF and the result
// 2, while exactly 1.0 stays 1.
int32_t BufCeilFixed(Fixed v) {
    return (v + 0xFFFF) >> 16;
}

// A focus made for one drawing; it goes back however the drawing ends.
struct TBufFocusHold {
    IFocus* focus = nullptr;
    ~TBufFocusHold() {
        if (focus) focus->Release();
    }
};

// Null before the first Get and after End. The hook procedures are static and reach the scheduler
// through this pointer, so they test it on each call.
Sorvex::Win::TRedrawScheduler* sRedrawScheduler = nullptr;

} // namespace

// ---- the buffer ----

XWinBackBuffer* XWinBackBuffer::Create(CWinWindowBehavior* owner) {
    return new XWinBackBuffer(owner);
}

XWinBackBuffer::XWinBackBuffer(CWinWindowBehavior* o) : owner(o), invalid(BufNewRegion()) {}

// Detach comes first because the scheduler's lists hold plain pointers to this buffer. The
// overlays do too, and may outlive it in the hands of their users, so each is told that its buffer
// is gone.
XWinBackBuffer::~XWinBackBuffer() {
    Detach();
    for (XWinBackBufferOverlay* overlay : overlays)
        overlay->Orphan();
    overlays.clear();
    SetScratchSize(0, 0);
    FreeBitmap();
    if (memoryDC) DeleteDC(memoryDC);
    delete invalid;
}

HWND XWinBackBuffer::OwnerWindow() const {
    return owner ? owner->WinWindow() : nullptr;
}

CView* XWinBackBuffer::OwnerView() const {
    return owner ? owner->View() : nullptr;
}

// Clearing both records also takes the buffer out of both lists. Without an owner, later
// invalidations return at once and cannot queue it again.
void XWinBackBuffer::Detach() {
    ClearInvalid();
    ClearScreenDirty();
    owner = nullptr;
}

// The flag keeps the buffer in the list once at most. A request made while the view draws is not
// queued here: it stays in the invalid region, and RenderPending queues it when the drawing is
// over.
void XWinBackBuffer::Queue(bool queue) {
    if (!queue || renderQueued || rendering) return;
    renderQueued = true;
    TRedrawScheduler::Get().ScheduleRender(this);
}

// A null rectangle means the whole bitmap. With queue false the area is only recorded, and is
// drawn with the next rendering that something else queues.
void XWinBackBuffer::InvalidateRect(const RECT* rect, bool queue) {
    if (suspended || !owner) return;
    const RECT whole{0, 0, width, height};
    const RECT r = BufIntersect(rect ? *rect : whole, whole);
    if (BufRectEmpty(r)) return;
    // A view that changes in one place asks for the same area again and again: what lies in
    // the last rectangle added is invalid already.
    if (!hasInvalid || !BufInside(r, lastAdded)) {
        invalid->Combine(TRegion(BufHostRect(r)), TCombineMode::kUnion);
        lastAdded = r;
    }
    hasInvalid = true;
    Queue(queue);
}

void XWinBackBuffer::InvalidateRgn(HRGN region, bool queue) {
    if (suspended || !owner) return;
    // No region stands for the whole bitmap.
    if (region)
        invalid->Combine(*region, TCombineMode::kUnion);
    else
        *invalid = TRegion(HostGraphics::TRect{0, 0, width, height});
    // Parts outside the bitmap could never be drawn, so they must not keep the region from
    // becoming empty. While the size is still 0 by 0 nothing is recorded; the bitmap starts wholly
    // invalid when it is made.
    invalid->Combine(TRegion(HostGraphics::TRect{0, 0, width, height}), TCombineMode::kIntersect);
    if (invalid->IsEmpty()) return;
    hasInvalid = true;
    Queue(queue);
}

void XWinBackBuffer::ClearInvalid() {
    if (!hasInvalid) return;
    // Existing and not Get, so that clearing a buffer does not create a scheduler just to leave
    // its list.
    if (renderQueued)
        if (TRedrawScheduler* s = TRedrawScheduler::Existing()) s->Unschedule(this, true);
    *invalid = TRegion();
    // The zero rectangle contains no rectangle with an area, so the shortcut in InvalidateRect
    // cannot skip the next request after this.
    lastAdded = RECT{};
    hasInvalid = false;
    renderQueued = false;
}

void XWinBackBuffer::ClearScreenDirty() {
    if (!blitQueued) return;
    if (TRedrawScheduler* s = TRedrawScheduler::Existing()) s->Unschedule(this, false);
    screenDirty = RECT{};
    blitQueued = false;
}

// Records that the screen differs from bitmap plus overlays in this area and queues one copy.
// Later calls only widen the rectangle until that copy is done. Making the missing bitmap here
// also queues a full rendering.
void XWinBackBuffer::MarkScreenDirty(const RECT& rect) {
    if (!bitmap) {
        EnsureBitmapForWindow();
        if (!bitmap) return;
    }
    const RECT r = BufIntersect(rect, RECT{0, 0, width, height});
    if (BufRectEmpty(r)) return;
    screenDirty = BufUnion(screenDirty, r);
    if (blitQueued) return;
    blitQueued = true;
    TRedrawScheduler::Get().ScheduleBlit(this);
}

// ---- sizing ----

void XWinBackBuffer::FreeBitmap() {
    // GDI does not delete a bitmap while it is selected into a device context, so the earlier one
    // goes back in first.
    if (memoryDC && previousBitmap) SelectObject(memoryDC, previousBitmap);
    previousBitmap = nullptr;
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
}

void XWinBackBuffer::EnsureBitmap(HDC reference, int16_t w, int16_t h) {
    if (suspended) return;
    if (!memoryDC) memoryDC = CreateCompatibleDC(reference);
    // Must come before the test for a bitmap: a new size frees the old one, and the block below
    // then makes its replacement.
    SetSize(w, h);
    if (!bitmap && memoryDC && w > 0 && h > 0) {
        // Made from the reference context, not from memoryDC: a fresh memory context holds a
        // monochrome bitmap of one pixel, and a bitmap compatible with it would be monochrome as
        // well.
        bitmap = CreateCompatibleBitmap(reference, w, h);
        if (bitmap) {
            previousBitmap = SelectObject(memoryDC, bitmap);
            *invalid = TRegion(HostGraphics::TRect{0, 0, w, h});
            // The new bitmap holds no picture yet, so all of it waits to be drawn, whatever was
            // invalid before.
            hasInvalid = true;
            if (!renderQueued) {
                renderQueued = true;
                TRedrawScheduler::Get().ScheduleRender(this);
            }
        }
    }
    // With nothing to draw into or copy from, as with a client area of 0 by 0, the buffer must not
    // stay in the scheduler's lists.
    if (!bitmap) {
        ClearInvalid();
        ClearScreenDirty();
    }
}

void XWinBackBuffer::EnsureBitmapForWindow() {
    HWND window = OwnerWindow();
    if (!window) return;
    RECT client;
    GetClientRect(window, &client);
    HDC context = GetDC(window);
    try {
        EnsureBitmap(context, static_cast<int16_t>(client.right - client.left),
                     static_cast<int16_t>(client.bottom - client.top));
    } catch (...) {
        ReleaseDC(window, context);
        throw;
    }
    ReleaseDC(window, context);
}

// Frees the bitmap but makes no new one; that is left to EnsureBitmap. What was pending is cut to
// the new size: going from 100 by 100 to 60 by 60, a dirty {50,50,90,90} becomes {50,50,60,60}.
// Whatever is empty after the cut leaves its queue.
void XWinBackBuffer::SetSize(int16_t w, int16_t h) {
    if (suspended || (w == width && h == height)) return;
    FreeBitmap();
    width = w;
    height = h;
    // The region is cut below, so this rectangle may no longer be wholly invalid. If it were kept,
    // a request inside it after the buffer grew again would be skipped.
    lastAdded = RECT{};
    const RECT whole{0, 0, std::max<int16_t>(w, 0), std::max<int16_t>(h, 0)};
    invalid->Combine(TRegion(BufHostRect(whole)), TCombineMode::kIntersect);
    if (invalid->IsEmpty()) ClearInvalid();
    screenDirty = BufIntersect(screenDirty, whole);
    if (BufRectEmpty(screenDirty)) ClearScreenDirty();
}

// With alsoInvalid false the invalid region and its queued rendering stay, and that rendering
// makes the bitmap again.
void XWinBackBuffer::ReleaseBitmap(bool alsoInvalid) {
    if (alsoInvalid) ClearInvalid();
    ClearScreenDirty();
    FreeBitmap();
    if (memoryDC) DeleteDC(memoryDC);
    memoryDC = nullptr;
}

// While suspended, invalidating, scrolling and EnsureBitmap return at once, so the freed bitmap
// does not come back through a stray request.
void XWinBackBuffer::Suspend() {
    if (suspended) return;
    ReleaseBitmap(true);
    suspended = true;
}

void XWinBackBuffer::SetScratchSize(int32_t w, int32_t h) {
    // Nothing to do when the size is unchanged and its bitmap exists, or when no bitmap is wanted
    // and none is there.
    if (w == scratchWidth && h == scratchHeight && (scratchBitmap || w <= 0 || h <= 0)) return;
    if (scratchDC && scratchPreviousBitmap) SelectObject(scratchDC, scratchPreviousBitmap);
    scratchPreviousBitmap = nullptr;
    if (scratchBitmap) DeleteObject(scratchBitmap);
    scratchBitmap = nullptr;
    scratchWidth = scratchHeight = 0;
    if (w <= 0 || h <= 0) {
        if (scratchDC) DeleteDC(scratchDC);
        scratchDC = nullptr;
        return;
    }
    if (!scratchDC) scratchDC = CreateCompatibleDC(memoryDC);
    if (!scratchDC) return;
    // memoryDC already has the colour bitmap selected, so the scratch bitmap gets the same format.
    // The sizes are set only after success; a failure leaves them at 0 and the next call tries
    // again.
    scratchBitmap = CreateCompatibleBitmap(memoryDC, w, h);
    if (!scratchBitmap) return;
    scratchPreviousBitmap = SelectObject(scratchDC, scratchBitmap);
    scratchWidth = w;
    scratchHeight = h;
}

// ---- requests ----

void XWinBackBuffer::ScrollRedraw(const RECT* rect, int32_t dx, int32_t dy) {
    if (suspended || !owner) return;
    ScrollBits(dx, dy, rect);
    // Dragging a scroll bar runs a message loop of the system's own. This hook lets the exposed
    // parts be drawn inside that loop; Process removes it once no rendering is queued, so each
    // scroll installs it anew.
    TRedrawScheduler::Get().InstallFilterHook();
}

int32_t XWinBackBuffer::RequestRedrawFrom(HWND other, const RECT* rect, HRGN region) {
    HWND window = OwnerWindow();
    if (!window) return 0;
    // The other window's client origin in the owner's client: what carries its pixels over.
    POINT at{0, 0};
    // Maps the other window's origin. If that lies at (30,20) in the owner, its rectangle
    // {0,0,10,10} is requested as {30,20,40,30}.
    MapWindowPoints(other, window, &at, 1);
    if (rect) {
        RECT moved{rect->left + at.x, rect->top + at.y, rect->right + at.x, rect->bottom + at.y};
        RequestRedraw(&moved);
    } else if (region) {
        // The caller's region is moved in place and not copied, so it has to be moved back on both
        // ways out.
        region->Translate(at.x, at.y);
        try {
            RequestRedraw(region);
        } catch (...) {
            region->Translate(-at.x, -at.y);
            throw;
        }
        region->Translate(-at.x, -at.y);
    }
    return 1;
}

// Moves the pixels already drawn instead of drawing them again. Only the strip that comes into
// view becomes invalid, while the whole scrolled area must be copied to the screen.
void XWinBackBuffer::ScrollBits(int32_t dx, int32_t dy, const RECT* rect) {
    if (!bitmap) EnsureBitmapForWindow();
    const RECT whole{0, 0, width, height};
    const RECT r = rect ? *rect : whole;
    // A shift as large as the bitmap leaves no pixel to reuse, so the area is simply drawn again.
    if (bitmap && std::abs(dx) < width && std::abs(dy) < height) {
        const RECT c = BufIntersect(r, whole);
        if (!BufRectEmpty(c)) {
            const TRegion area(BufHostRect(c));
            if (hasInvalid) {
                // Invalid pixels travel with the picture, so their marks must travel too. With dy
                // -10 in an area of rows 0 to 100, invalid rows 50 to 60 become rows 40 to 50, and
                // ScrollDC reports rows 90 to 100 as exposed. The last added rectangle no longer
                // matches the region and is dropped.
                lastAdded = RECT{};
                TRegion moving(*invalid);
                moving.Combine(area, TCombineMode::kIntersect);
                invalid->Combine(area, TCombineMode::kExclude);
                moving.Translate(dx, dy);
                moving.Combine(area, TCombineMode::kIntersect);
                invalid->Combine(moving, TCombineMode::kUnion);
            }
            TBufRegionHold exposed(BufNewRegion());
            ScrollDC(memoryDC, dx, dy, &r, &r, exposed.get(), nullptr);
            InvalidateRgn(exposed.get(), true);
            MarkScreenDirty(c);
        }
    } else {
        InvalidateRect(&r, true);
    }
    // Runs over a copy, because following a view calls into it, and the list may change meanwhile.
    for (XWinBackBufferOverlay* overlay : std::vector<XWinBackBufferOverlay*>(overlays))
        if (overlay->FollowsView()) overlay->FollowView();
}

// ---- drawing ----

IFocus* XWinBackBuffer::CreateDCFocus(HDC context, HRGN clip, int32_t dx, int32_t dy) {
    if (!owner) ThrowError(kStatusMissing);
    return owner->CreateDCFocus(context, clip, dx, dy);
}

// Draws the invalid region into the bitmap. The region is first copied into a clip and cleared, so
// that whatever the view invalidates while drawing counts as new and is queued at the end instead
// of being lost.
void XWinBackBuffer::RenderPending(CView* view) {
    if (!hasInvalid) return;
    if (!bitmap) {
        EnsureBitmapForWindow();
        if (!bitmap) return;
    }
    if (!view) ThrowError(kStatusMissing);
    // Cleared however the view's drawing ends, so that the next request queues again.
    struct TRenderingHold {
        bool& flag;
        explicit TRenderingHold(bool& f) : flag(f) { flag = true; }
        ~TRenderingHold() { flag = false; }
    };
    const RECT box = BufToRECT(invalid->Bounds());
    {
        TRenderingHold hold(rendering);
        TBufRegionHold clip(BufNewRegion());
        *clip = *invalid;
        // Lets InvertPixels see what is being drawn. Declared after the clip, it is destroyed
        // before it, so renderClip never points to a freed region.
        struct TClipHold {
            HRGN& held;
            TClipHold(HRGN& h, HRGN c) : held(h) { held = c; }
            ~TClipHold() { held = nullptr; }
        } clipHold(renderClip, clip.get());
        TBufFocusHold focus;
        focus.focus = new XGDIPlusDisplayFocus(nullptr, memoryDC, clip.get(), nullptr);
        focus.focus->Setup();
        focus.focus->SetView(view);
        focus.focus->Translate(-view->Location().x, -view->Location().y);
        view->TransformCoordSystem(focus.focus);
        // Must precede the drawing: cleared afterwards, it would also wipe out the requests made
        // by the drawing itself.
        ClearInvalid();
        try {
            view->DispatchDisplay(focus.focus, kBufDrawPass, nullptr);
        } catch (...) {
            // What was not drawn stays to be drawn; the next request renders it.
            invalid->Combine(TRegion(BufHostRect(box)), TCombineMode::kUnion);
            hasInvalid = true;
            throw;
        }
    }
    if (!BufRectEmpty(box)) screenDirty = BufUnion(screenDirty, box);
    // Queue turns requests away while rendering is set, so those that came in during the drawing
    // are scheduled here.
    if (hasInvalid && !renderQueued) {
        renderQueued = true;
        TRedrawScheduler::Get().ScheduleRender(this);
    }
    if (!blitQueued) {
        blitQueued = true;
        TRedrawScheduler::Get().ScheduleBlit(this);
    }
}

// Inverts pixels of the finished picture directly, without asking the view to draw. True means
// that nothing more is needed, also when the whole region is still to be drawn; a bitmap made just
// now is such a case, being wholly invalid.
bool XWinBackBuffer::InvertPixels(HRGN region) {
    if (!region) return false;
    if (!bitmap) {
        EnsureBitmapForWindow();
        if (!bitmap) return false;
    }
    TRegion area(*region);
    area.Combine(TRegion(HostGraphics::TRect{0, 0, width, height}), TCombineMode::kIntersect);
    // What is still to be drawn, or being drawn, gets the hilite from its drawing.
    if (hasInvalid) area.Combine(*invalid, TCombineMode::kExclude);
    if (renderClip) area.Combine(*renderClip, TCombineMode::kExclude);
    if (area.IsEmpty()) return true;
    // Read before the region is moved into the shape, which leaves area without its contents.
    const RECT box = BufToRECT(area.Bounds());
    RShape shape(new TRegion(std::move(area)), kShapeRegionDeviceMode);
    shape.SetFill(kFillPaint);
    RInk ink;
    // Exclusive or is its own reverse: inverting the same region a second time brings the old
    // pixels back.
    ink.SetTransferMode(kTransferXOr);
    shape.SetInk(ink.Record());
    TBufFocusHold focus;
    focus.focus = new XGDIPlusDisplayFocus(nullptr, memoryDC, nullptr, nullptr);
    focus.focus->Setup();
    focus.focus->DrawShape(shape);
    MarkScreenDirty(box);
    return true;
}

// Draws the visible overlays that touch the area, lowest order first, so that higher ones lie on
// top. dx and dy name the owner's point that falls on the origin of the context: 0,0 for the
// window itself, the corner of the area for the scratch bitmap.
void XWinBackBuffer::DrawOverlays(HDC context, HRGN clip, const RECT& area, int32_t dx,
                                  int32_t dy) {
    TBufFocusHold focus;
    CView* ownerView = OwnerView();
    for (XWinBackBufferOverlay* overlay : std::vector<XWinBackBufferOverlay*>(overlays)) {
        if (overlay->IsHidden() || !overlay->Events()) continue;
        if (BufRectEmpty(BufIntersect(overlay->ScreenBounds(), area))) continue;
        // Made for the first overlay that needs it, so a copy that meets none costs no focus.
        if (!focus.focus) focus.focus = CreateDCFocus(context, clip, dx, dy);
        // Each overlay narrows the clip and shifts the coordinates. Without the restore on both
        // ways out, the next one would inherit them.
        focus.focus->SaveState();
        try {
            // Only the overlay's screen bounds are marked for copying when it changes: what it
            // drew beyond them would stay on the screen after a larger copy took it along. The
            // owner's coordinates are its window's pixels.
            const RECT marked = overlay->ScreenBounds();
            TRect bounds(IntToFixed(marked.left), IntToFixed(marked.top), IntToFixed(marked.right),
                         IntToFixed(marked.bottom));
            focus.focus->ClipShape(kClipIntersect, RShape(kShapeRect, &bounds, kShapeCopy), 0);
            ownerView->AdaptFocusForSubview(focus.focus, overlay->View());
            overlay->Events()->DrawOverlay(focus.focus);
        } catch (...) {
            focus.focus->RestoreState();
            throw;
        }
        focus.focus->RestoreState();
    }
}

// Copies straight to the given context, a null region standing for the whole bitmap, and then
// draws the overlays over it. The copied part no longer needs the queued copy.
void XWinBackBuffer::BlitToScreen(HDC context, HRGN region) {
    if (!bitmap || !context) return;
    const RECT area = region ? BufToRECT(region->Bounds()) : RECT{0, 0, width, height};
    BitBlt(context, area.left, area.top, area.right - area.left, area.bottom - area.top, memoryDC,
           area.left, area.top, kSrcCopy);
    if (owner) DrawOverlays(context, region, area, 0, 0);
    if (!region) {
        ClearScreenDirty();
        return;
    }
    // Only a rectangle is kept of what remains. From a dirty {0,0,100,100}, copying the top 40
    // rows leaves {0,40,100,100}, but copying a hole in the middle leaves it as large as before.
    TRegion left(BufHostRect(screenDirty));
    left.Combine(*region, TCombineMode::kExclude);
    if (left.IsEmpty()) {
        ClearScreenDirty();
        return;
    }
    screenDirty = BufToRECT(left.Bounds());
}

// Does the queued copy. With an overlay in the area, picture and overlay are put together in the
// scratch bitmap first and reach the screen in one step, so the bare picture does not flash up in
// between.
void XWinBackBuffer::FlushToScreen(HWND window) {
    if (!blitQueued) return;
    HDC context = GetDC(window);
    if (!context) {
        ClearScreenDirty();
        return;
    }
    try {
        const RECT area = screenDirty;
        const int32_t w = area.right - area.left;
        const int32_t h = area.bottom - area.top;
        bool overlaid = false;
        for (XWinBackBufferOverlay* overlay : overlays)
            if (!overlay->IsHidden() && overlay->Events() &&
                !BufRectEmpty(BufIntersect(overlay->ScreenBounds(), area))) {
                overlaid = true;
                break;
            }
        if (overlaid && bitmap) SetScratchSize(w, h);
        if (overlaid && scratchBitmap) {
            BitBlt(scratchDC, 0, 0, w, h, memoryDC, area.left, area.top, kSrcCopy);
            TBufRegionHold clip(BufNewRegion());
            *clip = TRegion(HostGraphics::TRect{0, 0, w, h});
            // The scratch bitmap holds just the dirty area, so its pixel 0,0 is the area's corner;
            // the offset shifts the overlays to match.
            DrawOverlays(scratchDC, clip.get(), area, area.left, area.top);
            BitBlt(context, area.left, area.top, w, h, scratchDC, 0, 0, kSrcCopy);
        } else {
            // No overlay lies in the area, so the memory of the scratch bitmap is given back.
            SetScratchSize(0, 0);
            if (bitmap)
                BitBlt(context, area.left, area.top, w, h, memoryDC, area.left, area.top, kSrcCopy);
        }
    } catch (...) {
        ReleaseDC(window, context);
        // Taken out of the queue on failure too, or the same copy would be tried again on each
        // pass.
        ClearScreenDirty();
        throw;
    }
    ReleaseDC(window, context);
    ClearScreenDirty();
}

// ---- overlays ----

IVLUnknown* XWinBackBuffer::CreateOverlay(CView* view, const TRect* bounds, IVLUnknown* events,
                                          int32_t order, bool hidden, const TGUID& iid) {
    // The buffer lists the overlay without counting it. The reference from its creation is dropped
    // once the answer holds one, so the overlay lives as long as its users keep it.
    auto* overlay = new XWinBackBufferOverlay(this, view, bounds, events, order, hidden);
    IVLUnknown* answer = overlay->AcquireInterface(iid);
    overlay->Release();
    return answer;
}

void XWinBackBuffer::InsertOverlay(XWinBackBufferOverlay* overlay) {
    // Keeps the list sorted by order. Upper bound puts an equal order behind those already there:
    // adding a 2 to 1, 2, 3 places it after the old 2, so the later overlay is drawn above it.
    auto at = std::upper_bound(
        overlays.begin(), overlays.end(), overlay->Order(),
        [](int32_t order, const XWinBackBufferOverlay* other) { return order < other->Order(); });
    overlays.insert(at, overlay);
}

void XWinBackBuffer::TakeOverlay(XWinBackBufferOverlay* overlay) {
    overlays.erase(std::remove(overlays.begin(), overlays.end(), overlay), overlays.end());
}

XWinBackBufferOverlay::XWinBackBufferOverlay(XWinBackBuffer* b, CView* v, const TRect* r,
                                             IVLUnknown* e, int32_t o, bool h)
    : buffer(b), order(o), hidden(h) {
    if (!v || !e) ThrowError(kStatusMissing);
    events = static_cast<IViewOverlayEvents*>(e->AcquireInterface(IID_IViewOverlayEvents));
    if (!events) ThrowMissingInterface(IID_IViewOverlayEvents);
    view = v;
    view->AddRef();
    if (r) {
        bounds = *r;
    } else {
        view->DispatchSizeInfo(kBufSizeInfoSize, &bounds);
        // Without bounds of its own the overlay covers its view, and is measured again when the
        // buffer scrolls.
        followsView = true;
    }
    buffer->InsertOverlay(this);
    if (!hidden) {
        // A destructor does not run for an object whose constructor throws, so the list entry and
        // both references are undone by hand.
        try {
            buffer->MarkScreenDirty(ScreenBounds());
        } catch (...) {
            buffer->TakeOverlay(this);
            events->Release();
            events = nullptr;
            view->Release();
            throw;
        }
    }
}

XWinBackBufferOverlay::~XWinBackBufferOverlay() {
    try {
        Remove();
    } catch (...) {
        // The overlay goes all the same.
    }
    // Remove sets both to null when it completes; they are still held here only if it threw on the
    // way.
    if (events) events->Release();
    if (view) view->Release();
}

// The area in the owner's pixels that a change of this overlay can touch. All four corners are
// converted and the extremes taken, so the result holds even if the conversion swaps or turns
// them.
RECT XWinBackBufferOverlay::ScreenBounds() const {
    CView* ownerView = buffer ? buffer->OwnerView() : nullptr;
    ::TPoint corners[4] = {{bounds.left, bounds.top},
                           {bounds.right, bounds.top},
                           {bounds.left, bounds.bottom},
                           {bounds.right, bounds.bottom}};
    if (ownerView && view != ownerView) view->LocalToGlobal(corners, ownerView, 4);
    Fixed minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const ::TPoint& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Rounds outwards and then adds the margin: a left edge of 10.5 gives 10 - 2 = 8, a right edge
    // of 20.25 gives 21 + 2 = 23.
    return RECT{BufFloorFixed(minX) - kBufOverlayMargin, BufFloorFixed(minY) - kBufOverlayMargin,
                BufCeilFixed(maxX) + kBufOverlayMargin, BufCeilFixed(maxY) + kBufOverlayMargin};
}

void XWinBackBufferOverlay::MarkIfVisible() {
    if (buffer && !hidden && events) buffer->MarkScreenDirty(ScreenBounds());
}

void XWinBackBufferOverlay::Invalidate() {
    if (buffer && buffer->Owner()) MarkIfVisible();
}

void XWinBackBufferOverlay::Hide() {
    if (hidden) return;
    // Marked while it still counts as visible, since MarkIfVisible passes over hidden overlays;
    // the copy then shows the picture without it. Show sets the flag first for the same reason.
    MarkIfVisible();
    hidden = true;
}

void XWinBackBufferOverlay::Show() {
    if (!hidden) return;
    hidden = false;
    MarkIfVisible();
}

void XWinBackBufferOverlay::SetBounds(const TRect* r) {
    // The old area is marked before the change and the new one after it, so the outline left at
    // the old place is wiped as well.
    MarkIfVisible();
    if (r) {
        bounds = *r;
    } else if (view) {
        view->DispatchSizeInfo(kBufSizeInfoSize, &bounds);
    }
    MarkIfVisible();
}

void XWinBackBufferOverlay::FollowView() {
    if (!view) return;
    TRect now;
    view->DispatchSizeInfo(kBufSizeInfoSize, &now);
    // An unchanged size needs no new copy.
    if (now == bounds) return;
    SetBounds(&now);
}

// Ends the overlay's work while its users may still hold it. Null events mark it as removed, so a
// second call does nothing.
void XWinBackBufferOverlay::Remove() {
    if (!events) return;
    XWinBackBuffer* from = buffer;
    if (from) {
        // Leaves the list first, so that the buffer keeps no pointer to it even if marking throws.
        // Marking still needs buffer, events and view, and so comes before they are let go.
        from->TakeOverlay(this);
        MarkIfVisible();
    }
    buffer = nullptr;
    events->Release();
    events = nullptr;
    if (view) view->Release();
    view = nullptr;
}

bool XWinBackBufferOverlay::BufferBlitPending() const {
    return buffer && buffer->BlitQueued();
}

IFocus* XWinBackBufferOverlay::ViewFocus() const {
    return view ? view->Focus(kFocusEvenHidden) : nullptr;
}

// ---- the scheduler ----

namespace Sorvex::Win {

TRedrawScheduler::TRedrawScheduler() {
    // The current thread serves as the main thread unless the loom already knows a main thread
    // with an id.
    mainThreadId = GetCurrentThreadId();
    if (gLoom && gLoom->MainThread() && gLoom->MainThread()->ThreadId() != 0)
        mainThreadId = static_cast<uint32_t>(gLoom->MainThread()->ThreadId());
    messageHook = SetWindowsHookExW(kWHGetMessage, &TRedrawScheduler::MessageHook, nullptr, 0);
}

TRedrawScheduler::~TRedrawScheduler() {
    if (messageHook) UnhookWindowsHookEx(messageHook);
    if (filterHook) UnhookWindowsHookEx(filterHook);
}

TRedrawScheduler& TRedrawScheduler::Get() {
    if (!sRedrawScheduler) sRedrawScheduler = new TRedrawScheduler;
    return *sRedrawScheduler;
}

TRedrawScheduler* TRedrawScheduler::Existing() {
    return sRedrawScheduler;
}

void TRedrawScheduler::End() {
    delete sRedrawScheduler;
    sRedrawScheduler = nullptr;
}

// Does not look for duplicates: each caller checks and sets the buffer's own queued flag first.
// The entry is not counted and is removed when the buffer detaches.
void TRedrawScheduler::ScheduleRender(XWinBackBuffer* buffer) {
    renderList.push_back(buffer);
    PostRedrawRequest();
}

void TRedrawScheduler::ScheduleBlit(XWinBackBuffer* buffer) {
    blitList.push_back(buffer);
    PostRedrawRequest();
}

void TRedrawScheduler::Unschedule(XWinBackBuffer* buffer, bool render) {
    std::vector<XWinBackBuffer*>& list = render ? renderList : blitList;
    list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
}

// Asks for one pass, however many buffers are queued. Nothing is posted during a pass, because
// Process looks at the lists again at its end.
void TRedrawScheduler::PostRedrawRequest() {
    if (processing || posted) return;
    posted = true;
    // On the main thread with input waiting, the next retrieval runs the hook anyway.
    if (GetCurrentThreadId() == mainThreadId && (GetQueueStatus(kRedrawInputWaiting) >> 16) != 0)
        return;
    PostThreadMessageW(mainThreadId, kMsgRunRedrawScheduler, 0, 0);
}

void TRedrawScheduler::InstallFilterHook() {
    if (!filterHook)
        filterHook = SetWindowsHookExW(kWHMsgFilter, &TRedrawScheduler::FilterHook, nullptr, 0);
}

// One pass: renders queued buffers, then copies those that are complete. Without `all` only the
// first in the list renders and the rest cause another request, so input gets its turn between two
// renderings.
void TRedrawScheduler::Process(bool all) {
    // Stays false for the whole pass, since PostRedrawRequest does nothing while processing. A
    // message loop that a view runs while drawing therefore does not start a second pass through
    // MessageHook.
    posted = false;
    processing = true;
    struct TProcessingHold {
        bool& flag;
        ~TProcessingHold() { flag = false; }
    } hold{processing};
    // With `all`, every buffer queued when the pass began renders once; one that its own
    // drawing queues again waits for the next pass, so that a view that always asks for more
    // cannot hold the thread.
    size_t left = renderList.size();
    // Both tests are needed: a drawing may take other buffers out of the list, leaving it shorter
    // than the count, or queue more, making it longer.
    while (!renderList.empty() && left-- > 0) {
        XWinBackBuffer* buffer = renderList.front();
        // Unqueued before the drawing, so that a request made by it or after it can enter the list
        // again.
        Unschedule(buffer, true);
        buffer->renderQueued = false;
        if (buffer->Owner()) {
            // A view that throws leaves its area invalid and its buffer unqueued (the next
            // request queues it again); the other buffers go on.
            // The view may close while it draws (its last reference going with its drawing):
            // it and the buffer it owns stay until the drawing is over.
            CView* view = buffer->OwnerView();
            if (view) view->AddRef();
            TempRef<CView> held(view);
            try {
                buffer->RenderPending(view);
            } catch (CException* failure) {
                failure->Release();
            } catch (...) {
            }
        }
        if (!all) break;
    }
    for (XWinBackBuffer* buffer : std::vector<XWinBackBuffer*>(blitList)) {
        // Copying and notifying can unqueue other buffers, or end them, so an entry of the copied
        // list is used only if it is still in the real one.
        if (std::find(blitList.begin(), blitList.end(), buffer) == blitList.end()) continue;
        HWND window = buffer->OwnerWindow();
        // A buffer with invalid parts stays in the list, so that its copy waits for the rendering
        // and no half-updated picture is shown.
        if (!window || buffer->HasInvalid()) continue;
        NotifyViewOverlays(buffer->OwnerView());
        buffer->FlushToScreen(window);
    }
    if (renderList.empty() && filterHook) {
        UnhookWindowsHookEx(filterHook);
        filterHook = nullptr;
    }
    // Reset here and not left to the holder, because PostRedrawRequest returns at once while it is
    // set. The holder covers the case of an exception.
    processing = false;
    if (!renderList.empty() || !blitList.empty()) PostRedrawRequest();
}

void TRedrawScheduler::RunHooked(bool all) {
    TRunPermissionHolder permission;
    try {
        // Exceptions must end here: the caller is a hook procedure, called by the system.
        if (sRedrawScheduler) sRedrawScheduler->Process(all);
    } catch (CException* failure) {
        failure->Release();
    } catch (...) {
        // Nothing of a redraw may stop the message retrieval.
    }
}

LRESULT TRedrawScheduler::MessageHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    HHOOK self = sRedrawScheduler ? sRedrawScheduler->messageHook : nullptr;
    const LRESULT answer = CallNextHookEx(self, code, wParam, lParam);
    // Runs a pass only when one was asked for, so an ordinary message costs just this test. Other
    // hooks have been served first, and their answer is passed on unchanged.
    if (code == kHCAction && sRedrawScheduler && sRedrawScheduler->posted) RunHooked(false);
    return answer;
}

LRESULT TRedrawScheduler::FilterHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    HHOOK self = sRedrawScheduler ? sRedrawScheduler->filterHook : nullptr;
    const LRESULT answer = CallNextHookEx(self, code, wParam, lParam);
    // Renders all queued buffers at once and does not wait for a posted request, so that the
    // contents keep up with the scroll bar.
    if (code == kMSGFScrollBar && sRedrawScheduler) RunHooked(true);
    return answer;
}

// ---- over a hierarchy ----

namespace {

// Calls each for the topmost buffers at or below the root. Once a view has a buffer, its subviews
// are skipped; a view without one is searched further down.
template <class F>
void EachBackBufferBelow(CView* root, F&& each) {
    if (!root) return;
    TViewHierIter walk(root, kHierIterAllLevels, kBufWalkFlags);
    CView* view = nullptr;
    while (walk.PlusPlus(&view)) {
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess)));
        if (!access) continue;
        TempRef<IWinBackBuffer> buffer(
            static_cast<IWinBackBuffer*>(access->AcquireBackBuffer(IID_IWinBackBuffer)));
        if (!buffer) continue;
        each(buffer.Get());
        walk.SkipSubViews();
    }
}

} // namespace

void ReleaseBackBuffers(CView* view) {
    // The bitmaps come back by themselves: the next rendering, scroll or dirty mark makes a new
    // one.
    EachBackBufferBelow(view, [](IWinBackBuffer* b) { b->ReleaseBitmap(); });
}

void SuspendBackBuffers(CView* view) {
    EachBackBufferBelow(view, [](IWinBackBuffer* b) { b->Suspend(); });
}

void ResumeBackBuffers(CView* view) {
    EachBackBufferBelow(view, [](IWinBackBuffer* b) { b->Resume(); });
}

void RedrawBackBuffers(CView* view) {
    EachBackBufferBelow(view, [](IWinBackBuffer* b) {
        // The typed null picks the rectangle form of RequestRedraw; a bare nullptr would fit the
        // region form equally well.
        TempRef<IRequestRedraw> redraws(
            static_cast<IRequestRedraw*>(b->AcquireInterface(IID_IRequestRedraw)));
        if (redraws) redraws->RequestRedraw(static_cast<const RECT*>(nullptr));
    });
}

} // namespace Sorvex::Win

namespace Sorvex::Win {

// Finds the buffer that a view is shown through by going up to the nearest view with window
// access. The search ends there even if that view has no buffer, and the answer is then null. The
// caller releases what it gets.
IWinBackBuffer* AcquireViewBackBuffer(CView* view) {
    for (CView* at = view; at; at = at->SuperView()) {
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(at->AcquireInterface(IID_IWinWindowAccess)));
        if (!access) continue;
        return static_cast<IWinBackBuffer*>(access->AcquireBackBuffer(IID_IWinBackBuffer));
    }
    return nullptr;
}

} // namespace Sorvex::Win
