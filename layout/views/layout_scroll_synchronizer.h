// XLayoutScrollSynchronizer: couples one scroll direction of a layout window: the scroll bar on
// one side, and on the other the layout views of that direction (one in each pane that shares
// it), the ruler of the direction and, vertically, the page buttons. It turns the bar's events
// into scroll offsets in device pixels, keeps the bar's range equal to the arrangement's extent,
// and tells the rulers and the page buttons which page stands at the top.
#pragma once

#include "ui/scrolling/axis_scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class CLayoutPaneSepView;
class CLayoutRuler;
class CLayoutView;

// No page at the top yet.
constexpr int16_t kNoTopPage = static_cast<int16_t>(0x8000);

class XLayoutScrollSynchronizer final : public XPixelScrollSynchronizer {
public:
    // Direction 0 horizontal, 1 vertical.
    explicit XLayoutScrollSynchronizer(int32_t direction);
    ~XLayoutScrollSynchronizer() override;

    // IVLScrollSynchronizer. Only layout views are taken; each scrolls to the position at once.
    void AddScroller(CView* view) override;
    // Only layout rulers are kept.
    void SetRuler(CObject* object, bool attach) override;
    // Only the layout's page buttons are kept (vertically).
    void AttachBarView(CView* view) override;
    // The position of another layout synchroniser; false for any other kind.
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    using XPixelScrollSynchronizer::ScrollTo;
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

    int32_t Direction() const { return axis; }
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
    int32_t PixelPosition() const override { return position; }
    int32_t VisiblePixels() const override { return visible; }
    bool MovePixels(int64_t to) override { return ScrollTo(ClampToInt32(static_cast<double>(to))); }
    // The bar's thumb is dragged, or lines or pages are asked for: the page buttons wait.
    void NoteTracking(bool flag) override { tracking = flag; }
    // Points to pixels along the direction.
    double Factor() const;
    // The ruler of the other direction that follows the view.
    static void FollowHorizontalRuler(CLayoutView* view);

    std::vector<CLayoutView*> views;         // not counted: each leaves as it goes
    CLayoutRuler* ruler = nullptr;           // not counted: it detaches itself
    CLayoutPaneSepView* separator = nullptr; // not counted: it detaches itself
    int32_t extent = 0;
    int32_t position = 0;
    int32_t visible = 0;
    bool tracking = false;
    bool pageCheckPending = false;
    bool active = false;
    int16_t topPage = kNoTopPage;
};
