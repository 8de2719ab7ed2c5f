// The marching ants of the desktop: the dashed outline that component views put around what is
// selected or pending, made for kAntsClassId. It is a behaviour of its view that draws the
// outline, white under black or grey dashes, as an overlay of the back buffer of the window that
// shows the view, so that it never disturbs the buffered picture. Marching outlines move their
// dashes by one pixel on each tick of one timer that serves them all and pauses while a menu is
// open.
#pragma once

#include "core/services/timer_service.h"
#include "desktop/window_behaviors/shared_ticker.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "graphics/values/style.h"
#include "ui/views/ants_interfaces.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCWinAntsClassTag = 0x344842;

// The kinds of outline.
constexpr int32_t kAntsNothing = 0;
constexpr int32_t kAntsOff = 2;
constexpr int32_t kAntsStillGrey = 4;
constexpr int32_t kAntsStillBlack = 6;
constexpr int32_t kAntsMarching = 8;

class CWinAnts final : public CViewBehavior,
                       public Sorvex::IAnts,
                       public Sorvex::IViewOverlayEvents {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinAnts();
    ~CWinAnts() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // IAnts
    void AttachTo(CView* view) override;
    void SetKind(int32_t kind) override;
    void Remove() override;
    void SetClipToSuperView(bool on) override { clipToSuperView = on; }
    void SetShape(const RShape* shape, int32_t mode) override;
    void Stop() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // Hidden: stopped; shown again: the outline comes back with its kind.
    bool VisibilityChanges(bool visible, CView* view) override;

    // One tick of the timer: a marching outline moves its dashes and draws itself again.
    void Tick();
    // Draws the outline through the focus: the white line, then the dashes.
    void DrawAnts(IFocus* focus);
    // The length of a dash and of a gap for an outline of the perimeter in device pixels: about
    // 4 pixels, chosen so that whole dashes and gaps fill it exactly.
    static Fixed DashLength(double perimeter);

    int32_t Kind() const { return kind; }
    const RShape& Shape() const { return shape; }
    Fixed Phase() const { return phase; }
    Fixed Dash() const { return dash; }
    bool Ticking() const { return ticking; }
    Sorvex::IViewOverlay* Overlay() const { return overlay; }

private:
    void Update();
    void MakeOverlay();

    Sorvex::IViewOverlay* overlay = nullptr; // counted
    RShape shape;
    RStyle style;
    Fixed phase = 0;
    Fixed dash = 0;
    int16_t seed = 0;
    int32_t kind = kAntsNothing;
    bool clipToSuperView = false;
    bool ticking = false;
    bool overlayMade = false;
};

namespace Sorvex::Win {

// The one timer of every marching outline: it ticks 15 times a second while an outline marches
// and stops while a menu of the frame window is open.
class XWinAntHill final : public XSharedTicker, public IWindowProc {
public:
    static XWinAntHill& Get();
    static XWinAntHill* Existing();
    // Frees the hill when no outline marches (the end of the run, and tests).
    static void End();

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XSharedTicker::AddRef(); }
    int32_t Release() override { return XSharedTicker::Release(); }
    // ITimerFunction
    void Fire(ITimer* timer) override;
    // IWindowProc: a menu loop of the frame pauses the ants.
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result, TWindowProcContext* context) override;

    void Add(CWinAnts* ants);
    void Remove(CWinAnts* ants);

    bool WatchesMenus() const { return registration != nullptr; }
    const std::vector<CWinAnts*>& Marching() const { return marching; }

private:
    XWinAntHill() = default;
    ~XWinAntHill() override;

    IWindowProcRegistration* registration = nullptr; // counted while registered
    std::vector<CWinAnts*> marching;                  // not counted
};

} // namespace Sorvex::Win
