/*
 * Looks the layout service up in the registry on the first request and keeps it for later ones.
 */
#include "ui/views/layout/layout_service_holder.h"

#include "core/kernel/exception.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/service_registry.h"
#include "core/kernel/temp_ref.h"

namespace {

struct TLayoutServiceHolder {
    Sorvex::ILayoutService* service = nullptr; // one reference, once acquired
    ~TLayoutServiceHolder() {
        if (service) service->Release();
    }
};
TLayoutServiceHolder sLayoutServiceHolder;

} // namespace

// The answer is borrowed: the holder keeps the one reference, so callers must not release it.
Sorvex::ILayoutService* GetLayoutService() {
    if (sLayoutServiceHolder.service) return sLayoutServiceHolder.service;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry)
        sLayoutServiceHolder.service = static_cast<Sorvex::ILayoutService*>(
            registry->AcquireService(Sorvex::CLSID_XLayoutService, Sorvex::IID_ILayoutService));
    // Covers a missing registry as well; the holder stays null, so the next call tries again.
    if (!sLayoutServiceHolder.service) ThrowMissingInterface(Sorvex::IID_ILayoutService);
    return sLayoutServiceHolder.service;
}
