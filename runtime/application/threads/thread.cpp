/*
 * Runs program threads that share one run permission, and carries their waits, wake-ups,
 * exceptions and ends. A wait on signals records itself in currentWait, registers with the signals
 * and then gives up the permission in WaitForHandles, blocking on host events. An exception for
 * another thread is stored in pendingException and its wake event set; the target throws it itself
 * once it has the permission back. ThreadMain takes the permission, calls Run and Ended, fires the
 * thread's own signal and leaves the loom.
 */
#include "runtime/application/threads/thread.h"

#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <vector>

TClass CThread::sClass(kCThreadClassTag, kCSignalClassTag, 0, &CThread::RegisterClass);
TClass CKillThreadException::sClass(kCKillThreadExceptionClassTag, kCExceptionClassTag, 0,
                                    &CException::RegisterClass);
TClass CDeadlockException::sClass(kCDeadlockExceptionClassTag, kCExceptionClassTag, 0,
                                  &CException::RegisterClass);

// Each throw adds a reference, so it is never freed.
CKillThreadException gKillThreadException;

void ThrowThreadException(CException* e) {
    // Handlers are matched by the static type of the thrown expression, so the kill must be thrown
    // as its own pointer type to reach a handler for CKillThreadException*.
    if (e && e->IsA(kCKillThreadExceptionClassTag)) throw static_cast<CKillThreadException*>(e);
    throw e;
}

namespace {

// Every wake-up kind of the main thread's wait: keys, mouse, posted, timers, paint, sent
// requests and hot keys.
constexpr uint32_t kWakeOnAllInput = 0xFF;

// Holds one reference for the scope.
class TRefHold {
public:
    explicit TRefHold(CObject* o) : object(o) {
        if (object) object->AddRef();
    }
    ~TRefHold() {
        if (object) object->Release();
    }
    TRefHold(const TRefHold&) = delete;
    TRefHold& operator=(const TRefHold&) = delete;

private:
    CObject* object;
};

} // namespace

// Records a wait for its scope; on leaving, clears it and forgets the thread in the signals.
class CThread::TWaitScope {
public:
    // The record points at the caller's array, which must last as long as the scope; the cleanup
    // uses its own referenced copy. All copies are made before the first AddRef, so a failing
    // push_back leaves no reference behind.
    TWaitScope(CThread* t, CSignal* const* s, int32_t n, bool interruptible)
        : thread(t), record{s, n, interruptible} {
        for (int32_t i = 0; i < n; ++i)
            signals.push_back(s[i]);
        for (CSignal* signal : signals)
            signal->AddRef();
        thread->currentWait = &record;
    }
    ~TWaitScope() {
        thread->currentWait = nullptr;
        for (CSignal* signal : signals) {
            signal->Forget(thread);
            signal->Release();
        }
    }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    CThread* thread;
    TWaitRecord record;
    std::vector<CSignal*> signals;
};

CThread::CThread(CLoom* loom_, int8_t priority_, uint16_t options)
    : priority(priority_), wake(new THostEvent(true, false)), host(new THostThread) {
    if (options & kThreadOptionNoInputAttach) flags |= kThreadNoInputAttach;
    hostPriority.value.store(PriorityClassOf(priority));
    if (!wake->Valid()) ThrowMemoryException();
    if (loom_) loom_->AddThread(this);
}

CThread::~CThread() {
    if (pendingException) pendingException->Release();
    pendingException = nullptr;
    // Waits for the operating-system thread unless it is the caller itself.
    delete host;
    delete wake;
}

bool CThread::Pending() const {
    return hasHandle && CSignal::Pending();
}

bool CThread::IsMainThread() const {
    return loom && loom->MainThread() == this;
}

bool CThread::IsCurrentThread() const {
    return threadId != 0 && threadId == HostCurrentThreadId();
}

void CThread::SetPriority(int8_t value) {
    priority = value;
    SetWindowsPriority(value == kPriorityExclusive ? THostPriorityClass::kHighest
                                                   : PriorityClassOf(value));
}

void CThread::SetWindowsPriority(THostPriorityClass priorityClass) {
    hostPriority.value.store(priorityClass);
}

THostPriorityClass CThread::WindowsPriority() const {
    return hostPriority.value.load();
}

void CThread::SetBackTaskFlags(uint8_t kinds) {
    flags = static_cast<uint8_t>((flags & ~kThreadBackTaskMask) | (kinds & kThreadBackTaskMask));
    if (loom && schedState == kThreadRunnable) loom->UpdateBackTaskState(this);
}

void CThread::AbleCancel(bool cancelable) {
    if (IsCancelable() == cancelable) return;
    flags ^= kThreadCancelable;
    Changed(kChangeCancelable, false);
    if (loom && loom->CancelThread() == this) {
        if (cancelable) loom->EndTimeSlice();
        if (gApplication) gApplication->CancelableChange();
    }
}

int32_t CThread::RequestUser(uint32_t, uint16_t) {
    ThrowError(kStatusNoUserRequests);
}

bool CThread::ThrowException(CException* exception) {
    if (!exception || lifeState == kThreadEnded || !loom || !hasHandle) return false;
    if (loom->ThisThread() == this) {
        exception->AddRef();
        throw exception;
    }
    // The new reference is taken before the old one is dropped, so storing the same exception
    // again cannot free it. A later exception replaces one not yet thrown.
    exception->AddRef();
    if (pendingException) pendingException->Release();
    pendingException = exception;
    wake->Set();
    return true;
}

// Does not set the wake event, so a blocked thread is not roused by it; null clears what is
// stored.
void CThread::SaveException(CException* exception) {
    if (!loom || !hasHandle) return;
    if (exception) exception->AddRef();
    if (pendingException) pendingException->Release();
    pendingException = exception;
}

CException* CThread::AcquireAndClearException() {
    CException* e = pendingException;
    pendingException = nullptr;
    return e;
}

void CThread::Kill() {
    if (!hasHandle || !loom || lifeState == kThreadEnded) return;
    CThread* runner = loom->ThisThread();
    if (runner == this) {
        gKillThreadException.AddRef();
        throw &gKillThreadException;
    }
    gKillThreadException.AddRef();
    if (pendingException) pendingException->Release();
    pendingException = &gKillThreadException;
    wake->Set();
    SetPriority(kPriorityExclusive);
    if (!runner) return;
    // The waiting thread is raised like its target until the target has ended; an exception thrown
    // out of the wait must still restore the old priority.
    const int8_t before = runner->priority;
    runner->SetPriority(kPriorityExclusive);
    try {
        while (lifeState != kThreadEnded && hasHandle)
            runner->Wait(this, kWaitUninterruptible);
    } catch (...) {
        runner->SetPriority(before);
        throw;
    }
    runner->SetPriority(before);
}

void CThread::Cancel(bool evenIfRunning) {
    if (!loom || !hasHandle || !IsCancelable()) return;
    // Kept locally, since after the wait the thread may have left the loom and its object may be
    // gone.
    CLoom* l = loom;
    if (l->ThisThread() == this && !evenIfRunning) return;
    ThrowException(&gCancelException);
    int8_t before = 0;
    CThread* runner = l->BeginExclusive(&before);
    try {
        if (runner && runner != this) runner->Wait(this, kWaitUninterruptible);
    } catch (...) {
        l->EndExclusive(runner, before);
        throw;
    }
    l->EndExclusive(runner, before);
}

void CThread::Wakeup(CSignal* signal) {
    if (signal) signal->Forget(this);
    if (schedState != kThreadOutsideLoom && schedState != kThreadRunnable &&
        lifeState != kThreadEnded) {
        schedState = kThreadRunnable;
        if (IsBackgroundTask() && loom) loom->MarkBackTasksStale();
    }
}

CSignal* const* CThread::WaitingFor(int32_t* count) const {
    if (!currentWait) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = currentWait->count;
    return currentWait->signals;
}

// ---- waits ----

void CThread::Wait(CSignal* signal, uint8_t mode) {
    if (!signal || !loom || loom->ThisThread() != this || !signal->Pending()) return;
    TWaitScope scope(this, &signal, 1, mode != kWaitUninterruptible);
    CheckDeadlock(&signal, 1);
    // The thread registers while it still holds the run permission, so a signal that fires later
    // leaves the event set and is not missed.
    THostEvent* events[2] = {signal->Remember(this), wake};
    // An uninterruptible wait leaves out the wake event, the second entry, so a stored exception
    // does not cut it short.
    WaitForHandles(mode == kWaitUninterruptible ? 1 : 2, events, kHostInfinite);
}

bool CThread::Wait(CSignal* signal, uint32_t timeoutMs) {
    if (!signal || !loom || loom->ThisThread() != this || !signal->Pending()) return true;
    TWaitScope scope(this, &signal, 1, true);
    CheckDeadlock(&signal, 1);
    THostEvent* events[2] = {signal->Remember(this), wake};
    return WaitForHandles(2, events, timeoutMs) == 0;
}

int32_t CThread::WaitForAny(CSignal** signals, int32_t count, uint32_t timeoutMs) {
    if (!signals || count <= 0 || count >= static_cast<int32_t>(kHostMaxWaitObjects))
        ThrowError(kStatusBadWaitCount);
    for (int32_t i = 0; i < count; ++i)
        if (!signals[i] || !signals[i]->Pending()) return i;
    if (!loom || loom->ThisThread() != this) return 0;
    TWaitScope scope(this, signals, count, true);
    if (timeoutMs == kHostInfinite) CheckDeadlock(signals, count);
    std::vector<THostEvent*> events(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i)
        events[static_cast<size_t>(i)] = signals[i]->Remember(this);
    events[static_cast<size_t>(count)] = wake;
    const uint32_t r = WaitForHandles(count + 1, events.data(), timeoutMs);
    if (r == kHostWaitTimeout || r == kHostWaitFailed) return -1;
    // With three signals, 0 to 2 name the one that fired and 3 means the wake event.
    return static_cast<int32_t>(r);
}

bool CThread::WaitForAll(CSignal**, int32_t count, uint32_t) {
    if (count >= 1 && count <= kMaxWaitForAll) return false;
    ThrowError(kStatusBadWaitCount);
}

void CThread::WaitTill(uint32_t tick) {
    const uint32_t now = HostTickCount();
    // The signed difference survives the wrap of the tick counter: from now 0xFFFFFFF0 to tick
    // 0x10 it is 32, so the wait lasts up to 32 ms. A tick half the range or more ahead counts as
    // past.
    if (static_cast<int32_t>(tick - now) <= 0) return;
    THostEvent* events[1] = {wake};
    WaitForHandles(1, events, tick - now);
}

// The permission is given up during the wait and taken back before returning, so what the caller
// read under it may have changed. Answers the index of the event that ended the wait, or the
// host's timeout or failure code.
uint32_t CThread::WaitForHandles(int32_t count, THostEvent* const* events, uint32_t timeoutMs) {
    if (!loom) return HostWaitForAny(events, static_cast<uint32_t>(count), timeoutMs);
    CLoom* l = loom;
    schedState |= kThreadBlocked;
    if (IsBackgroundTask()) l->MarkBackTasksStale();
    l->ReleaseRunPermission();
    uint32_t r;
    if (IsMainThread()) {
        // The main thread serves the requests other threads send it while it waits.
        THostMessageQueue& queue = HostMainQueue();
        const uint32_t start = HostTickCount();
        for (;;) {
            uint32_t remaining = timeoutMs;
            if (timeoutMs != kHostInfinite) {
                // Each message restarts the host wait, so only the rest of the time is asked for:
                // of 500 ms with 120 spent, 380 remain. Past the limit it is 0, as the subtraction
                // would wrap.
                const uint32_t spent = TicksElapsed(start, HostTickCount());
                remaining = spent >= timeoutMs ? 0 : timeoutMs - spent;
            }
            r = queue.MsgWait(events, static_cast<uint32_t>(count), remaining, kWakeOnAllInput);
            if (r != static_cast<uint32_t>(count)) break;
            const TWaitRecord* record = currentWait;
            // A request served inside Peek may wait itself; its scope would overwrite the record
            // and clear it on leaving, so the outer one is put aside and restored.
            currentWait = nullptr;
            THostMessage m;
            queue.Peek(&m, 0, 0, 0, 0);
            currentWait = record;
        }
    } else {
        r = HostWaitForAny(events, static_cast<uint32_t>(count), timeoutMs);
    }
    l->runLock->Acquire();
    schedState = static_cast<uint8_t>(schedState & ~kThreadBlocked);
    if (IsBackgroundTask()) l->MarkBackTasksStale();
    l->GrantRun(this);
    // Thrown only now, with the permission held again, and also after an uninterruptible wait; the
    // caller's scope then forgets the signals.
    CLoom::ThrowPending(this);
    return r;
}

// The caller must hold the run lock. Unlike WaitForHandles, this neither grants the run on return
// nor throws a stored exception. True means the wait ended without the wake event, as on a
// timeout.
bool CThread::WaitOutsideRunLock(uint32_t timeoutMs) {
    if (!loom) return false;
    CLoom* l = loom;
    schedState |= kThreadBlocked;
    if (IsBackgroundTask()) l->MarkBackTasksStale();
    l->runLock->Release();
    THostEvent* events[1] = {wake};
    const uint32_t r = HostWaitForAny(events, 1, timeoutMs);
    l->runLock->Acquire();
    schedState = static_cast<uint8_t>(schedState & ~kThreadBlocked);
    if (IsBackgroundTask()) l->MarkBackTasksStale();
    return r != 0;
}

// ---- deadlocks ----

bool CThread::WaitsOn(CSignal* signal, const CThread* const* chain, int32_t length) const {
    CThread* h = signal->SignalsThread();
    if (!h) return false;
    // A thread already in the chain closes the circle. If A waits for a semaphore held by B, and B
    // for one held by A, the first call finds B, and the second, with the chain A, B, finds A.
    for (int32_t i = 0; i < length; ++i)
        if (chain[i] == h) return true;
    const TWaitRecord* wait = h->currentWait;
    if (!wait || wait->count == 0) return false;
    // A thread that an exception (a kill among them) will wake from its wait is not stuck.
    if (wait->interruptible && h->pendingException) return false;
    const int32_t n = wait->count;
    CSignal* const* awaited = wait->signals;
    std::vector<const CThread*> longer(chain, chain + length);
    longer.push_back(h);
    // One awaited signal that has fired or can still fire frees the thread, so every one must lead
    // back to the chain.
    for (int32_t i = 0; i < n; ++i) {
        if (!awaited[i]->Pending()) return false;
        if (!WaitsOn(awaited[i], longer.data(), static_cast<int32_t>(longer.size()))) return false;
    }
    return true;
}

void CThread::CheckDeadlock(CSignal* const* signals, int32_t count) {
    const CThread* chain[1] = {this};
    for (int32_t i = 0; i < count; ++i)
        if (!WaitsOn(signals[i], chain, 1)) return;
    // The lowest priority among this thread and the direct holders loses, this thread on a tie:
    // with 0 here and -5 there, the holder gets the exception and this thread goes on to wait. If
    // this thread is the victim, ThrowException throws from here.
    CThread* victim = this;
    for (int32_t j = 0; j < count; ++j) {
        CThread* h = signals[j]->SignalsThread();
        if (h && h->priority < victim->priority) victim = h;
    }
    TSafeObjPtr deadlock(new CDeadlockException);
    victim->ThrowException(static_cast<CException*>(deadlock.Get()));
}

// ---- the thread's own life ----

uint32_t CThread::ThreadMain(void* argument) {
    auto* self = static_cast<CThread*>(argument);
    BindCurrentThreadPriority(&self->hostPriority);
    CLoom* l = self->loom;
    // What the other threads read of this one (its id, its life and its priority, which a kill
    // may have raised meanwhile) is read and written under the run permission only.
    l->runLock->Acquire();
    l->GrantRun(self);
    self->threadId = HostCurrentThreadId();
    self->SetPriority(self->priority);
    self->lifeState = kThreadLiving;
    try {
        // An exception stored before the start, such as a kill, is thrown here, and Run is not
        // entered.
        CLoom::ThrowPending(self);
        self->Run();
    } catch (CException* e) {
        e->Release();
    } catch (...) {
        // Nothing else may end the thread without giving the permission back.
    }
    try {
        self->Ended();
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
    // Set before the alert, because Kill looks at the life state when its wait returns.
    self->lifeState = kThreadEnded;
    self->Alert();
    // Read before RemoveThread, after which the object must not be touched; the priority binding,
    // which points into it, is undone for the same reason.
    const uint32_t result = self->result;
    BindCurrentThreadPriority(nullptr);
    // Takes the thread out of the loom and gives up the permission; the object may be gone.
    l->RemoveThread(self);
    return result;
}
