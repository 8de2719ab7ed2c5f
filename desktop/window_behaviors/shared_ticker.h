// A timer function that many clients share: the blinking carets, the marching ants. It keeps the
// timer service and runs one repeating timer while it has something to serve; each kind of
// client has one of its own for the whole run.
#pragma once

#include "core/services/timer_service.h"

#include <cstdint>

namespace Sorvex::Win {

class XSharedTicker : public ITimerFunction {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override;

    bool TimerRuns() const { return timer != nullptr; }

protected:
    // Takes the timer service from the program's registry (none: StartTimer refuses).
    XSharedTicker();
    virtual ~XSharedTicker();
    // Starts the repeating timer with the period (seconds) unless it runs; without the timer
    // service 0x80041018.
    void StartTimer(double interval);
    void StopTimer();

private:
    int32_t refs = 1;
    ITimerService* timerService = nullptr; // counted
    ITimer* timer = nullptr;               // counted
};

} // namespace Sorvex::Win
