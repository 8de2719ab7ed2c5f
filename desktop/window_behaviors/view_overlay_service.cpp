/*
 * Draws overlays over views straight on the window and takes them off again by putting saved
 * background pixels back. The service keeps a list of surfaces, each covering a view and its
 * subviews, and a surface keeps the overlays drawn there, the rectangle round them and a copy of
 * what lies beneath. Creating, showing, hiding, refreshing or removing an overlay redraws its
 * surface at once. Notifications from outside only mark the surfaces concerned, and a one-shot
 * timer on the main thread redraws them. Overlays count on surfaces staying alive: a surface is
 * deleted when its last overlay is removed, and it holds a reference to the service until then.
 */
#include "desktop/window_behaviors/view_overlay_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/gdiplus/window_invalidation.h"
#include "host/graphics/graphics_context.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace Sorvex::Win {

// Not counted: the constructor sets it and the destructor clears it. While it is null, the free
// functions and a late timer tick do nothing.
XWinViewOverlayService* gViewOverlayService = nullptr;

namespace {

TSorvexClassFactoryCreater<XWinViewOverlayService>
    sViewOverlayServiceCreater(kViewOverlayServiceId);

// A scroll's block copy on the screen would carry the overlays' pixels along: they come off
// before it, and the redraw timer puts them back over the moved pixels.
void OverlaysAroundScroll(CView* view, bool moved) {
    // With moved false the surfaces are erased now. With moved true the screen is left alone and
    // only the bounds are marked for a new computation.
    if (moved)
        UpdateViewOverlays(view);
    else
        NotifyViewOverlays(view);
}
// The constructor of this static object sets the hook during static initialization, so no one has
// to call an install function.
struct TInstallScrollNote {
    TInstallScrollNote() { gScreenScrollNote = &OverlaysAroundScroll; }
} sInstallScrollNote;

// The redraw timer fires as soon as the queue is otherwise idle.
constexpr uint32_t kRedrawTimerPeriod = 0;

// The window of the first view up from `view` that has one, or null.
HWND WindowOfView(CView* view) {
    // The walk ends at the first view that offers window access, even if its window is null.
    // Callers must therefore be ready for null on either return.
    for (CView* v = view; v; v = v->SuperView()) {
        auto* access = static_cast<IWinWindowAccess*>(v->AcquireInterface(IID_IWinWindowAccess));
        if (!access) continue;
        HWND window = access->WinWindow();
        access->Release();
        return window;
    }
    return nullptr;
}

// Whether `a` is `b` or one of its ancestors.
bool IsSelfOrAncestor(CView* a, CView* b) {
    return b && b->InSuperViewChain(a);
}

void ThrowIfFailed(HostGraphics::TGraphicsStatus status) {
    if (status != HostGraphics::TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
}

} // namespace

// ---- surfaces ----

TWinOverlaySurface::TWinOverlaySurface(XWinViewOverlayService* s, CView* v, int32_t o)
    : service(s), view(v), order(o) {
    service->AddRef();
    view->AddRef();
}

TWinOverlaySurface::~TWinOverlaySurface() {
    // The surface leaves the list before it drops its reference to the service, since that
    // reference may be the last one.
    service->Take(this);
    view->Release();
    service->Release();
}

void TWinOverlaySurface::Insert(XWinViewOverlay* overlay) {
    // upper_bound puts an overlay after those of equal order: with 1, 2, 2, 3 in the list, a new 2
    // goes in at index 3. Drawing runs from front to back of the list, so later overlays paint
    // over earlier ones.
    auto at = std::upper_bound(
        overlays.begin(), overlays.end(), overlay->Order(),
        [](int32_t order, const XWinViewOverlay* other) { return order < other->Order(); });
    overlays.insert(at, overlay);
}

void TWinOverlaySurface::Take(XWinViewOverlay* overlay) {
    overlays.erase(std::remove(overlays.begin(), overlays.end(), overlay), overlays.end());
}

void TWinOverlaySurface::MoveUpTo(CView* v) {
    // The old pixels come off while the old view still leads to their window. The new view is
    // counted before the old one is released, because the old one may be what keeps it alive.
    Erase();
    v->AddRef();
    view->Release();
    view = v;
    backgroundStale = true;
}

TWinOverlayGDISurface::TWinOverlayGDISurface(XWinViewOverlayService* s, CView* v, int32_t o)
    : TWinOverlaySurface(s, v, o) {}

TWinOverlayGDISurface::~TWinOverlayGDISurface() {
    // Erasing needs both the background buffer and the view, so it comes before FreeBuffers and
    // before the base destructor releases the view. An exception leaving a destructor would end
    // the program.
    try {
        Erase();
    } catch (...) {
        // The surface goes all the same.
    }
    FreeBuffers();
}

void TWinOverlayGDISurface::FreeBuffers() {
    // GDI does not delete a bitmap that is still selected into a device context, so the replaced
    // one is selected back first. The zeroed size makes the next CaptureBackground with a
    // non-empty rectangle allocate again.
    if (background) {
        SelectObject(background, backgroundReplaced);
        DeleteDC(background);
        DeleteObject(backgroundBitmap);
    }
    if (work) {
        SelectObject(work, workReplaced);
        DeleteDC(work);
        DeleteObject(workBitmap);
    }
    background = work = nullptr;
    backgroundBitmap = backgroundReplaced = workBitmap = workReplaced = nullptr;
    width = height = 0;
}

RECT TWinOverlayGDISurface::ComputeBounds() {
    // The limits start inverted so that the first corner replaces them all; with no overlays they
    // stay inverted and the result is an empty rectangle. 64 bits keep the rounding up below from
    // overflowing.
    int64_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (XWinViewOverlay* overlay : overlays) {
        // A painter may supply a focus of its own; otherwise the overlay's focus is counted here,
        // so that the holder below releases one reference in both cases. Hidden overlays are
        // included too, which is why Show needs no new bounds.
        IFocus* focus = overlay->Painter() ? overlay->Painter()->AcquireOverlayFocus() : nullptr;
        if (!focus) {
            focus = overlay->Focus();
            focus->AddRef();
        }
        TempRef<IFocus> hold(focus);
        TRect clip;
        focus->GetClipBounds(&clip);
        TempRef<IDisplayFocus> display(
            static_cast<IDisplayFocus*>(focus->AcquireInterface(kIID_IDisplayFocus)));
        if (!display) ThrowMissingInterface(kIID_IDisplayFocus);
        // All four corners are mapped, because under a rotation any of them can be the outermost
        // one.
        const ::TPoint corners[] = {{clip.left, clip.top},
                                    {clip.right, clip.top},
                                    {clip.left, clip.bottom},
                                    {clip.right, clip.bottom}};
        for (const ::TPoint& corner : corners) {
            const ::TPoint p = display->LocalToDevice(corner);
            x0 = std::min<int64_t>(x0, p.x), y0 = std::min<int64_t>(y0, p.y);
            x1 = std::max<int64_t>(x1, p.x), y1 = std::max<int64_t>(y1, p.y);
        }
    }
    // Device coordinates are 16.16 fixed point. A span from 0x18000 (1.5) to 0x28000 (2.5) becomes
    // 1 to 3, two whole pixels. A union without width or height counts as empty.
    if (x0 >= x1 || y0 >= y1) return RECT{};
    // Whole pixels round the union: floor of the top-left, ceiling of the bottom-right.
    return RECT{static_cast<int32_t>(x0 >> 16), static_cast<int32_t>(y0 >> 16),
                static_cast<int32_t>((x1 + 0xFFFF) >> 16),
                static_cast<int32_t>((y1 + 0xFFFF) >> 16)};
}

void TWinOverlayGDISurface::CaptureBackground(HWND window) {
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    // Buffers are reused while the size stays the same, even if the rectangle has moved. An empty
    // rectangle leaves them null, and Redraw then takes its direct path.
    if (w != width || h != height) {
        FreeBuffers();
        if (w > 0 && h > 0) {
            background = CreateCompatibleDC(nullptr);
            work = CreateCompatibleDC(nullptr);
            backgroundBitmap = CreateCompatibleBitmap(nullptr, w, h);
            workBitmap = CreateCompatibleBitmap(nullptr, w, h);
            // Either all four objects exist or none is kept. FreeBuffers looks only at the device
            // contexts and expects a selected bitmap with each, so a half-made set must not stay
            // in the members. The size is still zero, so a later call tries again.
            if (!background || !work || !backgroundBitmap || !workBitmap) {
                if (background) DeleteDC(background);
                if (work) DeleteDC(work);
                if (backgroundBitmap) DeleteObject(backgroundBitmap);
                if (workBitmap) DeleteObject(workBitmap);
                background = work = nullptr;
                backgroundBitmap = workBitmap = nullptr;
                ThrowError(kStatusOutOfMemory);
            }
            backgroundReplaced = SelectObject(background, backgroundBitmap);
            workReplaced = SelectObject(work, workBitmap);
            width = w;
            height = h;
        }
    }
    // The pixels are read from the screen itself, so this surface's overlays must be off it by now
    // or they would become part of the background.
    if (background && window) {
        HDC screen = GetDC(window);
        BitBlt(background, 0, 0, width, height, screen, rect.left, rect.top, kSrcCopy);
        ReleaseDC(window, screen);
    }
    backgroundStale = false;
}

void TWinOverlayGDISurface::CopyToScreen(HWND window, HDC from) {
    if (!window || !from) return;
    HDC screen = GetDC(window);
    BitBlt(screen, rect.left, rect.top, width, height, from, 0, 0, kSrcCopy);
    ReleaseDC(window, screen);
}

bool TWinOverlayGDISurface::DrawOverlays(IFocus* focus) {
    bool drawn = false;
    for (XWinViewOverlay* overlay : std::vector<XWinViewOverlay*>(overlays)) {
        if (overlay->IsHidden() || overlay->IsRemoved()) continue;
        // State is saved and restored round each painter, also when it throws, so one overlay's
        // changes do not reach the next. The focus belongs to the surface's view and must first be
        // adapted to the overlay's view, which may be a subview.
        focus->SaveState();
        try {
            View()->AdaptFocusForSubview(focus, overlay->View());
            overlay->Painter()->DrawOverlay(focus);
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        drawn = true;
    }
    return drawn;
}

void TWinOverlayGDISurface::Redraw() {
    // After a notification the surface waits for the timer, and direct calls from Show, Hide or
    // Refresh change nothing on the screen until then. The timer clears this flag before it calls
    // here.
    if (redrawPending) return;
    TempRef<IFocus> focus(View()->Focus(kFocusEvenHidden));
    if (!focus) return;
    HWND window = WindowOfView(View());
    // There is no vertical-blank wait on this platform: the copies go out at once.
    if (!background || boundsChanged || backgroundStale) {
        // The old overlays come off while rect still says where they are. Doing this after the new
        // bounds are set would put the background in the wrong place, and doing it after the
        // capture would save overlay pixels as background.
        if (onScreen && background) CopyToScreen(window, background);
        onScreen = false;
        if (boundsChanged) {
            boundsChanged = false;
            const RECT bounds = ComputeBounds();
            // If the union has not moved, the saved background still fits and is kept unless it
            // was stale for another reason.
            if (!(bounds == rect)) {
                rect = bounds;
                backgroundStale = true;
            }
        }
        if (backgroundStale) CaptureBackground(window);
        if (DrawOverlays(focus.Get())) onScreen = true;
        return;
    }
    // The composed path: the overlays go into the work buffer over the background, and one
    // copy puts the result on the screen.
    auto* display = dynamic_cast<XGDIPlusDisplayFocus*>(focus.Get());
    if (!display) ThrowError(kStatusMissing);
    // Starting from the clean background removes whatever the overlays showed last time, and since
    // the screen changes in a single copy, no half-drawn state appears.
    BitBlt(work, 0, 0, width, height, background, 0, 0, kSrcCopy);
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::unique_ptr<HostGraphics::TGraphics> graphics =
        HostGraphics::TGraphics::FromDeviceContext(*work, &status);
    if (!graphics) ThrowIfFailed(status);
    display->LeaveDeviceSpace();
    const HostGraphics::TMatrix transform = display->WorldMatrix();
    // Both transforms are prepended, so a point goes through the world matrix first and is shifted
    // last. With rect.left 100, a point that lands at window x 115 is drawn at x 15 in the buffer.
    graphics->TranslateWorldTransform(static_cast<float>(-rect.left), static_cast<float>(-rect.top),
                                      HostGraphics::TMatrixOrder::kPrepend);
    ThrowIfFailed(
        graphics->MultiplyWorldTransform(transform, HostGraphics::TMatrixOrder::kPrepend));
    auto* composed = new XGDIPlusDisplayFocus(std::move(graphics), nullptr);
    TempRef<IFocus> composedHold(composed);
    composed->SetView(View());
    const bool drawn = DrawOverlays(composed);
    // If every overlay is hidden, the work buffer holds plain background and the copy below clears
    // them from the screen. This is how Hide works through Redraw.
    onScreen = drawn;
    // GDI+ may hold drawing back, so it is flushed before GDI copies the work bitmap; otherwise
    // the copy could miss part of it.
    composed->Graphics().native->Flush();
    CopyToScreen(window, work);
}

void TWinOverlayGDISurface::Erase() {
    if (onScreen && background) CopyToScreen(WindowOfView(View()), background);
    onScreen = false;
}

// ---- overlays ----

XWinViewOverlay::XWinViewOverlay(TWinOverlaySurface* s, IFocus* f, IVLUnknown* p, int32_t o, bool h)
    : surface(s), order(o), hidden(h) {
    if (!p || !f || !f->GetView()) ThrowError(kStatusMissing);
    painter = static_cast<IViewOverlayEvents*>(p->AcquireInterface(IID_IViewOverlayEvents));
    if (!painter) ThrowMissingInterface(IID_IViewOverlayEvents);
    focus = f;
    focus->AddRef();
    view = f->GetView();
    view->AddRef();
    surface->Insert(this);
    surface->boundsChanged = true;
    // The destructor does not run for an object whose constructor throws, so a failed first
    // drawing is undone by hand: the overlay leaves the surface and its three references are
    // released.
    try {
        surface->Redraw();
    } catch (...) {
        surface->Take(this);
        focus->Release();
        view->Release();
        painter->Release();
        throw;
    }
}

XWinViewOverlay::~XWinViewOverlay() {
    try {
        Remove();
    } catch (...) {
        // The overlay goes all the same.
    }
    if (focus) focus->Release();
}

void XWinViewOverlay::Refresh() {
    if (hidden || IsRemoved()) return;
    surface->Redraw();
}

void XWinViewOverlay::Hide() {
    if (hidden || IsRemoved()) return;
    // The flag changes before the redraw, because DrawOverlays reads it to decide what to skip.
    hidden = true;
    surface->Redraw();
}

void XWinViewOverlay::Show() {
    if (!hidden || IsRemoved()) return;
    hidden = false;
    surface->Redraw();
}

void XWinViewOverlay::Remove() {
    if (IsRemoved()) return;
    TWinOverlaySurface* s = surface;
    // Clearing the surface first marks the overlay as removed, so a nested Remove returns at once.
    // The locals carry what still has to be released.
    surface = nullptr;
    IViewOverlayEvents* p = painter;
    CView* v = view;
    s->Take(this);
    // The painter and view go even when the surface fails to redraw.
    struct TLetGo {
        IViewOverlayEvents* painter;
        CView* view;
        ~TLetGo() {
            painter->Release();
            view->Release();
        }
    } letGo{p, v};
    painter = nullptr;
    view = nullptr;
    // The last overlay takes the surface with it, and the surface's destructor erases the pixels.
    // Otherwise the union may have shrunk, so the remaining overlays are redrawn within new
    // bounds.
    if (s->Overlays().empty()) {
        delete s;
        return;
    }
    s->boundsChanged = true;
    s->Redraw();
}

// ---- service ----

XWinViewOverlayService::XWinViewOverlayService() {
    gViewOverlayService = this;
}

XWinViewOverlayService::~XWinViewOverlayService() {
    // Another service may have registered itself since, and its registration must stay.
    if (gViewOverlayService == this) gViewOverlayService = nullptr;
    if (redrawTimer) KillTimer(nullptr, redrawTimer);
}

void XWinViewOverlayService::Insert(TWinOverlaySurface* surface) {
    auto at = std::upper_bound(
        surfaces.begin(), surfaces.end(), surface->Order(),
        [](int32_t order, const TWinOverlaySurface* other) { return order < other->Order(); });
    surfaces.insert(at, surface);
}

void XWinViewOverlayService::Take(TWinOverlaySurface* surface) {
    surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), surface), surfaces.end());
}

IVLUnknown* XWinViewOverlayService::CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order,
                                                  bool hidden, const TGUID& iid) {
    if (!focus || !focus->GetView()) ThrowError(kStatusMissing);
    return Create(focus->GetView(), focus, nullptr, painter, order, hidden, iid);
}

IVLUnknown* XWinViewOverlayService::CreateViewOverlay(CView* view, const TRect* area,
                                                      IVLUnknown* painter, int32_t order,
                                                      bool hidden, const TGUID& iid) {
    if (!view) ThrowError(kStatusMissing);
    TempRef<IFocus> focus(view->Focus(kFocusEvenHidden));
    if (!focus) ThrowError(kStatusMissing);
    return Create(view, focus.Get(), area, painter, order, hidden, iid);
}

IVLUnknown* XWinViewOverlayService::Create(CView* v, IFocus* focus, const TRect* area,
                                           IVLUnknown* painter, int32_t order, bool hidden,
                                           const TGUID& iid) {
    // A window with a back buffer of its own takes the request; only the first window up is
    // asked.
    if (TempRef<IWinBackBuffer> buffer(AcquireViewBackBuffer(v)); buffer)
        if (IVLUnknown* answer = buffer->CreateOverlay(v, area, painter, order, hidden, iid))
            return answer;
    TWinOverlaySurface* surface = nullptr;
    // Related views share a surface. One on an ancestor serves the new view as it is; one on a
    // subview is moved up to the new view. Views on separate branches, such as two siblings, get
    // separate surfaces.
    for (TWinOverlaySurface* s : surfaces) {
        if (IsSelfOrAncestor(s->View(), v)) {
            surface = s;
            break;
        }
        if (IsSelfOrAncestor(v, s->View())) {
            s->MoveUpTo(v);
            surface = s;
            break;
        }
    }
    bool made = false;
    if (!surface) {
        surface = new TWinOverlayGDISurface(this, v, order);
        Insert(surface);
        made = true;
    }
    XWinViewOverlay* overlay = nullptr;
    try {
        overlay = new XWinViewOverlay(surface, focus, painter, order, hidden);
    } catch (...) {
        // A surface made for an overlay that could not be made goes with it.
        if (made && surface->Overlays().empty()) delete surface;
        throw;
    }
    // The caller's reference is taken before the creation reference is dropped; the other order
    // could destroy the overlay before it is asked.
    IVLUnknown* answer = overlay->AcquireInterface(iid);
    overlay->Release();
    return answer;
}

void XWinViewOverlayService::Notify(CView* view) {
    bool hit = false;
    for (TWinOverlaySurface* s : std::vector<TWinOverlaySurface*>(surfaces)) {
        // A null view means every surface. Otherwise a surface is concerned if its view lies above
        // or below the given one, or is the same.
        if (view && !IsSelfOrAncestor(s->View(), view) && !IsSelfOrAncestor(view, s->View()))
            continue;
        // The erase uses the saved background while it still matches the screen; only then is it
        // marked stale, so that the timer's redraw captures the changed content.
        s->Erase();
        s->redrawPending = true;
        s->backgroundStale = true;
        hit = true;
    }
    if (hit && !redrawTimer) StartRedrawTimer();
}

void XWinViewOverlayService::Update(CView* view) {
    bool hit = false;
    for (TWinOverlaySurface* s : surfaces) {
        if (view && !IsSelfOrAncestor(s->View(), view) && !IsSelfOrAncestor(view, s->View()))
            continue;
        // Unlike Notify, this neither erases nor blocks direct redraws, so a Refresh before the
        // timer fires already takes up the new bounds.
        s->boundsChanged = true;
        hit = true;
    }
    if (hit && !redrawTimer) StartRedrawTimer();
}

void XWinViewOverlayService::StartRedrawTimer() {
    // A timer without a window belongs to the thread that creates it and is delivered by that
    // thread's message loop, hence the main thread. If SetTimer fails it returns 0, and the next
    // notification tries again.
    redrawTimer = RunOnMainThread(
        [](uintptr_t) -> uintptr_t {
            return SetTimer(nullptr, 0, kRedrawTimerPeriod, &XWinViewOverlayService::OnRedrawTimer);
        },
        0);
}

void XWinViewOverlayService::OnRedrawTimer(HWND, uint32_t, uintptr_t id, uint32_t) {
    // SetTimer timers repeat, so this one is stopped at its first tick. A tick whose id is not the
    // service's current timer is then ignored.
    KillTimer(nullptr, id);
    XWinViewOverlayService* service = gViewOverlayService;
    if (!service || service->redrawTimer != id) return;
    // Cleared before the redraw, so that a notification arriving while painters run can start a
    // new timer.
    service->redrawTimer = 0;
    service->RedrawPendingSurfaces();
}

void XWinViewOverlayService::RedrawPendingSurfaces() {
    // Surfaces deleted during the loop release their references to the service, so it holds one on
    // itself until the end.
    AddRef();
    for (TWinOverlaySurface* s : std::vector<TWinOverlaySurface*>(surfaces)) {
        // A redraw may remove surfaces: only those still listed are drawn.
        if (std::find(surfaces.begin(), surfaces.end(), s) == surfaces.end()) continue;
        if (!s->redrawPending && !s->boundsChanged) continue;
        s->redrawPending = false;
        try {
            // A failure in one surface is dropped here so that the others are still drawn.
            s->Redraw();
        } catch (CException* e) {
            e->Release();
        }
    }
    Release();
}

void NotifyViewOverlays(CView* view) {
    if (gViewOverlayService && !gViewOverlayService->Surfaces().empty())
        gViewOverlayService->Notify(view);
}

void UpdateViewOverlays(CView* view) {
    if (gViewOverlayService && !gViewOverlayService->Surfaces().empty())
        gViewOverlayService->Update(view);
}

} // namespace Sorvex::Win
