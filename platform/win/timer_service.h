// The timer service of the program: one-shot timers at an absolute time on the main thread,
// standing on the host kernel's thread timers (the timer message of the main queue calls them
// back when the main thread dispatches it). Registered in the service registry under
// kTimerServiceId at start-up.
#pragma once

#include "core/services/timer_service.h"

namespace Sorvex {

class XTimerService final : public ITimerService {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    ITimer* CreateTimerAt(double absoluteTime, ITimerFunction* function, const TGUID& iid) override;

    // The program's service (made on first use; it lives as long as the program).
    static XTimerService* Get();
    // Registers it in the program's service registry.
    static void Register();
    // How many timers are armed (tests).
    static int32_t ArmedCount();
};

} // namespace Sorvex
