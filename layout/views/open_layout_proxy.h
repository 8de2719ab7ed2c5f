// XOpenLayoutProxy: what a layout gives out when it is opened in a window of its own. The
// window is built as every component's (split panes with a zoom control and scroll
// containers), with the layout's own parts: its view controller (the zoom all the panes share),
// a layout view in each pane that scrolls itself through the layout's scroll synchronisers,
// rulers that measure from each page's origin and the page buttons at the end of the vertical
// scroll bar.
#pragma once

#include "ui/panes/open_component_proxy.h"

class CPages;
class XLayoutViewController;

class XOpenLayoutProxy final : public XOpenComponentProxy {
public:
    explicit XOpenLayoutProxy(CPages* pages);

    // The layout view of a new pane (one reference), registered with the window's controller.
    CView* CreateContentView(CView* scrollables) override;
    using XOpenComponentProxy::CreateContentView;
    CView* CreateRuler(CView* scrollables, int32_t axis) override;
    // The page buttons below the vertical scroll bar; nothing beside the horizontal one.
    CView* CreateBarView(CView* scrollContainer, int32_t axis) override;
    IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                          const TGUID& iid) override;
    // Passed to the window's current layout view; 0x8003B038 without one.
    int32_t MakeDefaultSelection(TMessage* message) override;

    CPages* Pages() const;
    XLayoutViewController* LayoutController() const;

protected:
    IVLSplitViewController* MakeViewController(CSplitPanesContainer* panes) override;
};
