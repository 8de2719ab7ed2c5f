#include "desktop/window_behaviors/mouse_in_region_watcher.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"

#include <memory>
#include <optional>

using Sorvex::IMouseInRegionWatcherEvent;
using Sorvex::Win::IFocusDCDrawing;
using Sorvex::Win::kIID_IFocusDCDrawing;

namespace {

// The area as a region of the focus's device pixels.
HostGraphics::TRegion* AreaInDevicePixels(IFocus* focus, const RShape& area) {
    TempRef<IFocusDCDrawing> drawing(
        static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
    if (!drawing) ThrowMissingInterface(kIID_IFocusDCDrawing, "XWinMouseInRegionWatcher");
    HostGraphics::TRegion* pixels = drawing->ShapeToRegion(area.Record(), 0, 0, false, nullptr);
    return pixels ? pixels : new HostGraphics::TRegion();
}

// Where `view`'s origin lies on the device of `focus`, whose view is `focusView`; nothing when
// the focus cannot say.
std::optional<TIntPoint> OriginOnDevice(IFocus* focus, CView* view, CView* focusView) {
    TempRef<Sorvex::IDisplayFocus> display(
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
    if (!display) return std::nullopt;
    TPoint origin(0, 0);
    if (view != focusView) view->TransformPoints(&origin, focusView, 1);
    const TPoint device = display->LocalToDevice(origin);
    return TIntPoint{static_cast<int16_t>(FixedRound(device.x)),
                     static_cast<int16_t>(FixedRound(device.y))};
}

void SetTrackingOnMainThread(HWND window, uint32_t flags) {
    RunOnMainThread([&] {
        TRACKMOUSEEVENT track;
        track.dwFlags = flags;
        track.hwndTrack = window;
        TrackMouseEvent(&track);
    });
}

} // namespace

// ---- the behaviour's side ----

IVLUnknown* CWinWindowBehavior::CreateWatcher(CView* view, const RShape& area, uint16_t) {
    auto* made = new XWinMouseInRegionWatcher(this, view, area);
    return static_cast<Sorvex::IMouseInRegionWatcher*>(made);
}

CWinWindowBehavior::TCurrentWatcher::~TCurrentWatcher() {
    *this = nullptr;
}

CWinWindowBehavior::TCurrentWatcher&
CWinWindowBehavior::TCurrentWatcher::operator=(std::nullptr_t) {
    Replace(nullptr);
    return *this;
}

void CWinWindowBehavior::TCurrentWatcher::Replace(XWinMouseInRegionWatcher* next) {
    XWinMouseInRegionWatcher* previous = current;
    current = next;
    if (previous && previous != next) previous->EndWithBehaviour();
}

void CWinWindowBehavior::TCurrentWatcher::Forget(const XWinMouseInRegionWatcher* ending) {
    if (current == ending) current = nullptr;
}

// ---- the watcher ----

XWinMouseInRegionWatcher::XWinMouseInRegionWatcher(CWinWindowBehavior* b, CView* view,
                                                   const RShape& area)
    : behaviour(b) {
    if (!behaviour || !view) ThrowError(kStatusMissing);
    IFocus* focus = view->Focus(kFocusEvenHidden);
    if (!focus) ThrowError(kStatusMissing);
    TempRef<IFocus> held(focus);
    CView* focusView = focus->GetView();
    if (!focusView) ThrowError(kStatusMissing);
    std::unique_ptr<HostGraphics::TRegion> pixels(AreaInDevicePixels(focus, area));
    // The focus draws on the device of the window that paints the view: an ancestor's when the
    // behaviour's window draws into that one's back buffer. The mouse moves come in the
    // behaviour's own window's pixels, so the area is moved by where the behaviour's view lies
    // on that device against where it lies in its own window.
    CView* own = behaviour->View();
    if (const auto onDevice = own ? OriginOnDevice(focus, own, focusView) : std::nullopt) {
        const TIntPoint inWindow = behaviour->ViewPosToWinPos(TPoint(0, 0));
        const int32_t dx = onDevice->x - inWindow.x;
        const int32_t dy = onDevice->y - inWindow.y;
        if (dx || dy) pixels->Translate(-dx, -dy);
    }
    region.SetRegion(pixels.release(), kShapeTakeOver | kShapeRegionDeviceMode);
    behaviour->WatcherSlot().Replace(this);
}

XWinMouseInRegionWatcher::~XWinMouseInRegionWatcher() {
    // A destructor must not throw: what the client or the window answers on the way is lost.
    try {
        Stop();
    } catch (...) {
    }
    if (behaviour) {
        behaviour->WatcherSlot().Forget(this);
        KillStartTimer();
        behaviour = nullptr;
    }
    if (client) {
        client->Release();
        client = nullptr;
    }
}

HWND XWinMouseInRegionWatcher::Window() const {
    return behaviour ? behaviour->WinWindow() : nullptr;
}

void XWinMouseInRegionWatcher::KillStartTimer() {
    if (!timerRunning) return;
    timerRunning = false;
    if (HWND window = Window()) KillTimer(window, kWatcherTimerId);
}

void XWinMouseInRegionWatcher::Start(IMouseInRegionWatcherEvent* newClient) {
    if (!newClient) ThrowError(kStatusMissing);
    if (client) ThrowError(kStatusBadParameter);
    newClient->AddRef();
    client = newClient;
    try {
        HWND window = Window();
        uintptr_t set = 0;
        if (window)
            RunOnMainThread(
                [&] { set = SetTimer(window, kWatcherTimerId, kWatcherTimerMs, nullptr); });
        if (!set) {
            Stop();
            return;
        }
        timerRunning = true;
    } catch (...) {
        Stop();
        throw;
    }
}

void XWinMouseInRegionWatcher::Stop() {
    if (!client) return;
    // The client goes out of the watcher first: what it does when told cannot start it again
    // with the old one, and a second stop finds nothing.
    IMouseInRegionWatcherEvent* told = client;
    client = nullptr;
    TempRef<IMouseInRegionWatcherEvent> hold(told);
    if (behaviour) {
        HWND window = Window();
        behaviour->WatcherSlot().Forget(this);
        KillStartTimer();
        behaviour = nullptr;
        if (tracking) {
            tracking = false;
            if (window) SetTrackingOnMainThread(window, kTMECancel | kTMELeave);
        }
    }
    told->MouseLeft();
}

void XWinMouseInRegionWatcher::EndWithBehaviour() {
    // The client may let the watcher go when it is told: it lives until the end here.
    AddRef();
    TempRef<Sorvex::IMouseInRegionWatcher> self(this);
    Stop();
    if (behaviour) {
        KillStartTimer();
        behaviour = nullptr;
    }
}

bool XWinMouseInRegionWatcher::TimerFired(uintptr_t timerId) {
    if (timerId != kWatcherTimerId) return false;
    if (!timerRunning) return true;
    KillStartTimer();
    if (HWND window = Window()) {
        tracking = true;
        SetTrackingOnMainThread(window, kTMELeave);
    }
    return true;
}

void XWinMouseInRegionWatcher::MouseMoved(LPARAM clientPoint) {
    const auto bits = static_cast<uintptr_t>(clientPoint);
    const TPoint at(IntToFixed(static_cast<int16_t>(bits & 0xFFFF)),
                    IntToFixed(static_cast<int16_t>((bits >> 16) & 0xFFFF)));
    if (!region.Contains(at, nullptr)) Stop();
}

void XWinMouseInRegionWatcher::MouseLeftWindow() {
    tracking = false;
    Stop();
}
