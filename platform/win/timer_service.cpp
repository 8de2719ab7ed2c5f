#include "platform/win/timer_service.h"

#include "core/number_text/date_time.h"
#include "core/services/service_registry.h"
#include "platform/host/timer.h"
#include "platform/host/window/window_calls.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Sorvex {

namespace {

class XTimer;
// The armed timers by the id of their host timer.
std::map<uintptr_t, XTimer*>& Armed() {
    static std::map<uintptr_t, XTimer*> armed;
    return armed;
}

void OnHostTimer(HWND, uint32_t, uintptr_t id, uint32_t);

class XTimer final : public ITimer {
public:
    XTimer(ITimerFunction* function) : function(function) {
        if (function) function->AddRef();
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ITimer || iid == IID_IVLUnknown) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    void SetFireTime(double absoluteTime) override {
        const bool was = Disarm();
        Arm(absoluteTime);
        if (was) Release(); // the new arming holds its own
    }
    void Invalidate() override {
        if (Disarm()) Release();
    }

    // Arms the host timer for the time; the timer holds a reference on itself meanwhile.
    void Arm(double absoluteTime) {
        const double delay = (absoluteTime - GetCurrentAbsoluteTime()) * 1000.0;
        const double clamped =
            std::clamp(std::isnan(delay) ? 0.0 : delay, 0.0, double{kHostTimerMaximumMs});
        id = ::SetTimer(nullptr, 0, static_cast<uint32_t>(clamped), &OnHostTimer);
        if (id == 0) return;
        AddRef();
        Armed()[id] = this;
    }
    // Stops the host timer; true when it was armed (its reference is the caller's to drop).
    bool Disarm() {
        if (id == 0) return false;
        ::KillTimer(nullptr, id);
        Armed().erase(id);
        id = 0;
        return true;
    }
    // The host timer fired: once only, then the function is called back.
    void Fire() {
        if (!Disarm()) return;
        // The arming's reference keeps the timer while its function runs.
        try {
            if (function) function->TimerCallback(this);
        } catch (...) {
            Release();
            throw;
        }
        Release();
    }

private:
    ~XTimer() {
        if (function) function->Release();
    }
    ITimerFunction* function;
    uintptr_t id = 0;
    int32_t refs = 1;
};

void OnHostTimer(HWND, uint32_t, uintptr_t id, uint32_t) {
    const auto at = Armed().find(id);
    if (at == Armed().end()) {
        ::KillTimer(nullptr, id);
        return;
    }
    at->second->Fire();
}

} // namespace

IVLUnknown* XTimerService::AcquireInterface(const TGUID& iid) {
    return iid == IID_ITimerService || iid == IID_IVLUnknown ? this : nullptr;
}

int32_t XTimerService::AddRef() {
    return 1;
}

int32_t XTimerService::Release() {
    return 1;
}

ITimer* XTimerService::CreateTimerAt(double absoluteTime, ITimerFunction* function, const TGUID&) {
    auto* timer = new XTimer(function);
    timer->Arm(absoluteTime);
    return timer;
}

XTimerService* XTimerService::Get() {
    static XTimerService service;
    return &service;
}

void XTimerService::Register() {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) return;
    registry->RegisterService(kTimerServiceId, Get());
    registry->Release();
}

int32_t XTimerService::ArmedCount() {
    return static_cast<int32_t>(Armed().size());
}

} // namespace Sorvex
