// The view-overlay service on the platform: a window with a back buffer of its own draws the
// overlays into it itself; for every other view the overlays of a view (and of its sub-views)
// share one GDI surface, which keeps the screen pixels under the overlays in a background
// buffer and composes all overlays in a work buffer before one block copy puts them on the
// screen. So moving, hiding or removing an overlay never repaints the view.
#pragma once

#include "core/kernel/interface_impl.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_types.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

class CView;
class IFocus;

namespace Sorvex::Win {

class XWinViewOverlay;
class XWinViewOverlayService;

class TWinOverlaySurface {
public:
    TWinOverlaySurface(XWinViewOverlayService* service, CView* view, int32_t order);
    virtual ~TWinOverlaySurface();
    TWinOverlaySurface(const TWinOverlaySurface&) = delete;
    TWinOverlaySurface& operator=(const TWinOverlaySurface&) = delete;

    // Draws the overlays again after a change.
    virtual void Redraw() = 0;
    // Puts the screen under the overlays back.
    virtual void Erase() = 0;

    // Keeps the overlays in ascending order, a new one after those of its order.
    void Insert(XWinViewOverlay* overlay);
    void Take(XWinViewOverlay* overlay);
    // Erases the surface and makes `v` its view (an ancestor of the old one).
    void MoveUpTo(CView* v);

    CView* View() const { return view; }
    int32_t Order() const { return order; }
    const std::vector<XWinViewOverlay*>& Overlays() const { return overlays; }

    bool boundsChanged = false;
    bool redrawPending = false;
    bool onScreen = false;
    bool backgroundStale = true;

protected:
    XWinViewOverlayService* service; // one reference
    std::vector<XWinViewOverlay*> overlays;

private:
    CView* view; // one reference
    int32_t order;
};

class TWinOverlayGDISurface final : public TWinOverlaySurface {
public:
    TWinOverlayGDISurface(XWinViewOverlayService* service, CView* view, int32_t order);
    ~TWinOverlayGDISurface() override;

    void Redraw() override;
    void Erase() override;

    // The overlays' rectangle in the view window's pixels, and the buffers (tests).
    const RECT& Rect() const { return rect; }
    bool HasBuffers() const { return background != nullptr; }
    int32_t BufferWidth() const { return width; }
    int32_t BufferHeight() const { return height; }

private:
    RECT ComputeBounds();
    void CaptureBackground(HWND window);
    void FreeBuffers();
    void CopyToScreen(HWND window, HDC from);
    // Draws the visible overlays with the focus; answers whether any was drawn.
    bool DrawOverlays(IFocus* focus);

    RECT rect{};
    HDC background = nullptr;
    HBITMAP backgroundBitmap = nullptr;
    HBITMAP backgroundReplaced = nullptr;
    HDC work = nullptr;
    HBITMAP workBitmap = nullptr;
    HBITMAP workReplaced = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

class XWinViewOverlay final : public XBase<TInterfaceList<IViewOverlay>> {
public:
    // A null painter, or a focus without a view: 0x80041018; a painter without
    // IViewOverlayEvents: the missing-interface exception. The surface draws it at once.
    XWinViewOverlay(TWinOverlaySurface* surface, IFocus* focus, IVLUnknown* painter, int32_t order,
                    bool hidden);
    ~XWinViewOverlay() override;

    void Refresh() override;
    void Hide() override;
    void Show() override;
    bool IsHidden() override { return hidden; }
    void SetBounds(const TRect*) override {}
    void Remove() override;

    int32_t Order() const { return order; }
    IFocus* Focus() const { return focus; }
    CView* View() const { return view; }
    IViewOverlayEvents* Painter() const { return painter; }
    bool IsRemoved() const { return painter == nullptr; }

private:
    TWinOverlaySurface* surface; // null once removed
    int32_t order;
    IFocus* focus = nullptr;               // one reference
    CView* view = nullptr;                 // one reference
    IViewOverlayEvents* painter = nullptr; // one reference; null once removed
    bool hidden;
};

class XWinViewOverlayService final : public XBase<TInterfaceList<IViewOverlayService>> {
public:
    XWinViewOverlayService();
    ~XWinViewOverlayService() override;

    IVLUnknown* CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order, bool hidden,
                              const TGUID& iid) override;
    IVLUnknown* CreateViewOverlay(CView* view, const TRect* area, IVLUnknown* painter,
                                  int32_t order, bool hidden, const TGUID& iid) override;

    // The surfaces hit by a change of `view`'s pixels (null: all) are erased and drawn again by
    // the redraw timer with a fresh background; the update after a scroll recomputes their
    // bounds.
    void Notify(CView* view);
    void Update(CView* view);

    const std::vector<TWinOverlaySurface*>& Surfaces() const { return surfaces; }
    void Insert(TWinOverlaySurface* surface);
    void Take(TWinOverlaySurface* surface);
    uintptr_t RedrawTimer() const { return redrawTimer; }
    // The timer's work (tests call it as the timer message would).
    void RedrawPendingSurfaces();

private:
    IVLUnknown* Create(CView* view, IFocus* focus, const TRect* area, IVLUnknown* painter,
                       int32_t order, bool hidden, const TGUID& iid);
    void StartRedrawTimer();
    static void OnRedrawTimer(HWND, uint32_t, uintptr_t id, uint32_t);

    std::vector<TWinOverlaySurface*> surfaces; // ascending order values
    uintptr_t redrawTimer = 0;
};

extern XWinViewOverlayService* gViewOverlayService;

// Called before a view's pixels change under the overlays (scrolling, painting), and after a
// view scrolled its pixels. Without a service, or without surfaces, they do nothing.
void NotifyViewOverlays(CView* view);
void UpdateViewOverlays(CView* view);

} // namespace Sorvex::Win
