// XWinMouseInRegionWatcher: tells its client once that the mouse left an area of a view or
// the window. It holds the area in the window's client pixels; once started it waits 10 ms
// (timer 1 of the window) before it arms the window's leave tracking, and then every mouse move
// outside the area, or the leave itself, ends it. A window behaviour has at most one current
// watcher: a new one ends the old one.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/shapes/shape.h"
#include "host/window/window_types.h"
#include "ui/views/menu_interfaces.h"

#include <cstdint>

class CView;
class CWinWindowBehavior;

// The window's timer that starts leave tracking, and its delay.
constexpr uintptr_t kWatcherTimerId = 1;
constexpr uint32_t kWatcherTimerMs = 10;

class XWinMouseInRegionWatcher final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseInRegionWatcher>> {
public:
    // `area` is in `view`'s coordinates (the view must have a focus, else 0x80041018); the
    // watcher becomes the behaviour's current one.
    XWinMouseInRegionWatcher(CWinWindowBehavior* behaviour, CView* view, const RShape& area);
    ~XWinMouseInRegionWatcher() override;

    void Start(Sorvex::IMouseInRegionWatcherEvent* client) override;
    void Stop() override;

    // The window's messages, passed on by its behaviour. Timer 1: leave tracking is armed
    // (answers false for another timer). A move to a client point outside the area, or the
    // leave, stops the watcher.
    bool TimerFired(uintptr_t timerId);
    void MouseMoved(LPARAM clientPoint);
    void MouseLeftWindow();

    // The behaviour ends or puts another watcher in this one's place: stops, and forgets it.
    void EndWithBehaviour();

    CWinWindowBehavior* Behaviour() const { return behaviour; }
    const RShape& Region() const { return region; }
    bool TimerRunning() const { return timerRunning; }
    bool Tracking() const { return tracking; }
    bool Started() const { return client != nullptr; }

private:
    HWND Window() const;
    void KillStartTimer();

    CWinWindowBehavior* behaviour; // not counted; null once ended
    RShape region;                 // device pixels of the window
    Sorvex::IMouseInRegionWatcherEvent* client = nullptr;
    bool timerRunning = false;
    bool tracking = false;
};
