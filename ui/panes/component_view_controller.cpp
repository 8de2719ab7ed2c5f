#include "ui/panes/component_view_controller.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "components/kernel/mivo_component.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/view.h"
#include "ui/views/controls/controls.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/scrolling/scroll_pane_state.h"

#include "ui/zoom/zoom_steps.h"

#include <algorithm>

namespace {

constexpr const char* kKeyZoom = "Zoom";
constexpr uint32_t kPropZoom = 0x10581A;

uint32_t ZoomKey() {
    return ViewZoomKey();
}

Sorvex::IKeyValueChange* AcquireAnnouncer() {
    return AcquireKeyValueAnnouncer();
}

} // namespace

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

XComponentViewController::XComponentViewController(CMivoComponent* component_, CView* panes_)
    : component(component_), panes(panes_) {
    rulerController = AggregateMivoStdRulerController(
        static_cast<IVLViewZoom*>(this), component ? component->MivoDocument() : nullptr, panes,
        &rulerInner);
    rulers = rulerController;
    if (component) component->AddRef();
    if (panes) panes->AddRef();
}

XComponentViewController::~XComponentViewController() {
    if (rulerInner) rulerInner->Release();
    if (panes) panes->Release();
    if (component) component->Release();
}

IVLUnknown* XComponentViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLSplitViewController*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulerInner ? rulerInner->AcquireInterface(iid, nullptr) : nullptr;
}

void XComponentViewController::Disconnect() {
    disconnected = true;
    if (panes) panes->Release();
    panes = nullptr;
    if (component) component->Release();
    component = nullptr;
    primary = nullptr;
    if (rulerController) rulerController->Disconnect();
}

Fixed XComponentViewController::Zoom() const {
    return primary ? primary->Zoom() : zoom;
}

void XComponentViewController::RegisterScroller(CMivoScroller* scroller) {
    if (!scroller) return;
    // A new scroller (of a new pane) takes the window's zoom.
    const Fixed current = Zoom();
    scrollers.push_back(scroller);
    if (!primary) primary = scroller;
    scroller->SetZoom(current);
}

void XComponentViewController::UnregisterScroller(CMivoScroller* scroller) {
    scrollers.erase(std::remove(scrollers.begin(), scrollers.end(), scroller), scrollers.end());
    if (primary == scroller) primary = scrollers.empty() ? nullptr : scrollers.front();
}

bool XComponentViewController::SetZoom(int32_t next) {
    if (disconnected) return false;
    next = std::clamp(next, kViewZoomMin, kViewZoomMax);
    if (next == Zoom()) return false;
    const uint32_t key = ZoomKey();
    TempRef<Sorvex::IKeyValueChange> announcer(key ? AcquireAnnouncer() : nullptr);
    if (announcer) announcer->WillChange(this, key, 0);
    zoom = next;
    const std::vector<CMivoScroller*> told = scrollers;
    {
        CView* window = panes ? panes->GetWindow() : nullptr;
        TUpdateGroup group(window, kUpdateGroupLock);
        for (CMivoScroller* s : told)
            s->SetZoom(zoom);
        rulerController->SetZoom(zoom);
        if (component) component->SetNitDirty();
    }
    if (announcer) announcer->DidChange(this, key, 0);
    if (CView* window = panes ? panes->GetWindow() : nullptr) window->Changed(kPropZoom, true);
    return true;
}

int32_t XComponentViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                              bool flag) {
    if (tag != kPropZoom || parameter)
        return rulerController->GetProperty(tag, out, parameter, flag);
    if (flag) return kStatusFormNotSupported;
    if (out) out->Set(kTypeZoomFactor, static_cast<uintptr_t>(static_cast<uint32_t>(Zoom())));
    return 0;
}

int32_t XComponentViewController::SetProperty(uint32_t tag, const TValue* value,
                                              const TValue* parameter) {
    if (tag != kPropZoom || parameter) return rulerController->SetProperty(tag, value, parameter);
    if (disconnected) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    Fixed next = 0;
    if (value->Type() == kTypeEnumeration) {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        if (code == kZoomFitCode) {
            if (ScrollerCount() != 1) return kStatusNotAvailable;
            if (!primary) ThrowError(kStatusMissing);
            next = 0x10000;
        } else {
            if (code != kZoomStepIn && code != kZoomStepOut) return kStatusBadParameter;
            next = CalcZoomInOut(Zoom(), code, kZoomStepsId, nullptr);
        }
        SetZoom(next);
        return kStatusChanged;
    }
    next = value->GetFixed();
    IntRangeCheck(kViewZoomMin, next, kViewZoomMax, 0, kTypeZoomFactor, component);
    return SetZoom(next) ? kStatusChanged : 0;
}

IVLUnknown* XComponentViewController::GetValue(uint32_t key, int32_t, const TGUID& iid) {
    if (key == 0 || key != ZoomKey()) return nullptr;
    return PaneZoomValue(Zoom(), iid);
}

void XComponentViewController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    StorePaneZoom(block, Zoom());
    rulerController->StoreState(block);
}

void XComponentViewController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    if (int32_t stored = 0; ReadPaneZoom(block, &stored)) SetZoom(stored);
    rulerController->RestoreState(block);
}
