// The desktop's help windows (a borderless pop-up of the window class "SorvexHelpWindow" that
// floats above every window and takes neither the focus nor a click) and the service that makes
// them. A help window watches the mouse over itself: 10 ms after a watch starts it arms the
// window's leave report, and tells its client once that the mouse left.
#pragma once

#include "core/kernel/interface_impl.h"
#include "host/window/window_types.h"
#include "ui/views/help_window_interfaces.h"
#include "ui/views/menu_interfaces.h"

#include <cstdint>

namespace Sorvex {
class IViewOverlayEvents;
}

namespace Sorvex::Win {

constexpr char16_t kHelpWindowClassName[] = u"SorvexHelpWindow";
// The window's timer that arms the leave report, and its delay.
constexpr uintptr_t kHelpWindowTimer = 1;
constexpr uint32_t kHelpWindowTimerMs = 10;

class XWinHelpWindow final
    : public XBase<TInterfaceList<IHelpWindow, IWatchMouseInRegion, IMouseInRegionWatcher>> {
public:
    XWinHelpWindow(IViewOverlayEvents* painter, int32_t horizontal, int32_t vertical);
    ~XWinHelpWindow() override;

    // IHelpWindow.
    void ShowAt(const float position[2], const float size[2]) override;
    void Hide() override;
    void Invalidate() override;
    void GetSize(float out[2]) override;
    bool SetSize(const float size[2]) override;
    bool IsMouseInside() override;
    // IWatchMouseInRegion: the window's own watcher.
    IVLUnknown* CreateWatcher(const RShape& region) override;
    // IMouseInRegionWatcher.
    void Start(IMouseInRegionWatcherEvent* client) override;
    void Stop() override;

    // The client rectangle (screen pixels) for an anchor position and a size: each edge rounded
    // as floor(v + 0.5), right and bottom from the rounded left and top.
    static RECT ClientRectFor(const float position[2], const float size[2], int32_t horizontal,
                              int32_t vertical);
    HWND Window() const { return window; }
    bool Watching() const { return client != nullptr; }
    bool TimerRunning() const { return timerRunning; }
    bool LeaveTracking() const { return leaveTracking; }

    // The window's messages.
    static LRESULT WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void TimerFired();
    void MouseLeft();

private:
    void Place(const RECT& client);
    bool CursorInside();
    void StopWatching();

    IViewOverlayEvents* painter; // one reference
    int32_t horizontal, vertical;
    float position[2] = {0, 0};
    HWND window = nullptr;
    IMouseInRegionWatcherEvent* client = nullptr; // one reference while watching
    bool timerRunning = false;
    bool leaveTracking = false;
};

class XWinHelpWindowService final : public XBase<TInterfaceList<IHelpWindowService>> {
public:
    IVLUnknown* CreateHelpWindow(IVLUnknown* owner, int32_t horizontal, int32_t vertical,
                                 const TGUID& iid) override;
    IVLUnknown* CreateHelpWindowForView(IVLUnknown* owner, const TGUID& iid) override;
};

} // namespace Sorvex::Win
