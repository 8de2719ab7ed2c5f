// XWordScrollSynchronizer: the vertical scroll bar of a window that shows a text on its own,
// translated into the character-based scrolling of its open views. The bar counts in lines
// (the value and the range), the views in characters (the position); the views' average line
// length converts between the two.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "word/rulers/open_word_ruler.h"

#include <cstdint>
#include <vector>

class COpenWordView;
class ISorvexScrollbar;

class XWordScrollSynchronizer final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexScrollEvents, IVLScrollSynchronizer>> {
public:
    explicit XWordScrollSynchronizer(int32_t axis = 1);
    ~XWordScrollSynchronizer() override;

    // IVLScrollSynchronizer: only an open word view is taken; it hands over its range and is
    // scrolled to the current position.
    void AddScroller(CView* view) override;
    void SetRuler(CObject* ruler, bool attach) override;
    void AttachBarView(CView*) override {}
    // A null object throws 0x80041018, one without a scroll bar the missing-interface error.
    void AttachScrollbar(IVLUnknown* bar) override;
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    // The position over the vertical point-to-pixel factor.
    double PositionInPoints() override;

    // ISorvexScrollEvents: every step does nothing while no view is attached.
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t value, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override;
    bool StepScroll(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t distance) override;

    // Scrolls every view to the position; a value or position at or below 0 gives (0, 0), a
    // position at or beyond the text's end the text's range and length, each on by the steps
    // past the end into the notes below the last line (at most the first view's). Before a
    // range is known the two are only kept. True when the value changed.
    bool SetPosition(int32_t value, int32_t position);
    // A new range and page (lines); the first one applies a position kept before it.
    void SetRange(int32_t range, int32_t visible);
    // The views already show the position: only the value follows.
    void SetValueOnly(int32_t value, int32_t position);
    void RemoveView(COpenWordView* view);

    int32_t Value() const { return value; }
    int32_t Position() const { return position; }
    int32_t Range() const { return range; }
    int32_t Visible() const { return visible; }
    CObject* Ruler() const { return ruler; }
    const std::vector<COpenWordView*>& Views() const { return views; }

private:
    // A step of the first view (line or page), the value following by the lines it reports.
    bool Step(int32_t direction, bool page);
    void TellBar(uint32_t mode);

    ISorvexScrollbar* bar = nullptr;   // counted
    std::vector<COpenWordView*> views; // not counted: each leaves as it dies
    CObject* ruler = nullptr;          // not counted
    int32_t position = 0;
    int32_t value = 0;
    int32_t range = 0;
    int32_t visible = 0;
    uint8_t axis = 1;
};
