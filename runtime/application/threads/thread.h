// Program threads: operating-system threads that run program code one at a time under the
// loom's run permission. A thread is a signal that stays pending while it runs and fires when
// it ends. Every blocking wait of program code goes through a thread's waits, which give the
// permission up while blocked, look for a cycle of threads waiting on each other first, and can
// be interrupted by an exception another thread stores for this one. Since such an exception
// may arrive at any yield point, what a thread owns is held by holders.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "host/kernel/run_lock.h"
#include "host/kernel/thread.h"
#include "host/kernel/waitable_event.h"
#include "runtime/application/threads/signal.h"

#include <cstdint>

class CLoom;

constexpr uint32_t kCThreadClassTag = ClassId(437);
constexpr uint32_t kCKillThreadExceptionClassTag = ClassId(438);
constexpr uint32_t kCDeadlockExceptionClassTag = ClassId(402);

// Flags of a thread.
constexpr uint8_t kThreadCancelable = 0x01;
constexpr uint8_t kThreadNoInputAttach = 0x04;
constexpr uint8_t kThreadSuspended = 0x08;
constexpr uint8_t kThreadBackTaskMask = 0xF0;
// Back-task kinds.
constexpr uint8_t kBackTaskRecalculation = 0x10;
constexpr uint8_t kBackTaskPictures = 0x80;
// Option of the constructor: do not attach to the main thread's input.
constexpr uint16_t kThreadOptionNoInputAttach = 0x01;

// Life states.
constexpr uint8_t kThreadNotStarted = 0;
constexpr uint8_t kThreadLiving = 1;
constexpr uint8_t kThreadEnded = 2;
// Scheduling states.
constexpr uint8_t kThreadOutsideLoom = 0;
constexpr uint8_t kThreadRunnable = 1;
constexpr uint8_t kThreadBlocked = 0x04;

// Wait modes of Wait(signal, mode).
constexpr uint8_t kWaitInterruptible = 0;
constexpr uint8_t kWaitUninterruptible = 1;

// The priority of a thread that must not be chosen as a deadlock victim.
constexpr int8_t kPriorityExclusive = 127;
// The main thread's priority.
constexpr int8_t kMainThreadPriority = 10;

// Change announced when the thread's cancelability changes.
constexpr uint32_t kChangeCancelable = 0xDA819;
// Status of RequestUser on a thread that cannot ask the user.
constexpr int32_t kStatusNoUserRequests = static_cast<int32_t>(0x8007C818);
// Status of WaitForAll with a count outside 1..10.
constexpr int32_t kStatusBadWaitCount = static_cast<int32_t>(0x8003B018);
constexpr int kMaxWaitForAll = 10;

class CKillThreadException final : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
// The one instance thrown for every kill; never freed.
extern CKillThreadException gKillThreadException;
// Throws an exception that was held as CException* (pending on a thread, relayed, or caught)
// with the static type of the kill when it is one, so that `catch (CKillThreadException*)`
// matches it; `catch (CException*)` still does. Code that holds a CException* recognises a kill
// by its class, e->IsA(kCKillThreadExceptionClassTag), never by comparing addresses.
[[noreturn]] void ThrowThreadException(CException* e);

class CDeadlockException final : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};

class CThread : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // With a loom the thread is added to it at once, which starts the operating-system thread;
    // that thread runs program code only once the creator gives up the run permission, so
    // derived constructors complete first.
    CThread(CLoom* loom, int8_t priority, uint16_t options);
    ~CThread() override;

    bool Pending() const override;
    CThread* SignalsThread() const override { return const_cast<CThread*>(this); }

    // Called each time the thread takes the run permission.
    virtual void PrepareRun() {}
    // The thread's body.
    virtual int32_t Run() { return 0; }
    // Called on the thread once its body has ended, however it ended (a kill can arrive before
    // the body starts), while it still holds the run permission.
    virtual void Ended() {}
    virtual void Kill();
    // Asks the user on behalf of the thread; plain threads cannot.
    virtual int32_t RequestUser(uint32_t what, uint16_t options);

    void ResultIs(uint32_t value) { result = value; }
    uint32_t Result() const { return result; }
    int8_t Priority() const { return priority; }
    void SetPriority(int8_t value);
    // The class among the run lock's waiters.
    void SetWindowsPriority(THostPriorityClass priorityClass);
    THostPriorityClass WindowsPriority() const;
    uint8_t Flags() const { return flags; }
    void SetBackTaskFlags(uint8_t kinds);
    bool IsBackgroundTask() const { return (flags & kThreadBackTaskMask) != 0; }
    bool IsCancelable() const { return (flags & kThreadCancelable) != 0; }
    void AbleCancel(bool cancelable);

    bool IsCurrentThread() const;
    bool Living() const { return lifeState == kThreadLiving; }
    uint8_t LifeState() const { return lifeState; }
    uint8_t SchedulingState() const { return schedState; }
    CLoom* Loom() const { return loom; }
    bool HasHandle() const { return hasHandle; }
    int32_t ThreadId() const { return threadId; }

    // Stores an exception to be thrown in the thread when it next takes the run permission and
    // wakes it; thrown at once in the running thread. False (nothing stored) for a thread that
    // ended or is not in a loom.
    bool ThrowException(CException* exception);
    // Replaces the pending exception without waking the thread.
    void SaveException(CException* exception);
    // The pending exception, whose reference the caller now owns.
    CException* AcquireAndClearException();
    bool HasPendingException() const { return pendingException != nullptr; }
    // Whether the thread's waits are interrupted now (an exception stored, or a kill).
    bool WakeSet() const { return wake->IsSet(); }
    // Throws the user's cancellation into the thread and waits for it to end.
    void Cancel(bool evenIfRunning);

    // Waits for the signal to fire (returns at once when it does not wait or the thread is not
    // the running one). kWaitUninterruptible waits for the signal alone; otherwise an exception
    // or a kill stored for the thread interrupts the wait.
    void Wait(CSignal* signal, uint8_t mode);
    // The same, always interruptible, for at most `timeoutMs`: true when the signal fired.
    bool Wait(CSignal* signal, uint32_t timeoutMs);
    // The index of the signal that fired (`count` for an interruption), -1 on time-out.
    int32_t WaitForAny(CSignal** signals, int32_t count, uint32_t timeoutMs);
    bool WaitForAll(CSignal** signals, int32_t count, uint32_t timeoutMs);
    // Waits until the tick count reaches `tick`, or until the thread is woken.
    void WaitTill(uint32_t tick);
    // The common wait: gives up the run permission while it blocks on the events (the main
    // thread also serves requests sent to it meanwhile); answers the event's index,
    // kHostWaitTimeout or kHostWaitFailed.
    uint32_t WaitForHandles(int32_t count, THostEvent* const* events, uint32_t timeoutMs);

    // The signals the thread waits for now (null and 0 outside a wait).
    CSignal* const* WaitingFor(int32_t* count) const;

    // Called by a firing signal: the thread no longer waits for it.
    void Wakeup(CSignal* signal);

protected:
    // For threads that wait before they take the run permission (PrepareRun, which runs with
    // the loom's lock held): blocks on the thread's wake event for at most `timeoutMs` with the
    // lock let go, marked blocked meanwhile. False when the thread is woken (an exception or a
    // kill stored for it).
    bool WaitOutsideRunLock(uint32_t timeoutMs);
    // Whether an exception (a kill among them) waits to be thrown in the thread.
    bool ExceptionPending() const { return pendingException != nullptr; }

private:
    friend class CLoom;
    struct TWaitRecord {
        CSignal* const* signals;
        int32_t count;
        bool interruptible;
    };
    class TWaitScope;

    static uint32_t ThreadMain(void* argument);
    void CheckDeadlock(CSignal* const* signals, int32_t count);
    bool WaitsOn(CSignal* signal, const CThread* const* chain, int32_t length) const;
    bool IsMainThread() const;

    CLoom* loom = nullptr;
    uint32_t result = 0;
    CException* pendingException = nullptr;
    const TWaitRecord* currentWait = nullptr;
    uint8_t flags = 0;
    int8_t priority = 0;
    uint8_t lifeState = kThreadNotStarted;
    uint8_t schedState = kThreadOutsideLoom;
    bool hasHandle = false;
    int32_t threadId = 0;
    THostEvent* wake = nullptr; // manual reset
    THostPriority hostPriority;
    THostThread* host = nullptr;
};
