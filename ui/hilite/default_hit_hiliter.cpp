/*
 * Shows which view a drag is over. The controller holds the current target and its hiliter:
 * SetTarget clears the old target, asks the service for a hiliter and shows it, and ClearTarget
 * hides and releases it. The default hiliter puts an overlay on the parent view's focus and later
 * paints the view's shape into it when DrawOverlay is called.
 */
#include "ui/hilite/default_hit_hiliter.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/view.h"

namespace Sorvex {

namespace {

// The view's own extent, the shape the default hilite frames.
constexpr int16_t kHiliteViewShape = 1;
// The parent's focus the overlay is made on.
constexpr uint16_t kHiliteFocusOptions = 1;

} // namespace

// ---- the controller ----

XDefHitHiliteController::XDefHitHiliteController(IHiliteService* service_) : service(service_) {
    if (service) service->AddRef();
}

XDefHitHiliteController::~XDefHitHiliteController() {
    // No exception may leave a destructor, so a failing Hide ends here and its exception object is
    // released.
    try {
        ClearTarget();
    } catch (CException* e) {
        e->Release();
    }
    if (service) service->Release();
}

CObject* XDefHitHiliteController::TargetView() const {
    return CObject::TestZombie(view);
}

bool XDefHitHiliteController::SetTarget(CObject* newView, const TSimpleValue* newPart) {
    // The same view with an equal part, or with none before and after, answers false and leaves
    // the shown hilite untouched.
    if (newView == view && ((!part && !newPart) || (part && newPart && newPart->Equal(*part))))
        return false;
    ClearTarget();
    // This hold is paired with the ZombieFree in ClearTarget.
    if (newView) newView->ZombieHold();
    view = newView;
    if (newPart) {
        part = new TValue;
        part->Set(const_cast<TSimpleValue*>(newPart), true);
    }
    if (!service) return false;
    // A target that is no view gets no hiliter, as a missing one does.
    CView* asView = dynamic_cast<CView*>(newView);
    if (newView && !asView) return false;
    hiliter = service->AcquireHitHiliter(asView, part);
    if (hiliter) hiliter->Show();
    return true;
}

void XDefHitHiliteController::ClearTarget() {
    // The fields are emptied before Hide runs, so if it throws, the controller already stands
    // without a target and the hiliter's reference is still dropped.
    IHitHiliter* gone = hiliter;
    hiliter = nullptr;
    TValue::FreeValue(&part);
    CObject::ZombieFree(view);
    view = nullptr;
    if (!gone) return;
    try {
        gone->Hide();
    } catch (...) {
        gone->Release();
        throw;
    }
    gone->Release();
}

// ---- the default hiliter ----

XDefHitHiliter::XDefHitHiliter(IHiliteService* service_, CView* view_, bool active_)
    : view(view_), service(service_), active(active_) {
    if (view) view->ZombieHold();
    if (service) service->AddRef();
}

XDefHitHiliter::~XDefHitHiliter() {
    IViewOverlay* gone = overlay;
    overlay = nullptr;
    if (gone) gone->Release();
    CObject::ZombieFree(view);
    if (service) service->Release();
}

CView* XDefHitHiliter::LiveView() const {
    return static_cast<CView*>(CObject::TestZombie(view));
}

void XDefHitHiliter::Show() {
    CView* live = active ? LiveView() : nullptr;
    CView* parent = live ? live->SuperView() : nullptr;
    if (!parent) return;
    IViewOverlay* made =
        CreateHiliteOverlay(service, parent, static_cast<IViewOverlayEvents*>(this),
                            kHiliteFocusOptions, live->DispatchGetViewShape(kHiliteViewShape));
    if (!made) return;
    // The old overlay goes once the new one exists; when none could be made, the old one stays.
    if (overlay) overlay->Release();
    overlay = made;
}

void XDefHitHiliter::Hide() {
    RemoveHiliteOverlay(&overlay);
}

CView* XDefHitHiliter::AcquireView() {
    CView* live = LiveView();
    CView* answer = live && active ? live->SuperView() : live;
    if (answer) answer->AddRef();
    return answer;
}

void XDefHitHiliter::DrawOverlay(IFocus* focus) {
    // The view may have died since Show made the overlay, so it is tested again at each drawing.
    CView* live = LiveView();
    if (!live || !focus || !service) return;
    service->DrawHilite(live->DispatchGetViewShape(kHiliteViewShape), focus);
}

} // namespace Sorvex
