// XOpenLayoutProxy: what a layout gives out when it is opened in a window of its own. The
// window is built as every component's (split panes with a zoom control and scroll
// containers), with the layout's own parts: rulers that measure from each page's origin and
// the page buttons at the end of the vertical scroll bar.
#pragma once

#include "ui/panes/open_component_proxy.h"

class CPages;

class XOpenLayoutProxy final : public XOpenComponentProxy {
public:
    explicit XOpenLayoutProxy(CPages* pages);

    CView* CreateRuler(CView* scrollables, int32_t axis) override;
    // The page buttons below the vertical scroll bar; nothing beside the horizontal one.
    CView* CreateBarView(CView* scrollContainer, int32_t axis) override;

    CPages* Pages() const;
};
