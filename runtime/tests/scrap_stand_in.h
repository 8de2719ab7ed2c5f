// A clipboard service a test provides: registered in the program-wide service registry while
// it lives, so that the application finds it. A test derives and answers the clipboard; the
// scrap handed to it is kept (counted) until the next one.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "runtime/hooks/scrap_service.h"

class TScrapServiceStandIn : public IScrapService {
public:
    TScrapServiceStandIn() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(kScrapServiceId, this);
    }
    virtual ~TScrapServiceStandIn() {
        registry->UnregisterService(kScrapServiceId, this);
        SetScrap(nullptr);
    }
    TScrapServiceStandIn(const TScrapServiceStandIn&) = delete;
    TScrapServiceStandIn& operator=(const TScrapServiceStandIn&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_IScrapService) return nullptr;
        AddRef();
        return this;
    }
    // Lives in the test's scope; the registry's references are only counted.
    int32_t AddRef() override { return ++references; }
    int32_t Release() override { return --references; }
    void SetScrap(CObject* scrap) override {
        if (scrap) scrap->AddRef();
        CObject* old = kept;
        kept = scrap;
        if (old) old->Release();
    }
    CObject* AcquireScrap() override {
        if (kept) kept->AddRef();
        return kept;
    }
    void Terminate() override { SetScrap(nullptr); }
    CObject* Kept() const { return kept; }

protected:
    CObject* kept = nullptr;

private:
    TempRef<ISorvexServiceRegistry> registry;
    int32_t references = 1;
};
