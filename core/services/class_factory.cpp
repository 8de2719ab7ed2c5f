#include "core/services/class_factory.h"

#include "core/services/aggregate.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include <unordered_map>
#include <utility>

CDomain* gOwnDomain = nullptr;

TSorvexClassFactoryCreaterBase* TSorvexClassFactoryCreaterBase::sList = nullptr;

TSorvexClassFactoryCreaterBase::TSorvexClassFactoryCreaterBase() : next(sList) {
    sList = this;
}

void RefuseAggregation() {
    ThrowError(kStatusBadParameter);
}

void RegisterPendingCreators(ISorvexFactoryService* service) {
    TSorvexClassFactoryCreaterBase* creator = TSorvexClassFactoryCreaterBase::sList;
    TSorvexClassFactoryCreaterBase::sList = nullptr;
    while (creator) {
        TSorvexClassFactoryCreaterBase* rest = creator->next;
        creator->next = nullptr;
        try {
            creator->Register(service);
        } catch (...) {
            // The creators not yet registered stay pending, ahead of any linked meanwhile.
            if (rest) {
                TSorvexClassFactoryCreaterBase* last = rest;
                while (last->next)
                    last = last->next;
                last->next = TSorvexClassFactoryCreaterBase::sList;
                TSorvexClassFactoryCreaterBase::sList = rest;
            }
            throw;
        }
        creator = rest;
    }
}

void RegisterMadeFactory(ISorvexFactoryService* service, const TGUID& classId,
                         ISorvexClassFactory* factory, CDomain* domain) {
    TempRef<ISorvexClassFactory> made(factory);
    service->RegisterFactory(classId, factory, domain);
}

namespace {

// The class factories of every module by class GUID, one per class.
class TFactoryService final : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexFactoryService>> {
public:
    explicit TFactoryService(bool takesLinkedCreators) : takesCreators(takesLinkedCreators) {}
    ~TFactoryService() override;

    void RegisterFactory(const TGUID& classId, ISorvexClassFactory* factory,
                         CDomain* domain) override;
    int32_t UnregisterFactory(const TGUID& classId) override;
    IVLUnknown* CreateInstance(const TGUID& classId, IVLUnknown* outer, const TGUID& iid) override;
    IVLUnknown* CreateAggregate(const TGUID* classIds, int32_t count, const TGUID& iid) override;

private:
    bool takesCreators;
    struct TFactoryEntry {
        ISorvexClassFactory* factory; // one reference
        CDomain* domain;              // of the module that registered it
    };
    // The factory of the class with one reference for the caller, or null.
    ISorvexClassFactory* AcquireFactory(const TGUID& classId);

    std::unordered_map<TGUID, TFactoryEntry, TGUIDHash> factories;
};

TFactoryService::~TFactoryService() {
    std::unordered_map<TGUID, TFactoryEntry, TGUIDHash> gone;
    gone.swap(factories);
    for (auto& entry : gone)
        entry.second.factory->Release();
}

void TFactoryService::RegisterFactory(const TGUID& classId, ISorvexClassFactory* factory,
                                      CDomain* domain) {
    if (!factory) ThrowError(kStatusBadParameter);
    if (factories.count(classId)) return; // the first registration stays
    factories.emplace(classId, TFactoryEntry{factory, domain});
    factory->AddRef();
}

int32_t TFactoryService::UnregisterFactory(const TGUID& classId) {
    auto found = factories.find(classId);
    if (found == factories.end()) return 0;
    ISorvexClassFactory* factory = found->second.factory;
    factories.erase(found);
    factory->Release();
    return 1;
}

ISorvexClassFactory* TFactoryService::AcquireFactory(const TGUID& classId) {
    auto found = factories.find(classId);
    if (found == factories.end()) return nullptr;
    found->second.factory->AddRef();
    return found->second.factory;
}

IVLUnknown* TFactoryService::CreateInstance(const TGUID& classId, IVLUnknown* outer,
                                            const TGUID& iid) {
    if (takesCreators && !factories.count(classId) && HasPendingCreators())
        RegisterPendingCreators(this);
    TempRef<ISorvexClassFactory> factory(AcquireFactory(classId));
    if (!factory) return nullptr;
    return factory->CreateInstance(outer, iid);
}

IVLUnknown* TFactoryService::CreateAggregate(const TGUID* classIds, int32_t count,
                                             const TGUID& iid) {
    if (count > 0 && !classIds) ThrowError(kStatusBadParameter);
    if (takesCreators && HasPendingCreators()) RegisterPendingCreators(this);
    TempRef<Sorvex::IAggregate> holder;
    auto* aggregate = new Sorvex::XAggregate();
    holder.Attach(aggregate); // the construction reference, dropped at the end
    for (int32_t i = 0; i < count; ++i) {
        TempRef<ISorvexClassFactory> factory(AcquireFactory(classIds[i]));
        if (!factory) continue;
        IVLUnknown* made = factory->CreateInstance(aggregate->Unknown(), IID_IVLUnknown);
        if (!made) continue;
        Sorvex::IAggregateeUnknown* member = Sorvex::InnerFromCarried(made);
        try {
            aggregate->AddMember(member);
        } catch (...) {
            if (!aggregate->FindNode(member)) member->Release();
            throw;
        }
        // The member's creation reference, ours, counts on the aggregate now.
        aggregate->Release();
    }
    return aggregate->AcquireInterface(iid);
}

} // namespace

ISorvexFactoryService* MakeFactoryService(bool takesLinkedCreators) {
    return new TFactoryService(takesLinkedCreators);
}
