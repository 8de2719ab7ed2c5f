#include "core/services/service_registry.h"
#include "core/services/domain_services.h"

#include "core/services/class_factory.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include <unordered_map>
#include <vector>

namespace {

class TServiceRegistry final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexServiceRegistry>> {
public:
    TServiceRegistry();
    ~TServiceRegistry() override;

    IVLUnknown* AcquireService(const TGUID& service, const TGUID& iid) override;
    bool IsServiceRegistered(const TGUID& service) override;
    void RegisterService(const TGUID& service, IVLUnknown* provider) override;
    bool UnregisterService(const TGUID& service, IVLUnknown* provider) override;
    int32_t Reserved(uint32_t, uint32_t, uint32_t) override { return 0; }

private:
    struct TServiceEntry {
        IVLUnknown* provider;              // the current provider, one reference
        std::vector<IVLUnknown*> previous; // the covered ones, most recently covered first
    };
    void CreateService(const TGUID& service);

    std::unordered_map<TGUID, TServiceEntry, TGUIDHash> services;
};

TServiceRegistry::TServiceRegistry() {
    TempRef<ISorvexFactoryService> factories(MakeFactoryService(true));
    RegisterService(kClassFactoryServiceId, factories.Get());
}

TServiceRegistry::~TServiceRegistry() {
    std::unordered_map<TGUID, TServiceEntry, TGUIDHash> gone;
    gone.swap(services);
    for (auto& entry : gone) {
        entry.second.provider->Release();
        for (IVLUnknown* covered : entry.second.previous)
            covered->Release();
    }
}

IVLUnknown* TServiceRegistry::AcquireService(const TGUID& service, const TGUID& iid) {
    auto found = services.find(service);
    if (found == services.end()) {
        // Nothing but the registry makes the class-factory service: asking the factories for
        // it would ask for it again without end.
        if (service == kClassFactoryServiceId) return nullptr;
        CreateService(service);
        found = services.find(service);
        if (found == services.end()) return nullptr;
    }
    return found->second.provider->AcquireInterface(iid);
}

void TServiceRegistry::CreateService(const TGUID& service) {
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) return;
    TempRef<IVLUnknown> made(factories->CreateInstance(service, nullptr, IID_IVLUnknown));
    if (made) RegisterService(service, made.Get()); // the entry keeps its own reference
}

bool TServiceRegistry::IsServiceRegistered(const TGUID& service) {
    return services.count(service) != 0;
}

void TServiceRegistry::RegisterService(const TGUID& service, IVLUnknown* provider) {
    if (!provider) ThrowError(kStatusBadParameter);
    auto found = services.find(service);
    if (found == services.end()) {
        services.emplace(service, TServiceEntry{provider, {}});
        provider->AddRef();
        return;
    }
    TServiceEntry& entry = found->second;
    if (entry.provider == provider) return;
    entry.previous.insert(entry.previous.begin(), entry.provider);
    entry.provider = provider;
    provider->AddRef();
}

bool TServiceRegistry::UnregisterService(const TGUID& service, IVLUnknown* provider) {
    auto found = services.find(service);
    if (found == services.end()) return false;
    // The registry is brought up to date before any reference is released: a provider that
    // goes may use the registry in its destructor.
    std::vector<IVLUnknown*> released;
    TServiceEntry& entry = found->second;
    if (entry.provider == provider) {
        released.push_back(provider);
        if (entry.previous.empty()) {
            services.erase(found);
            provider->Release();
            return true;
        }
        entry.provider = entry.previous.front();
        entry.previous.erase(entry.previous.begin());
    }
    for (auto it = entry.previous.begin(); it != entry.previous.end();) {
        if (*it == provider) {
            released.push_back(*it);
            it = entry.previous.erase(it);
        } else {
            ++it;
        }
    }
    for (IVLUnknown* gone : released)
        gone->Release();
    return !released.empty();
}

// The program-wide registry; released at process exit.
struct TRegistryHolder {
    ISorvexServiceRegistry* registry = nullptr;
    ~TRegistryHolder() { ReleaseSorvexServiceRegistry(); }
};
TRegistryHolder sRegistryHolder;

} // namespace

IVLUnknown* AcquireSorvexServiceRegistry(const TGUID& iid) {
    if (!sRegistryHolder.registry) sRegistryHolder.registry = new TServiceRegistry;
    return sRegistryHolder.registry->AcquireInterface(iid);
}

ISorvexFactoryService* AcquireSorvexFactoryService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService));
}

IVLUnknown* AcquireSorvexMenuService(const TGUID& iid) {
    if (!sRegistryHolder.registry) return nullptr;
    return sRegistryHolder.registry->AcquireService(kMenuServiceId, iid);
}

IVLUnknown* AcquireSorvexServiceIfRegistry(const TGUID& service, const TGUID& iid) {
    if (!sRegistryHolder.registry) return nullptr;
    return sRegistryHolder.registry->AcquireService(service, iid);
}

bool IsSorvexServiceRegistered(const TGUID& service) {
    return sRegistryHolder.registry && sRegistryHolder.registry->IsServiceRegistered(service);
}

void ReleaseSorvexServiceRegistry() {
    ISorvexServiceRegistry* registry = sRegistryHolder.registry;
    sRegistryHolder.registry = nullptr;
    if (registry) registry->Release();
}

ISorvexServiceRegistry* ExchangeSorvexServiceRegistry(ISorvexServiceRegistry* registry) {
    ISorvexServiceRegistry* previous = sRegistryHolder.registry;
    sRegistryHolder.registry = registry;
    return previous;
}

ISorvexServiceRegistry* MakeServiceRegistry() {
    return new TServiceRegistry;
}
