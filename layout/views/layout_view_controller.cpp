#include "layout/views/layout_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/windows/update_group.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

namespace {

// Setting a key of the controller.
constexpr int32_t kStatusKeyNotSet = 0x8003B018;

bool InWindow(CView* view, CView* top) {
    if (!top) return true;
    for (CView* v = view; v; v = v->SuperView())
        if (v == top) return true;
    return false;
}

} // namespace

XLayoutViewController::XLayoutViewController(CPages* owner_, CView* content_, bool overview_)
    : owner(owner_), content(content_), overview(overview_) {
    if (!owner) ThrowError(kStatusMissing);
    rulerController = AggregateMivoStdRulerController(static_cast<IVLViewZoom*>(this),
                                                      owner->MivoDocument(), content, &rulerInner);
    if (overview) zoom = kLayoutMinZoom;
    owner->AddRef();
    if (content) content->AddRef();
}

XLayoutViewController::~XLayoutViewController() {
    views.clear();
    if (content) content->Release();
    if (rulerInner) rulerInner->Release();
    if (owner) owner->Release();
}

IVLUnknown* XLayoutViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLSplitViewController*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulerInner ? rulerInner->AcquireInterface(iid, nullptr) : nullptr;
}

void XLayoutViewController::Disconnect() {
    if (content) content->Release();
    content = nullptr;
    if (owner) owner->Release();
    owner = nullptr;
    current = nullptr;
    if (rulerController) rulerController->Disconnect();
}

// ---- the views ----

void XLayoutViewController::RegisterView(CLayoutView* view) {
    if (!view) return;
    views.push_back(view);
    view->SetZoomValue(zoom);
}

void XLayoutViewController::UnregisterView(CLayoutView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
    if (current == view) current = nullptr;
}

void XLayoutViewController::MakeCurrent(CLayoutView* view) {
    if (!view || view == current) return;
    current = view;
    XLayoutScrollSynchronizer* next = view->Synchronizer(1);
    if (next == currentVertical) return;
    if (currentVertical) currentVertical->SetActive(false);
    currentVertical = next;
    if (currentVertical) currentVertical->SetActive(true);
}

void XLayoutViewController::ForgetSynchronizer(XLayoutScrollSynchronizer* synchronizer) {
    if (synchronizer && synchronizer == currentVertical) currentVertical = nullptr;
}

CLayoutView* XLayoutViewController::CurrentView() const {
    if (current) return current;
    return views.empty() ? nullptr : views.front();
}

std::vector<CLayoutView*> XLayoutViewController::WindowViews() const {
    std::vector<CLayoutView*> inside;
    for (CLayoutView* v : views)
        if (v->Pages() == owner && InWindow(v, content)) inside.push_back(v);
    return inside;
}

// ---- zoom ----

bool XLayoutViewController::SetZoom(Fixed next, bool keepCentre, XLayoutScrollSynchronizer* h,
                                    XLayoutScrollSynchronizer* v) {
    if (!owner) return false;
    next = std::clamp(next, kLayoutMinZoom, kLayoutMaxZoom);
    if (next == zoom) return false;
    const uint32_t key = ViewZoomKey();
    TempRef<Sorvex::IKeyValueChange> announcer(key ? AcquireKeyValueAnnouncer() : nullptr);
    if (announcer) announcer->WillChange(this, key, 0);
    {
        TUpdateGroup group(content ? content->GetWindow() : nullptr, kUpdateGroupLock);
        zoom = next;
        // A view may leave while it zooms: the views are taken first.
        for (CLayoutView* view : WindowViews()) {
            if (keepCentre)
                view->ZoomAround(zoom, h, v);
            else
                view->SetZoomValue(zoom);
        }
        rulerController->SetZoom(zoom);
        owner->SetNitDirty();
    }
    if (announcer) announcer->DidChange(this, key, 0);
    if (CView* window = content ? content->GetWindow() : nullptr) window->Changed(kPropZoom, true);
    return true;
}

int32_t XLayoutViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    if (tag != kPropZoom || parameter)
        return rulerController ? rulerController->GetProperty(tag, out, parameter, flag)
                               : kStatusRefused;
    if (overview) return kStatusZoomRefused;
    if (flag) return kStatusFormNotSupported;
    if (out) out->Set(kTypeFixedZoom, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
    return 0;
}

int32_t XLayoutViewController::SetProperty(uint32_t tag, const TValue* value,
                                           const TValue* parameter) {
    if (tag != kPropZoom || parameter)
        return rulerController ? rulerController->SetProperty(tag, value, parameter)
                               : kStatusRefused;
    if (overview || !owner) return kStatusZoomRefused;
    if (!value) return kStatusBadParameter;
    Fixed next = zoom;
    if (value->Type() == kTypeEnumeration) {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        if (code == kZoomFitPage || code == kZoomFitWidth) {
            // A fit is the one pane's: with several panes there is no one view to fit.
            const std::vector<CLayoutView*> inside = WindowViews();
            if (inside.size() != 1) return kStatusNotAvailable;
            next = inside.front()->FitZoom(code == kZoomFitPage);
        } else {
            next = CalcZoomInOut(zoom, code, kZoomStepsId, nullptr);
        }
        next = std::clamp(next, kLayoutMinZoom, kLayoutMaxZoom);
    } else {
        next = value->GetFixed();
        IntRangeCheck(kLayoutMinZoom, next, kLayoutMaxZoom, 0, kTypeFixedZoom, owner);
    }
    return SetZoom(next, true, nullptr, nullptr) ? kStatusZoomChanged : 0;
}

IVLUnknown* XLayoutViewController::GetValue(uint32_t key, int32_t, const TGUID& iid) {
    if (key == 0 || key != ViewZoomKey()) return nullptr;
    return PaneZoomValue(zoom, iid);
}

void XLayoutViewController::SetValue(uint32_t, int32_t, IVLUnknown*) {
    ThrowError(kStatusKeyNotSet);
}

// ---- the window's state ----

void XLayoutViewController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    StorePaneZoom(block, zoom);
    if (rulerController) rulerController->StoreState(block);
}

void XLayoutViewController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    if (int32_t stored = 0; ReadPaneZoom(block, &stored)) SetZoom(stored, false, nullptr, nullptr);
    if (rulerController) rulerController->RestoreState(block);
}
