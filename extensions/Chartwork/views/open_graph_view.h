// CGOpenGraphView: the chart view of a chart opened in a window of its own, the whole component
// of its window rather than a container of a page. Beyond the chart view it sizes itself to the
// chart and a margin, tells over how many printer pages the chart extends, and on screen draws
// the page breaks while the program shows page borders.
#pragma once

#include "extensions/Chartwork/views/chart_container.h"

#include <cstdint>

constexpr uint32_t kCGOpenGraphViewClassTag = 0x16DF042;
// The margin the open view adds to the chart on each axis (20 points).
constexpr Fixed kCgOpenViewMargin = 0x140000;
// The chart's page overlap property (16.16).
constexpr uint32_t kPropCgPageOverlap = 0x146087A;

class CGOpenGraphView : public CGContainer {
public:
    static TClass sClass;
    // A record without constructor or fields: views are never stored.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The chart view of container `index` (see CGContainer), drawn in device units and
    // clipped to its bounds.
    CGOpenGraphView(const CObject* owner, CGContents* contents, int16_t index, CView* superView,
                    const TRect* frame, uint32_t containerFlags);

    // The pages across and down that the chart of `size` (the chart's component size when
    // null) covers, and the overlap between pages; each output may be null.
    void CalcPageCounts(int* across, int* down, Fixed* overlap, const TPoint* size = nullptr);
    // The chart's component size and the margin on every axis the request leaves free.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The view, then, on screen, the page breaks.
    void Display(IFocus* focus, uint16_t flags) override;
    void GraphSizeChanged() {}

    // Whether Display draws the page breaks on the focus.
    bool DrawsPageBreaks(IFocus* focus);
};
