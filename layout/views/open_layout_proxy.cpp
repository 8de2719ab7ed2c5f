/*
 * Static initialisation registers a maker that turns a layout component into this proxy, so the
 * window code can build layout windows without naming the class. The proxy then hands out the
 * layout's parts one call at a time. The content view and the rulers are built on whatever
 * Controller() returns, and LayoutController casts that same object back to the layout's type.
 */
#include "layout/views/open_layout_proxy.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_pane_sep_view.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view.h"
#include "layout/views/layout_view_controller.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/panes/split_panes_container.h"
#include "ui/rulers/split_view_controller.h"

namespace {

// The downcast is unchecked and relies on the maker being called just for the class tag it is
// registered under.
XOpenComponentProxy* MakeLayoutProxy(CMivoComponent* component) {
    return new XOpenLayoutProxy(static_cast<CPages*>(component));
}

// Layouts open their windows through this proxy.
struct TLayoutWindowsInstaller {
    TLayoutWindowsInstaller() { SetOpenProxyMaker(kCPagesClassTag, &MakeLayoutProxy); }
} sLayoutWindowsInstaller;

} // namespace

XOpenLayoutProxy::XOpenLayoutProxy(CPages* pages) : XOpenComponentProxy(pages) {}

CPages* XOpenLayoutProxy::Pages() const {
    return static_cast<CPages*>(Component());
}

XLayoutViewController* XOpenLayoutProxy::LayoutController() const {
    // Gives null when there is no controller or it is of another kind, which MakeDefaultSelection
    // tests for.
    return dynamic_cast<XLayoutViewController*>(Controller());
}

IVLSplitViewController* XOpenLayoutProxy::MakeViewController(CSplitPanesContainer* panes) {
    return new XLayoutViewController(Pages(), panes, false);
}

CView* XOpenLayoutProxy::CreateContentView(CView*) {
    CView* made = Pages()->CreateView(Controller(), false);
    // Throwing here means the caller never receives a null content view.
    if (!made) ThrowError(kStatusMissing);
    if (PipelinesShown() && made->HasFeature(kFeatureShowsPipelines)) ShowPipelinesIn(made, true);
    return made;
}

CView* XOpenLayoutProxy::CreateRuler(CView*, int32_t axis) {
    return new CLayoutRuler(Home(), Controller(), axis);
}

CView* XOpenLayoutProxy::CreateBarView(CView*, int32_t axis) {
    if (axis != 1) return nullptr;
    return new CLayoutPaneSepView(Home(), Pages());
}

IVLUnknown* XOpenLayoutProxy::AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) {
    // TempRef drops the creation reference on return, leaving the caller the one that
    // AcquireInterface gave.
    TempRef<XLayoutScrollSynchronizer> made(new XLayoutScrollSynchronizer(axis));
    return made->AcquireInterface(iid);
}

int32_t XOpenLayoutProxy::MakeDefaultSelection(TMessage* message) {
    XLayoutViewController* controller = LayoutController();
    CLayoutView* view = controller ? controller->CurrentView() : nullptr;
    if (!view) return kStatusNotAvailable;
    return view->Message(message);
}
