// CLayoutModule: the one object per program run that stands for the layout component kind. It
// provides the component-placement service: a component asks it whether it stands on the pages
// of a layout, and has a new layout made whose pages show it.
#pragma once

#include "components/kernel/component_placement.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>

class CLayoutModule : public CMivoModule, public IVLComponentPlacement {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CLayoutModule();
    ~CLayoutModule() override;

    // Provides the component-placement service (kStatusMissing without a service registry).
    int32_t Initialize() override;
    // Stops providing it; answers null.
    CDomain* Terminate(bool) override;

    // IVLComponentPlacement (and the module's own interface ids through CObject).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CMivoModule::AddRef(); }
    int32_t Release() override { return CMivoModule::Release(); }
    bool IsPlacedOnPages(CMivoComponent* component) override;
    int32_t PlaceOnPages(CMivoComponent* component) override;

    static CLayoutModule* sLayoutModule;
};
