// Input: the hooks of each thread, capture, focus, leave tracking, the cursor, and the routing
// of the event source's input to the capture, focus or pointed window (with double clicks for
// classes that take them).
#include <algorithm>
#include <cstdlib>

#include "host/input/double_click_time.h"
#include "host/messages/event_source.h"
#include "host/messages/message_queue.h"
#include "host/kernel/thread.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_state.h"

// Keeps one shared record of the input state (hooks, capture, focus, active and tracked windows,
// cursor, last press) and uses it to address raw input to windows. The router that
// RouteInputToWindows installs has Target choose the window and rewrite the message, then posts
// the result to that window's queue. The window calls below change the same record under Lock().
// Messages and hook procedures run only after a function has let go of its own hold, since they
// may call back in here; the small helpers take no lock and rely on their callers for it.
struct THostHookTag {
    int32_t kind = 0;
    HOOKPROC procedure = nullptr;
    // A hook runs only in the chain of this thread; SetWindowsHookExW fills in the caller's own
    // thread when it is given zero.
    int32_t thread = 0;
};

namespace HostWindow {

namespace {

// The most hooks kept at once.
constexpr size_t kMaxHooks = 1024;

// Windows are kept as handles and looked up with Find at use, so a window may go away between two
// calls. ForgetInputOf clears the handles of one window.
struct TInput {
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND tracked = nullptr; // the window that hears when the pointer leaves it
    HWND active = nullptr;  // the active top-level
    HCURSOR cursor = nullptr;
    // Hooks in order of setting; each thread's chain runs from its newest.
    std::vector<std::unique_ptr<THostHookTag>> hooks;
    // The last button press, for double clicks.
    HWND lastWindow = nullptr;
    // Holds the press message itself, not a button number, and always the single press, even when
    // that press went out as a double click.
    uint32_t lastButton = 0;
    uint32_t lastTime = 0;
    POINT lastPoint;
    bool lastWasDouble = false;
};

TInput& Input() {
    // Made on first use and never deleted, so the record can still be used while static objects
    // are destroyed at exit.
    static auto* input = new TInput;
    return *input;
}

bool IsKnownHook(int32_t kind) {
    return kind == kWHMouse || kind == kWHKeyboard || kind == kWHGetMessage || kind == kWHMsgFilter;
}

// The chain of the calling thread for a kind, newest first.
std::vector<HHOOK> Chain(int32_t kind, int32_t thread) {
    std::vector<HHOOK> chain;
    const auto& hooks = Input().hooks;
    // Hooks A, B and C set in that order for one thread and kind come out as C, B, A. The handles
    // point into the stored hooks, so use the result only while the lock is held.
    for (auto at = hooks.rbegin(); at != hooks.rend(); ++at)
        if ((*at)->kind == kind && (*at)->thread == thread) chain.push_back(at->get());
    return chain;
}

// Compares addresses without reading through the handle, so a handle that was already unhooked can
// be passed; the answer is then null.
HOOKPROC ProcedureOf(HHOOK hook) {
    for (const auto& entry : Input().hooks)
        if (entry.get() == hook) return entry->procedure;
    return nullptr;
}

bool IsButtonDown(uint32_t message) {
    return message == kWMLButtonDown || message == kWMRButtonDown || message == kWMMButtonDown;
}

// Turns a second press of the same button on the same window, soon and near enough, into a
// double click. Every window's presses are paired here, as only the pointer's place on the
// window (its frame or its inside, known when the message is taken) tells whether the window
// has it: its frame always does, its inside when its class takes double clicks (the message's
// preparation turns the others back into presses).
void MakeDoubleClick(TWindow* target, THostMessage* m, POINT screen) {
    TInput& input = Input();
    // Moves and releases leave the record of the last press alone, so they do not break a pair.
    if (!IsButtonDown(m->message)) return;
    // Half the metric counts to either side, the limit included: a metric of 4 gives a reach of 2,
    // so presses at x 100 and 102 pair, while 100 and 103 do not.
    const int32_t reachX = HostSystemMetric(kSMCxDoubleClk) / 2;
    const int32_t reachY = HostSystemMetric(kSMCyDoubleClk) / 2;
    // A press that completed a double click cannot start another: four quick presses on one spot
    // give press, double click, press, double click.
    const bool again = !input.lastWasDouble && input.lastWindow == target->handle &&
                       input.lastButton == m->message &&
                       m->time - input.lastTime < HostDoubleClickMilliseconds() &&
                       std::abs(screen.x - input.lastPoint.x) <= reachX &&
                       std::abs(screen.y - input.lastPoint.y) <= reachY;
    input.lastWindow = target->handle;
    // Must be stored before the message is raised by 2 below, or the next press would be compared
    // with a double-click message.
    input.lastButton = m->message;
    input.lastTime = m->time;
    input.lastPoint = screen;
    input.lastWasDouble = again;
    // The double-click messages follow their presses: down + 2.
    if (again) m->message += 2;
}

// Picks the window of the input and turns its point; answers the window's queue or null.
std::shared_ptr<THostMessageQueue> Target(THostMessage* m) {
    // The router already holds this lock; taking it again works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TInput& input = Input();
    if (IsKeyboardMessage(m->message)) {
        TWindow* target = Find(input.focus);
        if (!target) {
            // Without a focus the active window hears the keys, as system keys (so that the
            // frame's shortcuts work while no window of it has the focus); no characters.
            const bool key = m->message == kWMKeyDown || m->message == kWMKeyUp ||
                             m->message == kWMSysKeyDown || m->message == kWMSysKeyUp;
            target = key ? Find(input.active) : nullptr;
            if (!target) return nullptr;
            // Only the message number changes here; the system key messages pass as they are.
            if (m->message == kWMKeyDown) m->message = kWMSysKeyDown;
            if (m->message == kWMKeyUp) m->message = kWMSysKeyUp;
        }
        m->window = reinterpret_cast<uintptr_t>(target->handle);
        return target->queue;
    }
    if (m->message < kWMMouseFirst || m->message > kWMMouseLast) return nullptr;
    const POINT screen{m->point.x, m->point.y};
    const HWND pointed = WindowFromPoint(screen);
    // Leave tracking comes before the capture is looked at, so a tracked window hears of the leave
    // even while another window holds the mouse.
    if (TWindow* tracked = Find(input.tracked)) {
        POINT local = screen;
        const POINT origin = ClientOriginOnScreen(tracked);
        local.x -= origin.x;
        local.y -= origin.y;
        // The window's own frame counts as outside. With the client origin at x 300 and a width of
        // 200, screen x 499 becomes 199 and is inside, while 500 becomes 200 and is a leave.
        const bool inside = local.x >= 0 && local.y >= 0 &&
                            local.x < tracked->client.right - tracked->client.left &&
                            local.y < tracked->client.bottom - tracked->client.top;
        if (pointed != tracked->handle || !inside) {
            // One request gives one notice: the window must call TrackMouseEvent again to hear of
            // the next leave.
            input.tracked = nullptr;
            tracked->queue->Post(reinterpret_cast<uintptr_t>(tracked->handle), kWMMouseLeave, 0, 0);
        }
    }
    // A window with the capture gets the input wherever the pointer is, without the checks for
    // disabled windows below.
    TWindow* target = Find(input.capture);
    if (!target) {
        target = Find(pointed);
        // A press on a disabled top-level, such as the owner of a modal window, goes to its
        // enabled pop-up. Moves, releases and the wheel are not passed on this way.
        if (target && (TopLevelOf(target)->style & kWSDisabled) && IsButtonDown(m->message))
            target = Find(GetWindow(TopLevelOf(target)->handle, kGWEnabledPopup));
        if (!target || (target->style & kWSDisabled)) return nullptr;
    }
    // The other mouse messages get client coordinates: screen (310, 225) with the client origin at
    // (300, 200) becomes (10, 25). Under capture they can be negative. The wheel keeps the lParam
    // it came with.
    if (m->message != kWMMouseWheel) {
        const POINT origin = ClientOriginOnScreen(target);
        m->lParam = PackWords(screen.x - origin.x, screen.y - origin.y);
        MakeDoubleClick(target, m, screen);
    }
    m->window = reinterpret_cast<uintptr_t>(target->handle);
    // The shared pointer keeps the queue alive after the lock is released, even if the window is
    // destroyed before the router posts.
    return target->queue;
}

} // namespace

// Only clears the record and sends no notices. Dropping lastWindow also keeps a later window with
// the same handle value from completing the old window's double click.
void ForgetInputOf(HWND handle) {
    TInput& input = Input();
    if (input.focus == handle) input.focus = nullptr;
    if (input.capture == handle) input.capture = nullptr;
    if (input.tracked == handle) input.tracked = nullptr;
    if (input.active == handle) input.active = nullptr;
    if (input.lastWindow == handle) input.lastWindow = nullptr;
}

// Gives the leave notice at once instead of at the next mouse message in Target, and only when the
// tracked window belongs to this top-level.
void PointerLeftTopLevel(HWND topLevel) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TInput& input = Input();
    TWindow* tracked = Find(input.tracked);
    TWindow* top = Find(topLevel);
    if (!tracked || !top || TopLevelOf(tracked) != top) return;
    input.tracked = nullptr;
    tracked->queue->Post(reinterpret_cast<uintptr_t>(tracked->handle), kWMMouseLeave, 0, 0);
}

HWND ActiveWindowHandle() {
    return Input().active;
}

// Only stores the handle, without a lock; ActivateTopLevel calls it under Lock() and sends the
// activation messages itself.
void SetActiveWindowHandle(HWND window) {
    Input().active = window;
}

LRESULT RunHooks(int32_t kind, int32_t code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC first = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        const auto chain = Chain(kind, HostCurrentThreadId());
        // Only the newest hook is called from here; the older ones run if it calls CallNextHookEx.
        // The procedure is copied out because the hook may be removed once the lock is released.
        if (!chain.empty()) first = chain.front()->procedure;
    }
    return first ? first(code, wParam, lParam) : 0;
}

bool HasHooks(int32_t kind) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const int32_t thread = HostCurrentThreadId();
    for (const auto& hook : Input().hooks)
        if (hook->kind == kind && hook->thread == thread) return true;
    return false;
}

void RouteInputToWindows() {
    // The message is a copy, so Target's changes do not reach the caller's own.
    SetHostInputRouter([](THostMessage message, uint8_t stateKey, bool stateDown, bool* posted) {
        std::shared_ptr<THostMessageQueue> queue;
        {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            queue = Target(&message);
        }
        // False means that no window takes the input, and *posted is then left unwritten. True
        // means only that a window was found; *posted carries what PostInput answered.
        if (!queue) return false;
        *posted = queue->PostInput(message, stateKey, stateDown);
        return true;
    });
}

} // namespace HostWindow

using namespace HostWindow;

HHOOK SetWindowsHookExW(int32_t kind, HOOKPROC procedure, HINSTANCE, uint32_t threadId) {
    if (!IsKnownHook(kind)) {
        SetLastError(kErrorInvalidHookFilter);
        return nullptr;
    }
    if (!procedure) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // The limit counts the hooks of all threads together.
    if (Input().hooks.size() >= kMaxHooks) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    auto hook = std::make_unique<THostHookTag>();
    hook->kind = kind;
    hook->procedure = procedure;
    // Zero means the calling thread here, not every thread as in the Windows API.
    hook->thread = threadId ? static_cast<int32_t>(threadId) : HostCurrentThreadId();
    // Taken before the move, which empties `hook`. The handle is the tag's heap address, so it
    // stays valid when the vector grows.
    HHOOK handle = hook.get();
    Input().hooks.push_back(std::move(hook));
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    auto& hooks = Input().hooks;
    const auto at = std::find_if(hooks.begin(), hooks.end(),
                                 [hook](const auto& entry) { return entry.get() == hook; });
    if (at == hooks.end()) {
        SetLastError(kErrorInvalidHookHandle);
        return 0;
    }
    // This frees the tag behind the handle. A procedure still running for it may yet call
    // CallNextHookEx, which then answers 0.
    hooks.erase(at);
    return 1;
}

LRESULT CallNextHookEx(HHOOK hook, int32_t code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC next = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Must come before hook->kind is read, as the handle may point to a freed tag.
        if (!ProcedureOf(hook)) return 0;
        const auto chain = Chain(hook->kind, hook->thread);
        const auto at = std::find(chain.begin(), chain.end(), hook);
        // In a chain C, B, A, a call with B runs A, and a call with A finds nothing further and
        // answers 0.
        if (at != chain.end() && at + 1 != chain.end()) next = (*(at + 1))->procedure;
    }
    return next ? next(code, wParam, lParam) : 0;
}

BOOL CallMsgFilterW(MSG* message, int32_t code) {
    if (!message) return 0;
    return RunHooks(kWHMsgFilter, code, 0, reinterpret_cast<LPARAM>(message)) != 0;
}

HWND SetCapture(HWND handle) {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (!Find(handle)) return nullptr;
        previous = Input().capture;
        Input().capture = handle;
    }
    // Sent after the new capture is stored, so a handler that calls GetCapture sees the new
    // holder. Setting the same window again sends nothing.
    if (previous && previous != handle)
        SendMessageW(previous, kWMCaptureChanged, 0, reinterpret_cast<LPARAM>(handle));
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        previous = Input().capture;
        Input().capture = nullptr;
    }
    if (previous) SendMessageW(previous, kWMCaptureChanged, 0, 0);
    return 1;
}

HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Input().capture;
}

HWND SetFocus(HWND handle) {
    // Focus in a window of another top-level activates that top-level first.
    HWND top = nullptr;
    HWND before;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        before = Input().focus;
        TWindow* w = handle ? Find(handle) : nullptr;
        if (w && w != Desktop() && !(w->style & kWSDisabled)) top = TopLevelOf(w)->handle;
        // A top-level that is already active needs no activation, so `top` stays set only when one
        // is about to happen.
        if (top == Input().active) top = nullptr;
    }
    if (top) ActivateTopLevel(top, kWAActive);
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Looked up again because the activation ran window procedures without the lock, and they
        // may have destroyed or disabled the window.
        TWindow* w = handle ? Find(handle) : nullptr;
        if (handle && (!w || w == Desktop() || (w->style & kWSDisabled))) {
            SetLastError(kErrorInvalidWindowHandle);
            return nullptr;
        }
        // If focus was on A and the activation's handlers already moved it to B, a call for B
        // finds B here and answers A from `before`, sending no second pair of messages.
        previous = Input().focus;
        // The activation may have given the window the focus already.
        if (previous == handle) return top ? before : previous;
        Input().focus = handle;
    }
    if (previous) SendMessageW(previous, kWMKillFocus, reinterpret_cast<WPARAM>(handle), 0);
    // The handler of the kill-focus message may have moved the focus elsewhere; this window is
    // then not told that it has it.
    if (handle && GetFocus() == handle)
        SendMessageW(handle, kWMSetFocus, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Input().focus;
}

HWND GetActiveWindow() {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Find(Input().active) ? Input().active : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TInput& input = Input();
    // A query is answered before hwndTrack is checked, as that field is output here; with nothing
    // tracked both fields come back as zero.
    if (track->dwFlags & kTMEQuery) {
        track->dwFlags = input.tracked ? kTMELeave : 0;
        track->hwndTrack = input.tracked;
        return 1;
    }
    TWindow* w = Find(track->hwndTrack);
    if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    if (!(track->dwFlags & kTMELeave)) return 1;
    if (track->dwFlags & kTMECancel) {
        // Cancelling for a window that is not the tracked one changes nothing and still succeeds.
        if (input.tracked == w->handle) input.tracked = nullptr;
        return 1;
    }
    // A pointer that is not over the window already left it.
    const THostPoint at = HostCursorPosition();
    if (WindowFromPoint({at.x, at.y}) != w->handle) {
        w->queue->Post(reinterpret_cast<uintptr_t>(w->handle), kWMMouseLeave, 0, 0);
        return 1;
    }
    // Only one window is tracked at a time: a new request replaces the earlier window, which gets
    // no leave notice.
    input.tracked = w->handle;
    return 1;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return 0;
    const THostPoint at = HostCursorPosition();
    *point = {at.x, at.y};
    return 1;
}

BOOL SetCursorPos(int32_t x, int32_t y) {
    SetHostCursorPosition({x, y});
    return 1;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        previous = Input().cursor;
        Input().cursor = cursor;
    }
    // The back end hears only of real changes, so setting the same cursor on every mouse move
    // costs it nothing.
    if (previous != cursor) HostWindowBackEnd().CursorChanged(cursor);
    return previous;
}

HCURSOR GetCursor() {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Input().cursor;
}
