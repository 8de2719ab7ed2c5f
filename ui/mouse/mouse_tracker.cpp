/*
 * Follows one mouse gesture from the press to its release, cancellation or drag. A tracker takes
 * the mouse capture for the window of its view and registers with the application; WaitForChange
 * then reports what happened as a set of kTrack flags. Input reaches it two ways: WaitForChange
 * reads the message queue itself, while MouseEvent, CharEvent and KeyEvent gather flags in
 * changeFlags for WaitForChange to collect. The pointer is kept as whole pixels of the tracked
 * window (platformH, platformV) and turned into view coordinates when needed. Auto-scroll areas
 * are found lazily on entry to WaitForChange, and a prepared drag runs inside that call once the
 * pointer moves.
 */
#include "ui/mouse/mouse_tracker.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstdlib>

TClass CMouseTracker::sClass(kCMouseTrackerClassTag, kCObjectClassTag, 0,
                             &CMouseTracker::RegisterClass);

// The factory for draggers. While it is null, NewDragger and so the Drag calls raise
// kStatusMissing.
TMakeTrackerDragger gMakeTrackerDragger = nullptr;

namespace {

// The auto-scroll interval when it starts, its shrink per step, and the largest step.
constexpr uint32_t kAutoScrollStartMs = 200;
// The waits run 200, 180, 160 and so on down to 40 ms, and then drop straight to 0.
constexpr uint32_t kAutoScrollShrinkMs = 20;
constexpr int32_t kAutoScrollMaxStep = 16;
// Pixels of distance per doubling of the step.
constexpr int32_t kAutoScrollPixelsPerDoubling = 5;
// How far beyond the tracked view's frame a pinned pointer may go.
constexpr int32_t kPinMarginPixels = 20;
// The rectangle that stands for no auto-scroll area.
constexpr int32_t kNoAreaMin = -32768;
// These are the ends of the signed 16-bit range that a mouse message's coordinates have, so a
// position read straight from a message never lies outside them.
constexpr int32_t kNoAreaMax = 32767;
// Pixels within which two clicks make a multi-click.
constexpr int32_t kMultiClickSlop = 3;

// Rounds a 16.16 value to the nearest whole number, halves upwards: 1.5 gives 2 and -1.5 gives -1.
// The sum is made in 64 bits so that adding the half cannot overflow.
int32_t WholePixels(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
}

// The arguments of ChangeCapture, passed by address through the one integer that a UI operation
// takes. The block lives on the caller's stack, so the operation has to be finished before
// CaptureOnMainThread returns.
struct TCaptureCall {
    HWND window;
    bool take;
};
uintptr_t ChangeCapture(uintptr_t argument) {
    const auto* call = reinterpret_cast<const TCaptureCall*>(argument);
    // A release happens only while the capture is still this window's; one that another window has
    // taken since is left alone.
    if (call->take)
        SetCapture(call->window);
    else if (GetCapture() == call->window)
        ReleaseCapture();
    return 0;
}
// Capture is taken and released on the main thread.
void CaptureOnMainThread(HWND window, bool take) {
    // Windows keeps the capture per thread, and SetCapture and GetCapture act for the calling
    // thread, so a call from another thread would not reach the main thread's window. Without a
    // loom the change is made directly on the calling thread.
    TCaptureCall call{window, take};
    if (gLoom && gLoom->ThisThread() != gLoom->MainThread())
        gLoom->DoUIOperation(&ChangeCapture, reinterpret_cast<uintptr_t>(&call));
    else
        ChangeCapture(reinterpret_cast<uintptr_t>(&call));
}

// Gives the run permission up for a look at the queue or a wait, and takes it back (raising
// an exception stored for the thread meanwhile).
class TRunPermissionGap {
public:
    TRunPermissionGap() {
        // The thread is recorded only if it held the permission. Otherwise the destructor does
        // nothing, so a gap inside another gap is harmless.
        if (gLoom && gLoom->HoldsRunPermission()) {
            thread = gLoom->ThisThread();
            gLoom->ReleaseRunPermission();
        }
    }
    // RequestRunPermission may raise here. A destructor is noexcept by default, and without
    // noexcept(false) the exception would end the program.
    ~TRunPermissionGap() noexcept(false) {
        if (thread) gLoom->RequestRunPermission(thread);
    }
    // A copy would ask for the permission a second time.
    TRunPermissionGap(const TRunPermissionGap&) = delete;
    TRunPermissionGap& operator=(const TRunPermissionGap&) = delete;

private:
    CThread* thread = nullptr;
};

// The platform window of a window view: its own, else the one its window behaviour keeps (a
// window of the desktop); null when it shows in none.
HWND PlatformWindowOf(CView* window) {
    // The class test has to come before the cast to CWindow, since callers may pass a view of
    // another class.
    if (!window->IsA(kCWindowClassTag)) return nullptr;
    if (const HWND own = static_cast<CWindow*>(window)->WinWindow()) return own;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        window->AcquireInterface(IID_IWinWindowAccess)));
    return access ? access->WinWindow() : nullptr;
}

// The modifier bits a mouse message's key state carries.
uint8_t ModifiersOf(WPARAM keys) {
    // A mouse message tells of Shift and Control only. Those two are taken from the message, as
    // they were when it was made, and the other modifiers from the keyboard's present state.
    uint8_t m = HostModifierKeys() & static_cast<uint8_t>(~(kModifierShift | kModifierControl));
    if (keys & kMKShift) m |= kModifierShift;
    if (keys & kMKControl) m |= kModifierControl;
    return m;
}

// The modifiers and the lock keys, which change what other keys and the mouse mean.
bool IsModifierKey(WPARAM key) {
    switch (key) {
    case kVKShift:
    case kVKControl:
    case kVKMenu:
    case kVKCapital:
    case kVKNumLock:
    case kVKScroll:
    case kVKLShift:
    case kVKRShift:
    case kVKLControl:
    case kVKRControl:
    case kVKLMenu:
    case kVKRMenu:
    case kVKLWin:
    case kVKRWin:
        return true;
    default:
        return false;
    }
}

// Windows sends these in place of the second press of a pair, to windows whose class asks for
// double clicks.
bool IsDoubleClick(uint32_t message) {
    return message == kWMLButtonDblClk || message == kWMRButtonDblClk ||
           message == kWMMButtonDblClk;
}

// The program-wide multi-click state.
struct TMultiClick {
    int8_t count = 0;
    HWND window = nullptr;
    uint32_t time = 0; // 0: no press recorded
    uint8_t button = 0;
    // The place of the first click of a run. Later clicks don't move it, so slow drift over many
    // clicks still ends the run.
    int32_t anchorX = 0;
    int32_t anchorY = 0;
};
TMultiClick sMultiClick;

// The button of a press or double click (0 left, 1 right, 2 middle), -1 for other messages.
int ButtonOf(uint32_t message) {
    switch (message) {
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        return 0;
    case kWMRButtonDown:
    case kWMRButtonDblClk:
        return 1;
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        return 2;
    default:
        return -1;
    }
}

void NoteClick(const TEventData& m) {
    // The casts to int16_t keep the sign: with the mouse captured, a pointer left of or above the
    // client area has negative coordinates, and 0xFFF6 must read as -10.
    const POINT at{static_cast<int16_t>(m.lParam & 0xFFFF),
                   static_cast<int16_t>((m.lParam >> 16) & 0xFFFF)};
    CountMultiClick(m.message, at, m.time, m.hwnd);
}

// The step doubles for each 5 pixels: a distance of 0 to 4 gives 1, 12 gives 4 (two doublings),
// and from 20 on it is 16. The early return keeps the shift small for very large distances.
// Callers pass a distance above zero.
int32_t AutoScrollStep(int32_t distance) {
    const int32_t doublings = distance / kAutoScrollPixelsPerDoubling;
    if (doublings >= 5) return kAutoScrollMaxStep;
    return std::min(1 << doublings, kAutoScrollMaxStep);
}

// The rectangle from the view's coordinates into the other view's, as whole pixels.
void CarryRect(CView* from, CView* to, const TRect& r, int32_t out[4]) {
    TPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    if (from && from != to) from->TransformPoints(corners, to, 2);
    // A transformation may swap the corners, so the edges are sorted again. The result is left,
    // top, right, bottom with left <= right and top <= bottom, which the std::clamp calls in
    // AutoScroll depend on.
    out[0] = WholePixels(std::min(corners[0].x, corners[1].x));
    out[1] = WholePixels(std::min(corners[0].y, corners[1].y));
    out[2] = WholePixels(std::max(corners[0].x, corners[1].x));
    out[3] = WholePixels(std::max(corners[0].y, corners[1].y));
}

// Held views go through this before use, since a ZombieHold keeps the pointer testable but does
// not promise that the view is still usable. Null means it must not be touched.
CView* Living(CView* view) {
    return static_cast<CView*>(CObject::TestZombie(view));
}

} // namespace

// This tracker follows nothing: it has no window, so WaitForChange answers kTrackReleased at once
// and MouseEvent turns messages away.
CMouseTracker::CMouseTracker(const CObject* owner) : CObject(owner) {
    ended = true;
}

CMouseTracker::CMouseTracker(CView* view, uint8_t button, const TPoint& where, uint32_t time,
                             uint8_t modifiers, int16_t thresholdPixels, TEventData* event) {
    SetUp(view, button, where, time, modifiers, thresholdPixels, event);
}

CMouseTracker::CMouseTracker(CView* view, uint8_t button, const TPoint& where, uint8_t modifiers,
                             int16_t thresholdPixels, TEventData* event) {
    SetUp(view, button, where, HostTickCount(), modifiers, thresholdPixels, event);
}

CMouseTracker::CMouseTracker(CView* view, const TPoint& where, uint8_t modifiers,
                             int16_t thresholdPixels, TMessage* m) {
    SetUp(view, kTrackMessageButtons, where, HostTickCount(), modifiers, thresholdPixels, nullptr);
    if (m) {
        // The reference is taken after SetUp. If SetUp raises, the destructor doesn't run, and a
        // reference taken earlier would never be given back.
        m->AddRef();
        message = m;
    }
}

void CMouseTracker::SetUp(CView* view, uint8_t button, const TPoint& where, uint32_t time,
                          uint8_t modifiers, int16_t thresholdPixels, TEventData* event) {
    // Everything that may fail comes before the tracker holds anything.
    if (!view) ThrowError(kStatusMissing);
    // A view that is in no window, or whose window shows in no platform window, can't be tracked
    // and raises an error.
    CView* window = view->GetWindow();
    if (!window) ThrowError(kStatusMissing);
    const HWND hwnd = PlatformWindowOf(window);
    if (!hwnd) ThrowMissingInterface(IID_IWinWindowAccess, "CMouseTracker");
    CaptureOnMainThread(hwnd, true);
    // Tells which way input arrives. The cancelling press in MouseEvent and everything in KeyEvent
    // act only for a tracker made off the main queue's thread; on that thread WaitForChange reads
    // such messages itself.
    onUserThread = !HostMainQueue().OnOwnerThread();

    // The same view is held twice because startView and trackedView are freed separately: SetView
    // replaces the second and leaves the first.
    view->ZombieHold();
    startView = view;
    view->ZombieHold();
    trackedView = view;
    window->ZombieHold();
    trackWindow = window;
    startPoint = currentPoint = where;
    downTime = time;
    buttons = button;
    TPoint pointSize;
    view->GetDevicePointSize(&pointSize);
    // The threshold is converted from pixels to the view's units, because MovementTest compares
    // points in view coordinates. Three pixels at a device point size of 0.75 make 2.25 before
    // rounding.
    threshold = {FxRoundToUnit(FixMul(static_cast<Fixed>(thresholdPixels) << 16, pointSize.x)),
                 FxRoundToUnit(FixMul(static_cast<Fixed>(thresholdPixels) << 16, pointSize.y))};
    // Until the pointer leaves the threshold, no movement is reported and nothing auto-scrolls.
    withinThreshold = true;
    buttonDown = true;
    startModifiers = currentModifiers = modifiers;
    // Only the pointer is kept, so the caller's event must stay valid for as long as GetOrigEvent
    // may be called.
    startEvent = event;
    autoScrollInterval = kAutoScrollStartMs;
    // The press point is also stored in window pixels, so that the position is usable before the
    // first message arrives.
    TPoint p = where;
    view->TransformPoints(&p, window, 1);
    platformH = WholePixels(p.x);
    platformV = WholePixels(p.y);
    if (gApplication) gApplication->SetMouseTracker(this);
}

CMouseTracker::~CMouseTracker() {
    // The background thread works through draggerCalls, so it must be stopped before the dragger
    // is released below.
    KillPreparation();
    // A newer tracker may have registered since; its registration must stay.
    if (gApplication && gApplication->MouseTracker() == this)
        gApplication->SetMouseTracker(nullptr);
    if (trackWindow) {
        if (const HWND hwnd = Hwnd()) {
            // An exception must not leave the destructor. It arrives as a counted object, so it
            // has to be released as well as caught.
            try {
                CaptureOnMainThread(hwnd, false);
            } catch (CException* e) {
                e->Release(); // the capture goes with the window anyway
            }
        }
    }
    if (CView* v = Living(trackedView)) v->InvalidateMousePos(true);
    // The gesture's cursor goes: the pointer's own is asked once the main loop runs again.
    PostCursorRefresh();
    ReleaseScrollers();
    if (dragger) dragger->Release();
    if (message) message->Release();
    for (CView* held : {startView, trackedView, trackWindow, dragStyleBaseView})
        if (held) CObject::ZombieFree(held);
}

// The handle is looked up afresh on each call. Callers must be ready for null even though SetUp
// found a window, because the window may go during the gesture.
HWND CMouseTracker::Hwnd() const {
    CView* window = Living(trackWindow);
    return window ? PlatformWindowOf(window) : nullptr;
}

// ---- positions ----

TPoint CMouseTracker::PlatformToView(CView* view) const {
    // Whole pixels become 16.16 values by the shift. With the window itself or null as the view,
    // the result stays in window coordinates.
    TPoint p{static_cast<Fixed>(platformH) << 16, static_cast<Fixed>(platformV) << 16};
    if (trackWindow && view && view != trackWindow) trackWindow->TransformPoints(&p, view, 1);
    return p;
}

void CMouseTracker::StorePosition(const TEventData* m) {
    POINT at{static_cast<int16_t>(m->lParam & 0xFFFF),
             static_cast<int16_t>((m->lParam >> 16) & 0xFFFF)};
    const HWND hwnd = Hwnd();
    // A message's coordinates are relative to its own window. Point (10, 5) in a child placed at
    // (100, 50) is stored as (110, 55). A message without a window is taken as it stands.
    if (m->hwnd && hwnd && m->hwnd != hwnd) MapWindowPoints(m->hwnd, hwnd, &at, 1);
    platformH = at.x;
    platformV = at.y;
}

// Gives the position in coordinates of the tracked window, not of the tracked view. It raises an
// error when the window is gone rather than hand out an old position.
void CMouseTracker::TrackViewMousePos(TPoint* out, bool pinned) {
    if (!Living(trackWindow)) ThrowError(kStatusMissing);
    if (!Hwnd()) ThrowMissingInterface(IID_IWinWindowAccess, "CMouseTracker::TrackViewMousePos");
    int32_t h = platformH, v = platformV;
    if (pinned) {
        // Pinning holds the pointer within the scroll area, along the axes that have a scroller.
        // std::clamp needs its upper limit not below its lower one; with an empty area such as 100
        // to 99 the std::max makes both 100.
        if (scrollerH) h = std::clamp(h, scrollRect[0], std::max(scrollRect[0], scrollRect[2]));
        if (scrollerV) v = std::clamp(v, scrollRect[1], std::max(scrollRect[1], scrollRect[3]));
    }
    *out = {static_cast<Fixed>(h) << 16, static_cast<Fixed>(v) << 16};
}

// Compares the stored position and the given modifiers with the last ones noted, updates them and
// returns flags for what differs. Call StorePosition first, or the old position is tested again.
uint16_t CMouseTracker::MovementTest(uint8_t modifiers) {
    uint16_t flags = 0;
    if (modifiers != currentModifiers) {
        currentModifiers = modifiers;
        flags |= kTrackModifiersChanged;
    }
    CView* view = Living(trackedView);
    // Modifiers are handled before this test, so their change is reported even while the view is
    // hidden. Movement is not, and currentPoint then keeps its old value.
    if (!view || !view->VisibleOnScreen() || view->IsHidden()) return flags;
    const TPoint p = PlatformToView(view);
    // Each axis is tested by itself, and an offset exactly equal to the threshold still counts as
    // within. Once crossed the threshold stays crossed, so going back to the press point is
    // reported as a movement.
    if (withinThreshold) {
        if (std::abs(p.x - startPoint.x) <= threshold.x &&
            std::abs(p.y - startPoint.y) <= threshold.y)
            return flags;
        withinThreshold = false;
    }
    // Moves that come out at the same view point set no flag, so they don't wake the caller.
    if (!(p == currentPoint)) {
        currentPoint = p;
        flags |= kTrackMoved;
    }
    return flags;
}

// The position is stored and tested before the flags are chosen, so a release far from the press
// counts as having crossed the threshold even if no move came between.
uint16_t CMouseTracker::UpMessage(const TEventData* m) {
    StorePosition(m);
    uint16_t flags = MovementTest(currentModifiers);
    // A release that never left a threshold above zero cancels the gesture, while with a zero
    // threshold it is a plain release. With trackForever a release is reported only if the button
    // was noted as down, so a second one adds nothing.
    if (withinThreshold && (threshold.x || threshold.y))
        flags |= kTrackCancelled;
    else if (!trackForever)
        flags |= kTrackReleased;
    else if (buttonDown)
        flags |= kTrackReleasedForever;
    buttonDown = false;
    return flags;
}

// ---- waiting ----

bool CMouseTracker::PeekForTracking(TEventData* out) {
    TRunPermissionGap gap;
    // The tracked window's messages come before those of the thread's other windows. The handle is
    // tested first because PeekMessageW takes a null window to mean no filter. The message stays
    // queued; WaitForChange decides whether to remove it.
    const HWND hwnd = Hwnd();
    if (hwnd && PeekMessageW(out, hwnd, 0, 0, kPMNoRemove)) return true;
    return PeekMessageW(out, nullptr, 0, 0, kPMNoRemove);
}

void CMouseTracker::WaitForInput() {
    // The slice limits the wait, so the loop comes round regularly to look at the button and at
    // changeFlags even when no message arrives.
    uint32_t timeout = kTimeSliceMs;
    if (autoScrolling) {
        // The signed difference stays right when the tick count wraps: with the step due at 0x10
        // and the clock at 0xFFFFFFF0, 32 ms are left.
        const auto left = static_cast<int32_t>(nextAutoScroll - HostTickCount());
        timeout = left > 0 ? static_cast<uint32_t>(left) : 0;
    }
    if (CLoom::sInhibitThreads > 0) timeout = std::min<uint32_t>(timeout, 1);
    if (HostMainQueue().OnOwnerThread()) {
        TRunPermissionGap gap;
        HostMainQueue().MsgWait(nullptr, 0, timeout, kQSAllInput);
        return;
    }
    // Another thread's own queue sees no mouse: it waits for the slice, and the main thread's
    // MouseEvent gathers the changes meanwhile.
    if (gLoom && gLoom->ThisThread() && gLoom->HoldsRunPermission())
        gLoom->ThisThread()->WaitTill(HostTickCount() + std::max<uint32_t>(timeout, 1));
}

// Takes messages one at a time until there is something to report, or makes a single pass when
// noWait is set. Release and cancellation set ended. Flags gathered by the event handlers are
// added on each pass.
uint16_t CMouseTracker::WaitForChange() {
    if (!trackWindow) return kTrackReleased; // a tracker that follows nothing has ended
    if (!areasValid) ComputeAutoScrollAreas();
    // Flags gathered since the last call are taken over and cleared, so they are reported once.
    uint16_t result = changeFlags;
    changeFlags = 0;
    // If the pointer is already outside the area on entry, an empty queue must lead on to
    // AutoScroll below. Otherwise the loop waits and starts again from the top.
    const bool dueOnEntry = AutoScrollDue();
    for (;;) {
        TEventData m;
        bool stop = false;
        // This is the button's state at this moment and may run ahead of the queue, where the
        // release can still be waiting. That is why upQueued is checked before a move is taken for
        // a release.
        const bool buttonGone = !(HostAsyncKeyState(buttons & kTrackRightButton  ? kVKRButton
                                                    : buttons & kTrackLeftButton ? kVKLButton
                                                                                 : kVKMButton) &
                                  kKeyStateDown);
        if (PeekForTracking(&m)) {
            const uint32_t up = UpButton();
            TEventData queuedUp;
            const bool upQueued = PeekMessageW(&queuedUp, nullptr, up, up, kPMNoRemove) != 0;
            // An ordinary release stays in the queue for whoever reads it after the gesture. With
            // trackForever the tracking goes on, and a release left there would be found again on
            // the next pass, so it is removed.
            if (m.message != up || trackForever)
                PeekMessageW(&m, m.hwnd, m.message, m.message, kPMRemove);
            // With the button up and no release queued, the release went elsewhere. The move
            // stands in for it, and its lParam holds the position in the same form.
            if (m.message == kWMMouseMove && buttonGone && !upQueued) m.message = up;
            if (m.message == kWMMouseMove) {
                StorePosition(&m);
                result |= MovementTest(VHModifierState());
                if (gLoom) {
                    POINT screen{platformH, platformV};
                    if (const HWND hwnd = Hwnd()) ClientToScreen(hwnd, &screen);
                    gLoom->SetMousePosition(screen.x, screen.y);
                }
                // Drag style: under another scroll view the areas are found again. Where no
                // view scrolls (beyond the window's edge, over its frame) the last ones stay,
                // so that holding the pointer past the edge goes on scrolling.
                if (dragStyleAutoScrolling && dragStyleScrollView && areasValid) {
                    CView* under = ViewUnderMouse();
                    if (under && under != dragStyleScrollView &&
                        !dragStyleScrollView->ContainsView(under) && ScrollsAbove(under))
                        ComputeAutoScrollAreas();
                }
            } else if (m.message == up) {
                result |= UpMessage(&m);
                stop = true;
            } else if (IsEscape(m) || m.message == CancelButton()) {
                // The message was removed from the queue above, so the key or press that cancels
                // the gesture does not also act on a view.
                result |= kTrackCancelled;
                cancelledByUser = true;
                stop = true;
            } else if (IsKeyboardMessage(m.message)) {
                KeyMessage(m);
            } else if (m.message != DownButton()) {
                // Other messages, such as paints and timers, are dispatched so that the windows go
                // on working during the gesture. Their handlers may add to changeFlags, which is
                // collected after this block. A further press of the tracked button is not
                // dispatched.
                CDispatcher* dispatcher = gApplication ? gApplication->Dispatcher() : nullptr;
                if (dispatcher)
                    dispatcher->Dispatch(&m);
                else
                    DispatchMessageW(&m);
            }
        } else if (!noWait && !(result | changeFlags)) {
            // Nothing waits and the button is up already (its release went elsewhere, or came
            // before the drag began): no release is coming, so the drag ends here rather than
            // waiting without end.
            if (buttonGone && !trackForever) {
                // The same choice as in UpMessage: a pointer that never left a threshold above
                // zero means cancelled.
                result |= withinThreshold && (threshold.x || threshold.y) ? kTrackCancelled
                                                                          : kTrackReleased;
                buttonDown = false;
                break;
            }
            if (!dueOnEntry) {
                WaitForInput();
                continue;
            }
            // Held beyond the area: wait for the next step rather than spin.
            if (autoScrolling && static_cast<int32_t>(HostTickCount() - nextAutoScroll) < 0)
                WaitForInput();
        }
        result |= changeFlags;
        changeFlags = 0;
        if (stop) break;
        if (!(result & (kTrackReleased | kTrackCancelled))) result |= AutoScroll();
        if (result || noWait) break;
    }
    if (result & (kTrackReleased | kTrackCancelled)) ended = true;
    // With a dragger made, the first reported movement starts the drag. RunDrag takes over the
    // rest of the gesture, so the result says released and the tracker has ended when this
    // returns.
    if (draggerCalls && (result & kTrackMoved) && !(result & kTrackCancelled)) {
        draggerCalls->SetSourceView(Living(trackedView));
        // The background thread is stopped before DragPrepared is asked, so that two threads never
        // prepare at once. Whatever it didn't finish is prepared here.
        KillPreparation();
        if (!draggerCalls->DragPrepared()) draggerCalls->PrepareDrag(false);
        draggerCalls->RunDrag(this);
        result |= kTrackReleased;
        ended = true;
    }
    return result;
}

// ---- auto-scrolling ----

bool CMouseTracker::AutoScrollDue() const {
    // Uses the raw position, without pinning, and counts the edges as inside. The answer only
    // steers the loop in WaitForChange; AutoScroll decides for itself whether to scroll.
    if (noAutoScrolling || withinThreshold) return false;
    return platformH < scrollRect[0] || platformH > scrollRect[2] || platformV < scrollRect[1] ||
           platformV > scrollRect[3];
}

uint16_t CMouseTracker::AutoScroll() {
    if (noAutoScrolling || withinThreshold) return 0;
    int32_t h = platformH, v = platformV;
    if (pinAutoScrolling) {
        if (CView* view = Living(trackedView)) {
            TRect frame;
            view->DispatchSizeInfo(CView::kSizeFrame, &frame);
            int32_t r[4];
            CarryRect(view->SuperView(), trackWindow, frame, r);
            // The margin limits how far out the pointer counts, and so how large the steps get:
            // with the frame's right edge at 300, a pointer at 900 is treated as being at 320.
            h = std::clamp(h, r[0] - kPinMarginPixels, r[2] + kPinMarginPixels);
            v = std::clamp(v, r[1] - kPinMarginPixels, r[3] + kPinMarginPixels);
        }
    }
    // Coming back inside stops the scrolling, so the next time out begins again with the full 200
    // ms delay.
    if (h >= scrollRect[0] && h <= scrollRect[2] && v >= scrollRect[1] && v <= scrollRect[3]) {
        autoScrolling = false;
        return 0;
    }
    const uint32_t now = HostTickCount();
    // The first pass outside only starts the clock, so brushing past the edge does not scroll.
    if (!autoScrolling) {
        autoScrolling = true;
        autoScrollInterval = kAutoScrollStartMs;
        nextAutoScroll = now + autoScrollInterval;
        return 0;
    }
    // The signed difference keeps the comparison right when the tick count wraps.
    if (static_cast<int32_t>(now - nextAutoScroll) < 0) return 0;
    autoScrollInterval = autoScrollInterval <= 2 * kAutoScrollShrinkMs
                             ? 0
                             : autoScrollInterval - kAutoScrollShrinkMs;
    // The next step is counted from now rather than from when this one was due, so steps that come
    // late are not made up in a burst.
    nextAutoScroll = now + autoScrollInterval;
    bool scrolled = false;
    // Steps towards the low edge are negative. With the high edge at 299, a pointer at 307 is 8
    // pixels out and gives a step of 2; with the low edge at 100, a pointer at 92 gives -2.
    const auto scrollAxis = [&](ISorvexScrollEvents* scroller, int32_t axis, int32_t at,
                                int32_t low, int32_t high) {
        if (!scroller) return;
        int32_t step = 0;
        if (at < low) step = -AutoScrollStep(low - at);
        if (at > high) step = AutoScrollStep(at - high);
        if (!step) return;
        scroller->StepScroll(nullptr, axis, step, currentModifiers, 0);
        scrolled = true;
    };
    scrollAxis(scrollerH, kScrollAxisH, h, scrollRect[0], scrollRect[2]);
    scrollAxis(scrollerV, kScrollAxisV, v, scrollRect[1], scrollRect[3]);
    if (!scrolled) return 0;
    // The view's content moved under a resting pointer, so the same pixel is now another point of
    // the view. That is why a scroll is reported as a movement.
    if (CView* view = Living(trackedView)) currentPoint = PlatformToView(view);
    return kTrackMoved;
}

// Searches from the base view if one is set and still living, else from the tracked view. With no
// hit it returns the view it searched from; null means neither view is living.
CView* CMouseTracker::ViewUnderMouse() const {
    CView* from = Living(dragStyleBaseView);
    if (!from) from = Living(trackedView);
    if (!from) return nullptr;
    TViewHitTest test;
    test.point = PlatformToView(from);
    test.message = kHitTestEveryView;
    CView* under = from->FindViewAt(&test, kHierIterAllLevels, kHitStartsHit);
    return under ? under : from;
}

// Climbs from the view to its window, the window itself left out, and is true once a view offers
// scroll events for either axis. The interface is acquired only as a test and released again by
// its TempRef.
bool CMouseTracker::ScrollsAbove(CView* under) {
    CView* window = under->GetWindow();
    for (CView* v = under; v && v != window; v = v->SuperView()) {
        TempRef<ISorvexScrollableView> provider;
        if (!provider.AcquireFrom(v->UnknownInterface(), IID_ISorvexScrollableView)) continue;
        for (const int32_t axis : {kScrollAxisH, kScrollAxisV}) {
            TempRef<IVLUnknown> events(
                provider->AcquireAxisInterface(axis, IID_ISorvexScrollEvents));
            if (events) return true;
        }
    }
    return false;
}

void CMouseTracker::ReleaseScrollers() {
    if (scrollerH) scrollerH->Release();
    if (scrollerV) scrollerV->Release();
    // Clearing the pointers lets this be called again without releasing a scroller twice.
    scrollerH = scrollerV = nullptr;
}

// Only marks the areas as out of date. The old scrollers and rectangle stay in use until they are
// computed again.
void CMouseTracker::ForgetAreas() {
    areasValid = false;
}

// Climbs from the inner views outwards and gives each axis to the first view that scrolls it. An
// inner view that scrolls sideways and an outer one that scrolls up and down can therefore share
// the job.
void CMouseTracker::ComputeAutoScrollAreas() {
    ReleaseScrollers();
    scrollRect[0] = scrollRect[1] = kNoAreaMin;
    scrollRect[2] = scrollRect[3] = kNoAreaMax;
    autoScrollInterval = kAutoScrollStartMs;
    autoScrolling = false;
    // Set before the early return, so that finding nothing to scroll is remembered too and not
    // searched for on each wait.
    areasValid = true;
    CView* start = Living(trackedView);
    if (!start || !trackWindow) return;
    CView* stopAt = nullptr;
    if (dragStyleAutoScrolling) {
        // From the view under the mouse up to (not including) its window.
        start = ViewUnderMouse();
        // The start can't be null here: the tracked view was found living above, and
        // ViewUnderMouse falls back to it.
        stopAt = start->GetWindow();
        dragStyleScrollView = nullptr;
    }
    for (CView* v = start; v && v != stopAt && !(scrollerH && scrollerV); v = v->SuperView()) {
        TempRef<ISorvexScrollableView> provider;
        if (!provider.AcquireFrom(v->UnknownInterface(), IID_ISorvexScrollableView)) continue;
        ISorvexScrollEvents* h = nullptr;
        ISorvexScrollEvents* vert = nullptr;
        if (!scrollerH)
            h = static_cast<ISorvexScrollEvents*>(
                provider->AcquireAxisInterface(kScrollAxisH, IID_ISorvexScrollEvents));
        if (!scrollerV)
            vert = static_cast<ISorvexScrollEvents*>(
                provider->AcquireAxisInterface(kScrollAxisV, IID_ISorvexScrollEvents));
        if (!h && !vert) continue;
        int32_t r[4];
        TRect area;
        if (dragStyleAutoScrolling) {
            CView* tracked = Living(trackedView);
            tracked->DispatchSizeInfo(CView::kSizeFrame, &area);
            TPoint corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
            // The frame is in the parent's coordinates, so it is carried from the parent to the
            // scrolling view before it is narrowed to what that view shows.
            if (tracked->SuperView()) tracked->SuperView()->TransformPoints(corners, v, 2);
            area = TRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            TRect free = area;
            if (provider->AutoScrollFreeRect(&area, &free)) {
                area = free;
            } else {
                // The view's own bounds are its visible area.
                const TRect own = v->Bounds();
                area.left = std::max(area.left, own.left);
                area.top = std::max(area.top, own.top);
                area.right = std::min(area.right, own.right);
                area.bottom = std::min(area.bottom, own.bottom);
            }
            CarryRect(v, trackWindow, area, r);
            // The innermost scrolling view is remembered; WaitForChange compares the view under
            // the pointer with it to tell when the areas must be found again.
            if (!dragStyleScrollView) dragStyleScrollView = v;
        } else {
            CView* frameOwner = v->SuperView();
            if (provider->AutoScrollFreeRect(nullptr, &area)) {
                TPoint corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
                if (frameOwner) v->TransformPoints(corners, frameOwner, 2);
                area = TRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            } else {
                v->DispatchSizeInfo(CView::kSizeFrame, &area);
            }
            CarryRect(frameOwner ? frameOwner : v, trackWindow, area, r);
            // The right and bottom edges become the last pixels inside, because AutoScroll counts
            // a position on the edge as inside. An area from 100 to 300 is kept as 100 to 299, and
            // scrolling is due from 300 on.
            r[2] -= 1;
            r[3] -= 1;
        }
        // The acquired reference passes to the tracker here and is given back by ReleaseScrollers.
        // Only this axis's edges are set, since the other may belong to another view.
        if (h) {
            scrollerH = h;
            scrollRect[0] = r[0];
            scrollRect[2] = r[2];
        }
        if (vert) {
            scrollerV = vert;
            scrollRect[1] = r[1];
            scrollRect[3] = r[3];
        }
    }
}

// ---- messages from the dispatcher ----

bool CMouseTracker::MouseEvent(TEventData* m) {
    // Returns true when the tracker has taken the message. Position, modifiers and click count are
    // updated for each mouse message that passes these two tests, even when the answer is false.
    if (Ended() || !trackWindow) return false;
    if (m->message < kWMMouseFirst || m->message > kWMMouseFirst + 0x0D) return false;
    StorePosition(m);
    const uint8_t modifiers = ModifiersOf(m->wParam);
    if (gModifierStateNoted) gModifierStateNoted(modifiers); // the application's state
    changeFlags |= MovementTest(modifiers);
    NoteClick(*m);
    // The other button calls the gesture off; a main-thread tracker takes that press itself.
    if (onUserThread && m->message == CancelButton()) {
        changeFlags |= kTrackCancelled;
        cancelledByUser = true;
        return true;
    }
    if (m->message == kWMMouseMove) {
        const uint32_t up = UpButton();
        TEventData queued;
        const WPARAM held = buttons & kTrackRightButton  ? kMKRButton
                            : buttons & kTrackLeftButton ? kMKLButton
                                                         : kMKMButton;
        // As in WaitForChange, a move without the button held and with no release queued stands in
        // for the lost release.
        if (buttonDown && !(m->wParam & held) &&
            !PeekMessageW(&queued, nullptr, up, up, kPMNoRemove))
            changeFlags |= UpMessage(m);
        return true;
    }
    if (m->message == UpButton()) {
        changeFlags |= UpMessage(m);
        return true;
    }
    // A new press counts only after a release has been noted, which matters when tracking goes on
    // beyond the release.
    if (m->message == DownButton() && !buttonDown) {
        changeFlags |= kTrackPressedAgain;
        buttonDown = true;
        return true;
    }
    // Double clicks are taken so that no view acts on them during the gesture; other messages go
    // back to the caller.
    return IsDoubleClick(m->message);
}

bool CMouseTracker::CharEvent(const TChar& c, uint8_t modifiers) {
    if (Ended()) return false;
    // An unwanted character is answered with a beep and still counts as taken, so it isn't typed
    // into a view during the gesture.
    if (!wantChars) {
        VHBeep();
        return true;
    }
    // One character is kept. If two arrive before WaitForChange collects the flags, the second
    // replaces the first.
    typedChar = c;
    changeFlags |= kTrackCharTyped;
    if (modifiers != currentModifiers) {
        currentModifiers = modifiers;
        changeFlags |= kTrackModifiersChanged;
    }
    return true;
}

bool CMouseTracker::KeyEvent(TEventData* m) {
    // A tracker on the main queue's thread turns keys away here, as it reads them from the queue
    // in WaitForChange.
    if (!onUserThread || Ended() || !trackWindow || !IsKeyboardMessage(m->message)) return false;
    if (IsEscape(*m)) {
        changeFlags |= kTrackCancelled;
        cancelledByUser = true;
    } else {
        KeyMessage(*m);
    }
    return true;
}

bool CMouseTracker::IsEscape(const TEventData& m) {
    // With Alt held, Escape arrives as a system key press, which counts as well.
    return (m.message == kWMKeyDown || m.message == kWMSysKeyDown) && m.wParam == kVKEscape;
}

void CMouseTracker::KeyMessage(const TEventData& m) {
    if (m.message == kWMChar || m.message == kWMSysChar) {
        // Without WantChars the key that typed it was refused already.
        if (wantChars) {
            TChar c{};
            c = static_cast<unsigned short>(m.wParam);
            CharEvent(c, VHModifierState());
        }
        return;
    }
    // Releases and dead keys are taken silently, and so are the modifiers, which are held with
    // the mouse for what they mean to the gesture.
    if (m.message != kWMKeyDown && m.message != kWMSysKeyDown) return;
    if (IsModifierKey(m.wParam)) return;
    if (wantChars)
        TranslateMessage(&m); // the character comes as a message of its own
    else if (!(m.lParam & kKeyWasDown))
        VHBeep(); // once for a key held down, not at each of its repeats
}

void CMouseTracker::SetView(CView* view) {
    if (!view) ThrowError(kStatusMissing);
    // The view and its window are checked before anything changes, so a refused view leaves the
    // tracker as it was.
    CView* window = view->GetWindow();
    if (!window) ThrowError(kStatusMissing);
    if (window != trackWindow) {
        const HWND to = PlatformWindowOf(window);
        if (!to) ThrowMissingInterface(IID_IWinWindowAccess, "CMouseTracker::SetView");
        const HWND from = Hwnd();
        POINT at{platformH, platformV};
        if (from) {
            // The stored position belongs to the old window, so it is mapped to the new one before
            // that becomes trackWindow.
            MapWindowPoints(from, to, &at, 1);
            CaptureOnMainThread(from, false);
        }
        CaptureOnMainThread(to, true);
        platformH = at.x;
        platformV = at.y;
        window->ZombieHold();
        if (trackWindow) CObject::ZombieFree(trackWindow);
        trackWindow = window;
    }
    // The new hold is taken before the old one is given up, so passing the view already tracked
    // never leaves it without a hold.
    view->ZombieHold();
    if (trackedView) CObject::ZombieFree(trackedView);
    trackedView = view;
    currentPoint = PlatformToView(view);
    ForgetAreas();
    // The pointer may not have moved, but its point in the new view is different, so the caller is
    // told to look again.
    changeFlags |= kTrackMoved;
}

void CMouseTracker::UseDragStyleAutoScrolling(bool on) {
    // Setting the same value again must not throw away areas that are still good.
    if (on == dragStyleAutoScrolling) return;
    dragStyleAutoScrolling = on;
    dragStyleScrollView = nullptr;
    ForgetAreas();
}

void CMouseTracker::SetDragStyleAutoScrollBaseView(CView* view) {
    // Null is allowed and makes ViewUnderMouse start from the tracked view again. As in SetView,
    // the new hold comes before the old one is freed.
    if (view) view->ZombieHold();
    if (dragStyleBaseView) CObject::ZombieFree(dragStyleBaseView);
    dragStyleBaseView = view;
    ForgetAreas();
}

// ---- buttons and clicks ----

uint32_t CMouseTracker::DownButton() const {
    // Tracking that was started from a message counts as the left button; what is neither left nor
    // right is the middle one.
    if (buttons == kTrackLeftButton || buttons == kTrackMessageButtons) return kWMLButtonDown;
    if (buttons == kTrackRightButton) return kWMRButtonDown;
    return kWMMButtonDown;
}

uint32_t CMouseTracker::UpButton() const {
    if (buttons == kTrackLeftButton || buttons == kTrackMessageButtons) return kWMLButtonUp;
    if (buttons == kTrackRightButton) return kWMRButtonUp;
    return kWMMButtonUp;
}

uint32_t CMouseTracker::CancelButton() const {
    // The right button cancels a gesture, except one made with the right button, which the left
    // cancels.
    return buttons == kTrackRightButton ? kWMLButtonDown : kWMRButtonDown;
}

int32_t CMouseTracker::ClickCount() {
    return sMultiClick.count;
}

void CMouseTracker::ResetMultiClick() {
    // CountMultiClick reads a time of 0 as no earlier press, so the next press counts as 1. Until
    // then ClickCount still gives the old count.
    sMultiClick.time = 0;
}

// Counts presses of one button that follow closely in time and place. Four quick clicks may arrive
// as press, double click, press, double click and give 1, 2, 3, 4. Time is measured from the
// previous press, distance from the first.
int32_t CountMultiClick(uint32_t message, POINT point, uint32_t time, HWND window) {
    TMultiClick& c = sMultiClick;
    const int button = ButtonOf(message);
    // Moves and releases leave the state alone, so NoteClick can pass on whatever mouse message it
    // gets.
    if (button < 0) return c.count;
    // For the second click the system's own judgement is taken, whatever the tests below would
    // say. Later double-click messages must pass those tests like plain presses.
    if (IsDoubleClick(message) && c.count < 2 && c.time != 0) {
        c.count = 2;
    } else if (window == c.window && button == c.button && c.time != 0 &&
               time - c.time < VHDoubleClickTicks() &&
               std::abs(point.x - c.anchorX) <= kMultiClickSlop &&
               std::abs(point.y - c.anchorY) <= kMultiClickSlop) {
        // The count stops at 127 rather than overflow its int8_t.
        if (c.count < INT8_MAX) ++c.count;
    } else {
        c.count = 1;
        c.anchorX = point.x;
        c.anchorY = point.y;
    }
    c.window = window;
    c.time = time;
    c.button = static_cast<uint8_t>(button);
    return c.count;
}

void CMouseTracker::GetOrigEvent(TEventData* out) const {
    // Without a start event the caller's structure is left untouched.
    if (startEvent && out) *out = *startEvent;
}

// ---- drags ----

CObject* CMouseTracker::NewDragger() {
    if (!gMakeTrackerDragger) ThrowError(kStatusMissing);
    IMouseTrackerDragger* calls = nullptr;
    CObject* made = gMakeTrackerDragger(this, &calls);
    // Both the object and its interface are needed. If only the object came back, it is released
    // before the error is raised, and the previous dragger stays in place.
    if (!made || !calls) {
        if (made) made->Release();
        ThrowError(kStatusMissing);
    }
    // The old preparation thread uses the old dragger, so it is stopped before that dragger is
    // released.
    KillPreparation();
    if (dragger) dragger->Release();
    dragger = made;
    // No reference is counted for this pointer; it is good only as long as dragger is held.
    draggerCalls = calls;
    return made;
}

namespace {

int32_t PrepareInBackground(int call, CGenericThread* thread) {
    if (call != kGenericThreadRun) return 0;
    // The thread's parameter is the draggerCalls pointer that StartPreparation passed. True marks
    // the background call; preparation on the tracker's own thread passes false.
    reinterpret_cast<IMouseTrackerDragger*>(thread->Param())->PrepareDrag(true);
    return 0;
}

} // namespace

void CMouseTracker::StartPreparation() {
    // Without a loom there are no background threads, so the preparation is done at once and the
    // caller waits for it. NewDragger must have run before, as draggerCalls is used untested.
    if (!gLoom) {
        draggerCalls->PrepareDrag(false);
        return;
    }
    dragThread = NewGenericThread(&PrepareInBackground, reinterpret_cast<uintptr_t>(draggerCalls),
                                  gLoom, 0, 0);
}

void CMouseTracker::KillPreparation() {
    if (!dragThread) return;
    CGenericThread* t = dragThread;
    // The field is cleared first, so a second call made while the thread is being killed finds
    // nothing to do.
    dragThread = nullptr;
    // A thread that has finished needs no kill, only the release of its reference.
    if (t->Pending()) t->Kill();
    t->Release();
}

void CMouseTracker::DragData(IVLUnknown* data, IFocus* focus, TValue* info, bool async) {
    NewDragger();
    // The data must be set before the preparation starts, since the background thread may run at
    // once. The drag itself begins later, in WaitForChange.
    draggerCalls->SetDragData(data, focus, info);
    if (async) StartPreparation();
}

void CMouseTracker::DragSelection(CSelection* selection, IFocus* focus, TValue* info, bool async) {
    NewDragger();
    draggerCalls->SetDragSelection(selection, focus, info);
    if (async) StartPreparation();
}

// Has no background preparation: WaitForChange prepares the drag just before running it.
void CMouseTracker::DragProperty(uint32_t tag, const TValue* value, RShape* shape, IFocus* focus) {
    NewDragger();
    draggerCalls->SetDragProperty(tag, value, shape, focus);
}

void CMouseTracker::AddToDragShape(RShape*, IFocus*) {}

void CMouseTracker::AddDragItem(TToken*) {}
