// What the scroll synchronisers of document windows share. XAxisScrollSynchronizer couples one
// axis of a window: the axis's scroll bar (which sends it its events), the views that scroll
// along it and the ruler of the axis. XPixelScrollSynchronizer is one that counts in device
// pixels and steps by lines of 12 pixels; each kind of window derives from one of them and
// adds what its views take and how far they scroll.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <cstdint>

// The visible length below which a page step is one line (kScrollLineStep) rather than the
// visible length less a line.
constexpr int32_t kScrollPageByLineBelow = 24;

class XAxisScrollSynchronizer
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLScrollSynchronizer, ISorvexScrollEvents>> {
public:
    ~XAxisScrollSynchronizer() override;

    // Its own interface; the scroll events for theirs, for the zombie question and for
    // IVLUnknown.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IVLScrollSynchronizer: a ruler of the synchroniser's ruler class is kept (not counted:
    // it detaches itself); the bar's view is not used; a null bar throws 0x80041018, one
    // without ISorvexScrollbar the missing-interface error.
    void SetRuler(CObject* object, bool attach) override;
    void AttachBarView(CView*) override {}
    void AttachScrollbar(IVLUnknown* bar) override;

    // ISorvexScrollEvents
    bool IsZombie() override { return false; }

    int32_t Axis() const { return axis; }
    CObject* Ruler() const { return ruler; }

protected:
    // Axis 0 horizontal (columns), 1 vertical (rows); the class of the rulers it keeps.
    XAxisScrollSynchronizer(int32_t axis, uint32_t rulerClass);

    // Keeps the bar (counted) in place of the one before and sends it this one's events.
    void KeepScrollbar(ISorvexScrollbar* bar);
    // The bar, while it lives; null without one.
    ISorvexScrollbar* LiveBar() const;
    // Pixels per point along the axis.
    double PixelsPerPoint() const;
    static int32_t ClampToInt32(double v);

    uint8_t axis = 0;

private:
    ISorvexScrollbar* bar = nullptr; // counted
    CObject* ruler = nullptr;        // not counted
    uint32_t rulerClass = 0;
};

class XPixelScrollSynchronizer : public XAxisScrollSynchronizer {
public:
    // ISorvexScrollEvents: the thumb, a line (12 pixels), a page (the visible length less a
    // line), lines and auto-scrolling steps, and pixels. Each answers whether the position
    // changed.
    bool ScrollTo(IVLUnknown*, int32_t part, int32_t, int32_t position, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override;
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override;
    bool ScrollBy(IVLUnknown*, int32_t, int32_t pixels) override;

protected:
    using XAxisScrollSynchronizer::XAxisScrollSynchronizer;

    // The position and the visible length, in pixels.
    virtual int32_t PixelPosition() const = 0;
    virtual int32_t VisiblePixels() const = 0;
    // Moves every view to the position; whether it changed.
    virtual bool MovePixels(int64_t position) = 0;
    // The bar's thumb is dragged (or let go: false), or a line or page is asked for (true).
    virtual void NoteTracking(bool) {}
};
