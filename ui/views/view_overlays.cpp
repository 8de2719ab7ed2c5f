/*
 * Shows, refreshes and removes overlays on views through a service that is looked up in the
 * service registry for each new overlay. A CException thrown by an overlay call is released here
 * and not passed on, so a caller learns of a failed show or refresh from an empty reference.
 */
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
    // Reached after a Remove that threw as well, so the reference is given up once on either path.
    overlay->Release();
    overlay = nullptr;
}

TempRef<IViewOverlay> ShowViewOverlay(CView* in, IVLUnknown* painter, bool hidden, int32_t order) {
    TempRef<IViewOverlay> overlay;
    TempRef<IViewOverlayService> service(AcquireViewOverlayService());
    if (!service || !in) return overlay;
    try {
        overlay.Attach(static_cast<IViewOverlay*>(
            service->CreateViewOverlay(in, nullptr, painter, order, hidden, IID_IViewOverlay)));
    } catch (CException* e) {
        e->Release();
    }
    return overlay;
}

void RemoveViewOverlay(TempRef<IViewOverlay>& overlay) {
    // Forget empties the caller's holder first, so the reference is released once, by
    // DropViewOverlay.
    IViewOverlay* held = overlay.Forget();
    DropViewOverlay(held);
}

void RefreshViewOverlay(TempRef<IViewOverlay>& overlay) {
    if (!overlay) return;
    try {
        overlay->Refresh();
    } catch (CException* e) {
        e->Release();
        overlay = TempRef<IViewOverlay>();
    }
}

} // namespace Sorvex
