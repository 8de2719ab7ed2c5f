/*
 * Fetches the timer service once at construction and keeps at most one repeating timer, whose
 * function is the object itself. The object counts its own references and deletes itself when the
 * last one goes, stopping the timer first.
 */
#include "desktop/window_behaviors/shared_ticker.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"

namespace Sorvex::Win {

XSharedTicker::XSharedTicker() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry)
        timerService = static_cast<ITimerService*>(
            registry->AcquireService(kTimerServiceId, IID_ITimerService));
}

XSharedTicker::~XSharedTicker() {
    StopTimer();
    if (timerService) timerService->Release();
}

IVLUnknown* XSharedTicker::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITimerFunction) {
        AddRef();
        return static_cast<ITimerFunction*>(this);
    }
    return nullptr;
}

int32_t XSharedTicker::Release() {
    const int32_t left = --refs;
    if (left == 0) delete this;
    return left;
}

void XSharedTicker::StartTimer(double interval) {
    if (timer) return;
    if (!timerService) ThrowError(kStatusMissing);
    timer = timerService->CreateTimer(0.0, interval, this, IID_ITimer);
}

void XSharedTicker::StopTimer() {
    if (!timer) return;
    // The member is cleared before the timer is invalidated, so a call that comes back in during
    // Invalidate finds no timer and cannot release it twice.
    ITimer* going = timer;
    timer = nullptr;
    going->Invalidate();
    going->Release();
}

} // namespace Sorvex::Win
