/*
 * Makes pop-up help windows whose contents their owner draws, and tells a client when the mouse
 * leaves one. The service takes the owner's overlay interface and hands out a window object; the
 * system window is made at the first ShowAt, and its procedure finds the object through a
 * property. A watch passes from a short timer to a pending leave request. A leave with the cursor
 * back inside starts the timer again; otherwise StopWatching ends the watch and tells the client,
 * as it also does for Hide, Stop and the destructor.
 */
#include "desktop/windows/help_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "desktop/services/input_state.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cmath>

namespace Sorvex::Win {

namespace {

constexpr uint32_t kHelpWindowStyle = kWSPopup | kWSBorder;
constexpr uint32_t kHelpWindowExStyle = kWSExToolWindow | kWSExTopmost;
// The window's help window, kept as a property of the window.
constexpr char16_t kHelpWindowProperty[] = u"VorlanoHelpWindow";

ATOM gHelpWindowClass = 0;

bool RegisterHelpWindowClass() {
    if (gHelpWindowClass) return true;
    TWndClassPB record;
    PrepareWNDCLASS(&record, kHelpWindowClassName, gActInstance);
    record.lpfnWndProc = &XWinHelpWindow::WindowProc;
    record.lpszClassName = kHelpWindowClassName;
    record.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorWindow + 1}); // white
    gHelpWindowClass = RegisterClassExW(&record);
    return gHelpWindowClass != 0;
}

int32_t Rounded(float v) {
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

// For a position of 100 and an extent of 40, the centre anchor starts at 80, the end anchor at 60,
// and other values at 100.
float Placed(float at, float extent, int32_t anchor) {
    if (anchor == kHelpAnchorCentre) return at - extent / 2;
    if (anchor == kHelpAnchorEnd) return at - extent;
    return at;
}

XWinHelpWindow* HelpWindowOf(HWND window) {
    return static_cast<XWinHelpWindow*>(GetPropW(window, kHelpWindowProperty));
}

// What the window procedure runs: an exception is reported and dropped.
template <typename Work>
void Guarded(Work&& work) {
    try {
        work();
    } catch (CException* e) {
        e->Release();
    }
}

const TSorvexClassFactoryCreater<XWinHelpWindowService>
    sHelpWindowServiceCreater(CLSID_XWinHelpWindowService);

} // namespace

// ---- the service ----

IVLUnknown* XWinHelpWindowService::CreateHelpWindow(IVLUnknown* owner, int32_t horizontal,
                                                    int32_t vertical, const TGUID& iid) {
    if (!owner) ThrowError(kStatusMissing);
    TempRef<IViewOverlayEvents> painter(
        static_cast<IViewOverlayEvents*>(owner->AcquireInterface(IID_IViewOverlayEvents)));
    if (!painter) ThrowMissingInterface(IID_IViewOverlayEvents);
    // The temporary reference drops the one from creation on return, which leaves the caller with
    // the one AcquireInterface gives.
    TempRef<XWinHelpWindow> window(new XWinHelpWindow(painter.Get(), horizontal, vertical));
    return window->AcquireInterface(iid);
}

IVLUnknown* XWinHelpWindowService::CreateHelpWindowForView(IVLUnknown*, const TGUID&) {
    ThrowNotSupportedException();
}

// ---- the window ----

XWinHelpWindow::XWinHelpWindow(IViewOverlayEvents* painter_, int32_t h, int32_t v)
    : painter(painter_), horizontal(h), vertical(v) {
    painter->AddRef();
}

// The watch ends first, while there is still a window whose timer can be stopped. The property
// goes before the window, so messages sent during destruction do not reach a half-destroyed
// object.
XWinHelpWindow::~XWinHelpWindow() {
    StopWatching();
    if (window) {
        RemovePropW(window, kHelpWindowProperty);
        VHDestroyWindow(window);
    }
    painter->Release();
}

RECT XWinHelpWindow::ClientRectFor(const float at[2], const float size[2], int32_t h,
                                   int32_t v) {
    // The size is rounded by itself, so the width does not change with the position's fraction:
    // position 100.4 and width 40.6, centred, give left 80 (from 80.1) and right 80 + 41 = 121.
    RECT r{};
    r.left = Rounded(Placed(at[0], size[0], h));
    r.top = Rounded(Placed(at[1], size[1], v));
    r.right = r.left + Rounded(size[0]);
    r.bottom = r.top + Rounded(size[1]);
    return r;
}

void XWinHelpWindow::Place(const RECT& client) {
    // The window rectangle is the client area grown by the window's own frame.
    RECT outer{}, inner{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    // The frame is taken to be equal on both sides: with a one-pixel border frameX is 2, so a
    // client area from 100 to 140 needs x 99 and width 42.
    const int32_t frameX = (outer.right - outer.left) - (inner.right - inner.left);
    const int32_t frameY = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    TSetWindowPosPB move;
    move.window = window;
    move.x = client.left - frameX / 2;
    move.y = client.top - frameY / 2;
    move.width = client.right - client.left + frameX;
    move.height = client.bottom - client.top + frameY;
    move.flags = kSWPNoZOrder | kSWPNoActivate;
    VHSetWindowPos(&move);
}

void XWinHelpWindow::ShowAt(const float at[2], const float size[2]) {
    // Kept for SetSize, which places the window again around the same anchor.
    position[0] = at[0];
    position[1] = at[1];
    const RECT client = ClientRectFor(position, size, horizontal, vertical);
    if (window) {
        Place(client);
    } else {
        if (!RegisterHelpWindowClass()) return;
        // Made with the client rectangle at first, because the frame is measured on an existing
        // window; Place then corrects it.
        window = CreateWindowExW(kHelpWindowExStyle, kHelpWindowClassName, u"", kHelpWindowStyle,
                                 client.left, client.top, client.right - client.left,
                                 client.bottom - client.top, nullptr, nullptr, gActInstance,
                                 this);
        if (!window) return;
        SetPropW(window, kHelpWindowProperty, this);
        Place(client);
    }
    HWND shown = window;
    RunOnMainThread([shown] { VHShowWindow(shown, kSWShowNoActivate); });
}

void XWinHelpWindow::Hide() {
    if (!window) return;
    // A client still watching is told that the mouse left before the window is hidden. The window
    // is kept for the next ShowAt.
    StopWatching();
    VHShowWindow(window, kSWHide);
}

void XWinHelpWindow::Invalidate() {
    if (window) InvalidateRect(window, nullptr, 1);
}

void XWinHelpWindow::GetSize(float out[2]) {
    out[0] = out[1] = 0;
    if (!window) return;
    RECT client{};
    GetClientRect(window, &client);
    out[0] = static_cast<float>(client.right - client.left);
    out[1] = static_cast<float>(client.bottom - client.top);
}

// Fails until ShowAt has made the window. The anchor stays fixed: an end-anchored window at 300
// that grows from 40 to 60 moves its left edge from 260 to 240.
bool XWinHelpWindow::SetSize(const float size[2]) {
    if (!window) return false;
    Place(ClientRectFor(position, size, horizontal, vertical));
    return true;
}

bool XWinHelpWindow::CursorInside() {
    if (!window || !IsWindowVisible(window)) return false;
    POINT cursor{};
    if (!GetCursorPos(&cursor)) return false;
    ScreenToClient(window, &cursor);
    RECT client{};
    GetClientRect(window, &client);
    return cursor.x >= client.left && cursor.x < client.right && cursor.y >= client.top &&
           cursor.y < client.bottom;
}

bool XWinHelpWindow::IsMouseInside() {
    return CursorInside();
}

// The region is ignored: the watch covers the whole client area, and the window is its own
// watcher.
IVLUnknown* XWinHelpWindow::CreateWatcher(const RShape&) {
    return static_cast<IMouseInRegionWatcher*>(this)->AcquireInterface(IID_IMouseInRegionWatcher);
}

void XWinHelpWindow::Start(IMouseInRegionWatcherEvent* watching) {
    if (!watching) ThrowError(kStatusMissing);
    // An earlier client is told that the mouse left before the new one takes its place. If the
    // cursor is already outside, the new client is told at once, within this call.
    StopWatching();
    watching->AddRef();
    client = watching;
    if (CursorInside()) {
        HWND timed = window;
        RunOnMainThread([timed] { SetTimer(timed, kHelpWindowTimer, kHelpWindowTimerMs, nullptr); });
        timerRunning = true;
    } else {
        StopWatching();
    }
}

void XWinHelpWindow::Stop() {
    if (client) StopWatching();
}

// The client field is cleared before the call, so a Stop made from within MouseLeft finds no watch
// and the client is told once. Its reference is released after the call, also when the call
// throws.
void XWinHelpWindow::StopWatching() {
    IMouseInRegionWatcherEvent* told = client;
    client = nullptr;
    if (timerRunning && window) KillTimer(window, kHelpWindowTimer);
    timerRunning = false;
    if (leaveTracking && window) {
        TRACKMOUSEEVENT cancel;
        cancel.dwFlags = kTMECancel | kTMELeave;
        cancel.hwndTrack = window;
        RunOnMainThread([&cancel] { TrackMouseEvent(&cancel); });
    }
    leaveTracking = false;
    if (!told) return;
    try {
        told->MouseLeft();
    } catch (...) {
        told->Release();
        throw;
    }
    told->Release();
}

// SetTimer repeats, so the timer is stopped at its first tick. A tick already queued when the
// watch ended finds timerRunning false and is ignored.
void XWinHelpWindow::TimerFired() {
    if (!timerRunning) return;
    KillTimer(window, kHelpWindowTimer);
    timerRunning = false;
    TRACKMOUSEEVENT track;
    track.dwFlags = kTMELeave;
    track.hwndTrack = window;
    TrackMouseEvent(&track);
    leaveTracking = true;
}

void XWinHelpWindow::MouseLeft() {
    // A leave request is used up by its report. If the cursor is inside after all, the timer
    // starts again to arm a new one, and the client hears nothing.
    leaveTracking = false;
    if (client && CursorInside()) {
        SetTimer(window, kHelpWindowTimer, kHelpWindowTimerMs, nullptr);
        timerRunning = true;
        return;
    }
    StopWatching();
}

LRESULT XWinHelpWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMPaint: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        XWinHelpWindow* help = HelpWindowOf(window);
        if (context && help) {
            // A CException from the painter ends inside Guarded, so EndPaint still runs; without
            // it the area would stay marked for painting.
            Guarded([&] {
                TempRef<XGDIPlusDisplayFocus> focus(
                    new XGDIPlusDisplayFocus(window, context, nullptr, nullptr));
                focus->Setup();
                help->painter->DrawOverlay(focus.Get());
            });
        }
        EndPaint(window, &paint);
        return 0;
    }
    case kWMMouseActivate:
        // A click neither activates the window nor reaches it.
        return kMANoActivateAndEat;
    case kWMTimer:
        if (wParam == kHelpWindowTimer)
            if (XWinHelpWindow* help = HelpWindowOf(window)) Guarded([&] { help->TimerFired(); });
        return 0;
    case kWMMouseLeave:
        if (XWinHelpWindow* help = HelpWindowOf(window)) Guarded([&] { help->MouseLeft(); });
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace Sorvex::Win
