// Messages: sends on the owner thread and across threads, posts, the calling thread's queue
// with paint messages and hooks, dispatch, and the timers of windows.
#include <algorithm>
#include <atomic>
#include <exception>

#include "host/kernel/float_unit.h"
#include "host/messages/message_queue.h"
#include "host/kernel/thread.h"
#include "host/kernel/tick_count.h"
#include "host/kernel/waitable_event.h"
#include "host/window/window_state.h"

namespace HostWindow {

namespace {

// The queue of each thread that used one, for posts to a thread.
struct TQueues {
    // Guards byThread only and is apart from Lock(). PostThreadMessageW copies the shared pointer
    // out under it and posts after letting go, so a thread ending meanwhile leaves the poster with
    // a live queue.
    std::mutex lock;
    std::unordered_map<int32_t, std::shared_ptr<THostMessageQueue>> byThread;
};

TQueues& Queues() {
    // Made once and not deleted, so a thread whose queue goes away late, while the program is
    // exiting, still finds the lock and the map.
    static TQueues* queues = new TQueues;
    return *queues;
}

// A thread's queue; when the thread ends, its windows are destroyed and its queue closes, so that a
// sender still holding it is let go unserved.
struct TThreadQueue {
    std::shared_ptr<THostMessageQueue> queue;
    // True only for a queue made for this thread. The main queue is borrowed, so the end of its
    // thread takes it out of the map but does not close it.
    bool own = false;
    int32_t thread = 0;
    ~TThreadQueue() {
        if (!queue) return;
        ForgetThreadWindows(thread, own);
        {
            std::lock_guard<std::mutex> hold(Queues().lock);
            Queues().byThread.erase(thread);
        }
        if (own) queue->Close();
    }
};

thread_local TThreadQueue tQueue;
// Procedures now running inside one another on this thread, counted by Invoke for direct sends,
// served sends and dispatched messages alike.
thread_local int32_t tSendDepth = 0;
// A count and not a flag: a send served within another must not make InSendMessage answer false
// while the outer one is still running.
thread_local int32_t tServingOtherThread = 0;
std::atomic<THostProcedureFailureHandler> sFailureHandler{nullptr};

// A send waiting for the owner thread.
struct TCrossSend {
    // Lives on the sender's stack in SendMessageW, so the pointer handed to the owner thread is
    // good only while that send waits.
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Goes through Call, which looks the window up again, as it may have been destroyed since the send
// was queued; the answer is then 0. An exception must not unwind into the queue's code on the
// owner thread, so it ends here: the handler hears of it, whatever the handler throws is dropped,
// and the sender gets 0.
intptr_t ServeCrossSend(void* context) {
    const auto* send = static_cast<const TCrossSend*>(context);
    ++tServingOtherThread;
    LRESULT result = 0;
    try {
        result = Call(send->window, send->message, send->wParam, send->lParam);
    } catch (...) {
        if (const auto handler = sFailureHandler.load()) {
            try {
                handler(send->window, send->message);
            } catch (...) {
            }
        }
        result = 0;
    }
    --tServingOtherThread;
    return result;
}

bool IsMouseMessage(uint32_t message) {
    return message >= kWMMouseFirst && message <= kWMMouseLast;
}

MSG ToMsg(const THostMessage& m) {
    MSG msg;
    msg.hwnd = reinterpret_cast<HWND>(m.window);
    msg.message = m.message;
    msg.wParam = m.wParam;
    msg.lParam = m.lParam;
    msg.time = m.time;
    msg.pt = {m.point.x, m.point.y};
    return msg;
}

// Whether a keyboard or mouse hook swallows the message.
bool Swallowed(const THostMessage& m, bool removing) {
    // The code tells a hook whether the message is being taken or only looked at; one message can
    // therefore reach the hook more than once.
    const int32_t code = removing ? kHCAction : kHCNoRemove;
    if (IsKeyboardMessage(m.message) && HasHooks(kWHKeyboard))
        return RunHooks(kWHKeyboard, code, m.wParam, m.lParam) != 0;
    if (IsMouseMessage(m.message) && HasHooks(kWHMouse)) {
        // The mouse hook gets the message number as wParam and this record as lParam. The record
        // is a local, good only during the call.
        MOUSEHOOKSTRUCT info;
        info.pt = {m.point.x, m.point.y};
        info.hwnd = reinterpret_cast<HWND>(m.window);
        info.wHitTestCode = kHTClient;
        return RunHooks(kWHMouse, code, m.message, reinterpret_cast<LPARAM>(&info)) != 0;
    }
    return false;
}

} // namespace

const std::shared_ptr<THostMessageQueue>& CurrentQueueShared() {
    // The queue is made at a thread's first use of it. Until then the thread is not in the map,
    // and PostThreadMessageW to it fails.
    if (!tQueue.queue) {
        tQueue.thread = HostCurrentThreadId();
        if (HostMainQueue().OnOwnerThread()) {
            // The main queue lives as long as the program: held without ownership.
            tQueue.queue =
                std::shared_ptr<THostMessageQueue>(&HostMainQueue(), [](THostMessageQueue*) {});
        } else {
            tQueue.queue = std::make_shared<THostMessageQueue>();
            tQueue.own = true;
        }
        std::lock_guard<std::mutex> hold(Queues().lock);
        Queues().byThread[tQueue.thread] = tQueue.queue;
    }
    return tQueue.queue;
}

THostMessageQueue& CurrentQueue() {
    return *CurrentQueueShared();
}

namespace {

// Runs a procedure on this thread, within the bound of nested sends.
LRESULT Invoke(WNDPROC procedure, HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Tested before counting, so a refused call leaves the depth as it was. The procedure does not
    // run and the caller sees 0, as if it had answered that.
    if (tSendDepth >= kMaxSendDepth) return 0;
    ++tSendDepth;
    // Lowers the depth on every way out, also when the procedure throws; otherwise the thread
    // would creep up to the bound and stop answering.
    struct TDepth {
        ~TDepth() { --tSendDepth; }
    } depth;
    return procedure ? procedure(handle, message, wParam, lParam)
                     : DefWindowProcW(handle, message, wParam, lParam);
}

} // namespace

LRESULT Call(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        // The lock covers the lookup alone. Held while the procedure runs, it would block other
        // threads' lookups, and a procedure that sends to another thread could wait on one that
        // needs this lock.
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        procedure = w->procedure;
    }
    return Invoke(procedure, handle, message, wParam, lParam);
}

} // namespace HostWindow

using namespace HostWindow;

THostProcedureFailureHandler SetHostProcedureFailureHandler(THostProcedureFailureHandler handler) {
    // Answers the handler set before, so a caller can put it back; null turns the reports off.
    // Only failures in sends served for another thread reach it, as a direct send lets the
    // exception go on to its caller.
    return sFailureHandler.exchange(handler);
}

LRESULT SendMessageW(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<THostMessageQueue> queue;
    WNDPROC procedure;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        procedure = w->procedure;
        // The queue stays null when the caller owns the window, which picks the direct call below.
        // Otherwise the copy keeps the queue alive after Lock() is released, even if the owner
        // thread ends.
        if (w->thread != HostCurrentThreadId()) queue = w->queue;
    }
    if (!queue) return Invoke(procedure, handle, message, wParam, lParam);
    TCrossSend send{handle, message, wParam, lParam};
    intptr_t result = 0;
    // A send that was not served answers 0, which the caller cannot tell from a procedure that
    // answered 0.
    if (!queue->Send(ServeCrossSend, &send, &result, &CurrentQueue())) return 0;
    return result;
}

BOOL PostMessageW(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // With no window the message goes to the calling thread's own queue, not to every window.
    if (!handle) return CurrentQueue().Post(0, message, wParam, lParam);
    std::shared_ptr<THostMessageQueue> queue;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        queue = w->queue;
    }
    return queue->Post(reinterpret_cast<uintptr_t>(handle), message, wParam, lParam);
}

BOOL PostThreadMessageW(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<THostMessageQueue> queue;
    {
        std::lock_guard<std::mutex> hold(Queues().lock);
        const auto at = Queues().byThread.find(static_cast<int32_t>(threadId));
        if (at != Queues().byThread.end()) queue = at->second;
    }
    if (!queue) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return queue->Post(0, message, wParam, lParam);
}

void PostQuitMessage(int32_t exitCode) {
    // An ordinary post with no window: GetMessageW answers 0 on reaching it, and the exit code
    // travels in wParam.
    CurrentQueue().Post(0, kWMQuit, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageW(MSG* out, HWND filter, uint32_t first, uint32_t last, uint32_t remove) {
    THostMessageQueue& queue = CurrentQueue();
    uintptr_t queueFilter = reinterpret_cast<uintptr_t>(filter);
    if (filter == kHwndThreadMessages) {
        queueFilter = kHostThreadMessagesOnly;
    } else if (filter && !IsWindow(filter)) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    const bool removing = remove & kPMRemove;
    // A range of 0 to 0 means no range, so paint counts; otherwise kWMPaint must lie within it, as
    // with first and last both kWMPaint.
    const bool wantsPaint = (first == 0 && last == 0) || (kWMPaint >= first && kWMPaint <= last);
    for (;;) {
        THostMessage m;
        // Looks without taking, even when asked to remove, since a waiting timer must stay in the
        // queue if a paint goes ahead of it.
        bool found = queue.Peek(&m, queueFilter, first, last, kPMNoRemove);
        // Paint comes when nothing but timers wait.
        if ((!found || m.message == kWMTimer) && wantsPaint && filter != kHwndThreadMessages) {
            // The paint is built from the window's state and is not in the queue, so nothing is
            // removed for it. It is filled under the lock, and the hooks run after the lock is
            // released.
            MSG paint;
            {
                std::lock_guard<std::recursive_mutex> hold(Lock());
                if (TWindow* w = WindowToPaint(HostCurrentThreadId(), filter)) {
                    paint.hwnd = w->handle;
                    paint.message = kWMPaint;
                    paint.time = HostTickCount();
                    const THostPoint at = HostCursorPosition();
                    paint.pt = {at.x, at.y};
                }
            }
            if (paint.hwnd) {
                // A paint is fetched like any other message: the hooks see it too.
                if (HasHooks(kWHGetMessage))
                    RunHooks(kWHGetMessage, kHCAction, remove & kPMRemove,
                             reinterpret_cast<LPARAM>(&paint));
                if (out) *out = paint;
                return 1;
            }
        }
        if (!found) return 0;
        // A message for a window that has gone is taken even when the caller only peeks; left in
        // place, it would be found again on each round and the loop would not end.
        if (removing || (m.window && !IsWindow(reinterpret_cast<HWND>(m.window)))) {
            THostMessage taken;
            if (!queue.Peek(&taken, queueFilter, first, last, kPMRemove)) return 0;
            // What was taken replaces what was looked at, so the checks below judge the message
            // that really left the queue.
            m = taken;
        }
        // Messages of windows that have gone are dropped.
        if (m.window && !IsWindow(reinterpret_cast<HWND>(m.window))) continue;
        if (Swallowed(m, removing)) {
            // A peek leaves the swallowed message queued, so it is removed here; otherwise the
            // next round would meet it again. When removing, it is already out.
            if (!removing) queue.Peek(nullptr, queueFilter, first, last, kPMRemove);
            continue;
        }
        MSG msg = ToMsg(m);
        if (removing && IsMouseMessage(m.message) && msg.hwnd && !PrepareMouseMessage(&msg))
            continue;
        // Noted only on removal, so a key message peeked first and taken later counts once.
        if (removing) NoteKeyMessage(msg);
        if (HasHooks(kWHGetMessage))
            RunHooks(kWHGetMessage, kHCAction, remove & kPMRemove, reinterpret_cast<LPARAM>(&msg));
        if (out) *out = msg;
        return 1;
    }
}

BOOL GetMessageW(MSG* out, HWND filter, uint32_t first, uint32_t last) {
    // Answers -1 here and when the wait fails, with `out` untouched. That is not zero, so a loop
    // that tests only for nonzero would carry on.
    if (filter && filter != kHwndThreadMessages && !IsWindow(filter)) {
        SetLastError(kErrorInvalidWindowHandle);
        return -1;
    }
    MSG msg;
    bool blocked = false;
    while (!PeekMessageW(&msg, filter, first, last, kPMRemove)) {
        if (!blocked) {
            // Done once per call, and only when no message was ready and the thread is about to
            // wait; later wakes that bring nothing matching do not repeat it.
            RestoreFloatUnitProgramMode();
            blocked = true;
        }
        // A wake says only that something came, perhaps outside the filter, so the loop peeks
        // again before answering.
        if (CurrentQueue().MsgWait(nullptr, 0, kHostInfinite, kQSAllInput | kQSAllPostMessage) ==
            kHostWaitFailed)
            return -1;
    }
    // Filled for kWMQuit too, so the caller can read the exit code from wParam after the 0.
    if (out) *out = msg;
    return msg.message != kWMQuit;
}

BOOL WaitMessage() {
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Paints are not queued, so the wait below could sleep with a window still to be painted.
        if (WindowToPaint(HostCurrentThreadId(), nullptr)) return 1;
    }
    return CurrentQueue().MsgWait(nullptr, 0, kHostInfinite, kQSAllInput) != kHostWaitFailed;
}

uint32_t MsgWaitForMultipleObjects(uint32_t count, THostEvent* const* events, uint32_t timeoutMs,
                                   uint32_t wakeMask) {
    return CurrentQueue().MsgWait(events, count, timeoutMs, wakeMask);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return 0;
    THostMessage m;
    m.window = reinterpret_cast<uintptr_t>(msg->hwnd);
    m.message = msg->message;
    m.wParam = msg->wParam;
    m.lParam = msg->lParam;
    m.time = msg->time;
    m.point = {msg->pt.x, msg->pt.y};
    return CurrentQueue().Translate(m);
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a procedure calls it directly with the present tick count, not the message's
    // time, and the window's own procedure does not see the message.
    if (msg->message == kWMTimer && msg->lParam) {
        const auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
        procedure(msg->hwnd, kWMTimer, msg->wParam, HostTickCount());
        return 0;
    }
    if (!msg->hwnd) {
        // The program's own requests come as messages without a window and are served here, so
        // they wait until the thread dispatches them. Other messages without a window are dropped
        // with 0.
        if (msg->message == kEndSessionRequest)
            return EndSessionRequested(static_cast<int>(msg->lParam));
        if (msg->message == kCursorRefreshRequest) return CursorRefreshRequested();
        return 0;
    }
    WNDPROC procedure;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(msg->hwnd);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        // A window's procedure runs only on the thread that owns it, so a message dispatched from
        // another thread is refused.
        if (w->thread != HostCurrentThreadId()) {
            SetLastError(kErrorAccessDenied);
            return 0;
        }
        procedure = w->procedure;
    }
    return Invoke(procedure, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

uint32_t GetQueueStatus(uint32_t flags) {
    uint32_t status = CurrentQueue().Status(flags);
    if (flags & kQSPaint) {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // The queue does not know of paints, so the bit is added here. Only the high half, which
        // tells what waits now, is set; the low half stays as the queue gave it.
        if (WindowToPaint(HostCurrentThreadId(), nullptr)) status |= kQSPaint << 16;
    }
    return status;
}

BOOL InSendMessage() {
    return tServingOtherThread > 0;
}

uint32_t GetMessageTime() {
    return CurrentQueue().MessageTime();
}

uint32_t GetMessagePos() {
    return CurrentQueue().MessagePos();
}

uint32_t GetCurrentThreadId() {
    return static_cast<uint32_t>(HostCurrentThreadId());
}

uintptr_t SetTimer(HWND handle, uintptr_t id, uint32_t elapseMs, TIMERPROC procedure) {
    if (!handle)
        return CurrentQueue().SetTimer(0, id, elapseMs, reinterpret_cast<uintptr_t>(procedure));
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // The timer goes to the queue of the window's owner, whichever thread asks, so its messages
    // arrive where the window is served.
    const uintptr_t made = w->queue->SetTimer(reinterpret_cast<uintptr_t>(handle), id, elapseMs,
                                              reinterpret_cast<uintptr_t>(procedure));
    // Setting a timer again under the same id must not list it twice.
    if (made && std::find(w->timers.begin(), w->timers.end(), id) == w->timers.end())
        w->timers.push_back(id);
    // An id of 0 is answered as 1, since 0 means failure: id 7 gives 7, id 0 gives 1.
    return made ? (id ? id : 1) : 0;
}

BOOL KillTimer(HWND handle, uintptr_t id) {
    if (!handle) return CurrentQueue().KillTimer(0, id);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // Taking out an id that is not listed changes nothing; the answer comes from the queue alone.
    w->timers.erase(std::remove(w->timers.begin(), w->timers.end(), id), w->timers.end());
    return w->queue->KillTimer(reinterpret_cast<uintptr_t>(handle), id);
}
