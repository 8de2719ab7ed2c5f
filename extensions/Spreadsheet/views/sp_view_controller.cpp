#include "extensions/Spreadsheet/views/sp_view_controller.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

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
#include "ui/panes/component_view_controller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/windows/update_group.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

namespace {

constexpr const char* kKeyZoom = "Zoom";
constexpr int32_t kStatusSpKeyNotSet = 0x3B018;
// The ruler controller's own properties, refused here, and the sheet's names for them.
constexpr uint32_t kPropRulerUnits = 0x146785A;
constexpr uint32_t kPropRulerUnitsV = 0x146786A;
constexpr uint32_t kPropSpRulerUnits = 0x164681A;
constexpr uint32_t kPropSpRulerUnitsV = 0x164682A;
// What the ruler kind answers for a sheet's window.
constexpr uint32_t kSpRulerKind = 0x1660037;

uint32_t ZoomKey() {
    TempRef<Sorvex::INameAtoms> names(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    return names ? names->Atomize(kKeyZoom) : 0;
}

Sorvex::IKeyValueChange* AcquireAnnouncer() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<Sorvex::IKeyValueChange*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueChange));
}

bool InWindow(CView* view, CView* top) {
    if (!top) return true;
    for (CView* v = view; v; v = v->SuperView())
        if (v == top) return true;
    return false;
}

// The sheet's names of the ruler controller's properties.
uint32_t RulerTag(uint32_t tag) {
    if (tag == kPropSpRulerUnits) return kPropRulerUnits;
    if (tag == kPropSpRulerUnitsV) return kPropRulerUnitsV;
    return tag;
}

} // namespace

XSpViewController::XSpViewController(CSpContents* sheet_, CView* windowView_)
    : sheet(sheet_), windowView(windowView_) {
    if (!sheet) ThrowError(kStatusMissing);
    rulerController = AggregateMivoStdRulerController(
        static_cast<IVLViewZoom*>(this), sheet->MivoDocument(), windowView, &rulerInner);
    sheet->AddRef();
    if (windowView) windowView->AddRef();
}

XSpViewController::~XSpViewController() {
    if (rulerInner) rulerInner->Release();
    if (windowView) windowView->Release();
    if (sheet) sheet->Release();
}

IVLUnknown* XSpViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLProperty*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulerInner ? rulerInner->AcquireInterface(iid, nullptr) : nullptr;
}

void XSpViewController::Disconnect() {
    if (windowView) windowView->Release();
    windowView = nullptr;
    if (sheet) sheet->Release();
    sheet = nullptr;
    firstView = nullptr;
    if (rulerController) rulerController->Disconnect();
}

// ---- the views ----

template <class F>
void XSpViewController::ForEachWindowView(F&& f) {
    if (!sheet) return;
    // A view may leave while it is told: the list is walked on a copy.
    const std::vector<CSpView*> views = sheet->Views();
    for (CSpView* v : views)
        if (CObject::IsA(v, kCOpenSpViewClassTag) && v->ContainerIndex() == 0 &&
            InWindow(v, windowView))
            f(static_cast<COpenSpView*>(v));
}

void XSpViewController::RegisterView(COpenSpView* view) {
    if (!view) return;
    ++viewCount;
    if (!firstView) firstView = view;
    view->SetZoomFromController(zoom);
}

void XSpViewController::UnregisterView(COpenSpView* view) {
    if (viewCount > 0) --viewCount;
    if (view != firstView) return;
    firstView = nullptr;
    if (viewCount <= 0) return;
    ForEachWindowView([&](COpenSpView* v) {
        if (!firstView && v != view) firstView = v;
    });
}

// ---- zoom ----

bool XSpViewController::SetZoom(int32_t next) {
    if (!sheet) return false;
    next = std::clamp(next, kSpZoomMin, kSpZoomMax);
    if (next == zoom) return false;
    const uint32_t key = ZoomKey();
    TempRef<Sorvex::IKeyValueChange> announcer(key ? AcquireAnnouncer() : nullptr);
    if (announcer) announcer->WillChange(this, key, 0);
    {
        TUpdateGroup group(windowView ? windowView->GetWindow() : nullptr, kUpdateGroupLock);
        zoom = next;
        ForEachWindowView([&](COpenSpView* v) { v->SetZoomFromController(zoom); });
        rulerController->SetZoom(zoom);
        sheet->SetNitDirty();
    }
    if (announcer) announcer->DidChange(this, key, 0);
    if (CView* window = windowView ? windowView->GetWindow() : nullptr)
        window->Changed(kPropSpZoom, true);
    return true;
}

int32_t XSpViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropSpZoom:
            if (flag) return kStatusFormNotSupported;
            if (out) out->Set(kTypeSpZoom, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
            return 0;
        case kPropRulerUnits:
        case kPropRulerUnitsV:
            return kStatusRefused;
        case kPropRulerKind:
            if (out) out->Set(kTypeSpCursorId, kSpRulerKind);
            return 0;
        default:
            tag = RulerTag(tag);
            break;
        }
    }
    return rulerController ? rulerController->GetProperty(tag, out, parameter, flag)
                           : kStatusRefused;
}

int32_t XSpViewController::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!sheet) return kStatusRefused;
    if (!parameter) {
        if (tag == kPropRulerUnits || tag == kPropRulerUnitsV) return kStatusRefused;
        if (tag == kPropSpZoom) {
            if (!value) return kStatusBadParameter;
            if (value->Type() == kTypeEnumeration) {
                const auto code = static_cast<uint32_t>(value->GetEnumeration());
                Fixed next;
                if (code == kZoomFitCode) {
                    // The used cells fill the one pane.
                    if (viewCount != 1) return kStatusNotAvailable;
                    if (!firstView) ThrowError(kStatusMissing);
                    next = firstView->FitZoom();
                } else {
                    next = CalcZoomInOut(zoom, code, kZoomStepsId, SpModuleDomain());
                }
                SetZoom(next);
                return kStatusChanged;
            }
            const Fixed next = value->GetFixed();
            IntRangeCheck(kSpZoomMin, next, kSpZoomMax, 0, kTypeSpZoom, sheet);
            return SetZoom(next) ? kStatusChanged : 0;
        }
        tag = RulerTag(tag);
    }
    return rulerController ? rulerController->SetProperty(tag, value, parameter) : kStatusRefused;
}

IVLUnknown* XSpViewController::GetValue(uint32_t key, int32_t, const TGUID& iid) {
    if (key == 0 || key != ZoomKey()) return nullptr;
    IVLUnknown* value = PaneZoomValue(zoom, iid);
    if (!value) ThrowError(kStatusMissing);
    return value;
}

void XSpViewController::SetValue(uint32_t, int32_t, IVLUnknown*) {
    ThrowError(kStatusSpKeyNotSet);
}

// ---- the window's state ----

void XSpViewController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    StorePaneZoom(block, zoom);
    rulerController->StoreState(block);
}

void XSpViewController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    if (int32_t stored = 0; ReadPaneZoom(block, &stored)) SetZoom(stored);
    rulerController->RestoreState(block);
}
