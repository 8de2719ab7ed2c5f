// The layout service's measuring interface of a pane view that measures and places its own
// sub-views: the view's general answer would ask its sub-views' far edges, while a pane knows
// where each part goes. The part counts on its view and hands measuring to the pane.
#pragma once

#include "core/layout/layout_interfaces.h"

class CView;

class IPaneLayout {
public:
    // As the layout interface's CalcDesires; `minimum` picks the minimum answer over the
    // preferred one.
    virtual void PaneCalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                 uint32_t flags, Sorvex::IAxisConstraints* axis, bool minimum,
                                 Sorvex::ILayoutSession* session,
                                 Sorvex::ILayoutResults* results) = 0;
    // Places the sub-views within `size` (the pane's own terms) through the session's items.
    virtual void PaneLayout(const Sorvex::TLayoutPoint& size, uint32_t flags,
                            Sorvex::IAxisConstraints* axis, Sorvex::ILayoutSession* session) = 0;

protected:
    ~IPaneLayout() = default;
};

class XPaneLayoutPart final : public Sorvex::IComplexLayoutable {
public:
    XPaneLayoutPart(CView* view, IPaneLayout* pane) : view(view), pane(pane) {}
    XPaneLayoutPart(const XPaneLayoutPart&) = delete;
    XPaneLayoutPart& operator=(const XPaneLayoutPart&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    bool IsLayoutValid() override;
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void Layout(const Sorvex::TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints* axis,
                IVLUnknown* layoutData, Sorvex::ILayoutSession* session) override;

private:
    CView* view;       // the owner
    IPaneLayout* pane; // the same object
};

// The session's item of a sub-view (one reference).
Sorvex::ILayoutInfo* AcquirePaneItem(Sorvex::ILayoutSession* session, CView* view);
// The item's minimum (or preferred) size, proposed first with the given constraints; (0, 0)
// when it answers none.
Sorvex::TLayoutPoint PaneItemSize(Sorvex::ILayoutInfo* item, int8_t kindH, float sizeH,
                                  int8_t kindV, float sizeV, uint32_t flags, bool minimum);
// The item's size without a new proposal.
Sorvex::TLayoutPoint PaneItemSize(Sorvex::ILayoutInfo* item, bool minimum);
