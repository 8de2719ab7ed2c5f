// XSpScrollSynchronizer: couples the scroll bar of one axis of a sheet window to every pane that
// shares the axis. It scrolls by whole columns (rows): its position is a first index and an
// offset inside that line, which is only non-zero when the line is wider than the pane. The
// bar's values are 16.16 column units (column n starts at n - 1).
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/scrolling/axis_scroll_synchronizer.h"

#include <cstdint>
#include <vector>

class COpenSpView;

// The ruler class the synchroniser keeps.
constexpr uint32_t kCOpenSpRulerClassTag = 0x1665842;
// The least line step, in points.
constexpr Fixed kSpLeastStep = 10 * 65536;

class XSpScrollSynchronizer final : public XAxisScrollSynchronizer {
public:
    explicit XSpScrollSynchronizer(int32_t axis);
    ~XSpScrollSynchronizer() override;

    // IVLScrollSynchronizer. Only window views of a sheet are taken; each scrolls to the
    // synchroniser's position at once. Only the sheet's rulers are kept.
    void AddScroller(CView* view) override;
    // A null bar, or one without its control interface: 0x80041018.
    void AttachScrollbar(IVLUnknown* bar) override;
    bool CopyPosition(IVLScrollSynchronizer* other) override;
    // The scroll position in zoomed points.
    double PositionInPoints() override;

    // ISorvexScrollEvents: the thumb (16.16 column units), a line, a page, steps, pixels.
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t thumb, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) override { return Step(lines); }
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override {
        return Step(amount);
    }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t pixels) override;

    // Moves every view to the line and offset; before the range is set up the position is
    // only kept. Answers whether it moved.
    bool MoveTo(int16_t index, Fixed offset);
    // `count` line steps forward (negative: back).
    bool Step(int32_t count);
    // Measures the range again from the first view: the lines covered and the visible part.
    void UpdateScrollRange();
    void RemoveView(COpenSpView* view);

    int16_t FirstIndex() const { return first; }
    Fixed Offset() const { return offset; }
    Fixed RangeMaximum() const { return rangeMax; }
    Fixed PageSize() const { return page; }
    Fixed CurrentMaximum() const { return currentMax; }
    int32_t PixelTotal() const { return pixelTotal; }
    void AddPixels(int32_t shift) { pixelTotal += shift; }
    void ClearPixels() { pixelTotal = 0; }
    const std::vector<COpenSpView*>& Views() const { return views; }

private:
    bool Rows() const { return axis != 0; }
    Fixed LineSize(int16_t index) const;
    Fixed Extent() const;
    void TellBar();

    std::vector<COpenSpView*> views; // not counted: each leaves as it goes
    Fixed rangeMax = 0;
    Fixed page = 0;
    Fixed currentMax = 0;
    Fixed offset = 0;
    int16_t first = 1;
    int16_t cachedIndex = 1;
    Fixed cachedOffset = 0;
    double cachedDistance = 0;
    int32_t pixelTotal = 0;
};
