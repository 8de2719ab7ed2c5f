// Class factories and their static creators. A module publishes a service class X by linking
// one creator object:
//     static TSorvexClassFactoryCreater<XMyService> sMyServiceCreater(kMyServiceClassId);
// The creators link themselves into a list while the module's static objects are made; the
// first time a factory is looked for, each one makes the factory of its class and hands it to
// the class-factory service. Include this header only where service classes are published.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/service_registry.h"

class CDomain;

// The module's own domain, through which it names itself (set when the module starts). An
// extension module defines its own, which its hidden symbols keep apart from the program's.
extern CDomain* gOwnDomain;

// Throws 0x8003B018: the class cannot be a member of an aggregate.
[[noreturn]] void RefuseAggregation();

// The factory of a class that cannot be aggregated; X has a constructor without arguments and
// starts with one reference.
template <class X>
class TSorvexClassFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexClassFactory>> {
public:
    IVLUnknown* CreateInstance(IVLUnknown* outer, const TGUID& iid) override {
        if (outer) RefuseAggregation();
        X* object = new X();
        IVLUnknown* answer = nullptr;
        try {
            answer = object->AcquireInterface(iid);
        } catch (...) {
            object->Release();
            throw;
        }
        object->Release(); // X is gone when it does not offer iid
        return answer;
    }
};

// The factory of a class made with Sorvex::CreateAggregatable (X's constructor takes the outer
// object).
template <class X>
class TSorvexAggregatableClassFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexClassFactory>> {
public:
    IVLUnknown* CreateInstance(IVLUnknown* outer, const TGUID& iid) override {
        return Sorvex::CreateAggregatable<X>(outer, iid);
    }
};

// A creator not yet handed to the class-factory service. The list head needs no construction
// (a zero pointer), so creators may be made in any order; the newest comes first.
class TSorvexClassFactoryCreaterBase {
public:
    TSorvexClassFactoryCreaterBase(); // links the creator at the head of the list
    TSorvexClassFactoryCreaterBase(const TSorvexClassFactoryCreaterBase&) = delete;
    TSorvexClassFactoryCreaterBase& operator=(const TSorvexClassFactoryCreaterBase&) = delete;

    virtual void Register(ISorvexFactoryService* service) = 0;

    TSorvexClassFactoryCreaterBase* next;
    static TSorvexClassFactoryCreaterBase* sList;

protected:
    ~TSorvexClassFactoryCreaterBase() = default; // creators stay linked until the end
};

// Hands every creator linked so far to the service, in list order; the list is empty
// afterwards, so each creator registers once however often this runs.
void RegisterPendingCreators(ISorvexFactoryService* service);
inline bool HasPendingCreators() {
    return TSorvexClassFactoryCreaterBase::sList != nullptr;
}
// Registers the factory (taking over the caller's reference, which is dropped: the service
// keeps its own).
void RegisterMadeFactory(ISorvexFactoryService* service, const TGUID& classId,
                         ISorvexClassFactory* factory, CDomain* domain);

// The creator of class X's factory F under a class GUID. `domain` is where the module keeps
// its own domain; it is read when the factory is registered.
template <class X, class F>
class TClassFactoryCreaterOf : public TSorvexClassFactoryCreaterBase {
public:
    explicit TClassFactoryCreaterOf(const TGUID& id, CDomain* const* domainOfModule = &gOwnDomain)
        : classId(id), domain(domainOfModule) {}
    void Register(ISorvexFactoryService* service) override {
        RegisterMadeFactory(service, classId, new F, domain ? *domain : nullptr);
    }

private:
    TGUID classId;
    CDomain* const* domain;
};

template <class X>
using TSorvexClassFactoryCreater = TClassFactoryCreaterOf<X, TSorvexClassFactory<X>>;
template <class X>
using TSorvexAggregatableClassFactoryCreater =
    TClassFactoryCreaterOf<X, TSorvexAggregatableClassFactory<X>>;

// A class-factory service (one reference). Only a registry's own service takes the creators
// linked into the program (a creator registers once: a private service would take it away
// from the program's registry for good).
ISorvexFactoryService* MakeFactoryService(bool takesLinkedCreators = false);
