// CGBubbleLegendView: the legend view of a bubble chart. It shows the chart's bubble-size axis
// (a legend axis of the chart type, shared with the bubble series), 100 units long and centred
// in the view, so that a reader can tell sizes from the bubbles' radii; a click selects the
// axis. The bubble displayer makes it for the legend, which keeps it below its entries.
#pragma once

#include "extensions/Chartwork/views/special_legend_view.h"

class CGScaler;
class TToken;
struct TLayoutPB;
struct TViewHitTest;

constexpr uint32_t kCGBubbleLegendViewClassTag = 0x16D5042;
// The length of the size axis in the view's chart units, and the view's room beside the axis's
// own margins: 6 points across, 7 down, the axis 2 points below the top margin.
constexpr double kCgBubbleAxisLength = 100.0;
constexpr int32_t kCgBubbleLegendExtraWidth = 6 << 16;
constexpr int32_t kCgBubbleLegendExtraHeight = 7 << 16;
constexpr int32_t kCgBubbleLegendAxisDrop = 2 << 16;

class CGBubbleLegendView : public CGSpecialLegendView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Takes the chart type's size axis (made and handed to the chart type when it has none) and
    // names itself as the axis's legend view.
    CGBubbleLegendView(const CObject* owner, CGContents* contents, CView* legend,
                       const TRect& frame, int16_t kind);
    ~CGBubbleLegendView() override;

    CGScaler* SizeScaler() const { return sizeScaler; }
    // The room the axis's labels take around it (16.16 points): left, top, right, bottom.
    const TRect& Margins() const { return margins; }

    // Whether the size axis is shown (its show bit of the display mode).
    bool CalcScalerAutomatisms();
    // 100 units at the legend's best scale plus the margins and 6 points across; the margins
    // and 7 points down; each kept within the block's limits.
    void DesiredSizeSelf(TLayoutPB* block) override;
    // The axis from (0, 0, 0) to (100, 0, 0), centred across the view and 2 points below the
    // top margin (the focus's offsets are set so).
    void GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end,
                           uint16_t position) override;
    // The size axis, through a chart focus over the device focus, in the contents pass.
    void Draw(IFocus* focus, uint16_t pass) override;
    // Within the view the size axis is hit; false outside it.
    bool HitTest(const TPoint& point, uint8_t modifiers, TToken* token);
    // The view takes the mouse as the legend's sections do, the size axis its token.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A click selects the size axis by the chart's click rule (a context click opens the menu).
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

private:
    // The margins the axis's labels need.
    TRect AxisMargins() const;

    TRect margins;
    CGScaler* sizeScaler = nullptr; // one reference
};
