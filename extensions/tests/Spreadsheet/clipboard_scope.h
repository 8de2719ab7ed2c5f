// The program's clipboard service for the tests of copies and pastes of cells.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "desktop/services/scrap_service.h"

// The program's clipboard service (without the system clipboard), registered while it lives.
class TClipboardScope {
public:
    TClipboardScope() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        service = new Sorvex::Win::TWinScrapService(nullptr);
        registry->RegisterService(kScrapServiceId, static_cast<IScrapService*>(service));
    }
    ~TClipboardScope() { End(); }
    TClipboardScope(const TClipboardScope&) = delete;
    TClipboardScope& operator=(const TClipboardScope&) = delete;
    // The service goes: the clipboard document closes with its scrap.
    void End() {
        if (!service) return;
        registry->UnregisterService(kScrapServiceId, static_cast<IScrapService*>(service));
        service->Release();
        service = nullptr;
    }

    TempRef<ISorvexServiceRegistry> registry;
    Sorvex::Win::TWinScrapService* service = nullptr;
};
