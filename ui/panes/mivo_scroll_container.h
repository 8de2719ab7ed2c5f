// CMivoScrollContainer: the view that fills one pane of a document window. It owns the pane's
// two scroll synchronisers, which the content's factory supplies, holds the pane's scrollables
// container, and on each axis that scrolls a scroll bar attached to the axis's synchroniser,
// a split box when its options ask for one and the factory's bar view. It answers how fast a
// drag near its edges scrolls, and keeps the pane's scroll positions in the window's state.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/panes/pane_layout.h"
#include "ui/panes/split_pane_interfaces.h"
#include "ui/scrolling/scroll_zoom_controller.h"
#include "ui/views/container.h"

#include <cstdint>

class CMivoScrollablesContainer;
class CPaneSeperator;
class CScrollbar;
class IVLScrollSynchronizer;
class IVLWindowContentViewFactory;

constexpr uint32_t kCMivoScrollContainerClassTag = 0x17EB842;
// Options: a split box in the bar row, in the bar column; room for the window's grow box.
constexpr uint16_t kPaneSplitBoxH = 0x1;
constexpr uint16_t kPaneSplitBoxV = 0x2;
constexpr uint16_t kPaneGrowBoxRoom = 0x4;
// The tag of the pane's scroll bars.
constexpr uint32_t kPaneScrollbarTag = 0x111827;
// An inactive pane's hilites go no further than this.
constexpr int32_t kInactivePaneHiliteLimit = 4;
// The depth of the auto-scroll zones at least, and the fastest step.
constexpr int32_t kAutoScrollZoneUnits = 15;
constexpr int32_t kAutoScrollMostSteps = 16;

class CMivoScrollContainer : public CContainer,
                             public Sorvex::ISplitPane,
                             public ISorvexScrollableView,
                             public Sorvex::ISetFocusView,
                             public ISorvexScrollZoomController,
                             public IPaneLayout {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A null provider throws 0x80041018, one without the content-view factory the
    // missing-interface error.
    CMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider, uint16_t options);
    // The new pane of a split of `source` beside it (direction 0: they share the vertical
    // synchroniser, the vertical bar moves to the new pane) or below it (1: the horizontal
    // one); `neighbour` is the new pane the same split made for the previous row or column,
    // whose synchroniser of the split's axis the new pane shares.
    CMivoScrollContainer(CMivoScrollContainer* source, int32_t direction,
                         CMivoScrollContainer* neighbour);
    ~CMivoScrollContainer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // ISplitPane: a new pane (one reference; null for another kind of neighbour), the bars and
    // rulers of a pane about to go taken over, the active look and the bar views the split
    // panes install (index: the axis).
    CView* SplitPane(int32_t direction, int32_t position, CView* neighbour) override;
    void AbsorbPane(int32_t direction, CView* other) override;
    void SetPaneBarView(CView* view, int32_t axis) override;
    CView* PaneBarView(int32_t axis) const { return paneBarViews[axis ? 1 : 0]; }

    // The synchroniser of an axis asked for `iid` (one reference); null without one.
    IVLUnknown* AcquireSynchronizerInterface(int32_t axis, const TGUID& iid);
    IVLScrollSynchronizer* Synchronizer(int32_t axis) const { return synchronizers[axis ? 1 : 0]; }
    CMivoScrollablesContainer* Scrollables() const { return scrollables; }
    CScrollbar* Scrollbar(int32_t axis) const { return bars[axis ? 1 : 0]; }
    CPaneSeperator* SplitBox(int32_t axis) const { return splitBoxes[axis ? 1 : 0]; }
    CView* BarView(int32_t axis) const { return barViews[axis ? 1 : 0]; }
    uint16_t Options() const { return options; }

    // ISorvexScrollableView. Bit 0 with a horizontal synchroniser, bit 1 with a vertical one.
    uint32_t ScrollAxes() override;
    // The synchroniser of axis 0 or 1 asked for `iid`; null for another axis or without one.
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override;
    // The auto-scroll step of each axis asked for at `where` (container coordinates): from 1 at
    // a zone's inner edge to 16 at the pane's edge and beyond, negative towards the start; 0
    // outside the zones and on an axis that does not scroll. Always true.
    bool AutoScrollSteps(const TPoint* where, int8_t* dx, int8_t* dy) override;
    // The rectangle inside which a drag of the given bounds does not auto-scroll.
    bool AutoScrollFreeRect(const TRect* dragBounds, TRect* out) override;
    // ISetFocusView: a focus moving into the pane makes it the split panes' active one.
    void SetFocusView(CView* view) override;
    // ISorvexScrollZoomController: the pane itself, and its content view (the scroller).
    IVLUnknown* AcquireControllerInterface(const TGUID& iid) override;
    IVLUnknown* AcquireContentInterface(const TGUID& iid) override;
    void SetPaneActive(bool active) override;
    bool IsPaneActive() override { return active; }

    int32_t HiliteLimit() override;
    // A hit notes the pane's synchronisers in the test's record of what scrolls under the
    // point (null for an axis without one).
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The layout service's measuring (IComplexLayoutable): the scrollables' size plus the bars'
    // breadths, at least the bars' own lengths; laying out puts the scrollables top left, the
    // bar column along the right and the bar row along the bottom, each the pane-bar view
    // (while there is room for it), the split box, the bar view and the bar in the rest.
    void PaneCalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                         Sorvex::IAxisConstraints* axis, bool minimum,
                         Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void PaneLayout(const Sorvex::TLayoutPoint& size, uint32_t flags,
                    Sorvex::IAxisConstraints* axis, Sorvex::ILayoutSession* session) override;
    // The pane in `size`, laid out through the layout service; its measure under `available`.
    void LayoutViews(const TPoint& size);
    TPoint MeasureDesires(const TPoint& available, bool minimum);
    // Codes 40 and 41: the bars' positions into and out of the window's pane state, by the
    // pane's column and row among its super-view's panes.
    void FlattenExtra(int16_t phase, void* flattenPB) override;

private:
    void MakeBar(int32_t axis, bool withSplitBox);
    // Moves a view of `from` into this pane; answers it.
    template <class V>
    V* TakeView(CMivoScrollContainer* from, V*& field);
    void ReleaseParts();

    IVLWindowContentViewFactory* factory = nullptr;               // counted
    CMivoScrollablesContainer* scrollables = nullptr;             // held by the sub-view list
    CScrollbar* bars[2] = {nullptr, nullptr};                     // held by the sub-view list
    CPaneSeperator* splitBoxes[2] = {nullptr, nullptr};           // held by the sub-view list
    CView* barViews[2] = {nullptr, nullptr};                      // held by the sub-view list
    CView* paneBarViews[2] = {nullptr, nullptr};                  // held by the sub-view list
    IVLScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // counted
    uint16_t options = 0;
    bool active = false;
    // The least length of the bar row and column, -1 until measured for this split state.
    float minimumRowWidth = -1.0f;
    float minimumColumnHeight = -1.0f;
    XPaneLayoutPart layoutPart{this, this};
};

// A new pane for the content (one reference); null when there is no memory for it. The
// constructor's errors pass to the caller.
CMivoScrollContainer* CreateMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider,
                                                uint16_t options);
