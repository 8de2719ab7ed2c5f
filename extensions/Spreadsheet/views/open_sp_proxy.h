// XOpenSpProxy: what a sheet gives out when it is opened in a window of its own. It builds the
// window as every component does (split panes with a zoom control and scroll containers), with
// the sheet's own parts: the sheet's view controller, a sheet window view in each pane and the
// scroll synchronisers that scroll the panes by whole columns and rows. A pane added later shows
// the plane of the panes there are.
#pragma once

#include "ui/panes/open_component_proxy.h"

class CSpContents;
class XSpViewController;

class XOpenSpProxy final : public XOpenComponentProxy {
public:
    explicit XOpenSpProxy(CSpContents* sheet);

    // The window's contents: the formula line over the split panes (one reference).
    CView* CreateContentView() override;
    // The window view of a new pane (one reference).
    CView* CreateContentView(CView* scrollables) override;
    // The window's rulers show the column letters and row numbers; their corner selects all.
    CView* CreateRuler(CView* scrollables, int32_t axis) override;
    CView* CreateRulerCorner(CView* scrollables) override;
    IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                          const TGUID& iid) override;
    // Passed to the window's first view; 0x8003B038 without one.
    int32_t MakeDefaultSelection(TMessage* message) override;

    CSpContents* Sheet() const;
    XSpViewController* SheetController() const;

protected:
    IVLSplitViewController* MakeViewController(CSplitPanesContainer* panes) override;
};

// While the module is loaded, sheets open their windows through this proxy.
void RegisterSheetWindows();
void UnregisterSheetWindows();
