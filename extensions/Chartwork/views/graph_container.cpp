/*
 * Links one plot area to its chart's contents and to the chart view around it, placing, resizing
 * and drawing it. A new rectangle goes first into the layout store of the chart view, then to the
 * view's own frame, and a direct move is repeated in the chart's other views, whose caches are
 * then scheduled for recalculation. Drawing runs from Draw through DoDraw, which brings the chart
 * view's cache up to date, obtains a chart focus and lets the chart type paint into it. DoDraw's
 * answer decides whether the empty-chart sign appears.
 */
#include "extensions/Chartwork/views/graph_container.h"

#include "core/kernel/class_list.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/timer_service.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "runtime/application/threads/semaphore.h"

#include <exception>
#include <memory>

TClass CGGraphContainer::sClass(kCGGraphContainerClassTag, kCUserSizeableViewClassTag, 0,
                                &CGGraphContainer::RegisterClass);
TClass CGContainerBehavior::sClass(kCGContainerBehaviorClassTag, kCViewBehaviorClassTag, 0,
                                   &CGContainerBehavior::RegisterClass);

namespace {

// The view option of the plot area, and its highlight needs: the contents and the highlight
// layers.
constexpr uint16_t kCgGraphViewOption = 0x4000;
constexpr uint16_t kCgGraphNeeds = 20 | 0x2;
// The contents layer and the highlight layer of a draw pass.
constexpr uint16_t kCgPassContents = 0x4000;
constexpr uint16_t kCgPassHilite = 0x2000;
// The empty-chart sign: lines 3 pt wide.
constexpr Fixed kCgEmptySignWidth = 3 * 0x10000;
// Half the line width, 1.5 points: the sign's horizontal line starts this much further left, so
// that it also fills the corner under the vertical line.
constexpr Fixed kCgEmptySignOverhang = kCgEmptySignWidth / 2;

// Gives a size as a rectangle whose top left corner is 0, 0.
TRect AtOrigin(const TPoint& s) {
    return TRect(0, 0, s.x, s.y);
}

// A line 3 pt wide along an axis, as a filled band.
// The field under a text edited in the plot area (an axis's title): white and framed, so that the
// typed text stands clear of the chart drawn beneath.
void DrawEditField(IFocus* focus, CView* edit) {
    TRect field = CGModuleDocument::EditField(edit);
    RShape ground(kShapeRect, &field, kShapeCopy);
    ground.SetInk(kWhiteInk.Record());
    ground.SetFill(kFillPaint);
    focus->DrawShape(ground);
    RShape frame(kShapeRect, &field, kShapeCopy);
    frame.SetFill(kFillClosedFrame);
    focus->DrawShape(frame);
}

// Takes lines along an axis only. Equal x values give a vertical band from y0 to y1; in every
// other case the band lies around y0 and y1 is ignored. A vertical line at x = 20 points fills
// 18.5 to 21.5.
void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    const Fixed half = kCgEmptySignWidth / 2;
    TRect band =
        x0 == x1 ? TRect(x0 - half, y0, x0 + half, y1) : TRect(x0, y0 - half, x1, y0 + half);
    RShape shape(kShapeRect, &band, kShapeCopy);
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

} // namespace

void CGGraphContainer::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGGraphContainer), nullptr);
}

void CGContainerBehavior::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGContainerBehavior), nullptr);
}

// The base class gets no super view; the view adds itself at the end, when its options, chart view
// and highlight needs are already set. The chart view is the owner if that is a chart container,
// else the one found from superView. With neither it stays null, which the other methods have to
// allow for.
CGGraphContainer::CGGraphContainer(const CObject* owner, CGContents* contents_, CView* superView,
                                   const TRect* frame)
    : CUserSizeableView(owner, nullptr, frame, kCgGraphViewOption), contents(contents_) {
    // The handles surround the plot rectangle, not the whole view.
    SetOptions(Options() | kSizeableHandlesOnOutsets);
    chartView = CObject::IsA(const_cast<CObject*>(owner), kCGContainerClassTag)
                    ? static_cast<CGContainer*>(const_cast<CObject*>(owner))
                    : nullptr;
    DeclareHINeeds(kCgGraphNeeds, 0);
    if (superView) {
        if (!chartView) chartView = CGContainer::Of(superView);
        superView->AddSubView(this, nullptr, 0);
    }
}

// The pending click goes first, since dropping it also deals with the timer, and the service is
// released last, after the timer.
CGGraphContainer::~CGGraphContainer() {
    DropPendingClick();
    if (timer) {
        timer->Release();
        timer = nullptr;
    }
    if (timerService) timerService->Release();
    timerService = nullptr;
}

void CGGraphContainer::SizeInfo(int16_t kind, TRect* out) {
    if (!out) return;
    CGContainer* chart = chartView ? chartView : CGContainer::Of(SuperView());
    const TPoint location = Location();
    const TPoint size = Size();
    switch (kind) {
    case kCgSizeFrame:
        *out = TRect(location.x, location.y, location.x + size.x, location.y + size.y);
        return;
    // Yields four edge offsets, not a rectangle: left and top are measured from the frame's left
    // and top, right and bottom from its right and bottom. A frame of 10, 10, 110, 90 with a plot
    // of 20, 15, 100, 85 gives 10, 5, -10, -5.
    case kCgSizePlot: {
        TGViewCache* cache = chart ? chart->ViewCache() : nullptr;
        // Placed by hand, the plot is the chart's own rectangle, which a drop has just set.
        TRect r = contents && contents->FreePlacement() ? contents->GraphRect()
                  : cache                               ? cache->autoGraphRect
                                                        : TRect();
        r.left -= location.x;
        r.top -= location.y;
        r.right -= location.x + size.x;
        r.bottom -= location.y + size.y;
        *out = r;
        return;
    }
    case kCgSizeOwn:
        *out = AtOrigin(size);
        return;
    case kCgSizeChartView:
        *out = chart ? AtOrigin(chart->Size()) : AtOrigin(size);
        return;
    // The chart view's area seen from this view's own origin. At location 10, 10 in a chart view
    // of 200 by 150 it is -10, -10, 190, 140.
    case kCgSizeAtOrigin: {
        const TRect r = chart ? AtOrigin(chart->Size()) : AtOrigin(size);
        *out = TRect(r.left - location.x, r.top - location.y, r.right - location.x,
                     r.bottom - location.y);
        return;
    }
    default:
        CUserSizeableView::SizeInfo(kind, out);
    }
}

void CGGraphContainer::Resize(const TRect& given) {
    TRect rect = given;
    rect.Validate();
    CGContainer* chart = chartView;
    // The store is read, changed and put back whole, so its other settings survive. This happens
    // even when the frame already fits, because the frame test below governs only the base class's
    // resize.
    if (contents && chart) {
        TGStorePerView store;
        contents->GetStoreForView(chart->ContainerIndex(), &store);
        store.SetGraphRect(contents, rect);
        contents->ReplaceStoreForView(chart->ContainerIndex(), store);
    }
    TRect frame;
    SizeInfo(kCgSizeFrame, &frame);
    if (frame != rect) CUserSizeableView::Resize(rect);
}

// A posted change ends at the property call and moves nothing here. A direct one resizes this view
// first, and stops there when the contents or its chart type is missing.
void CGGraphContainer::SetUserSizeableRect(const TRect& given, bool post) {
    TRect rect = given;
    rect.Validate();
    if (post) {
        // The whole chart's rectangle property, so that the change is undoable.
        CgPostSectionRect(contents, contents ? contents->SelObject() : nullptr, rect);
        return;
    }
    Resize(rect);
    if (!contents || !contents->GetType()) return;
    for (CView* v : contents->ViewsPassing(nullptr, 0)) {
        auto* other =
            CObject::IsA(v, kCGContainerClassTag) ? static_cast<CGContainer*>(v) : nullptr;
        // Passes over views that are no chart containers and chart containers without a plot area.
        if (!other || !other->GraphContainer()) continue;
        // This view's own chart is computed for the rectangle too: without it the plot area
        // kept its old place on the screen after a drag.
        if (other != chartView) other->GraphContainer()->Resize(rect);
        other->ViewCache()->SetGraphRect(contents, &rect);
        other->ViewCache()->ScheduleRecalc(other, false);
    }
}

int32_t CGGraphContainer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    return CView::GetProperty(tag, out, parameter, flag);
}

int32_t CGGraphContainer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Runs before the tag is looked at, so also for a tag that the section notice then takes,
    // which returns 0 and never reaches CView.
    if (contents) contents->WantChange();
    if (CgSectionEditNotice(contents, tag)) return 0;
    return CView::SetProperty(tag, value, parameter);
}

int32_t CGGraphContainer::AquireSel(uint16_t how) {
    // The answer is the same whether or not a selection was made, so a caller can't read success
    // from it.
    if ((how & kAquireSelMake) && contents && chartView) chartView->AquireSel(how);
    return kCgAquireSelAnswer;
}

void CGGraphContainer::Draw(IFocus* focus, uint16_t pass) {
    // Leaving here also skips the base class's drawing at the end.
    if (!focus || busy || !contents || !CObject::TestZombie(contents)) return;
    // The contents bit wins: a pass with both bits set draws no highlight layer.
    if (pass & kCgPassContents) {
        if (!DoDraw(focus)) {
            // The sign is an L set in by a tenth of the size. In a view of 200 by 100 points the
            // upright runs from 20, 10 to 20, 90 and the foot from 18.5, 90 to 180, 90.
            const TPoint s = Size();
            const Fixed w = s.x / 10, h = s.y / 10;
            DrawLine(focus, w, h, w, 9 * h);
            DrawLine(focus, w - kCgEmptySignOverhang, 9 * h, 9 * w, 9 * h);
        }
        // Comes after the chart, so that the white field covers what lies beneath the edited text.
        CGModuleDocument* module = contents->ModuleDocument();
        if (CView* edit = module ? module->EditViewIn(this) : nullptr) DrawEditField(focus, edit);
    } else if (pass & kCgPassHilite) {
        DrawHiliteLayer(focus);
    }
    CView::Draw(focus, pass);
}

// All behaviors are asked, without stopping at the first answer. Each later focus replaces the
// earlier one, which is deleted here because a behavior hands over ownership with it.
CGFocus* CGGraphContainer::AcquireChartFocus(IFocus* focus) {
    CGFocus* made = nullptr;
    if (chartView)
        for (CViewBehavior* b = chartView->NextViewBehavior(nullptr); b;
             b = chartView->NextViewBehavior(b))
            if (b->IsA(kCGContainerBehaviorClassTag))
                if (CGFocus* f = static_cast<CGContainerBehavior*>(b)->AcquireChartFocus(
                        focus, contents, this, kCgGraphFocusMode, kCgGraphFocusLayers, nullptr)) {
                    delete made;
                    made = f;
                }
    if (!made)
        made = new CGFocus(focus, contents, this, kCgGraphFocusMode, kCgGraphFocusLayers, nullptr);
    return made;
}

// True means that no empty-chart sign is wanted, not that something was drawn: it is also the
// answer without contents, for contents that are not their own master, and for a cache that is
// still not valid.
bool CGGraphContainer::DoDraw(IFocus* focus) {
    if (!contents || contents->Master() != contents) return true;
    if (!(contents->DisplayFlags() & kDisplayGraphShown) || !chartView) return false;
    CGType* type = contents->GetType();
    TGViewCache* cache = chartView->ViewCache();
    if (!type || !cache) return false;
    if (contents->SeriesList()->CountSeries(kCacheSeriesCountMode) < 1) return false;
    // A chart not computed for this view yet is computed now.
    if (!cache->IsValid()) cache->Recalculate(chartView, type, nullptr);
    // The caller owns the focus, so the smart pointer frees it on each return below.
    std::unique_ptr<CGFocus> chart(AcquireChartFocus(focus));
    if (!(cache->StateFlags() & kCacheValid)) return true;
    // Read only after the recalculation above, which may have changed the flags.
    const bool drawable = (cache->StateFlags() & kCacheDrew) != 0;
    // Draw styles edited in the document since the last drawing show in the symbols.
    gSymbol.InvalColorCache(-1);
    if (drawable) type->DisplaySelf(chart.get());
    return drawable;
}
