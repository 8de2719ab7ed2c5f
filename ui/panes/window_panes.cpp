// The panes of a document window: when the window first shows, its content's view is put in a
// scroll container, with a scroll synchroniser per axis and the window's view controller, inside
// split panes, so that the window scrolls and splits. Installed at start-up.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "ui/component_views/open_component_proxy.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content.h"
#include "ui/component_views/window_content_wrapper.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/split_panes_container.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_setting.h"
#include "components/kernel/mivo_component.h"
#include "storage/documents/mivo_document.h"
#include "ui/zoom/zoom_control.h"
#include "core/kernel/constructor_list.h"

namespace {

// The window's options: both split boxes and room for the grow box.
constexpr uint16_t kWindowPaneOptions = kPaneSplitBoxH | kPaneSplitBoxV | kPaneGrowBoxRoom;

// The factory the panes ask: the content's own factory for its views, wrapped in a scroller,
// and a synchroniser per axis and the window's view controller.
class XWindowPaneFactory final : public IVLWindowContentViewFactory {
public:
    XWindowPaneFactory(IVLWindowContentViewFactory* inner_, CMivoComponent* component, CView* panes)
        : inner(inner_), controller(new XComponentViewController(component, panes)) {
        inner->AddRef();
    }
    XWindowPaneFactory(const XWindowPaneFactory&) = delete;
    XWindowPaneFactory& operator=(const XWindowPaneFactory&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown || iid == IID_IVLWindowContentViewFactory)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        delete this;
        return 0;
    }

    // The rulers and their corner register with the window's ruler controller.
    CView* CreateRuler(CView* scrollables, int32_t axis) override {
        if (CView* own = inner->CreateRuler(scrollables, axis)) return own;
        CObject* home = controller->Component() ? controller->Component()->MivoDocument() : nullptr;
        return new CRuler(home, static_cast<IVLViewZoom*>(controller.Get()), axis, 1);
    }
    CView* CreateRulerCorner(CView* scrollables) override {
        if (CView* own = inner->CreateRulerCorner(scrollables)) return own;
        CObject* home = controller->Component() ? controller->Component()->MivoDocument() : nullptr;
        return new CRulerSetting(home, static_cast<IVLViewZoom*>(controller.Get()), scrollables);
    }
    CView* CreateBarView(CView* pane, int32_t axis) override {
        return inner->CreateBarView(pane, axis);
    }
    CView* CreateContentView(CView* scrollables) override {
        TempRef<CView> view(inner->CreateContentView(scrollables));
        if (!view) ThrowError(kStatusMissing);
        return new CMivoScroller(scrollables, nullptr, controller.Get(), view.Get());
    }
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) override {
        TempRef<XMivoScrollSynchronizer> made(new XMivoScrollSynchronizer(axis));
        return made->AcquireInterface(iid);
    }
    IVLUnknown* AcquireViewController(const TGUID& iid) override {
        return controller->AcquireInterface(iid);
    }

private:
    ~XWindowPaneFactory() { inner->Release(); }

    int32_t refCount = 1;
    IVLWindowContentViewFactory* inner; // counted
    TempRef<XComponentViewController> controller;
};

CView* BuildWindowPanes(CVLWindow* window, ISorvexWindowContent* content) {
    auto* wrapper = dynamic_cast<TSingleWindowContentWrapper*>(content);
    IVLOpenContentProxy* proxy = wrapper ? wrapper->Proxy() : nullptr;
    if (!proxy) return nullptr;
    TempRef<IVLWindowContentViewFactory> inner(static_cast<IVLWindowContentViewFactory*>(
        proxy->AcquireInterface(IID_IVLWindowContentViewFactory)));
    if (!inner) return nullptr;
    auto* own = dynamic_cast<XOpenComponentProxy*>(proxy);
    TempRef<CSplitPanesContainer> panes(new CSplitPanesContainer(window));
    TempRef<XWindowPaneFactory> factory(
        new XWindowPaneFactory(inner.Get(), own ? own->Component() : nullptr, panes.Get()));
    // The content stores its zoom through the window's view controller.
    if (own) {
        TempRef<ISorvexFlattenState> state(static_cast<ISorvexFlattenState*>(
            factory->AcquireViewController(IID_ISorvexFlattenState)));
        own->SetViewState(state.Get());
    }
    TempRef<CMivoScrollContainer> pane(
        CreateMivoScrollContainer(panes.Get(), factory.Get(), kWindowPaneOptions));
    if (!pane) ThrowError(kStatusOutOfMemory);
    panes->AddSubView(pane.Get(), nullptr, 0);
    // The zoom control, where the platform draws one, on the window's view controller.
    if (gConstructorList && gConstructorList->FindConstructor(kZoomControlImplTag) > 0) {
        TempRef<IVLUnknown> zoom(factory->AcquireViewController(IID_IVLViewZoom));
        TempRef<CView> control(zoom ? CreateStdMivoZoomControlView(zoom.Get()) : nullptr);
        if (control) panes->SetBarView(control.Get(), 0);
    }
    // The window's size at once: placing the panes lays the first pane's bars and content out
    // in it before the window first draws.
    panes->SetSizeDirect(window->Size());
    panes->LayoutPanes();
    return panes.Forget();
}

const struct TWindowPanesInstaller {
    TWindowPanesInstaller() { CVLWindow::SetContentBuilder(&BuildWindowPanes); }
} sWindowPanesInstaller;

} // namespace
