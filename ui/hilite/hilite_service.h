// The hilite service: the inks the views hilite in by kind and state, the hilite drawing of a
// shape (a frame at least 5 points wide in half-transparent black) and the view overlays the
// hiliters draw into, made by the platform's overlay service. The service is found by its
// class id in the service registry.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/values/ink.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

namespace Sorvex {

// The hilite kinds and states GetHiliteInk knows.
constexpr int32_t kHiliteInkArea = 0;
constexpr int32_t kHiliteInkText = 1;
constexpr int32_t kHiliteStateInactive = 4;
constexpr int32_t kHiliteStateActive = 6;
constexpr int32_t kHiliteStateDragging = 8;
// A framed hilite is drawn at least this wide (16.16 points).
constexpr Fixed kHiliteMinFrameWidth = 0x50000;
// The hit-hilite ink's opacity: half of full.
constexpr uint16_t kHitHiliteAlpha = 0x7FFF;

class XHiliteService final : public XBase<TInterfaceList<IHiliteService>> {
public:
    XHiliteService();
    ~XHiliteService() override;

    // IViewOverlayService: handed on to the platform's overlay service (0x80041018 when there
    // is none).
    IVLUnknown* CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order, bool hidden,
                              const TGUID& iid) override;
    IVLUnknown* CreateViewOverlay(CView* view, const TRect* area, IVLUnknown* painter,
                                  int32_t order, bool hidden, const TGUID& iid) override;
    // IHiliteService: a new controller of the drag's hilite, asked for `iid` (null when it
    // lacks it).
    IVLUnknown* CreateHitHiliteController(const TGUID& iid) override;
    // The view's own hiliter; a view without one gets the default frame of the view, a view
    // whose own has nothing for the part a default that shows nothing (0x80041018 for no
    // view).
    IHitHiliter* AcquireHitHiliter(CView* view, const TValue* part) override;
    void DrawHilite(RShape shape, IFocus* focus) override;
    RInk* GetHiliteInk(RInk* out, int32_t kind, int32_t state) override;

    const RInk& HitHiliteInk() const { return hitHiliteInk; }

private:
    IViewOverlayService* Platform();

    IViewOverlayService* platform = nullptr; // counted, made on first use
    RInk hitHiliteInk;
};

// A new controller of the hilite that follows a drag, from the hilite service of the service
// registry (one reference); null when there is no such service.
IHitHiliteController* NewHitHiliteController();

// A view overlay of the service on the view's drawing focus (asked with `focusOptions`),
// clipped to `clip` when given, painted by `painter`; null when the view has no focus. The
// focus's drawing state is kept. The caller holds the overlay's one reference.
IViewOverlay* CreateHiliteOverlay(IViewOverlayService* service, CView* view,
                                  IViewOverlayEvents* painter, uint16_t focusOptions,
                                  const TRect* clip);
// The same clipped to a shape (one without a record: not clipped).
IViewOverlay* CreateHiliteOverlay(IViewOverlayService* service, CView* view,
                                  IViewOverlayEvents* painter, uint16_t focusOptions, RShape clip);
// Removes the overlay in the slot from the screen and releases it; the slot is emptied first,
// so that a removal that throws leaves no overlay behind.
void RemoveHiliteOverlay(IViewOverlay** slot);

} // namespace Sorvex
