#include "runtime/application/threads/loom.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/run_lock.h"
#include "host/kernel/thread.h"
#include "host/kernel/waitable_event.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/thread.h"

#include <algorithm>
#include <atomic>

TClass CLoom::sClass(kCLoomClassTag, kCObjectClassTag, 0, &CLoom::RegisterClass);

CLoom* gLoom = nullptr;
int16_t CLoom::sInhibitThreads = 0;

namespace {

// Set while the main thread itself sends a message, so that its nested sends are not taken
// for the suspended thread's.
bool sSending = false;

// The null message: wakes the main thread's wait for input.
constexpr uint32_t kMsgNull = 0;

} // namespace

// A call that another thread has the main thread perform.
struct CLoom::TRelay {
    CLoom* loom = nullptr;
    CThread* requester = nullptr;
    TUIOperation operation = nullptr;
    uintptr_t argument = 0;
    TMessage* message = nullptr;
    CObject* receiver = nullptr;

    intptr_t Perform() const {
        if (operation) return static_cast<intptr_t>(operation(argument));
        return receiver ? receiver->Message(message) : 0;
    }
};

CLoom::CLoom(CThread* main) {
    runLock = new THostRunLock;
    handOver = new THostEvent(false, true);
    if (!handOver->Valid()) ThrowMemoryException();
    main->AddRef();
    threads.push_back(main);
    main->loom = this;
    main->lifeState = kThreadLiving;
    main->hasHandle = true;
    main->threadId = HostCurrentThreadId();
    BindCurrentThreadPriority(&main->hostPriority);
    main->SetWindowsPriority(THostPriorityClass::kAboveNormal);
    mainThread = main;
    main->schedState = kThreadRunnable;
    HostMainQueue().BindToCurrentThread();
    gLoom = this;
    SetHostSendWaitHooks(&CLoom::GiveUpRunForSend, &CLoom::TakeRunBackAfterSend);
    RequestRunPermission(main);
    mouseH = kNoMousePosition;
}

CLoom::~CLoom() {
    if (running && runLock->HeldByCurrentThread()) {
        running = nullptr;
        runLock->Release();
    }
    if (mainThread) {
        CThread* main = mainThread;
        const bool here = main->IsCurrentThread();
        mainThread = nullptr;
        main->loom = nullptr;
        main->hasHandle = false;
        main->threadId = 0;
        main->schedState = kThreadOutsideLoom;
        if (here) BindCurrentThreadPriority(nullptr);
    }
    // Whatever is left in the list (the main thread, threads never started) loses the loom.
    std::vector<CThread*> left;
    left.swap(threads);
    for (CThread* t : left) {
        t->loom = nullptr;
        t->Release();
    }
    if (gLoom == this) {
        SetHostSendWaitHooks(nullptr, nullptr);
        gLoom = nullptr;
    }
    delete handOver;
    delete runLock;
    delete mouseObservers;
}

// ---- run permission ----

void CLoom::GrantRun(CThread* thread) {
    thread->PrepareRun();
    running = thread;
    if (backTaskStale) {
        UpdateBackTaskState(nullptr);
        backTaskStale = false;
    }
    sliceEnd = HostTickCount() + kTimeSliceMs;
    if (sliceEnd == 0) sliceEnd = 1; // 0 asks for a yield at the next yield point
}

void CLoom::ThrowPending(CThread* thread) {
    if (!thread || !thread->pendingException) return;
    CException* e = thread->AcquireAndClearException();
    // A killed thread keeps waking from its waits until it has ended.
    if (e != &gKillThreadException) thread->wake->Reset();
    ThrowThreadException(e);
}

void CLoom::RequestRunPermission(CThread* thread) {
    if (!thread) return;
    runLock->Acquire();
    GrantRun(thread);
    ThrowPending(thread);
}

void CLoom::ReleaseRunPermission() {
    if (!running) return;
    running = nullptr;
    runLock->Release();
}

bool CLoom::HoldsRunPermission() const {
    return runLock->HeldByCurrentThread();
}

int32_t CLoom::RunPermissionWaiters() const {
    return runLock->Waiters();
}

bool CLoom::WaitsForRunPermission(const CThread* thread) const {
    return thread && runLock->Waits(&thread->hostPriority);
}

void CLoom::YieldThread() {
    if (sInhibitThreads > 0) return;
    CThread* t = running;
    if (!t) return;
    ReleaseRunPermission();
    HostSleep(1);
    RequestRunPermission(t);
}

void CLoom::SliceYield() {
    CThread* t = running;
    if (!t) return;
    ReleaseRunPermission();
    RequestRunPermission(t);
}

CThread* CLoom::SuspendRunPermission() {
    CThread* t = running;
    if (!t) return nullptr;
    t->SetWindowsPriority(THostPriorityClass::kAboveNormal);
    t->flags |= kThreadSuspended;
    running = nullptr;
    runLock->Release();
    if (t != mainThread) {
        // One thread at a time may be suspended.
        HostWaitFor(*handOver, kHostInfinite);
        suspendedThread = t;
    }
    return t;
}

void CLoom::ResumeRunPermission(CThread* thread) {
    ResumeKeepingPending(thread);
    ThrowPending(thread);
}

void CLoom::ResumeKeepingPending(CThread* thread) {
    if (thread && thread != mainThread && suspendedThread == thread) {
        suspendedThread = nullptr;
        handOver->Set();
    }
    if (!thread) return;
    thread->flags = static_cast<uint8_t>(thread->flags & ~kThreadSuspended);
    runLock->Acquire();
    GrantRun(thread);
    thread->SetPriority(thread->priority);
}

void CLoom::RaisePendingException() {
    ThrowPending(running);
}

CThread* CLoom::BeginExclusive(int8_t* oldPriority) {
    CThread* t = running;
    if (!t) return nullptr;
    if (oldPriority) *oldPriority = t->priority;
    t->SetPriority(kPriorityExclusive);
    t->ZombieHold();
    return t;
}

void CLoom::EndExclusive(CThread* thread, int8_t oldPriority) {
    if (!thread) return;
    if (CObject::TestZombie(thread)) thread->SetPriority(oldPriority);
    CObject::ZombieFree(thread);
}

// ---- threads ----

void CLoom::AddThread(CThread* thread) {
    if (!thread || quitState == kLoomKillingThreads) return;
    thread->wake->Reset();
    thread->hasHandle = true;
    thread->SetPending(true);
    thread->AddRef();
    threads.push_back(thread);
    thread->loom = this;
    thread->schedState = kThreadRunnable;
    thread->lifeState = kThreadNotStarted;
    if (thread->IsBackgroundTask()) backTaskStale = true;
    // Until it first runs the new thread comes first among the lock's waiters. The host waits
    // a bounded time for an earlier thread of the object to end.
    thread->SetWindowsPriority(THostPriorityClass::kHighest);
    if (!thread->host->Start(&CThread::ThreadMain, thread, THostPriorityClass::kHighest)) {
        threads.pop_back();
        thread->loom = nullptr;
        thread->hasHandle = false;
        thread->schedState = kThreadOutsideLoom;
        thread->Release();
        ThrowMemoryException();
    }
}

void CLoom::RemoveThread(CThread* thread) {
    thread->AddRef();
    auto at = std::find(threads.begin(), threads.end(), thread);
    if (at != threads.end()) {
        threads.erase(at);
        thread->Release();
    }
    if (running == thread) running = nullptr;
    if (thread->IsBackgroundTask()) backTaskStale = true;
    if (cancelThread == thread) cancelThread = nullptr;
    thread->loom = nullptr;
    thread->hasHandle = false;
    thread->schedState = kThreadOutsideLoom;
    THostRunLock* lock = runLock;
    thread->Release(); // may delete the thread
    lock->Release();
}

CThread* CLoom::ThreadAt(int32_t index) const {
    if (index < 0 || index >= CountThreads()) return nullptr;
    return threads[static_cast<size_t>(index)];
}

void CLoom::SetCancelThread(CThread* thread) {
    if (thread == cancelThread) return;
    CThread* old = cancelThread;
    cancelThread = thread;
    const bool wasCancelable = old && old->IsCancelable();
    const bool isCancelable = thread && thread->IsCancelable();
    if (wasCancelable != isCancelable && gApplication) gApplication->CancelableChange();
}

void CLoom::UpdateBackTaskState(CThread*) {
    uint8_t kinds = 0;
    for (CThread* t : threads)
        if (t->schedState == kThreadRunnable) kinds |= t->flags & kThreadBackTaskMask;
    if (kinds != runningBackTasks) runningBackTasks = kinds;
}

void CLoom::FinishBackTasks(uint8_t mask, const CStr*) {
    for (;;) {
        if (backTaskStale) {
            UpdateBackTaskState(nullptr);
            backTaskStale = false;
        }
        if (!(runningBackTasks & mask)) return;
        CThread* task = nullptr;
        for (CThread* t : threads)
            if (t->schedState == kThreadRunnable && t->Pending() && (t->flags & mask)) {
                task = t;
                break;
            }
        if (!task || !running) return;
        running->Wait(task, kWaitInterruptible);
    }
}

void CLoom::Quit() {
    if (quitState < kLoomQuitRequested) quitState = kLoomQuitRequested;
    HostMainQueue().Post(0, kMsgNull, 0, 0);
}

void CLoom::KillThreads() {
    quitState = kLoomKillingThreads;
    std::vector<CThread*> victims;
    for (CThread* t : threads)
        if (t != mainThread) {
            t->AddRef();
            victims.push_back(t);
        }
    size_t i = 0;
    try {
        for (; i < victims.size(); ++i) {
            victims[i]->Kill();
            victims[i]->Release();
        }
    } catch (...) {
        for (; i < victims.size(); ++i)
            victims[i]->Release();
        throw;
    }
}

// ---- the main thread's operations ----

namespace {

std::atomic<TApplicationWindowSource> sApplicationWindowSource{nullptr};
// How often a thread that waits for a delivery looks whether the message window still exists.
constexpr uint32_t kWaitingDeliveryLookMs = 250;

HWND ApplicationWindow() {
    const TApplicationWindowSource source = sApplicationWindowSource.load();
    return source ? source() : nullptr;
}

// A window message that the main queue's sent calls carry while there is no application window.
struct TQueuedWindowMessage {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

uintptr_t RunQueuedWindowMessage(uintptr_t argument) {
    const auto* m = reinterpret_cast<const TQueuedWindowMessage*>(argument);
    return static_cast<uintptr_t>(
        gLoom->SendMainThreadMessage(m->window, m->message, m->wParam, m->lParam));
}

// A send of the main thread itself, marked for the loom while it lasts.
LRESULT MainThreadSend(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    CLoom::AboutToSendMessage();
    try {
        const LRESULT result = SendMessageW(window, message, wParam, lParam);
        CLoom::AfterSendMessage();
        return result;
    } catch (...) {
        CLoom::AfterSendMessage();
        throw;
    }
}

bool IsPrivateMessage(uint32_t message) {
    return message >= kWMApp && message <= kLastRelayedPrivateMessage;
}

} // namespace

TApplicationWindowSource SetApplicationWindowSource(TApplicationWindowSource source) {
    return sApplicationWindowSource.exchange(source);
}

uintptr_t CLoom::DoUIOperation(TUIOperation operation, uintptr_t argument) {
    if (!operation) return 0;
    if (mainThread && mainThread->IsCurrentThread()) {
        const uintptr_t r = operation(argument);
        RaisePendingException();
        return r;
    }
    if (gApplication && gApplication->LeftRun()) return 0;
    if (HWND app = ApplicationWindow())
        return static_cast<uintptr_t>(SendThroughApplicationWindow(
            app, app, kMsgRelayUIOperation, reinterpret_cast<WPARAM>(operation),
            static_cast<LPARAM>(argument)));
    TRelay relay;
    relay.operation = operation;
    relay.argument = argument;
    return Relay(&relay);
}

int32_t CLoom::SendMainThreadMessage(TMessage* message, CObject* receiver) {
    if (!receiver) return 0;
    if (mainThread && mainThread->IsCurrentThread()) return receiver->Message(message);
    if (gApplication && gApplication->LeftRun()) return 0;
    if (HWND app = ApplicationWindow())
        return static_cast<int32_t>(SendThroughApplicationWindow(
            app, app, kMsgRelayTMessage, reinterpret_cast<WPARAM>(message),
            reinterpret_cast<LPARAM>(receiver)));
    TRelay relay;
    relay.message = message;
    relay.receiver = receiver;
    return static_cast<int32_t>(Relay(&relay));
}

LRESULT CLoom::SendMainThreadMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (mainThread && mainThread->IsCurrentThread()) {
        if (!window) window = ApplicationWindow();
        if (!IsPrivateMessage(message)) return MainThreadSend(window, message, wParam, lParam);
        // Carried to the window itself, so that an exception of its handler comes back here.
        TMainThreadRequest request;
        request.target = window;
        request.message = message;
        request.lParam = lParam;
        MainThreadSend(window, kMsgRelayRequest, wParam, reinterpret_cast<LPARAM>(&request));
        if (request.exception) throw request.exception;
        return request.result;
    }
    if (gApplication && gApplication->LeftRun()) return 0;
    HWND app = ApplicationWindow();
    if (!window) window = app;
    if (app) return SendThroughApplicationWindow(app, window, message, wParam, lParam);
    TQueuedWindowMessage queued{window, message, wParam, lParam};
    TRelay relay;
    relay.operation = &RunQueuedWindowMessage;
    relay.argument = reinterpret_cast<uintptr_t>(&queued);
    return static_cast<LRESULT>(Relay(&relay));
}

int32_t CLoom::DeliverForWaitingThread(TMessage* message, CObject* receiver) {
    if (!receiver) return 0;
    if (mainThread && mainThread->IsCurrentThread()) return receiver->Message(message);
    if (gApplication && gApplication->LeftRun()) return 0;
    HWND app = ApplicationWindow();
    CThread* me = runLock->HeldByCurrentThread() ? running : nullptr;
    if (!app || !me) return SendMainThreadMessage(message, receiver);
    auto* signal = new CSignal;
    TWaitingDelivery record;
    record.receiver = receiver;
    record.signal = signal;
    THostEvent* fired = nullptr;
    try {
        fired = signal->Remember(nullptr);
    } catch (...) {
        signal->Release();
        throw;
    }
    if (!PostMessageW(app, kMsgDeliverForWaiter, reinterpret_cast<WPARAM>(message),
                      reinterpret_cast<LPARAM>(&record))) {
        signal->Release();
        return SendMainThreadMessage(message, receiver);
    }
    GiveUpRunForRequest();
    THostEvent* events[1] = {fired};
    bool delivered = true;
    for (;;) {
        const uint32_t woken =
            MsgWaitForMultipleObjects(1, events, kWaitingDeliveryLookMs, kQSSendMessage);
        if (woken == 0) break;
        if (woken == 1) {
            MSG look;
            PeekMessageW(&look, nullptr, 0, 0, kPMNoRemove); // serves what was sent
            continue;
        }
        if (woken == kHostWaitTimeout) {
            // A message window that went meanwhile never delivers.
            if (IsWindow(app)) continue;
            delivered = false;
            break;
        }
        HostWaitFor(*fired, kHostInfinite); // the queue failed: the signal alone
        break;
    }
    // The main thread alerted the signal under the permission: once this thread has it back the
    // record is no longer touched there.
    try {
        TakeRunBack(me, nullptr);
    } catch (...) {
        signal->Release();
        if (record.exception) record.exception->Release();
        throw;
    }
    signal->Release();
    if (record.exception) throw record.exception;
    if (!delivered) ThrowError(kStatusMissing);
    return record.result;
}

LRESULT CLoom::SendThroughApplicationWindow(HWND app, HWND window, uint32_t message, WPARAM wParam,
                                            LPARAM lParam) {
    THostEvent done(false, false);
    TMainThreadRequest request;
    request.target = window;
    request.message = message;
    request.lParam = lParam;
    request.done = done.Valid() ? &done : nullptr;
    CThread* me = GiveUpRunForRequest();
    request.sender = me;
    // The send returns once the window procedure has run the message (or at once when the
    // window went meanwhile): the event is set by then or never, so it is not waited for.
    SendMessageW(app, kMsgRelayRequest, wParam, reinterpret_cast<LPARAM>(&request));
    done.TryConsume();
    CException* relayed = request.exception;
    TakeRunBack(me, relayed);
    return request.result;
}

bool CLoom::CheckOriginatingThread(CThread** previous) {
    CThread* waiting = suspendedThread;
    if (!waiting || !InSendMessage()) return false;
    if (sSending) {
        sSending = false;
        return false;
    }
    if (previous) *previous = originatingThread;
    originatingThread = waiting;
    suspendedThread = nullptr;
    handOver->Set();
    return true;
}

uintptr_t CLoom::Relay(TRelay* relay) {
    if (gApplication && gApplication->LeftRun()) return 0;
    relay->loom = this;
    CThread* me = GiveUpRunForRequest();
    relay->requester = me;
    intptr_t result = 0;
    CException* relayed = nullptr;
    try {
        if (!HostMainQueue().Send(&CLoom::ServeRelay, relay, &result)) result = 0;
    } catch (CException* e) {
        relayed = e;
    }
    TakeRunBack(me, relayed);
    return static_cast<uintptr_t>(result);
}

CThread* CLoom::GiveUpRunForRequest() {
    // Only the holder gives the permission up: a thread without it has nothing to give.
    CThread* me = runLock->HeldByCurrentThread() ? running : nullptr;
    if (me) {
        me->SetWindowsPriority(THostPriorityClass::kAboveNormal);
        running = nullptr;
        runLock->Release();
    }
    return me;
}

namespace {

// What the main thread's send hook answers: it kept the permission for its wait.
constexpr uintptr_t kMainThreadKept = 1;

} // namespace

uintptr_t CLoom::GiveUpRunForSend() {
    CLoom* loom = gLoom;
    if (!loom || !loom->runLock->HeldByCurrentThread() || !loom->running) return 0;
    if (loom->running == loom->mainThread) {
        // The main thread serves the sends to its windows itself and keeps the permission; the
        // thread it waits for serves what the main thread sends it meanwhile without it.
        loom->mainSendWaits.fetch_add(1);
        return kMainThreadKept;
    }
    // Suspended, the sender is the one a window procedure on the main thread acts for: what
    // the handler of the sent message throws waits for the sender.
    return reinterpret_cast<uintptr_t>(loom->SuspendRunPermission());
}

bool CLoom::TakeRunBackAfterSend(uintptr_t given, bool toServe) {
    CLoom* loom = gLoom;
    if (!loom || !given) return true;
    if (given == kMainThreadKept) {
        loom->mainSendWaits.fetch_sub(1);
        return true;
    }
    // The main thread keeps the permission while it waits for a send: taking it to serve what
    // it sent to this thread would wait for ever. Nothing else runs program code meanwhile.
    if (toServe && loom->mainSendWaits.load() > 0) return false;
    // The pending exception (one a handler threw for this thread, too) rises at its next check.
    loom->ResumeKeepingPending(reinterpret_cast<CThread*>(given));
    return true;
}

void CLoom::TakeRunBack(CThread* me, CException* relayed) {
    if (!me) {
        if (relayed) ThrowThreadException(relayed);
        return;
    }
    // What came back takes the place of the thread's own pending exception.
    if (relayed) {
        if (me->pendingException) me->pendingException->Release();
        me->pendingException = relayed;
    }
    runLock->Acquire();
    GrantRun(me);
    me->SetPriority(me->priority);
    ThrowPending(me);
}

intptr_t CLoom::ServeRelay(void* context) {
    auto* relay = static_cast<TRelay*>(context);
    CLoom* loom = relay->loom;
    // The main thread may be in a wait that gave the permission up.
    const bool held = loom->runLock->HeldByCurrentThread();
    CThread* before = loom->running;
    if (!held) {
        loom->runLock->Acquire();
        loom->GrantRun(loom->mainThread);
    }
    CThread* previous = loom->SetOriginatingThread(relay->requester);
    intptr_t result = 0;
    try {
        result = relay->Perform();
    } catch (...) {
        loom->RestoreOriginatingThread(previous);
        if (!held) {
            loom->running = before;
            loom->runLock->Release();
        }
        throw;
    }
    loom->RestoreOriginatingThread(previous);
    if (!held) {
        loom->running = before;
        loom->runLock->Release();
    }
    return result;
}

CThread* CLoom::SetOriginatingThread(CThread* thread) {
    CThread* previous = originatingThread;
    originatingThread = thread;
    return previous;
}

CThread* CLoom::OriginatingThread() const {
    if (originatingThread && running == mainThread) return originatingThread;
    return running;
}

void CLoom::AboutToSendMessage() {
    if (gLoom && gLoom->running && gLoom->running == gLoom->mainThread) sSending = true;
}

void CLoom::AfterSendMessage() {
    if (gLoom && gLoom->running && gLoom->running == gLoom->mainThread) sSending = false;
}

// ---- mouse observers ----

void CLoom::SetMouseObserver(CObject* observer, bool on) {
    if (!observer) return;
    if (!mouseObservers) mouseObservers = new std::vector<CObject*>;
    auto at = std::find(mouseObservers->begin(), mouseObservers->end(), observer);
    if (on && at == mouseObservers->end()) mouseObservers->push_back(observer);
    if (!on && at != mouseObservers->end()) mouseObservers->erase(at);
}

void CLoom::SetMousePosition(int32_t h, int32_t v) {
    if (h == mouseH && v == mouseV) return;
    mouseH = h;
    mouseV = v;
    if (!mouseObservers) return;
    const std::vector<CObject*> now = *mouseObservers;
    for (CObject* o : now) {
        TMessage m(kMsgMouseMoved, this);
        if (o->Message(&m) == static_cast<int32_t>(kStatusMouseReportAgain))
            mouseH = kNoMousePosition;
    }
}
