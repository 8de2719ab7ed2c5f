// XDrawScrollSynchronizer: couples one scroll direction of a drawing's own window: the scroll
// bar on one side, and on the other the open drawing views of that direction (one in each pane
// that shares it) and the ruler of the direction. It counts in device pixels, keeps the bar's
// range equal to the drawing's extent at the window's zoom, and remembers a position asked for
// before anything was laid out until the first range is known.
#pragma once

#include "ui/scrolling/axis_scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class COpenDrawView;

// The largest scroll position and range in pixels, and the farthest the drawing scrolls, in
// points of the drawing.
constexpr int32_t kDrawScrollLimit = 30000;
constexpr int32_t kDrawScrollPoints = 8000;
// The room the range leaves below and right of the drawing, in pixels.
constexpr int32_t kDrawRangeLess = 20;

class XDrawScrollSynchronizer final : public XPixelScrollSynchronizer {
public:
    // Orientation 0 horizontal, 1 vertical.
    explicit XDrawScrollSynchronizer(int32_t orientation);
    ~XDrawScrollSynchronizer() override;

    // IVLScrollSynchronizer. Only open drawing views are taken; each scrolls to the position
    // at once. Only rulers are kept.
    void AddScroller(CView* view) override;
    // The position of another drawing synchroniser; false for any other kind.
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    using XPixelScrollSynchronizer::ScrollTo;
    // Scrolls every view to the position (pixels), limited to 0 ... the drawing's farthest
    // point at the zoom; before anything is laid out the position is only kept. Whether it
    // changed.
    bool ScrollTo(int32_t position);
    // Range and page again from the first view; the first range applies a kept position.
    void UpdateRanges();
    // Scrolls so that the drawing position `at` stands `offset` from the view's start, with
    // `half` of the view's extent kept in sight (all in points): what zooming asks.
    void ShowPoint(double at, double half, double offset);
    void RemoveView(COpenDrawView* view);

    int32_t Orientation() const { return axis; }
    int32_t Position() const { return position; }
    int32_t Range() const { return range; }
    int32_t Page() const { return page; }
    int32_t Maximum() const { return maximum; }
    const std::vector<COpenDrawView*>& Views() const { return views; }

private:
    int32_t PixelPosition() const override { return position; }
    int32_t VisiblePixels() const override { return page; }
    bool MovePixels(int64_t to) override { return ScrollTo(ClampToInt32(static_cast<double>(to))); }
    // The farthest position at the first view's zoom.
    int32_t Limit() const;

    std::vector<COpenDrawView*> views; // not counted: each leaves as it goes
    int32_t position = 0;
    int32_t range = 0;
    int32_t page = 0;
    int32_t maximum = 0;
};
