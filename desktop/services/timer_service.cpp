/*
 * Runs callbacks after a delay or at an interval on top of Windows timers carried by the
 * application window. A service call builds an XWinTimer and usually starts it; Start converts the
 * seconds to milliseconds and has the main thread call SetTimer with the timer's address as the
 * id. A timer message arrives in OnTimer, which looks that address up in the shared running set
 * and then calls Expire to fire the function. Stop takes the timer out of the set, whose accesses
 * are guarded by sRunningLock.
 */
#include "desktop/services/timer_service.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/os_error.h"
#include "core/number_text/date_time.h"
#include "core/services/class_factory.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/desktop/desktop.h"

#include <cmath>
#include <mutex>
#include <set>

namespace Sorvex::Win {

namespace {

// The error given when the system refuses a timer without saying why.
constexpr uint32_t kErrorInvalidParameter = 87;
// There is no application window to carry the timers.
constexpr uint32_t kErrorInvalidWindowHandle = 1400;
constexpr double kMaximumPeriodMs = 4294967295.0;

TSorvexClassFactoryCreater<XWinTimerService> sTimerServiceCreater(kTimerServiceId);

// The running timers: a timer message whose id names none of them is stale and only stopped.
std::mutex sRunningLock;
std::set<XWinTimer*>& Running() {
    static std::set<XWinTimer*> running;
    return running;
}

HWND TimerWindow() {
    CObject* desktop = gDesktop;
    if (!desktop || !desktop->IsA(kCDesktopClassTag)) return nullptr;
    return static_cast<CDesktop*>(desktop)->AppWindow();
}

void OnTimer(HWND window, uint32_t, uintptr_t id, uint32_t) {
    // A message can still be queued when its timer is stopped, so the id is only compared as an
    // address until the set confirms it.
    auto* timer = reinterpret_cast<XWinTimer*>(id);
    {
        std::lock_guard<std::mutex> hold(sRunningLock);
        if (!Running().count(timer)) {
            ::KillTimer(window, id);
            return;
        }
    }
    // Called after the lock is released: the function may stop or restart its timer, which takes
    // the same non-recursive mutex.
    timer->Expire();
}

// Lives on the stack of Start, which reads the error once the main thread's call has returned.
struct TStartRequest {
    XWinTimer* timer;
    uint32_t period;
    uint32_t error; // 0: started
};

// On the main thread, which the application window belongs to.
uintptr_t StartOnMainThread(uintptr_t argument) {
    auto* request = reinterpret_cast<TStartRequest*>(argument);
    HWND window = TimerWindow();
    if (!window) {
        request->error = kErrorInvalidWindowHandle;
        return 0;
    }
    const auto id = reinterpret_cast<uintptr_t>(request->timer);
    // SetTimer replaces a timer that has the same window and id, so starting again changes the
    // period and the set keeps one entry.
    if (::SetTimer(window, id, request->period, &OnTimer) == 0) {
        const uint32_t error = ::GetLastError();
        request->error = error ? error : kErrorInvalidParameter;
        return 0;
    }
    std::lock_guard<std::mutex> hold(sRunningLock);
    Running().insert(request->timer);
    return 1;
}

ITimerFunction* Checked(ITimerFunction* function) {
    if (!function) ThrowError(kStatusMissing);
    return function;
}

// Answers the started timer's interface `iid`; the timer keeps the construction reference as
// its own. A timer that fails to start is released.
ITimer* Answer(XWinTimer* timer, bool start, double seconds, const TGUID& iid) {
    try {
        if (start) timer->Start(seconds);
    } catch (...) {
        timer->Release();
        throw;
    }
    return static_cast<ITimer*>(timer->AcquireInterface(iid));
}

} // namespace

// Truncates: 1.5 gives 1500 and 0.0005 gives 0. The cap comes before the cast, which is undefined
// for values beyond 32 bits; 5000000 seconds is cut from 5000000000 to 4294967295.
uint32_t TimerPeriodMs(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > 0)) return 0; // also NaN
    if (ms >= kMaximumPeriodMs) return static_cast<uint32_t>(kMaximumPeriodMs);
    return static_cast<uint32_t>(ms);
}

XWinTimer::XWinTimer(ITimerFunction* function, bool oneShot)
    : function(function), oneShot(oneShot) {
    function->AddRef();
}

XWinTimer::~XWinTimer() {
    Stop();
    function->Release();
}

void XWinTimer::Start(double seconds) {
    TStartRequest request{this, TimerPeriodMs(seconds), 0};
    RunOnMainThread(&StartOnMainThread, reinterpret_cast<uintptr_t>(&request));
    if (request.error) ThrowOSErr(request.error);
    running = true;
    // One reference is taken however often the timer is restarted; Invalidate gives it back.
    if (!ownReference) {
        ownReference = true;
        AddRef();
    }
}

void XWinTimer::Stop() {
    {
        std::lock_guard<std::mutex> hold(sRunningLock);
        // A timer that is not in the set has no system timer to end, so a repeated stop does
        // nothing more.
        if (!Running().erase(this)) {
            running = false;
            return;
        }
    }
    running = false;
    ::KillTimer(TimerWindow(), reinterpret_cast<uintptr_t>(this));
}

void XWinTimer::SetInterval(double interval) {
    if (interval == kTimerNever)
        Stop();
    else
        Start(interval);
}

void XWinTimer::SetFireTime(double absoluteTime) {
    // A time already past gives a delay of 0: with a fire time of 100 and a clock at 103, the
    // difference is -3.
    const double delay = absoluteTime - GetCurrentAbsoluteTime();
    Start(delay > 0 ? delay : 0);
}

void XWinTimer::Invalidate() {
    Stop();
    if (!ownReference) return;
    // Cleared first, as Release may destroy the timer; no member may be touched after it.
    ownReference = false;
    Release();
}

void XWinTimer::Expire() {
    if (!running) return;
    AddRef(); // the function may invalidate the timer
    try {
        function->Fire(this);
    } catch (CException* e) {
        e->Release();
    }
    // Reached also when the function threw a CException, and it stops a one-shot timer that its
    // function has just restarted.
    if (oneShot) Invalidate();
    Release();
}

ITimer* XWinTimerService::CreateTimer(double, double interval, ITimerFunction* function,
                                      const TGUID& iid) {
    Checked(function);
    // The negated comparison refuses NaN along with zero and negative intervals.
    if (!(interval > 0)) ThrowError(kStatusBadParameter);
    return Answer(new XWinTimer(function, false), true, interval, iid);
}

ITimer* XWinTimerService::CreateOneShotTimer(double delay, ITimerFunction* function,
                                             const TGUID& iid) {
    Checked(function);
    // With kTimerNever the timer is made but not running; SetInterval or SetFireTime can start it
    // later.
    return Answer(new XWinTimer(function, true), delay != kTimerNever, delay, iid);
}

ITimer* XWinTimerService::CreateTimerAt(double absoluteTime, ITimerFunction* function,
                                        const TGUID& iid) {
    Checked(function);
    const double delay = absoluteTime - GetCurrentAbsoluteTime();
    return Answer(new XWinTimer(function, false), true, delay > 0 ? delay : 0, iid);
}

int32_t XWinTimerService::RunningCount() {
    std::lock_guard<std::mutex> hold(sRunningLock);
    return static_cast<int32_t>(Running().size());
}

} // namespace Sorvex::Win
