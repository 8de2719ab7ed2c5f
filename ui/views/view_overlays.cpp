#include "ui/views/view_overlay_interfaces.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"

namespace Sorvex {

IViewOverlayService* AcquireViewOverlayService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<IViewOverlayService*>(
        registry->AcquireService(kViewOverlayServiceId, IID_IViewOverlayService));
}

void DropViewOverlay(IViewOverlay*& overlay) {
    if (!overlay) return;
    try {
        overlay->Remove();
    } catch (CException* e) {
        e->Release();
    }
    overlay->Release();
    overlay = nullptr;
}

} // namespace Sorvex
