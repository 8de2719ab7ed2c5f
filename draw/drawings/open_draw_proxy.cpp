/*
 * Registers a maker during static initialisation, so that opening a drawing yields a proxy that
 * hands out the drawing's own controller, views and scroll synchronisers. The controller has to
 * exist before a content view is asked for, because the view is made for it.
 */
#include "draw/drawings/open_draw_proxy.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_scroll_synchronizer.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_view_controller.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/panes/split_panes_container.h"

namespace {

XOpenComponentProxy* MakeDrawProxy(CMivoComponent* component) {
    return new XOpenDrawProxy(static_cast<CDrawContents*>(component));
}

// Drawings open their windows through this proxy.
struct TDrawWindowsInstaller {
    TDrawWindowsInstaller() { SetOpenProxyMaker(kCDrawContentsClassTag, &MakeDrawProxy); }
} sDrawWindowsInstaller;

} // namespace

XOpenDrawProxy::XOpenDrawProxy(CDrawContents* drawing) : XOpenComponentProxy(drawing) {}

CDrawContents* XOpenDrawProxy::Drawing() const {
    return static_cast<CDrawContents*>(Component());
}

XDrawViewController* XOpenDrawProxy::DrawController() const {
    // Null both without a controller and with one of another class, so callers test the result
    // before using it.
    return dynamic_cast<XDrawViewController*>(Controller());
}

IVLSplitViewController* XOpenDrawProxy::MakeViewController(CSplitPanesContainer* panes) {
    return new XDrawViewController(Drawing(), panes);
}

CView* XOpenDrawProxy::CreateContentView(CView*) {
    XDrawViewController* controller = DrawController();
    if (!controller) ThrowError(kStatusMissing);
    CView* made = Drawing()->CreateView(kDrawViewKindOpen, 0, controller, nullptr, nullptr);
    if (!made) ThrowError(kStatusMissing);
    // A pane opened while pipelines are shown gets them at once; a view without the feature is
    // left as made.
    if (PipelinesShown() && made->HasFeature(kFeatureShowsPipelines)) ShowPipelinesIn(made, true);
    return made;
}

IVLUnknown* XOpenDrawProxy::AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) {
    // The holder lets its reference go on return, so the synchroniser lives on through the
    // interface reference given to the caller.
    TempRef<XDrawScrollSynchronizer> made(new XDrawScrollSynchronizer(axis));
    return made->AcquireInterface(iid);
}

int32_t XOpenDrawProxy::MakeDefaultSelection(TMessage* message) {
    XDrawViewController* controller = DrawController();
    COpenDrawView* view = controller ? controller->CurrentView() : nullptr;
    if (!view) return kStatusNotAvailable;
    return view->Message(message);
}
