// XDrawScrollSynchronizer: couples one scroll direction of a drawing's own window: the scroll
// bar on one side, and on the other the open drawing views of that direction (one in each pane
// that shares it) and the ruler of the direction. It counts in device pixels, keeps the bar's
// range equal to the drawing's extent at the window's zoom, and remembers a position asked for
// before anything was laid out until the first range is known.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class COpenDrawView;
class ISorvexScrollbar;

// A line step in pixels, and the page below which a page step is one line.
constexpr int32_t kDrawLineStep = 12;
constexpr int32_t kDrawPageByLineBelow = 24;
// The largest scroll position and range in pixels, and the farthest the drawing scrolls, in
// points of the drawing.
constexpr int32_t kDrawScrollLimit = 30000;
constexpr int32_t kDrawScrollPoints = 8000;
// The room the range leaves below and right of the drawing, in pixels.
constexpr int32_t kDrawRangeLess = 20;

class XDrawScrollSynchronizer final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLScrollSynchronizer, ISorvexScrollEvents>> {
public:
    // Orientation 0 horizontal, 1 vertical.
    explicit XDrawScrollSynchronizer(int32_t orientation);
    ~XDrawScrollSynchronizer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IVLScrollSynchronizer. Only open drawing views are taken; each scrolls to the position
    // at once.
    void AddScroller(CView* view) override;
    // Only rulers are kept.
    void SetRuler(CObject* object, bool attach) override;
    void AttachBarView(CView*) override {}
    // A null bar: 0x80041018; one without ISorvexScrollbar: the missing-interface error.
    void AttachScrollbar(IVLUnknown* bar) override;
    // The position of another drawing synchroniser; false for any other kind.
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    double PositionInPoints() override;

    // ISorvexScrollEvents: the thumb, a line (12 pixels), a page (the page less a line), lines
    // and pixels. Each answers whether the position changed.
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t position, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override;
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override;
    bool ScrollBy(IVLUnknown*, int32_t, int32_t pixels) override;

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

    int32_t Orientation() const { return orientation; }
    int32_t Position() const { return position; }
    int32_t Range() const { return range; }
    int32_t Page() const { return page; }
    int32_t Maximum() const { return maximum; }
    CObject* Ruler() const { return ruler; }
    const std::vector<COpenDrawView*>& Views() const { return views; }

private:
    // Pixels per point along the orientation.
    double Factor() const;
    // The farthest position at the first view's zoom.
    int32_t Limit() const;

    ISorvexScrollbar* bar = nullptr;   // counted
    std::vector<COpenDrawView*> views; // not counted: each leaves as it goes
    CObject* ruler = nullptr;          // not counted: it detaches itself
    int32_t position = 0;
    int32_t range = 0;
    int32_t page = 0;
    int32_t maximum = 0;
    uint8_t orientation = 0;
};
