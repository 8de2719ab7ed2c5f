// XOpenDrawProxy: what a drawing gives out when it is opened in a window of its own. The window
// is built as every component's (split panes with a zoom control and scroll containers), with
// the drawing's own parts: the drawing's view controller, which shares one zoom among the
// panes, an open drawing view in each pane and the scroll synchronisers that scroll the panes'
// views in pixels.
#pragma once

#include "ui/panes/open_component_proxy.h"

class CDrawContents;
class XDrawViewController;

class XOpenDrawProxy final : public XOpenComponentProxy {
public:
    // A null drawing throws 0x80041018.
    explicit XOpenDrawProxy(CDrawContents* drawing);

    // The open view of a new pane (one reference).
    CView* CreateContentView(CView* scrollables) override;
    using XOpenComponentProxy::CreateContentView;
    IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                          const TGUID& iid) override;
    // Passed to the controller's current view; 0x8003B038 without one.
    int32_t MakeDefaultSelection(TMessage* message) override;

    CDrawContents* Drawing() const;
    XDrawViewController* DrawController() const;

protected:
    IVLSplitViewController* MakeViewController(CSplitPanesContainer* panes) override;
};
