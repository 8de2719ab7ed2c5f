// XMivoScrollSynchronizer: the scroll state of one axis of a pane (the zoomed extent of the
// content, the visible size and the position, all whole units kept in 16 bits). The axis's
// scroll bar sends it its actions; it moves every scroller attached to it, tells the bar its
// range and position, and knows the ruler of the axis. Panes that share an axis share it.
// Content smaller than the view is centred.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class CMivoScroller;
class CRuler;
class ISorvexScrollbar;

// The step of a line, and the smallest visible size that pages by more than a line.
constexpr int32_t kSyncLineStep = 12;
constexpr int32_t kSyncPagesByLineBelow = 24;
// What the scroll bar is told: the total and the visible extent; the position only.
constexpr uint32_t kSyncBarRange = 3;
constexpr uint32_t kSyncBarPosition = 4;

class XMivoScrollSynchronizer final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLScrollSynchronizer, ISorvexScrollEvents>> {
public:
    explicit XMivoScrollSynchronizer(int32_t axis);
    ~XMivoScrollSynchronizer() override;

    // The synchroniser's part for its own interface; the scroll events for theirs, for the
    // zombie question and for IVLUnknown.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IVLScrollSynchronizer.
    void AddScroller(CView* view) override;
    void SetRuler(CObject* object, bool attach) override;
    void AttachBarView(CView*) override {}
    // A null bar: 0x80041018; a bar without ISorvexScrollbar: the missing-interface error.
    void AttachScrollbar(IVLUnknown* bar) override;
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    // ISorvexScrollEvents: the sender and the axis given are not used (the axis is its own).
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t position, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override;
    // A line per step of the amount (auto-scrolling asks this with its step).
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override;
    bool ScrollBy(IVLUnknown*, int32_t, int32_t distance) override;

    // Moves every scroller to `p`, clamped to what the content allows (centred when it is
    // smaller than the view); before anything is measured `p` is only kept. Answers whether
    // the position moved.
    bool SetPosition(int64_t p);
    // Measures the first scroller again: its visible size and its zoomed content's extent.
    void UpdateExtent();
    void RemoveScroller(CMivoScroller* scroller);

    int32_t Axis() const { return axis; }
    int32_t Position() const { return position; }
    int32_t Extent() const { return extent; }
    int32_t Visible() const { return visible; }
    CRuler* Ruler() const { return ruler; }
    const std::vector<CMivoScroller*>& Scrollers() const { return scrollers; }

private:
    std::vector<CMivoScroller*> scrollers; // not counted: each leaves as it goes
    ISorvexScrollbar* bar = nullptr;       // counted
    CRuler* ruler = nullptr;               // not counted: it detaches itself
    int16_t extent = 0;
    int16_t position = 0;
    int16_t visible = 0;
    uint8_t axis = 0;
    uint8_t centre = 1;
};
