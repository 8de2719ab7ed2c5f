#include "draw/drawings/draw_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/views/view.h"
#include "ui/views/windows/update_group.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kPropDrawZoom = 0x10581A;
constexpr uint32_t kTypeDrawZoom = 0xB6000;
constexpr int32_t kStatusDrawZoomChanged = 0x3C028;
constexpr int32_t kStatusNoForm = static_cast<int32_t>(0x8003C098);
// Setting a key of the controller.
constexpr int32_t kStatusKeyNotSet = static_cast<int32_t>(0x8003B018);

} // namespace

XDrawViewController::XDrawViewController(CDrawContents* drawing_, CView* content_)
    : drawing(drawing_), content(content_) {
    if (!drawing) ThrowError(kStatusMissing);
    rulerController = AggregateMivoStdRulerController(
        static_cast<IVLViewZoom*>(this), drawing->MivoDocument(), content, &rulerInner);
    drawing->AddRef();
    if (content) content->AddRef();
}

XDrawViewController::~XDrawViewController() {
    if (content) content->Release();
    if (rulerInner) rulerInner->Release();
    if (drawing) drawing->Release();
}

IVLUnknown* XDrawViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLSplitViewController*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulerInner ? rulerInner->AcquireInterface(iid, nullptr) : nullptr;
}

void XDrawViewController::Disconnect() {
    if (content) content->Release();
    content = nullptr;
    if (drawing) drawing->Release();
    drawing = nullptr;
    current = nullptr;
    if (rulerController) rulerController->Disconnect();
}

// ---- the views ----

void XDrawViewController::RegisterView(COpenDrawView* view) {
    if (!view) return;
    ++viewCount;
    if (!current) current = view;
    view->SetZoomValue(zoom);
}

void XDrawViewController::UnregisterView(COpenDrawView* view) {
    if (!view) return;
    viewCount = std::max(viewCount - 1, 0);
    if (view != current) return;
    current = nullptr;
    for (COpenDrawView* other : WindowViews())
        if (other != view) {
            current = other;
            break;
        }
}

std::vector<COpenDrawView*> XDrawViewController::WindowViews() const {
    std::vector<COpenDrawView*> inside;
    if (!drawing) return inside;
    TDrawViewsIterator views(drawing);
    CDrawView* view = nullptr;
    while (views.Next(&view)) {
        if (!CObject::IsA(view, kCOpenDrawViewClassTag) || !view->IsOpenView()) continue;
        auto* open = static_cast<COpenDrawView*>(view);
        if (open->Controller() != this) continue;
        if (content && !view->InSuperViewChain(content)) continue;
        inside.push_back(open);
    }
    return inside;
}

// ---- zoom ----

Fixed XDrawViewController::MaxZoom() const {
    if (!drawing) return kDrawMinZoom;
    TPoint size;
    drawing->GetComponentSize(&size);
    const int64_t d = std::max(std::llabs(int64_t{size.x}), std::llabs(int64_t{size.y}));
    if (d <= 0) return kDrawMinZoom;
    // 30000 points over the larger side, as a 16.16 factor of 16.16 lengths.
    const int64_t largest =
        (static_cast<int64_t>(kDrawZoomExtent) * (int64_t{1} << 32) + d / 2) / d;
    return static_cast<Fixed>(std::clamp<int64_t>(largest, kDrawMinZoom, INT32_MAX));
}

bool XDrawViewController::SetZoom(Fixed next, bool adjust, XDrawScrollSynchronizer* h,
                                  XDrawScrollSynchronizer* v) {
    if (!drawing) return false;
    next = std::clamp(next, kDrawMinZoom, std::max(MaxZoom(), kDrawMinZoom));
    if (next == zoom) return false;
    const uint32_t key = ViewZoomKey();
    TempRef<Sorvex::IKeyValueChange> announcer(key ? AcquireKeyValueAnnouncer() : nullptr);
    if (announcer) announcer->WillChange(this, key, 0);
    {
        TUpdateGroup group(content ? content->GetWindow() : nullptr, kUpdateGroupLock);
        zoom = next;
        for (COpenDrawView* view : WindowViews()) {
            if (adjust)
                view->ZoomWithScrollAdjust(zoom, h, v);
            else
                view->SetZoomValue(zoom);
        }
        if (rulerController) rulerController->SetZoom(zoom);
        drawing->SetNitDirty();
    }
    if (announcer) announcer->DidChange(this, key, 0);
    if (CView* window = content ? content->GetWindow() : nullptr)
        window->Changed(kPropDrawZoom, true);
    return true;
}

int32_t XDrawViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag != kPropDrawZoom || parameter)
        return rulerController ? rulerController->GetProperty(tag, out, parameter, flag)
                               : kStatusRefused;
    if (flag) return kStatusNoForm;
    if (out) out->Set(kTypeDrawZoom, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
    return 0;
}

int32_t XDrawViewController::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag != kPropDrawZoom || parameter)
        return rulerController ? rulerController->SetProperty(tag, value, parameter)
                               : kStatusRefused;
    if (!drawing) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    Fixed next = zoom;
    if (value->Type() == kTypeEnumeration) {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        if (code == kZoomFitCode) {
            // A fit is the one view's: with several panes there is no one view to fit.
            if (viewCount != 1) return kStatusNotAvailable;
            if (!current) ThrowError(kStatusMissing);
            next = kFixedOne;
        } else {
            next = CalcZoomInOut(zoom, code, kZoomStepsId, nullptr);
        }
        SetZoom(next, true, nullptr, nullptr);
        return kStatusDrawZoomChanged;
    }
    next = value->GetFixed();
    IntRangeCheck(kDrawMinZoom, next, std::max(MaxZoom(), kDrawMinZoom), 0, kTypeDrawZoom, drawing);
    return SetZoom(next, true, nullptr, nullptr) ? kStatusDrawZoomChanged : 0;
}

IVLUnknown* XDrawViewController::GetValue(uint32_t key, int32_t, const TGUID& iid) {
    if (key == 0 || key != ViewZoomKey()) return nullptr;
    return PaneZoomValue(zoom, iid);
}

void XDrawViewController::SetValue(uint32_t, int32_t, IVLUnknown*) {
    ThrowError(kStatusKeyNotSet);
}

// ---- the window's state ----

void XDrawViewController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    StorePaneZoom(block, zoom);
    if (rulerController) rulerController->StoreState(block);
}

void XDrawViewController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    if (int32_t stored = 0; ReadPaneZoom(block, &stored)) SetZoom(stored, false, nullptr, nullptr);
    if (rulerController) rulerController->RestoreState(block);
}
