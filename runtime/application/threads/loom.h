// The loom: owner of every program thread. Program threads are operating-system threads that
// run program code one at a time: the run permission is one lock, and only its holder touches
// shared program state. A thread gives it up while it waits, when it yields, and when its slice
// of 250 ms has run out at one of its yield points. The loom also knows which thread runs, which
// is the main thread, which one the user may cancel, which background tasks run, and relays
// calls that must happen on the main thread.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "host/kernel/tick_count.h"
#include "host/window/window_types.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

class CException;
class CSignal;
class CThread;
class CStr;
class TMessage;
class THostEvent;
class THostRunLock;
class TNoteAlert;

constexpr uint32_t kCLoomClassTag = ClassId(436);

// The length of a thread's slice of the run permission.
constexpr uint32_t kTimeSliceMs = 250;
// Quit states.
constexpr int8_t kLoomRunning = 0;
constexpr int8_t kLoomQuitRequested = 1;
constexpr int8_t kLoomKillingThreads = 2;
// The mouse position that stands for none.
constexpr int32_t kNoMousePosition = -32768;
// Message of the mouse observers, and their answer that asks for the next report anyway.
constexpr uint32_t kMsgMouseMoved = 0xDA01A;
constexpr uint32_t kStatusMouseReportAgain = 0xDA018;
// Property that names a thread's task.
constexpr uint32_t kPropThreadTaskName = 0xFE81A;
// Messages that carry requests to the main thread (the application window's procedure handles
// them once there is one).
constexpr uint32_t kMsgRelayRequest = 0x8020;
constexpr uint32_t kMsgRelayTMessage = 0x8023;
constexpr uint32_t kMsgPostTMessage = 0x8024;
constexpr uint32_t kMsgRelayUIOperation = 0x8026;
// Posted by a thread that then waits for the record's signal (wParam the TMessage*, lParam a
// TWaitingDelivery).
constexpr uint32_t kMsgDeliverForWaiter = 0x8028;
// The last private message that the main thread carries in a request record when it sends it
// itself (higher ones are sent directly).
constexpr uint32_t kLastRelayedPrivateMessage = 0xBFFE;

// A function that the main thread runs for another thread.
using TUIOperation = uintptr_t (*)(uintptr_t argument);

// The record of a window message that another thread has the main thread run (kMsgRelayRequest,
// wParam the carried message's wParam, lParam this record). The sender fills and owns it; the
// window procedure writes the result and the exception.
struct TMainThreadRequest {
    HWND target = nullptr;           // the window the carried message is for
    uint32_t message = 0;            // the carried message
    LPARAM lParam = 0;               // its lParam
    LRESULT result = 0;              // written by the window procedure
    THostEvent* done = nullptr;      // signalled when the message has run; may be null
    CException* exception = nullptr; // one reference, written by the window procedure
    CThread* sender = nullptr; // the thread on whose behalf it runs; null from the main thread
};

// The record of kMsgDeliverForWaiter, which the waiting thread fills and owns: the main thread
// delivers the message to the receiver, writes its status into `result` or the exception it
// threw into `exception` (one reference, for the waiting thread to throw), then alerts `signal`.
struct TWaitingDelivery {
    CObject* receiver = nullptr;
    CSignal* signal = nullptr;
    CException* exception = nullptr;
    int32_t result = 0;
};

// The window that serves the main-thread messages (the application window), or null while there
// is none: the user interface installs the source. Without one, requests of other threads go
// through the main queue's sent calls.
using TApplicationWindowSource = HWND (*)();
TApplicationWindowSource SetApplicationWindowSource(TApplicationWindowSource source);

class CLoom : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Takes the main thread (one reference of its own), binds the main message queue to the
    // calling thread, sets gLoom and gives the run permission to the main thread.
    explicit CLoom(CThread* mainThread);
    ~CLoom() override;

    // Run permission.
    void RequestRunPermission(CThread* thread);
    void ReleaseRunPermission();
    void YieldThread();
    // The inline slice check of long loops: yields (without sleeping) once the running
    // thread's slice is over and answers true; else false.
    bool YieldIfTimeSliceOver() {
        if (sInhibitThreads > 0 || SliceLasts()) return false;
        SliceYield();
        return true;
    }
    // Whether the running thread's slice lasts: through the tick of its end, and not at all
    // once it was ended (an end of 0 asks for a yield at the next yield point).
    bool SliceLasts() const {
        return sliceEnd != 0 && static_cast<int32_t>(HostTickCount() - sliceEnd) <= 0;
    }
    uint32_t SliceEnd() const { return sliceEnd; }
    void EndTimeSlice() { sliceEnd = 0; }
    CThread* SuspendRunPermission();
    void ResumeRunPermission(CThread* thread);
    void RaisePendingException();
    CThread* BeginExclusive(int8_t* oldPriority);
    void EndExclusive(CThread* thread, int8_t oldPriority);
    // Whether the calling thread holds the run permission.
    bool HoldsRunPermission() const;
    // The threads waiting for the permission now (for tests and benchmarks).
    int32_t RunPermissionWaiters() const;
    // Whether that thread waits for the permission now (for tests: the count alone also rises
    // when another thread comes first).
    bool WaitsForRunPermission(const CThread* thread) const;

    // Threads.
    void AddThread(CThread* thread);
    // Called by the ending thread itself, holding the permission: takes the thread out of the
    // loom and gives the permission up. The thread then returns from its entry.
    void RemoveThread(CThread* thread);
    CThread* ThisThread() const { return running; }
    // The note alert that collects the notes of the user's current action, or null (not
    // owned: whoever sets it keeps it alive while it is current).
    TNoteAlert* AcquireCurrentNoteAlert() const { return currentNoteAlert; }
    TNoteAlert* SetCurrentNoteAlert(TNoteAlert* alert) {
        TNoteAlert* previous = currentNoteAlert;
        currentNoteAlert = alert;
        return previous;
    }
    CThread* MainThread() const { return mainThread; }
    CThread* CancelThread() const { return cancelThread; }
    void SetCancelThread(CThread* thread);
    int32_t CountThreads() const { return static_cast<int32_t>(threads.size()); }
    CThread* ThreadAt(int32_t index) const;
    void UpdateBackTaskState(CThread* ignored);
    uint8_t RunningBackTasks() const { return runningBackTasks; }
    void MarkBackTasksStale() { backTaskStale = true; }
    // Waits for the background threads of the kinds in `mask` to end.
    void FinishBackTasks(uint8_t mask, const CStr* title);
    void Quit();
    void KillThreads();
    int8_t QuitState() const { return quitState; }
    int8_t ModalLoops() const { return modalLoops; }
    void SetModalLoops(int8_t count) { modalLoops = count; }

    // Main-thread operations. Both answer 0 without doing anything when called from another
    // thread after the application left its main loop; an exception of the call comes back.
    uintptr_t DoUIOperation(TUIOperation operation, uintptr_t argument);
    int32_t SendMainThreadMessage(TMessage* message, CObject* receiver);
    // Runs a window message on the main thread and answers its result; a null window is the
    // application window. From another thread the message travels as kMsgRelayRequest to the
    // application window while the caller waits without the run permission; an exception of
    // the message comes back and is thrown. On the main thread a private message (0x8000 to
    // 0xBFFE) is carried the same way to the window itself, so that its exception comes back;
    // any other is sent directly.
    LRESULT SendMainThreadMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Has the main thread deliver the message while this thread waits for the delivery's
    // signal without the run permission, serving the messages sent to it meanwhile (so that a
    // main thread that sends to this thread goes on); answers the status or throws what the
    // delivery threw. Without the application window, or from a thread that does not hold the
    // permission, it is SendMainThreadMessage.
    int32_t DeliverForWaitingThread(TMessage* message, CObject* receiver);
    // For the window procedures, at every message: when a program thread waits suspended and
    // the message was sent from another thread, makes that thread the originating one (the
    // previous one goes to `previous`), lets a next thread suspend, and answers true.
    bool CheckOriginatingThread(CThread** previous);
    CThread* SetOriginatingThread(CThread* thread);
    void RestoreOriginatingThread(CThread* thread) { originatingThread = thread; }
    CThread* OriginatingThread() const;
    static void AboutToSendMessage();
    static void AfterSendMessage();

    // Mouse observers.
    void SetMouseObserver(CObject* observer, bool on);
    void SetMousePosition(int32_t h, int32_t v);

    // While above 0, the yields do nothing.
    static int16_t sInhibitThreads;

private:
    struct TRelay;
    static intptr_t ServeRelay(void* context);
    uintptr_t Relay(TRelay* relay);
    // A thread that hands a request to the main thread gives the permission up while it waits
    // (answers itself, or null), then takes it back: what came back takes the place of its
    // pending exception, which is then thrown.
    CThread* GiveUpRunForRequest();
    void TakeRunBack(CThread* me, CException* relayed);
    // The host's send-wait hooks: a program thread other than the main one that sends to a
    // window of another thread waits suspended, so that the window's thread can take the
    // permission to serve the send on its behalf. Its pending exception stays pending for its
    // next check. The main thread keeps the permission for its sends' waits.
    static uintptr_t GiveUpRunForSend();
    static bool TakeRunBackAfterSend(uintptr_t given, bool toServe);
    // ResumeRunPermission without the throw of the pending exception.
    void ResumeKeepingPending(CThread* thread);
    // The application window's side of a main-thread message from another thread.
    LRESULT SendThroughApplicationWindow(HWND appWindow, HWND window, uint32_t message,
                                         WPARAM wParam, LPARAM lParam);
    // Holds the lock: makes `thread` the running one and starts its slice.
    void GrantRun(CThread* thread);
    // Throws the thread's pending exception, if it has one.
    static void ThrowPending(CThread* thread);
    void SliceYield();

    std::vector<CThread*> threads; // one reference each, the main thread first
    CThread* running = nullptr;
    TNoteAlert* currentNoteAlert = nullptr;
    CThread* mainThread = nullptr;
    CThread* cancelThread = nullptr;
    int8_t quitState = kLoomRunning;
    int8_t modalLoops = 0;
    std::vector<CObject*>* mouseObservers = nullptr;
    uint8_t runningBackTasks = 0;
    bool backTaskStale = false;
    THostRunLock* runLock = nullptr;
    uint32_t sliceEnd = 0;
    int32_t mouseH = kNoMousePosition;
    int32_t mouseV = 0;
    CThread* originatingThread = nullptr;
    THostEvent* handOver = nullptr; // auto reset, initially set
    // Written by the suspended thread after it let the run lock go, read by the main thread's
    // window procedure.
    std::atomic<CThread*> suspendedThread{nullptr};
    // The main thread's send waits under way, in which it keeps the permission.
    std::atomic<int32_t> mainSendWaits{0};

    friend class CThread;
};

extern CLoom* gLoom;

// The slice check for code that does not hold the loom: nothing without one.
inline bool YieldIfTimeSliceOver() {
    return gLoom && gLoom->YieldIfTimeSliceOver();
}

// Runs the operation on the main thread through the loom, or at once without a loom.
inline uintptr_t RunOnMainThread(TUIOperation operation, uintptr_t argument) {
    return gLoom ? gLoom->DoUIOperation(operation, argument) : operation(argument);
}

// The same for a callable that captures what it needs: it runs to its end before this returns,
// so it may refer to the caller's locals.
template <typename Work>
void RunOnMainThread(Work&& work) {
    using TWork = std::remove_reference_t<Work>;
    RunOnMainThread(
        [](uintptr_t argument) -> uintptr_t {
            (*reinterpret_cast<TWork*>(argument))();
            return 0;
        },
        reinterpret_cast<uintptr_t>(&work));
}
