#include "extensions/Chartwork/views/bubble_legend_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/legend_scaler.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <cmath>

namespace {

// The size axis's show bit in the flat modes and in the others.
constexpr uint32_t kBubbleAxisShownFlat = 0x1000000;
constexpr uint32_t kBubbleAxisShown3D = 0x20000000;
// What the axis's position shows when the axis is shown: its line, labels, title and one kind
// of major tick mark; what it then never holds back; one kind of minor tick mark when minor
// tick marks are asked for; the automatic layout bit that goes when the axis is hidden.
constexpr uint32_t kBubbleAxisParts = 0x107;
constexpr uint32_t kBubbleAxisPartsOff = 0x678;
constexpr uint32_t kBubbleMinorTicksAsked = 0x4000;
constexpr uint32_t kBubbleMinorTicksBits = 0x6000;
constexpr uint32_t kBubbleMinorTick = 0x1000;
constexpr uint32_t kBubbleAxisAutomatic = 0x4000000;
// The chart focus of the view: drawn inside a chart view, scaled and rotated, flat.
constexpr uint16_t kBubbleLegendFocusFlags = 0x80C;
// What the view draws: its contents (the view system's pass 0x4000).
constexpr uint16_t kBubbleLegendNeeds = 0x10 | 0x4 | 0x2;
// The contents pass of a view's drawing.
constexpr uint16_t kBubbleLegendPassContents = 0x4000;
// The room the labels of the size axis take beside it: half a label at each end, a line of
// text and the tick marks below.
constexpr Fixed kBubbleLabelsAside = 10 << 16;
constexpr Fixed kBubbleLabelsBelow = 16 << 16;

Fixed ToFixed(double v) {
    return static_cast<Fixed>(std::lround(v * 65536.0));
}
Fixed Clamp(Fixed v, Fixed lo, Fixed hi) {
    if (hi > 0) v = std::min(v, hi);
    return std::max(v, lo);
}

} // namespace

TClass CGBubbleLegendView::sClass(kCGBubbleLegendViewClassTag, kCGSpecialLegendViewClassTag, 0,
                                  &CGBubbleLegendView::RegisterClass);

void CGBubbleLegendView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGBubbleLegendView), nullptr);
}

CGBubbleLegendView::CGBubbleLegendView(const CObject* owner, CGContents* contents, CView* legend,
                                       const TRect& frame, int16_t kind)
    : CGSpecialLegendView(owner, contents, legend, frame, kind) {
    DeclareHINeeds(kBubbleLegendNeeds, 0);
    // The axis belongs with the chart type, which stores it: the contents own one made here.
    sizeScaler = CGBubbleDisplayer::SizeScalerOf(contents, contents);
    if (auto* axis = dynamic_cast<CGLegendScaler*>(sizeScaler))
        axis->SetLegendViewKey(kCGBubbleLegendViewClassTag);
}

CGBubbleLegendView::~CGBubbleLegendView() {
    if (sizeScaler) sizeScaler->Release();
}

bool CGBubbleLegendView::CalcScalerAutomatisms() {
    CGContents* contents = Contents();
    if (!sizeScaler || !contents || sizeScaler->PositionCount() < 1) return false;
    const bool flat = (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth)) != 0;
    const bool shown =
        (sizeScaler->Flags() & (flat ? kBubbleAxisShownFlat : kBubbleAxisShown3D)) != 0;
    // The axis's one position: its line, labels and major ticks, nothing held back.
    uint32_t& parts = sizeScaler->Position(0).flags;
    if (!shown) {
        parts &= ~kBubbleAxisAutomatic;
        return false;
    }
    parts = (parts | kBubbleAxisParts) & ~kBubbleAxisPartsOff;
    if (parts & kBubbleMinorTicksAsked) parts = (parts & ~kBubbleMinorTicksBits) | kBubbleMinorTick;
    return true;
}

TRect CGBubbleLegendView::AxisMargins() const {
    return TRect(kBubbleLabelsAside, 0, kBubbleLabelsAside, kBubbleLabelsBelow);
}

void CGBubbleLegendView::DesiredSizeSelf(TLayoutPB* block) {
    if (!block) return;
    margins = CalcScalerAutomatisms() ? AxisMargins() : TRect();
    // The scale of the chart view the legend belongs to: the bubbles are drawn at it.
    double scale = 1.0;
    CGContents* contents = Contents();
    CView* chart = CGContainer::Of(LegendContainer());
    if (CGType* type = contents ? contents->GetType() : nullptr)
        type->CalcBestSpecialLegendViewScale(chart ? chart : LegendContainer(), &scale);
    const Fixed width = ToFixed(kCgBubbleAxisLength * scale) + margins.left + margins.right +
                        kCgBubbleLegendExtraWidth;
    const Fixed height = margins.top + margins.bottom + kCgBubbleLegendExtraHeight;
    block->desired.x = Clamp(width, block->min.x, block->max.x);
    block->desired.y = Clamp(height, block->min.y, block->max.y);
}

void CGBubbleLegendView::GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end,
                                           uint16_t) {
    if (start) *start = TGVector{0, 0, 0};
    if (end) *end = TGVector{kCgBubbleAxisLength, 0, 0};
    CGView3DParam* view = focus ? focus->ViewParam() : nullptr;
    if (!view) return;
    const Fixed axis = ToFixed(kCgBubbleAxisLength * view->XScale());
    const Fixed room = Size().x - axis - margins.right - margins.left;
    view->SetOffsets(margins.left + room / 2, margins.top + kCgBubbleLegendAxisDrop);
}

void CGBubbleLegendView::Draw(IFocus* focus, uint16_t pass) {
    CGContents* contents = Contents();

    if (focus && contents && sizeScaler && (pass & kBubbleLegendPassContents) &&
        CalcScalerAutomatisms()) {
        margins = AxisMargins();
        CGFocus chart(focus, contents, this, kCGFocusModeInContainer, kBubbleLegendFocusFlags,
                      nullptr);
        const uint32_t key = chart.ViewCache() ? chart.ViewCache()->ViewKey() : 0;
        sizeScaler->DrawCompleteAxes(&chart, key, nullptr, nullptr, 0);
        // The marks of the size axis when it is selected, on the axis in this view.
        CGSelection* selection = contents->GetSelection(0, nullptr);
        if (selection && !selection->HiliteHidden())
            for (const TToken& token : selection->Tokens()) {
                if (token.Object() != sizeScaler) continue;
                TGShowHilitePB pb;
                pb.selection = selection;
                pb.focus = focus;
                pb.view = CGContainer::Of(LegendContainer());
                pb.hiliteKind = kCgHiliteOpaque;
                pb.chartFocus = &chart;
                pb.part = token.PartCode();
                pb.section = this;
                sizeScaler->DrawSelHilite(&pb);
            }
    }
    CGSpecialLegendView::Draw(focus, pass);
}

bool CGBubbleLegendView::HitTest(const TPoint& point, uint8_t, TToken* token) {
    const TPoint size = Size();
    const bool inside =
        point.x >= 0 && point.y >= 0 && point.x <= size.x && point.y <= size.y && sizeScaler;
    if (inside && token) token->SetToken(sizeScaler, nullptr);
    return inside;
}

bool CGBubbleLegendView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const TToken axis(sizeScaler, nullptr);
    return CgSectionViewHitTest(this, Contents(), axis, test, hit, goOn);
}

int32_t CGBubbleLegendView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                            uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                            TEventData*) {
    AddRef(); // the view lives through the click, whatever the selection does
    TempRef<CGBubbleLegendView> hold(this);
    TToken token;
    CGContents* contents = Contents();
    if (!contents || !HitTest(where, static_cast<uint8_t>(modifiers), &token)) return 1;
    CgSectionClick(CGContainer::Of(LegendContainer()), contents, &token, button, modifiers, clicks);
    if (button & kCgButtonsContext) CgSectionContextMenu(this, contents, where, button);
    return 1;
}
