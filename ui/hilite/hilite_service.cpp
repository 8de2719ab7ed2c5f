/*
 * Provides the hilite inks, draws hit hilites and makes the overlays and controllers that a drag
 * uses. Overlay requests pass through to the platform's service, which is fetched on first need
 * and kept. The controller calls AcquireHitHiliter for each new target, and the default hiliter it
 * may get back returns here, through CreateHiliteOverlay to show itself and DrawHilite to paint.
 */
#include "ui/hilite/hilite_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/style.h"
#include "ui/hilite/default_hit_hiliter.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"

namespace Sorvex {

namespace {

TSorvexClassFactoryCreater<XHiliteService> sHiliteServiceCreater(kHiliteServiceId);

} // namespace

XHiliteService::XHiliteService() : hitHiliteInk(TDirectColor(kColorRGB, 0, 0, 0)) {
    hitHiliteInk.SetAlpha(kHitHiliteAlpha);
}

XHiliteService::~XHiliteService() {
    if (platform) platform->Release();
}

IViewOverlayService* XHiliteService::Platform() {
    if (platform) return platform;
    // A failed lookup leaves the field null and throws, so a later call tries again.
    platform = AcquireViewOverlayService();
    if (!platform) ThrowError(kStatusMissing);
    return platform;
}

IVLUnknown* XHiliteService::CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order,
                                          bool hidden, const TGUID& iid) {
    return Platform()->CreateOverlay(focus, painter, order, hidden, iid);
}

IVLUnknown* XHiliteService::CreateViewOverlay(CView* view, const TRect* area, IVLUnknown* painter,
                                              int32_t order, bool hidden, const TGUID& iid) {
    return Platform()->CreateViewOverlay(view, area, painter, order, hidden, iid);
}

IVLUnknown* XHiliteService::CreateHitHiliteController(const TGUID& iid) {
    // The temporary reference ends with this method; the reference AcquireInterface gives is the
    // one the caller keeps. When the interface is lacking, the controller is destroyed here.
    TempRef<XDefHitHiliteController> made(new XDefHitHiliteController(this));
    return made->AcquireInterface(iid);
}

IHitHiliteController* NewHitHiliteController() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    // The service reference may end here because the controller takes its own in its constructor.
    TempRef<IHiliteService> service(static_cast<IHiliteService*>(
        registry->AcquireService(kHiliteServiceId, IID_IHiliteService)));
    if (!service) return nullptr;
    return static_cast<IHitHiliteController*>(
        service->CreateHitHiliteController(IID_IHitHiliteController));
}

IHitHiliter* XHiliteService::AcquireHitHiliter(CView* view, const TValue* part) {
    if (!view) ThrowError(kStatusMissing);
    TempRef<IAcquireHitHiliter> own(
        static_cast<IAcquireHitHiliter*>(view->AcquireInterface(IID_IAcquireHitHiliter)));
    // The third argument decides whether the default frame appears: true for a view without the
    // interface, false for a view that has it but answers null for this part.
    if (!own.Get()) return new XDefHitHiliter(this, view, true);
    // A view that hilites itself but has nothing for this part shows nothing.
    if (IHitHiliter* given = own->AcquireHitHiliter(this, part)) return given;
    return new XDefHitHiliter(this, view, false);
}

void XHiliteService::DrawHilite(RShape shape, IFocus* focus) {
    if (!focus || !shape.Record()) return;
    // Shape records are shared: the shape is drawn with the hilite's ink and width, then gets
    // its own back.
    const RInk ownInk = shape.GetInk();
    const RStyle ownStyle = shape.GetStyle();
    const int16_t fill = shape.GetFill();
    // Just the two frame fills are widened, and just below 5 points: a 2-point frame is drawn with
    // 5, an 8-point frame keeps its 8, and a painted shape keeps its style.
    const bool widen = (fill == kFillOpenFrame || fill == kFillClosedFrame) &&
                       ownStyle.LineWidth() < kHiliteMinFrameWidth;
    RStyle wide(ownStyle, true);
    if (widen) {
        wide.SetLineWidth(kHiliteMinFrameWidth);
        shape.SetStyle(wide.Record());
    }
    shape.SetInk(hitHiliteInk.Record());
    // Runs after a drawing that succeeds and after one that throws, since other holders of the
    // record would otherwise see the hilite's ink and width.
    const auto restore = [&] {
        shape.SetInk(ownInk.Record());
        if (widen) shape.SetStyle(ownStyle.Record());
    };
    try {
        focus->DrawShape(shape);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

RInk* XHiliteService::GetHiliteInk(RInk* out, int32_t kind, int32_t state) {
    if (!out) return out;
    // Pairs outside these branches give an empty ink: inactive text, for example, matches none of
    // them, while dragging text gets the same ink as active text.
    if (state == kHiliteStateInactive && kind == kHiliteInkArea)
        *out = kGrayInks[2];
    else if ((state == kHiliteStateActive || state == kHiliteStateDragging) &&
             kind == kHiliteInkArea)
        *out = kInkHilite;
    else if ((state == kHiliteStateActive || state == kHiliteStateDragging) &&
             kind == kHiliteInkText)
        *out = kInkHiliteText;
    else
        *out = RInk();
    return out;
}

IViewOverlay* CreateHiliteOverlay(IViewOverlayService* service, CView* view,
                                  IViewOverlayEvents* painter, uint16_t focusOptions,
                                  const TRect* clip) {
    // An empty shape has no record, which the other overload takes as no clipping.
    if (!clip) return CreateHiliteOverlay(service, view, painter, focusOptions, RShape());
    TRect area = *clip;
    return CreateHiliteOverlay(service, view, painter, focusOptions,
                               RShape(kShapeRect, &area, kShapeCopy));
}

IViewOverlay* CreateHiliteOverlay(IViewOverlayService* service, CView* view,
                                  IViewOverlayEvents* painter, uint16_t focusOptions, RShape clip) {
    if (!service || !view) return nullptr;
    IFocus* focus = view->Focus(focusOptions);
    if (!focus) return nullptr;
    IVLUnknown* made = nullptr;
    // The clip is set on the view's own focus, so its state is saved first and restored on both
    // ways out; otherwise later drawing in that focus would stay clipped.
    focus->SaveState();
    try {
        if (clip.Record()) focus->ClipShape(kClipIntersect, clip, 0);
        made = service->CreateOverlay(focus, painter, 0, false, IID_IViewOverlay);
    } catch (...) {
        focus->RestoreState();
        focus->Release();
        throw;
    }
    focus->RestoreState();
    focus->Release();
    return static_cast<IViewOverlay*>(made);
}

// A null slot or an empty one is left as it is, so removing twice does no harm.
void RemoveHiliteOverlay(IViewOverlay** slot) {
    IViewOverlay* gone = slot ? *slot : nullptr;
    if (!gone) return;
    *slot = nullptr;
    try {
        gone->Remove();
    } catch (...) {
        gone->Release();
        throw;
    }
    gone->Release();
}

} // namespace Sorvex
