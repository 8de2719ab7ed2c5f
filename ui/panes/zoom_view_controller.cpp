/*
 * Keeps the one zoom of a window's panes and passes each accepted change on in a fixed order: key
 * announcement, views, rulers, component, property observers. Zoom properties, zoom commands and,
 * by default, a restored state all arrive at SetZoom and so at ChangeZoom, which limits the value
 * and stores it. Requests that do not concern the zoom go to the aggregated ruler controller,
 * reached through TViewRulers. After Disconnect zoom changes are refused.
 */
#include "ui/panes/zoom_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/windows/update_group.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

namespace {

constexpr const char* kKeyZoom = "Zoom";
constexpr uint32_t kPropZoom = 0x10581A;
// Setting a key of the controller.
constexpr int32_t kStatusKeyNotSet = static_cast<int32_t>(0x8003B018);

// Called from the constructor's initialiser list, so that a missing component throws before any
// reference is taken.
CMivoComponent* Required(CMivoComponent* component, bool required) {
    if (!component && required) ThrowError(kStatusMissing);
    return component;
}

} // namespace

// The answer 0 means that there is no key; ChangeZoom then changes the zoom unannounced.
uint32_t ViewZoomKey() {
    TempRef<Sorvex::INameAtoms> names(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    return names ? names->Atomize(kKeyZoom) : 0;
}

Sorvex::IKeyValueChange* AcquireKeyValueAnnouncer() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<Sorvex::IKeyValueChange*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueChange));
}

// ---- the rulers ----

TViewRulers::TViewRulers(IVLUnknown* outer, CMivoDocument* document, CView* panes) {
    // In the body: the aggregate is written through `inner`, which is set up by now.
    controller = AggregateMivoStdRulerController(outer, document, panes, &inner);
}

// Only the inner unknown is counted. The controller pointer lives by it and must not be released
// on its own.
TViewRulers::~TViewRulers() {
    if (inner) inner->Release();
}

// Asks the inner unknown, not the controller: in aggregation the controller's own interfaces
// answer through the outer object, which would lead back here.
IVLUnknown* TViewRulers::AcquireInterface(const TGUID& iid) {
    return inner ? inner->AcquireInterface(iid, nullptr) : nullptr;
}

int32_t TViewRulers::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    return controller ? controller->GetProperty(tag, out, parameter, flag) : kStatusRefused;
}

int32_t TViewRulers::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return controller ? controller->SetProperty(tag, value, parameter) : kStatusRefused;
}

void TViewRulers::SetZoom(Fixed zoom) {
    if (controller) controller->SetZoom(zoom);
}

void TViewRulers::StoreState(Sorvex::ITaggedAccess* block) {
    if (controller) controller->StoreState(block);
}

void TViewRulers::RestoreState(Sorvex::ITaggedAccess* block) {
    if (controller) controller->RestoreState(block);
}

void TViewRulers::Disconnect() {
    if (controller) controller->Disconnect();
}

// ---- the view controller ----

XZoomViewController::XZoomViewController(CMivoComponent* component, CView* content_, bool required)
    : subject(Required(component, required)), content(content_),
      rulers(static_cast<IVLViewZoom*>(this), component ? component->MivoDocument() : nullptr,
             content_) {
    // Counted only now, when the initialiser list has run through. If making the ruler controller
    // throws, this destructor does not run, and counts taken earlier would be lost.
    if (subject) subject->AddRef();
    if (content) content->AddRef();
}

XZoomViewController::~XZoomViewController() {
    if (content) content->Release();
    if (subject) subject->Release();
}

IVLUnknown* XZoomViewController::AcquireInterface(const TGUID& iid) {
    // Several bases lead to IVLUnknown, so one of them is fixed as the object's identity; callers
    // may compare such pointers.
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLSplitViewController*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulers.AcquireInterface(iid);
}

void XZoomViewController::Disconnect() {
    // Set first, so that ChangeZoom refuses a change asked for while the parts below are let go.
    disconnected = true;
    if (content) content->Release();
    // Nulled so that the destructor does not release it again.
    content = nullptr;
    if (subject) subject->Release();
    subject = nullptr;
    ForgetViews();
    rulers.Disconnect();
}

bool XZoomViewController::InWindow(const CView* view) const {
    return !content || (view && view->InSuperViewChain(content));
}

// ---- zoom ----

bool XZoomViewController::ChangeZoom(Fixed next, const std::function<void(Fixed)>& apply) {
    if (disconnected) return false;
    // std::clamp needs a low bound not above the high one, so a maximum below the minimum is
    // raised to it: with a minimum of 0x10000 and a maximum of 0x8000, each request becomes
    // 0x10000.
    next = std::clamp(next, MinZoom(), std::max(MaxZoom(), MinZoom()));
    // Compared after limiting, so a request beyond the maximum, made when the zoom is already
    // there, announces nothing.
    if (next == Zoom()) return false;
    const uint32_t key = ViewZoomKey();
    TempRef<Sorvex::IKeyValueChange> announcer(key ? AcquireKeyValueAnnouncer() : nullptr);
    if (announcer) announcer->WillChange(this, key, 0);
    {
        // The group ends with this block, so DidChange and the property notice go out when views
        // and rulers already have the new zoom.
        TUpdateGroup group(content ? content->GetWindow() : nullptr, kUpdateGroupLock);
        zoom = next;
        apply(zoom);
        rulers.SetZoom(zoom);
        if (subject) subject->SetNitDirty();
    }
    if (announcer) announcer->DidChange(this, key, 0);
    if (CView* window = content ? content->GetWindow() : nullptr) window->Changed(kPropZoom, true);
    return true;
}

int32_t XZoomViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag != kPropZoom || parameter) return rulers.GetProperty(tag, out, parameter, flag);
    if (flag) return kStatusFormNotSupported;
    // Goes through uint32_t so that the 16.16 number is not sign-extended on a 64-bit platform;
    // 150 % is stored as 0x18000.
    if (out) out->Set(kTypeZoomFactor, static_cast<uintptr_t>(static_cast<uint32_t>(Zoom())));
    return 0;
}

int32_t XZoomViewController::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag != kPropZoom || parameter) return rulers.SetProperty(tag, value, parameter);
    if (disconnected) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    // The value's type decides its meaning: an enumeration is a command, anything else is read as
    // a 16.16 factor.
    if (value->Type() == kTypeEnumeration)
        return SetZoomCommand(static_cast<uint32_t>(value->GetEnumeration()));
    const Fixed next = value->GetFixed();
    // Checked before SetZoom, because ChangeZoom would quietly bring a factor outside the limits
    // to the nearest one.
    IntRangeCheck(MinZoom(), next, std::max(MaxZoom(), MinZoom()), 0, kTypeZoomFactor, subject);
    return SetZoom(next) ? kStatusChanged : 0;
}

int32_t XZoomViewController::SetZoomCommand(uint32_t code) {
    Fixed next;
    if (code == kZoomFitCode) {
        // A fit is the one pane's: with several panes there is no one view to fit.
        if (PaneCount() != 1) return kStatusNotAvailable;
        next = FitZoom();
    } else {
        next = CalcZoomInOut(Zoom(), code, kZoomStepsId, ZoomDomain());
    }
    SetZoom(next);
    return kStatusChanged;
}

IVLUnknown* XZoomViewController::GetValue(uint32_t key, int32_t, const TGUID& iid) {
    // ViewZoomKey answers 0 without name atoms, so a key of 0 would otherwise match and be
    // answered with the zoom.
    if (key == 0 || key != ViewZoomKey()) return nullptr;
    return PaneZoomValue(Zoom(), iid);
}

void XZoomViewController::SetValue(uint32_t, int32_t, IVLUnknown*) {
    ThrowError(kStatusKeyNotSet);
}

// ---- the window's state ----

void XZoomViewController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    StorePaneZoom(block, Zoom());
    rulers.StoreState(block);
}

void XZoomViewController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    // The zoom comes first because setting it also changes the rulers; their own stored state is
    // then applied last.
    if (int32_t stored = 0; ReadPaneZoom(block, &stored)) RestoreZoom(stored);
    rulers.RestoreState(block);
}
