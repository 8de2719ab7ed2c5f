/*
 * Runs the program's main thread: Run starts the message dispatcher, then takes window messages
 * one by one until the loom is asked to quit, and winds the threads down. An event is fetched into
 * the shared sEvent, shown to the filter chain, and passed to the dispatcher only if no filter
 * consumed it; message 0 marks that slot as empty. Modal loops bring their window-less messages to
 * the same chain through a message hook. The remaining methods let a thread yield, find the user
 * thread, or wait for an application switch.
 */
#include "runtime/application/dispatch/main_event_loop.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/numeric/platform_wrappers.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/noti_thread.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/ui_thread.h"

TMainEventLoopHook* TMainEventLoopHook::sFilterChain = nullptr;
TEventData CApplication::sEvent{};
bool CApplication::sUserBreak = false;

namespace {

// Posted to the main thread when a second start waits on the instance channel.
constexpr uint32_t kMsgInstanceChannelReady = kWMApp + 0x0100;

// The main loop's own filter: the quit message ends the loop, and the instance channel's
// readiness serves the second starts that wait.
bool ProgramInputFilter(TEventData* event) {
    if (event->message == kWMQuit) {
        if (gLoom) gLoom->Quit();
        return true;
    }
    // The watch posts its message without a window, so the same number sent to a window is not
    // taken for it.
    if (!event->hwnd && event->message == kMsgInstanceChannelReady) {
        if (TDDEServer::Running()) TDDEServer::Running()->Serve(0);
        return true;
    }
    return false;
}

// Watches the instance channel for the time of the loop.
class TInstanceChannelWatch {
public:
    TInstanceChannelWatch() {
        channel = TDDEServer::Running() ? TDDEServer::Running()->WaitHandle() : -1;
        // A negative handle means there is nothing to watch. The descriptor is kept so that the
        // destructor unwatches the very one watched here, even if the running server has changed
        // by then.
        if (channel >= 0) HostMainQueue().Watch(channel, 0, kMsgInstanceChannelReady, 0);
    }
    ~TInstanceChannelWatch() {
        if (channel >= 0) HostMainQueue().Unwatch(channel);
    }
    TInstanceChannelWatch(const TInstanceChannelWatch&) = delete;
    TInstanceChannelWatch& operator=(const TInstanceChannelWatch&) = delete;

private:
    int channel = -1;
};

} // namespace

// ---- the filter chain ----

TMainEventLoopHook::TMainEventLoopHook(TMainEventLoopFilter filter_) : filter(filter_) {
    next = sFilterChain;
    sFilterChain = this;
}

TMainEventLoopHook::~TMainEventLoopHook() {
    // Walks the links rather than the hooks, so the head needs no special case. With C, B, A in
    // the chain and B going, the walk stops at C's next field and stores A there.
    for (TMainEventLoopHook** link = &sFilterChain; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
    next = nullptr;
}

bool TMainEventLoopHook::Filter(TEventData* event) {
    // The next link is read after the filter returns, so a filter that answers false must leave
    // its own hook alive.
    for (TMainEventLoopHook* h = sFilterChain; h; h = h->next)
        if (h->filter && h->filter(event)) return true;
    return false;
}

HHOOK TModalLoopThreadMessages::sHook = nullptr;

TModalLoopThreadMessages::TModalLoopThreadMessages() {
    // Only the first living instance installs the hook. One made inside its lifetime keeps a null
    // hook, and its destructor then leaves the shared one in place.
    if (!sHook) hook = sHook = SetWindowsHookExW(kWHMsgFilter, &Offer, nullptr, 0);
}

TModalLoopThreadMessages::~TModalLoopThreadMessages() {
    if (!hook) return;
    UnhookWindowsHookEx(hook);
    sHook = nullptr;
}

LRESULT TModalLoopThreadMessages::Offer(int32_t code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    // The quit message is the modal loop's own business: it hands it on to the outer loop.
    if (code >= 0 && message && !message->hwnd && message->message != kWMQuit) {
        // The filters get a copy, so what they change does not reach the modal loop. Answering 1
        // tells that loop the message is already dealt with.
        TEventData event = *message;
        if (TMainEventLoopHook::Filter(&event)) return 1;
    }
    return CallNextHookEx(sHook, code, wParam, lParam);
}

// ---- the loop ----

void CApplication::GetEvent() {
    if (!GetNextEvent(&sEvent, true)) sEvent.message = 0;
}

void CApplication::Pause() {
    CLoom* l = gLoom;
    if (!l || CLoom::sInhibitThreads > 0) return;
    if (l->SliceLasts()) return;
    CThread* t = l->ThisThread();
    if (!t) return;
    // Giving the permission up and asking for it again lets another waiting thread run in between.
    l->ReleaseRunPermission();
    l->RequestRunPermission(t);
}

CUserThread* CApplication::UserThread() {
    if (!msgDispatcher) return nullptr;
    CThread* t = gLoom ? gLoom->ThisThread() : nullptr;
    if (t && t->IsA(kCUserThreadClassTag)) return static_cast<CUserThread*>(t);
    CUserThread* f = msgDispatcher->AcquireForegroundThread();
    // The reference is given back at once: the caller gets a borrowed pointer, or null when no
    // thread is in the foreground.
    if (f) f->Release();
    return f;
}

bool CApplication::WaitForSwitch(CSignal* signal, uint8_t bit, uint32_t timeoutMs) {
    CLoom* l = gLoom;
    CThread* t = l ? l->ThisThread() : nullptr;
    if (!l || !t || !signal) return false;
    state |= bit;
    bool fired = false;
    try {
        // The main thread keeps dispatching while it waits, so its windows still answer; other
        // threads simply block.
        if (t == l->MainThread() && t->IsA(kCUIThreadClassTag))
            fired = static_cast<CUIThread*>(t)->WaitAndDispatch(signal, timeoutMs, false);
        else
            fired = t->Wait(signal, timeoutMs);
    } catch (...) {
        // The bit must not outlive the wait, so it is cleared on the exception path too.
        state = static_cast<uint8_t>(state & ~bit);
        throw;
    }
    state = static_cast<uint8_t>(state & ~bit);
    return fired;
}

bool CApplication::WaitForFront(uint32_t timeoutMs) {
    return WaitForSwitch(switchSignal, kAppWaitingForFront, timeoutMs);
}

bool CApplication::WaitForBack(uint32_t timeoutMs) {
    return WaitForSwitch(gFrontSignal, kAppWaitingForBack, timeoutMs);
}

int32_t CApplication::Run() {
    CLoom* l = loom ? loom : gLoom;
    if (!l) return 0;
    try {
        CThread* main = l->ThisThread();
        if (main) {
            main->SetPriority(kMainThreadPriority);
            main->AbleCancel(false);
        }
        MakeDispatchers();
        // Must come before the first post: until the dispatcher is started, its queue check makes
        // no user thread.
        msgDispatcher->Start();
        // Notifications queued so far are delivered from now on.
        if (CNotiThread* notis = NotiThread(); !notis->Loom()) l->AddThread(notis);
        {
            auto* preRun = new TMessage(kMsgPreRun, this);
            try {
                msgDispatcher->PostMessage(preRun, this, nullptr, 0);
            } catch (...) {
                preRun->Release();
                throw;
            }
            // A queued message has its own reference, so the one from its creation is dropped
            // here, as on the failure path.
            preRun->Release();
        }
        EvaluateCommandLine();
        // The end of the session (SIGTERM) and the hand-over of a second start arrive as
        // messages.
        // A quit under way keeps its questions: the request is left to it.
        InstallHostEndSessionOnTerminate([] { return gApplication && gApplication->Quitting(); });
        // These three last until the try block is left, and go in reverse order: the modal hook
        // first, then the filter, then the watch.
        TInstanceChannelWatch watch;
        TMainEventLoopHook programInput(&ProgramInputFilter);
        TModalLoopThreadMessages modalLoops;
        while (l->QuitState() < kLoomQuitRequested) {
            if (sUserBreak) {
                // Cleared before the listeners are asked, so a break that comes in meanwhile is
                // kept for the next round.
                sUserBreak = false;
                if (!TUserBreakListener::DispatchBreak()) VHBeep();
                continue;
            }
            if (sEvent.message == 0 && l->ModalLoops() <= 0) GetEvent();
            // Reached with message 0 as well when a modal loop kept GetEvent from running, so
            // filters must cope with an empty event.
            if (TMainEventLoopHook::Filter(&sEvent)) {
                sEvent.message = 0;
                continue;
            }
            if (sEvent.message != 0) {
                dispatcher->Dispatch(&sEvent);
                sEvent.message = 0;
            }
        }
        // Not the closing document's wait for its action: leaving the run, the main thread lets
        // the user thread finish its whole queue.
        CThread* self = l->ThisThread();
        if (CUserThread* user = msgDispatcher->AcquireForegroundThread()) {
            try {
                // The wait can end after a single element, so Pending is asked again each time.
                // The reference held here keeps the thread object alive meanwhile.
                while (self && user->Pending())
                    self->Wait(user, kWaitUninterruptible);
            } catch (...) {
                user->Release();
                throw;
            }
            user->Release();
        }
        SetLeftRun(true);
        if (gDesktopHooks) gDesktopHooks->CloseAllWindows();
        l->KillThreads();
    } catch (CException* e) {
        SetLeftRun(true);
        e->ErrorAlert(nullptr, 0);
        e->Release();
    }
    return 0;
}
