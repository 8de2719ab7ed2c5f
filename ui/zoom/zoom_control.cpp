/*
 * Ties a small view to an IVLViewZoom in both directions. Clicks arrive in ZoomCommand, which
 * either sets a factor directly or sends a step through the IVLProperty side of the same object;
 * neither path tells impl about the result. The shown factor comes back separately: XObserver
 * passes new values to impl, and ShowCurrentZoom supplies the first one. Observation runs only
 * between entering and leaving a window, and Observe keeps its state in `observing`, so it may be
 * called repeatedly.
 */
#include "ui/zoom/zoom_control.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/hierarchy_info.h"
#include "ui/zoom/zoom_steps.h"

#include <new>

TClass CMivoZoomControl::sClass(kCMivoZoomControlClassTag, kCViewClassTag, 0,
                                &CMivoZoomControl::RegisterClass);

namespace {

constexpr const char* kKeyZoom = "Zoom";
constexpr const char* kKeyNewValue = "NewValue";
// The observer's registration: it wants the new value.
constexpr int16_t kZoomObserverOptions = Sorvex::kKeyValueWantsNew;

} // namespace

CMivoZoomControl::CMivoZoomControl(IVLUnknown* contentProvider) : CView(nullptr) {
    SetViewFlags(kZoomControlViewFlags, true);
    if (!contentProvider) ThrowError(kStatusMissing);
    viewZoom = static_cast<IVLViewZoom*>(contentProvider->AcquireInterface(IID_IVLViewZoom));
    if (!viewZoom) ThrowMissingInterface(IID_IVLViewZoom, "CMivoZoomControl");
    // A constructor that throws never reaches ~CMivoZoomControl, so from here on the catch block
    // has to give back the viewZoom reference.
    try {
        TempRef<Sorvex::INameAtoms> names(static_cast<Sorvex::INameAtoms*>(
            Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
        // Without the atom service both keys stay 0 and Observe returns early: the control can
        // still be built and take commands, but it does not follow later zoom changes.
        if (names) {
            zoomKey = names->Atomize(kKeyZoom);
            newValueKey = names->Atomize(kKeyNewValue);
        }
        TempRef<IVLUnknown> outer(AcquireAggregation(IID_IVLUnknown));
        TMessage message(kZoomControlImplTag, nullptr);
        TValue controlValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this));
        TValue outerValue(kTypeControlImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
        message.AddElement(kElemControlImplControl, &controlValue, true);
        message.AddElement(kElemControlImplOuter, &outerValue, true);
        CObject* made = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
        if (!made) ThrowError(kStatusMissing);
        impl = static_cast<IMivoZoomControlImpl*>(made->AcquireInterface(IID_IMivoZoomControlImpl));
        made->Release(); // the aggregate keeps the implementation
        if (!impl) ThrowMissingInterface(IID_IMivoZoomControlImpl, "CMivoZoomControl");
        // Held by the aggregate as long as the control lives: a counted reference here would
        // keep the control alive for ever.
        impl->Release();
        impl->SetZoomView(this);
    } catch (...) {
        // The half-made control counts on itself again, so that its memory can go.
        if (Aggregate()) LeaveAggregation();
        viewZoom->Release();
        viewZoom = nullptr;
        throw;
    }
}

CMivoZoomControl::~CMivoZoomControl() {
    // Must come before viewZoom is released, because Observe needs it to name the observed object
    // and does nothing once it is null.
    Observe(false);
    // Only cleared, not released: the constructor has already given back the reference it
    // acquired.
    impl = nullptr;
    if (viewZoom) viewZoom->Release();
    viewZoom = nullptr;
}

CView* CreateStdMivoZoomControlView(IVLUnknown* contentProvider) {
    try {
        return new CMivoZoomControl(contentProvider);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

IVLUnknown* CMivoZoomControl::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IKeyValueObserver) {
        if (ownCount) *ownCount = false;
        // The observer forwards its count to the control, so this reference holds the whole
        // control.
        observer.AddRef();
        return &observer;
    }
    return CView::DoAcquireInterface(iid, ownCount);
}

Sorvex::IKeyValueService* CMivoZoomControl::AcquireKeyValueService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<Sorvex::IKeyValueService*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueService));
}

void CMivoZoomControl::Observe(bool on) {
    if (on == observing || !viewZoom || !zoomKey) return;
    TempRef<Sorvex::IKeyValueService> service(AcquireKeyValueService());
    if (!service) return;
    TempRef<IVLUnknown> object(viewZoom->AcquireInterface(IID_IVLUnknown));
    if (!object) return;
    if (on)
        service->AddObserver(object.Get(), &observer, &zoomKey, kZoomObserverOptions, 0);
    else
        service->RemoveObserver(object.Get(), &observer, &zoomKey);
    // Reached only after the service call. When the service or the object is not available the
    // flag keeps its old value, so a later call tries again.
    observing = on;
}

void CMivoZoomControl::ShowCurrentZoom() {
    // Turns the 16.16 factor into a plain one: 0x18000 / 65536.0 is 1.5, or 150 %.
    if (impl && viewZoom) impl->ShowZoom(viewZoom->GetZoom() / 65536.0);
}

void CMivoZoomControl::HierachyChange(THierachyInfo* info, int32_t kind) {
    CView::HierachyChange(info, kind);
    if (!info) return;
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CView* entry[2] = {nullptr, nullptr};
    // Only the first window record counts; records of other kinds are skipped, and the loop ends
    // after acting once.
    while (info->Next(&cursor, &recordTag, entry, sizeof entry)) {
        if (recordTag != kHierachyRecordWindow) continue;
        if (kind == kHierachyAdded) {
            Observe(true);
            ShowCurrentZoom();
        } else {
            Observe(false);
        }
        break;
    }
}

void CMivoZoomControl::XObserver::ObserveValue(const Sorvex::TKeyRecord*, Sorvex::IKeyValueAccess*,
                                               Sorvex::IMutableDictionary* change, int32_t) {
    if (!change || !control->impl) return;
    TempRef<Sorvex::ICollectionNumber> value(static_cast<Sorvex::ICollectionNumber*>(
        change->AcquireFor(control->newValueKey, Sorvex::IID_ICollectionNumber)));
    // Handed on without scaling, so the number has to be a plain factor already, unlike the 16.16
    // result of GetZoom.
    if (value) control->impl->ShowZoom(value->GetValue());
}

void CMivoZoomControl::SetStep(uint32_t direction) {
    TempRef<IVLProperty> properties(
        static_cast<IVLProperty*>(viewZoom->AcquireInterface(IID_IVLProperty)));
    // Without a property side the step is dropped silently; only a negative status from
    // SetProperty throws.
    if (!properties) return;
    const TValue step(kTypeEnumeration, direction);
    const int32_t status = properties->SetProperty(kPropViewZoomStep, &step, nullptr);
    if (status < 0) ThrowError(status);
}

void CMivoZoomControl::ZoomCommand(int32_t command) {
    if (!viewZoom) return;
    if (command == kZoomCommandToggle) {
        const double zoom = viewZoom->GetZoom() / 65536.0;
        // An exact comparison works here because dividing by 65536 loses nothing in a double:
        // 0x10000 gives exactly 1.0, and 0x10001 already counts as another zoom.
        if (zoom != 1.0) {
            lastZoom = static_cast<float>(zoom);
            viewZoom->SetZoom(kZoomOne);
            return;
        }
        if (lastZoom != 1.0f) {
            // Adding 0.5 rounds to the nearest 16.16 value: a remembered 1.5 gives 98304.5, cut to
            // 98304 (0x18000). lastZoom is kept, so further toggles alternate between the two
            // factors.
            viewZoom->SetZoom(static_cast<int32_t>(lastZoom * 65536.0 + 0.5));
            return;
        }
        command = kZoomCommandIn;
    }
    SetStep(command == kZoomCommandOut  ? kZoomStepOut
            : command == kZoomCommandIn ? kZoomStepIn
                                        : 0);
}
