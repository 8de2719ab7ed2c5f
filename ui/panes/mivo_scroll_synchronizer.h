// XMivoScrollSynchronizer: the scroll state of one axis of a pane (the zoomed extent of the
// content, the visible size and the position, all whole units kept in 16 bits). The axis's
// scroll bar sends it its actions; it moves every scroller attached to it, tells the bar its
// range and position, and knows the ruler of the axis. Panes that share an axis share it.
// Content smaller than the view is centred.
#pragma once

#include "ui/scrolling/axis_scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class CMivoScroller;
class CRuler;

class XMivoScrollSynchronizer final : public XPixelScrollSynchronizer {
public:
    explicit XMivoScrollSynchronizer(int32_t axis);
    ~XMivoScrollSynchronizer() override;

    // IVLScrollSynchronizer: only scrollers are taken; rulers are kept.
    void AddScroller(CView* view) override;
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    // Moves every scroller to `p`, clamped to what the content allows (centred when it is
    // smaller than the view); before anything is measured `p` is only kept. Answers whether
    // the position moved.
    bool SetPosition(int64_t p);
    // Measures the first scroller again: its visible size and its zoomed content's extent.
    void UpdateExtent();
    void RemoveScroller(CMivoScroller* scroller);

    int32_t Position() const { return position; }
    int32_t Extent() const { return extent; }
    int32_t Visible() const { return visible; }
    CRuler* Ruler() const;
    const std::vector<CMivoScroller*>& Scrollers() const { return scrollers; }

private:
    int32_t PixelPosition() const override { return position; }
    int32_t VisiblePixels() const override { return visible; }
    bool MovePixels(int64_t p) override { return SetPosition(p); }

    std::vector<CMivoScroller*> scrollers; // not counted: each leaves as it goes
    int16_t extent = 0;
    int16_t position = 0;
    int16_t visible = 0;
    uint8_t centre = 1;
};
