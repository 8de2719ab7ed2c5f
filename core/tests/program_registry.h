// For tests that put a service registry of their own in the program's place.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"

// Hands the creators linked so far to the program's registry: a creator registers once, and a
// registry that a test puts in the program's place would otherwise take them away from the
// program's for good (a later test would find the program without those services).
inline void HandPendingCreatorsToProgram() {
    if (!HasPendingCreators()) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (factories) RegisterPendingCreators(factories.Get());
}

// A registry of the test's own in the program's place for the holder's lifetime; the program's
// is back afterwards. The creators linked so far go to the program's registry first.
class TOwnServiceRegistry {
public:
    TOwnServiceRegistry()
        : before((HandPendingCreatorsToProgram(),
                  ExchangeSorvexServiceRegistry(MakeServiceRegistry()))) {}
    ~TOwnServiceRegistry() {
        if (ISorvexServiceRegistry* own = ExchangeSorvexServiceRegistry(before)) own->Release();
    }
    TOwnServiceRegistry(const TOwnServiceRegistry&) = delete;
    TOwnServiceRegistry& operator=(const TOwnServiceRegistry&) = delete;

    // Offers `provider` as `service` in the test's registry (which is the one in place).
    static void Register(const TGUID& service, IVLUnknown* provider) {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(service, provider);
    }
    static void Unregister(const TGUID& service, IVLUnknown* provider) {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->UnregisterService(service, provider);
    }

private:
    ISorvexServiceRegistry* before;
};
