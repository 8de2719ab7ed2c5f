// The timer service of the program: repeating, one-shot and absolute-time timers whose function
// is called on the main thread. Each running timer is a timer of the application window whose
// id is the timer object's address; the window's timer message calls it back when the main
// thread dispatches it. Made on first request through its class factory under kTimerServiceId.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/timer_service.h"

#include <cstdint>

namespace Sorvex::Win {

// The period of a system timer for an interval in seconds: milliseconds, capped at 4294967295
// and cut towards zero; nothing below 0.
uint32_t TimerPeriodMs(double seconds);

class XWinTimer final : public XBase<TInterfaceList<ITimer>> {
public:
    XWinTimer(ITimerFunction* function, bool oneShot);

    bool IsOneShot() override { return oneShot; }
    void SetInterval(double interval) override;
    void SetTolerance(double) override {}
    void SetFireTime(double absoluteTime) override;
    void Invalidate() override;

    // (Re)starts the system timer with the period; a refused timer throws ThrowOSErr.
    void Start(double seconds);
    // The system timer expired (main thread).
    void Expire();
    bool IsRunning() const { return running; }

    ~XWinTimer() override;

private:
    void Stop();

    ITimerFunction* function;
    bool running = false;
    bool oneShot;
    // The reference the timer holds on itself (the construction one) until it is invalidated;
    // starting an invalidated timer takes it again, so a running timer is never freed.
    bool ownReference = true;
};

class XWinTimerService final : public XBase<TInterfaceList<ITimerService>> {
public:
    ITimer* CreateTimer(double unused, double interval, ITimerFunction* function,
                        const TGUID& iid) override;
    ITimer* CreateOneShotTimer(double delay, ITimerFunction* function, const TGUID& iid) override;
    ITimer* CreateTimerAt(double absoluteTime, ITimerFunction* function, const TGUID& iid) override;

    // How many timers run (tests).
    static int32_t RunningCount();
};

} // namespace Sorvex::Win
