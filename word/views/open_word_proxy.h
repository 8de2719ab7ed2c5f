// XOpenWordProxy: what a text gives out when it is opened in a window of its own. The window is
// built as every component's (split panes with a scroll container), with the text's own parts:
// the text's view controller, an open text view in each pane, the open text's ruler and the
// vertical scroll synchroniser that scrolls the panes by lines of text. The first pane shows the
// text's own-window column; a pane added later gets a column of its own.
#pragma once

#include "ui/panes/open_component_proxy.h"

class CWordContents;
class XWordViewController;

class XOpenWordProxy final : public XOpenComponentProxy {
public:
    // A null text throws 0x80041018.
    explicit XOpenWordProxy(CWordContents* text);

    // The open view of a new pane (one reference): the text's own-window view for the first
    // pane, a further column for every later one.
    CView* CreateContentView(CView* scrollables) override;
    using XOpenComponentProxy::CreateContentView;
    // The horizontal ruler only; the text has no vertical one.
    CView* CreateRuler(CView* scrollables, int32_t axis) override;
    // The vertical synchroniser only: text scrolls by lines, and only up and down.
    IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                          const TGUID& iid) override;
    // Passed to the controller's open view; 0x8003B038 without one.
    int32_t MakeDefaultSelection(TMessage* message) override;

    CWordContents* Text() const;
    XWordViewController* WordController() const;
    bool FirstViewMade() const { return firstViewMade; }

protected:
    IVLSplitViewController* MakeViewController(CSplitPanesContainer* panes) override;
    // A text has no zoom: its window shows it at its size.
    bool HasZoomControl() const override { return false; }

private:
    bool firstViewMade = false;
};
