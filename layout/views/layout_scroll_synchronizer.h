// XLayoutScrollSynchronizer: couples one scroll direction of a layout window: the scroll bar on
// one side, and on the other the layout views of that direction (one in each pane that shares
// it), the ruler of the direction and, vertically, the page buttons. It turns the bar's events
// into scroll offsets in device pixels, keeps the bar's range equal to the arrangement's extent,
// and tells the rulers and the page buttons which page stands at the top.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class CLayoutPaneSepView;
class CLayoutRuler;
class CLayoutView;
class ISorvexScrollbar;

// A line step in pixels, and the visible length below which a page step is one line.
constexpr int32_t kLayoutLineStep = 12;
constexpr int32_t kLayoutPageByLineBelow = 24;
// No page at the top yet.
constexpr int16_t kNoTopPage = static_cast<int16_t>(0x8000);

class XLayoutScrollSynchronizer final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLScrollSynchronizer, ISorvexScrollEvents>> {
public:
    // Direction 0 horizontal, 1 vertical.
    explicit XLayoutScrollSynchronizer(int32_t direction);
    ~XLayoutScrollSynchronizer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IVLScrollSynchronizer. Only layout views are taken; each scrolls to the position at once.
    void AddScroller(CView* view) override;
    // Only layout rulers are kept.
    void SetRuler(CObject* object, bool attach) override;
    // Only the layout's page buttons are kept (vertically).
    void AttachBarView(CView* view) override;
    // A null bar: 0x80041018; one without ISorvexScrollbar: the missing-interface error.
    void AttachScrollbar(IVLUnknown* bar) override;
    // The position of another layout synchroniser; false for any other kind.
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    // ISorvexScrollEvents: the thumb, a line (12 pixels), a page (the visible length less a
    // line), the wheel and auto-scrolling in lines, and pixels.
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t part, int32_t, int32_t position, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override;
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override;
    bool ScrollBy(IVLUnknown*, int32_t, int32_t pixels) override;

    // Scrolls every view to the position (device pixels), limited to the arrangement; a
    // horizontal arrangement narrower than the view is centred (a negative position). Before
    // anything is measured the position is only kept. Whether it changed.
    bool ScrollTo(int32_t position);
    // Measures the extent and the visible length again from the first view.
    void RefreshExtents();
    // Scrolls so that the point `x` (points along the arrangement) lies `offset` points from
    // the view's start, `half` being half the view's length: what zooming around a point asks.
    void ScrollToKeep(double x, double half, double offset);
    // The page at the top of the first view: the rulers and the page buttons follow it.
    void CheckTopPage();
    // The synchroniser of the current view (vertically): the rulers follow its views.
    void SetActive(bool active);
    void RemoveView(CLayoutView* view);
    void ForgetPaneSeparator(CLayoutPaneSepView* view);

    int32_t Direction() const { return direction; }
    int32_t Position() const { return position; }
    int32_t Extent() const { return extent; }
    int32_t Visible() const { return visible; }
    bool Active() const { return active; }
    bool Tracking() const { return tracking; }
    int16_t TopPage() const { return topPage; }
    CLayoutRuler* Ruler() const { return ruler; }
    CLayoutPaneSepView* PaneSeparator() const { return separator; }
    const std::vector<CLayoutView*>& Views() const { return views; }

private:
    // Points to pixels along the direction.
    double Factor() const;
    // The ruler of the other direction that follows the view.
    static void FollowHorizontalRuler(CLayoutView* view);

    ISorvexScrollbar* bar = nullptr;         // counted
    std::vector<CLayoutView*> views;         // not counted: each leaves as it goes
    CLayoutRuler* ruler = nullptr;           // not counted: it detaches itself
    CLayoutPaneSepView* separator = nullptr; // not counted: it detaches itself
    int32_t extent = 0;
    int32_t position = 0;
    int32_t visible = 0;
    uint8_t direction = 0;
    bool tracking = false;
    bool pageCheckPending = false;
    bool active = false;
    int16_t topPage = kNoTopPage;
};
