/*
 * Wraps a plain function in a reference-counted object and hands it to the timer service, which
 * calls it back through Fire. Control runs from the service registry to the service to the new
 * timer, and a missing registry or service ends it early with null. The local references end with
 * the function, so only the timer's own reference reaches the caller.
 */
#include "core/services/timer_callback.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"

#include <utility>

namespace {

class XCallbackFunction final : public Sorvex::ITimerFunction {
public:
    explicit XCallbackFunction(std::function<void()> fired) : fired(std::move(fired)) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_ITimerFunction) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    // The count is copied first because the member is gone after the delete.
    int32_t Release() override {
        const int32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    void Fire(Sorvex::ITimer*) override {
        // Held while it runs: the function may stop its own timer.
        AddRef();
        // Takes over the reference just added, so it is given back even when the function throws.
        TempRef<XCallbackFunction> hold(this);
        if (fired) fired();
    }

private:
    ~XCallbackFunction() = default;
    std::function<void()> fired;
    // Starts at one for the creator; the TempRef in StartOneShotCallback takes that reference
    // over.
    int32_t refs = 1;
};

} // namespace

Sorvex::ITimer* StartOneShotCallback(double seconds, std::function<void()> fired) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::ITimerService> service(static_cast<Sorvex::ITimerService*>(
        registry->AcquireService(kTimerServiceId, IID_ITimerService)));
    if (!service) return nullptr;
    TempRef<XCallbackFunction> function(new XCallbackFunction(std::move(fired)));
    try {
        return service->CreateOneShotTimer(seconds, function.Get(), IID_ITimer);
    } catch (CException* e) {
        e->Release(); // a timer the platform cannot start: the caller acts at once
        return nullptr;
    }
}
