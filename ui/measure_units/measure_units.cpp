#include "ui/measure_units/measure_units.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/actor.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/view_controller_access.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

namespace {

// The property of an object that names the actor it belongs to.
constexpr uint32_t kPropOwningActor = 0x6A14A;
// Next-actor links followed at most, so that a ring of actors ends.
constexpr int32_t kMostActorLinks = 10000;

// The unit interface of the view chain of an actor: the first view along its next-actor links,
// the view controller above it, else its window content's.
IVLUnknown* AcquireFromActorChain(CActor* actor, const TGUID& id) {
    CView* view = nullptr;
    int32_t links = 0;
    for (CActor* a = actor; a && links < kMostActorLinks; a = a->NextActor(), ++links) {
        if (!CObject::TestZombie(a)) continue;
        if (a->IsA(kCViewClassTag)) {
            view = static_cast<CView*>(a);
            break;
        }
    }
    if (!view) return nullptr;
    if (IVLUnknown* found = VLAcquireViewController(view, id)) return found;
    CView* window = view->GetWindow();
    if (!window) return nullptr;
    TempRef<ISorvexWindowContentHolder> holder(static_cast<ISorvexWindowContentHolder*>(
        window->AcquireInterface(IID_ISorvexWindowContentHolder)));
    if (!holder) return nullptr;
    TempRef<IVLWindowContentViewFactory> factory(static_cast<IVLWindowContentViewFactory*>(
        holder->AcquireActiveContent(IID_IVLWindowContentViewFactory)));
    return factory ? factory->AcquireViewController(id) : nullptr;
}

// Measured values of every layer ask the views first.
struct TMeasureSourceInstaller {
    TMeasureSourceInstaller() { SetMeasureKind2UnitSource(&VLAcquireMeasureKind2Unit); }
};
const TMeasureSourceInstaller sMeasureSourceInstaller;

} // namespace

IVLUnknown* VLAcquireMeasureKind2Unit(CObject* object, const TGUID& id) {
    if (CObject::IsA(object, kCActorClassTag))
        if (IVLUnknown* found = AcquireFromActorChain(static_cast<CActor*>(object), id))
            return found;
    if (object) {
        TValue owner;
        if (object->HandleGetProp(kPropOwningActor, &owner, nullptr, false) >= 0) {
            CObject* held = owner.ObjectPayload();
            if (CObject::IsA(held, kCActorClassTag))
                if (IVLUnknown* found = AcquireFromActorChain(static_cast<CActor*>(held), id))
                    return found;
        }
    }
    if (auto* app = dynamic_cast<CMivoApp*>(gApplication))
        return app->AcquireMeasureKind2Unit(object, id);
    // Without the product's application (tools, tests): the object's document.
    return AcquireDocumentMeasureKind2Unit(object, id);
}
