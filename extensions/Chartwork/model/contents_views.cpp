// The chart's views: the make-view message of a container or a window of the chart, and the
// standard view made for a container entry.
#include "extensions/Chartwork/model/contents.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/open_graph_view.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/views/layout/layout.h"
#include "ui/views/layout/layouter.h"

namespace {

// The open-view and conversion bits of a StdView request.
constexpr uint32_t kStdViewOpen = 0x1;
constexpr uint32_t kStdViewConversion = 0x2;

uintptr_t Status(int32_t s) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(s));
}

// The make-view message of a container or of the chart's own window.
uintptr_t ChartCreateViewHandler(CObject* self, TMessage* message) {
    TCreateViewRequest r;
    if (!ReadCreateViewRequest(message, &r)) return Status(kStatusBadParameter);
    return Status(
        static_cast<CGContents*>(self)->CreateViewMsg(r.container, r.kind, r.extent, r.out));
}

} // namespace

void CGContents::RegisterViewMessages() {
    CObject::RegisterMessageMethod(&sClass, kMsgCreateView, &ChartCreateViewHandler);
}

int32_t CGContents::CreateViewMsg(const TAddress* address, uint32_t kind, const TPoint* size,
                                  CObject** out) {
    if (!out) return kStatusBadParameter;
    const TPoint extent = size ? *size : GetComponentSize();
    const TRect frame(0, 0, extent.x, extent.y);
    int32_t index = 0;
    if (address && Containers()) index = CContainers::ResolveAddr(Containers(), address);
    // A view of a container of a page, or the chart's own window.
    const uint32_t how = kind == kViewKindOwnWindow ? kStdViewOpen : 0;
    *out = StdView(frame, index, how);
    return *out ? 0 : kStatusBadParameter;
}

CView* CGContents::StdView(const TRect& frame, int32_t containerIndex, uint32_t how) {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    const CObject* home =
        document ? reinterpret_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
    // Held until it is handed out: a record or a layout that fails lets it go.
    // A conversion view is a page of its own that the chart's list of views does not hold.
    const uint32_t flags =
        kCGContainerOpenView | ((how & kStdViewConversion) ? kCGContainerConversionView : 0);
    TempRef<CGContainer> made(
        (how & kStdViewOpen) ? new CGOpenGraphView(home, this, static_cast<int16_t>(containerIndex),
                                                   nullptr, &frame, flags)
                             : new CGContainer(home, this, static_cast<int16_t>(containerIndex),
                                               nullptr, &frame, 0));
    CGContainer* view = made.Get();
    if (containerIndex >= 1 && containerIndex <= CountContainers()) {
        TGStorePerView store;
        GetStoreForView(containerIndex, &store);
        store.kind = (how & (kStdViewOpen | kStdViewConversion)) ? kStoreKindOpen : kStoreKindPlain;
        ReplaceStoreForView(containerIndex, store);
    }
    if (DisplayFlags() & kDisplayGraphShown) view->AddCGGraphContainer();
    if (DisplayFlags() & kDisplayLegendShown) view->AddCGLegendContainer();
    if (DisplayFlags() & kDisplayTitleShown) view->AddCGTitleContainer();
    // Laid out at once: the plot area fits the frame and the chart is computed for it.
    if (CLayout* layout = view->Layout()) layout->LayoutSelf(view, nullptr);
    view->AddRef();
    return view;
}

CView* CGContents::ConversionView(CGContainer* model) {
    const TPoint size = model ? model->Size() : TPoint();
    // Entered in no container: the view takes the chart's own rectangles, as its own window
    // does, and a print or an export leaves the document's container list as it was.
    TempRef<CView> view;
    view.Attach(StdView(TRect(0, 0, size.x, size.y), 0, kStdViewOpen | kStdViewConversion));
    if (!model) {
        TLayoutPB request;
        view->DesiredSize(&request);
        view->SetSizeDirect(request.desired);
        if (CLayout* layout = view->Layout()) layout->LayoutSelf(view.Get(), nullptr);
    }
    return view.Forget();
}

CView* CGContents::GetOpenView() const {
    for (CView* v : ViewsPassing(nullptr, 0))
        if (CObject::IsA(v, kCGContainerClassTag) && v->VisibleOnScreen() &&
            (static_cast<CGContainer*>(v)->ContainerFlags() & kCGContainerOpenView))
            return v;
    return nullptr;
}

void CGContents::ShowSectionInViews(uint16_t shownBit, bool on) {
    if (!on && shownBit == kDisplayTitleShown)
        if (CGModuleDocument* module = ModuleDocument();
            module && titleHelper && module->EditSessionRunning() &&
            module->EditedPart() == static_cast<uint32_t>(titleHelper->TextPart()))
            module->StopEditSession();
    for (CView* v : ViewsPassing(nullptr, 0)) {
        if (!CObject::IsA(v, kCGContainerClassTag)) continue;
        auto* view = static_cast<CGContainer*>(v);
        switch (shownBit) {
        case kDisplayGraphShown:
            on ? void(view->AddCGGraphContainer()) : view->RemoveCGGraphContainer();
            break;
        case kDisplayTitleShown:
            on ? void(view->AddCGTitleContainer()) : view->RemoveCGTitleContainer();
            break;
        case kDisplayLegendShown:
            on ? void(view->AddCGLegendContainer()) : view->RemoveCGLegendContainer();
            break;
        default:
            break;
        }
    }
}

void CGContents::InvalidateCache(bool invalidate, bool relayout) {
    for (CView* v : ViewsPassing(nullptr, 0)) {
        if (!CObject::IsA(v, kCGContainerClassTag)) continue;
        auto* view = static_cast<CGContainer*>(v);
        if (relayout) {
            view->ViewCache()->SetStateFlags(kCacheValid, false);
            if (CLayout* layout = view->Layout()) layout->LayoutSelf(view, nullptr);
            view->ViewCache()->ScheduleRecalc(view, true);
        } else if (invalidate) {
            view->InvalidateView(nullptr);
        }
    }
}
