/*
 * Draws each value as a circle whose diameter is its size value measured on the bubble-size axis.
 * Binding to a series picks up the list of sizes and the axis; drawing then fits the axis to the
 * sizes, builds the records and goes through the values. A record carries the centre in its top,
 * and NaN in top.x marks a value without a bubble. The XY and XYZ classes start from the record of
 * the class before them and change one coordinate each. The axis is held by a counted reference,
 * the list of sizes only by a back link.
 */
#include "extensions/Chartwork/displayers/bubble_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/legend_scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/views/bubble_legend_view.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kFieldBubbleScaler = 0x16C4015;
constexpr uint32_t kFieldBubbleSizes = 0x16C4025;
constexpr uint32_t kBubbleScalerRef = kCGLegendScalerClassTag | 0x10;
constexpr uint32_t kBubbleValueListRef = 0x16C1052;
constexpr uint32_t kBubbleListTagZ = 0x16B483A;
// Kept in invalidation passes; geometry kind 2 (values drawn one by one in 3D).
constexpr uint32_t kBubbleClearedFeatures = 0xA000;
constexpr uint32_t kBubbleNewFeatures = 0x5000;
// The flag word of a new size axis: the bits kept, and those set.
constexpr uint32_t kBubbleScalerKept = 0x23BFFFFF;
constexpr uint32_t kBubbleScalerSet = 0x40400000;
constexpr uint16_t kBubbleScalerPositions = 1;
constexpr uint32_t kBubbleScalerCollision = 4;
// The size-axis view a legend gets: its first frame (in points) and its kind.
constexpr int32_t kBubbleLegendWidth = 50;
constexpr int32_t kBubbleLegendHeight = 20;
constexpr int16_t kBubbleLegendKind = 100;
// All series of the chart, main and overlay.
constexpr int kBubbleAllSeries = 3;
// A full circle, filled and framed.
constexpr uint32_t kBubbleCircleFlags = 0x401;
constexpr uint32_t kBubbleLabelsMoved = kLabelMiddle | kLabelNearAxis;
constexpr uint32_t kBubbleXYLabelKinds = 0xD0000000;

// Null when the series, its contents or the type is absent, so callers test one pointer; a type
// that is not null also proves that the series and its contents exist.
CGType* BubbleTypeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}
// The key under which axes and series keep their per-view results; 0 when there is no focus or no
// view cache.
uint32_t BubbleViewId(const CGFocus* focus) {
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
// Without an axis or a scaling the value passes through unchanged, so a size of 30 stays 30.
double BubbleScale(CGScaler* axis, double value, uint32_t viewId) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, viewId) : value;
}
// NaN in top.x is the only mark of a missing value; the derived MakeCacheAt methods test for it
// before they add their own coordinate.
void BubbleMissing(TGStdDisplayerCache* record) {
    record->top.x = std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TClass CGBubbleDisplayer::sClass(kCGBubbleDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                                 &CGBubbleDisplayer::RegisterClass);
TClass CGBubbleXYDisplayer::sClass(kCGBubbleXYDisplayerClassTag, kCGBubbleDisplayerClassTag, 0,
                                   &CGBubbleXYDisplayer::RegisterClass);
TClass CGBubbleXYZDisplayer::sClass(kCGBubbleXYZDisplayerClassTag, kCGBubbleXYDisplayerClassTag, 0,
                                    &CGBubbleXYZDisplayer::RegisterClass);

void CGBubbleDisplayer::RegisterClass() {
    const int32_t c = CGRegisterDisplayer<CGBubbleDisplayer>(&sClass);
    gClassList->AddField(c, kFieldBubbleScaler, kBubbleScalerRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGBubbleDisplayer, sizeScaler));
    gClassList->AddField(c, kFieldBubbleSizes, kBubbleValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGBubbleDisplayer, sizeValues));
    // Goes with the destructor, which releases the axis but not this list.
    gClassList->MarkFieldUncounted(kFieldBubbleSizes);
}
// No fields are added here or for the XYZ class, as neither has members beyond those of
// CGBubbleDisplayer.
void CGBubbleXYDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGBubbleXYDisplayer>(&sClass);
}
void CGBubbleXYZDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGBubbleXYZDisplayer>(&sClass);
}

CGBubbleDisplayer::CGBubbleDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    // The two masks split one hex digit, 0xA and 0x5, so it ends as 5 whatever it held: 0xF000
    // loses 0xA000 and keeps 0x5000. The other feature bits stay as the base constructor left
    // them.
    SetFeatures((Features() & ~kBubbleClearedFeatures) | kBubbleNewFeatures);
}
CGBubbleDisplayer::CGBubbleDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}
CGBubbleDisplayer::~CGBubbleDisplayer() {
    if (sizeScaler) sizeScaler->Release();
}
CGBubbleXYDisplayer::CGBubbleXYDisplayer(const CObject* owner, CGContents* contents)
    : CGBubbleDisplayer(owner, contents) {}
CGBubbleXYDisplayer::CGBubbleXYDisplayer(const RItem& item, TClassInstanceSize size)
    : CGBubbleDisplayer(item, size) {}
CGBubbleXYZDisplayer::CGBubbleXYZDisplayer(const CObject* owner, CGContents* contents)
    : CGBubbleXYDisplayer(owner, contents) {}
CGBubbleXYZDisplayer::CGBubbleXYZDisplayer(const RItem& item, TClassInstanceSize size)
    : CGBubbleXYDisplayer(item, size) {}

void CGBubbleDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGStdDisplayer::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    sizeValues = nullptr; // a back link: the series binds the displayer again
    // What a damaged cluster names there may be anything but an axis.
    if (sizeScaler && !sizeScaler->IsA(kCGScalerClassTag)) {
        sizeScaler->Release();
        // Null here makes RegisterCGSeriesProperties look up or create an axis when the series
        // binds the displayer.
        sizeScaler = nullptr;
    }
}

// Called for binding and for leaving. The list is looked up in both cases, the axis is handled
// only when the displayer stays. A null series clears the list and leaves the axis reference as it
// is.
void CGBubbleDisplayer::RegisterCGSeriesProperties(CGSeries* series, bool leaving) {
    CGStdDisplayer::RegisterCGSeriesProperties(series, leaving);
    sizeValues = series ? series->GetValueList(kListTagBubbleSizes, true) : nullptr;
    CGType* type = BubbleTypeOf(series);
    if (!type || leaving) return;
    if (sizeScaler) {
        // One read with the displayer: the chart type shares it from now on.
        type->PutScaler(sizeScaler);
        return;
    }
    // The reference that SizeScalerOf returns is kept in the member until the destructor gives it
    // back.
    sizeScaler = SizeScalerOf(series->Contents(), this);
}

CGScaler* CGBubbleDisplayer::SizeScalerOf(CGContents* contents, const CObject* owner) {
    CGType* type = contents ? contents->GetType() : nullptr;
    if (!type) return nullptr;
    CGScaler* found = nullptr;
    // The first bubble series of a chart creates the axis and later ones find it under this key.
    // That is how their bubbles stay comparable in size.
    if (type->GetScaler(kCgAxisKeyBubbleSizes, &found)) return found;
    auto* axis = new CGLegendScaler(owner, contents, kListTagBubbleSizes, kCgAxisKeyBubbleSizes);
    axis->Init();
    axis->PrepareScalerForPositions(kBubbleScalerPositions, kBubbleScalerCollision);
    axis->PreparePositions(0, 0, 1, 1, 0);
    // The kept mask drops the bits 0xDC400000, and two of them are then set again: a word of
    // 0xFFFFFFFF becomes 0x63FFFFFF.
    axis->SetFlags((axis->Flags() & kBubbleScalerKept) | kBubbleScalerSet);
    // Handed over last, so the chart type receives an axis that is already prepared.
    type->PutScaler(axis);
    return axis;
}

// Each class tries to make an object of its own type before it calls its base, so the most derived
// class has the first say about the class of the copy. The rest runs only in the make pass and
// gives the copy its list of sizes and its axis.
CObject* CGBubbleDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGBubbleDisplayer(pb->destination, contents);
    CObject* made = CGStdDisplayer::Clone(pb);
    auto* copy = dynamic_cast<CGBubbleDisplayer*>(made);
    // With copy equal to this, the steps below would exchange the displayer's own axis.
    if (!pb || pb->phase != kClonePassMake || !copy || copy == this) return made;
    copy->sizeValues = CGStdClonedList(pb, sizeValues);
    CMivoDocument* document = CGCloneTargetDocument(pb);
    CMivoDocument::TClonedPiece piece;
    CGScaler* axis = nullptr;
    // If the axis itself was cloned into the target document, the copy takes that clone. Otherwise
    // it shares this axis only when it sits in the same contents. In the remaining cases it stays
    // without one and gets its axis when it is bound to a series.
    if (document && sizeScaler && document->FindClone(sizeScaler, nullptr, 1, &piece) != 0)
        axis = dynamic_cast<CGScaler*>(piece.clone);
    else if (sizeScaler && copy->Series() && copy->Series()->Contents() == Series()->Contents())
        axis = sizeScaler;
    // The new reference is taken before the old one is released, so an axis the copy already holds
    // cannot drop to zero in between.
    if (axis) axis->AddRef();
    if (copy->sizeScaler) copy->sizeScaler->Release();
    copy->sizeScaler = axis;
    return made;
}
CObject* CGBubbleXYDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGBubbleXYDisplayer(pb->destination, contents);
    return CGBubbleDisplayer::Clone(pb);
}
CObject* CGBubbleXYZDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGBubbleXYZDisplayer(pb->destination, contents);
    return CGBubbleXYDisplayer::Clone(pb);
}

// ---- properties ----

int32_t CGBubbleDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag == kListTagBubbleSizes) return CGStdGetListFormula(this, tag, out, parameter);
    if (tag == kPropCgSpecialLegendViews) {
        // The legend shows the size axis in a view of its own.
        if (out) {
            auto* list = static_cast<TValueList*>(out);
            // A value that already holds entries is added to, not replaced. With a null out the
            // call only reports, by returning 0, that the property is offered.
            if (list->IsEmpty()) list->ConvertToList(1);
            TValue kind(kTypeTag, kCGBubbleLegendViewClassTag);
            list->AddElement(&kind, true);
        }
        return 0;
    }
    if (tag == kCGBubbleLegendViewClassTag) {
        CGSeries* series = Series();
        CGContents* contents = series ? series->Contents() : nullptr;
        auto* legend = parameter ? dynamic_cast<CView*>(parameter->ObjectPayload()) : nullptr;
        // All three are needed: the contents to show, the legend view that takes the new view, and
        // a value to return it in.
        if (!contents || !legend || !out) return kCgNotOffered;
        const TRect frame(0, 0, IntToFixed(kBubbleLegendWidth), IntToFixed(kBubbleLegendHeight));
        // The view belongs to no stored cluster: the document's home of objects it never
        // stores owns it.
        auto* document = dynamic_cast<CItemDocument*>(contents->Document());
        // Without a document, or without such a home in it, the contents own the view instead.
        const CObject* owner = document && document->RuntimeOnlyHome()
                                   ? static_cast<CObject*>(document->RuntimeOnlyHome())
                                   : contents;
        TempRef<CGBubbleLegendView> view(
            new CGBubbleLegendView(owner, contents, legend, frame, kBubbleLegendKind));
        out->Set(view.Get(), kCGBubbleLegendViewClassTag);
        return 0;
    }
    return CGStdDisplayer::GetProperty(tag, out, parameter, flag);
}
int32_t CGBubbleDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kListTagBubbleSizes) return CGStdSetListFormula(this, tag, value, parameter);
    return CGStdDisplayer::SetProperty(tag, value, parameter);
}
int32_t CGBubbleXYDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag == kListTagSeriesX) return CGStdGetListFormula(this, tag, out, parameter);
    return CGBubbleDisplayer::GetProperty(tag, out, parameter, flag);
}
int32_t CGBubbleXYDisplayer::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag == kListTagSeriesX) return CGStdSetListFormula(this, tag, value, parameter);
    return CGBubbleDisplayer::SetProperty(tag, value, parameter);
}
int32_t CGBubbleXYZDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    if (tag == kBubbleListTagZ) return CGStdGetListFormula(this, tag, out, parameter);
    return CGBubbleXYDisplayer::GetProperty(tag, out, parameter, flag);
}
int32_t CGBubbleXYZDisplayer::SetProperty(uint32_t tag, const TValue* value,
                                          const TValue* parameter) {
    if (tag == kBubbleListTagZ) return CGStdSetListFormula(this, tag, value, parameter);
    return CGBubbleXYDisplayer::SetProperty(tag, value, parameter);
}

void CGBubbleDisplayer::AdaptSeriesToDisplayer() {
    CGSeries* series = Series();
    // Only a placement with one of the two moved bits is rewritten; others stay as the user has
    // them.
    if (!series || !(series->LabelPlacement() & kBubbleLabelsMoved)) return;
    series->SetLabelPlacement((series->LabelPlacement() & ~kBubbleLabelsMoved) | kLabelOver);
}
void CGBubbleXYDisplayer::AdaptSeriesToDisplayer() {
    CGBubbleDisplayer::AdaptSeriesToDisplayer();
    CGSeries* series = Series();
    CGType* type = BubbleTypeOf(series);
    // Clears bits 31, 30 and 28 and nothing else: 0xF0000001 becomes 0x20000001. The check above
    // keeps them in a category chart, where a category and a percentage can be shown.
    if (series && type && !type->KindIsA(kCGCategoryTypeClassTag))
        series->CommonProperties().seriesFlags &= ~kBubbleXYLabelKinds;
}

// ---- records ----

bool CGBubbleDisplayer::SizeAt(int32_t index, double* size) {
    // A missing list, a missing number, zero, a negative size and NaN all give false, the last
    // because NaN > 0 is false. The output may have been written even then, so use it only after
    // true.
    return sizeValues && sizeValues->GetNumAt(index, size, sizeScaler) != 0 && *size > 0;
}

void CGBubbleDisplayer::CategoryRecord(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    // The edges are saved because the reset on the next line clears the whole record, and the
    // caller's edges must survive it.
    const uint8_t edges = record->edges;
    *record = TGStdDisplayerCache{};
    record->edges = edges;
    CGSeries* series = Series();
    CGType* type = BubbleTypeOf(series);
    if (!series || !type) {
        BubbleMissing(record);
        return;
    }
    const uint32_t v = BubbleViewId(focus);
    // The index counts from 1: value 1 lies at the start itself and value 3 two iterator steps on.
    record->base.SumAndScale(series->GetStart(v), series->GetIterator(v), double(index - 1));
    record->top = record->base;
    double size = 0, y = 0;
    CGScaler* yAxis = type->Axis(2);
    // A value without a usable size is marked missing just like one without a y, so no record
    // offers a centre that has no circle.
    if (!SizeAt(index, &size) || !ValueList() || ValueList()->GetNumAt(index, &y, yAxis) == 0) {
        BubbleMissing(record);
        return;
    }
    // Only the top is raised; the base stays at the foot of the category.
    record->top.y += BubbleScale(yAxis, y, v);
}

void CGBubbleDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* record) {
    CategoryRecord(focus, index, record);
}

void CGBubbleXYDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    CategoryRecord(focus, index, out);
    // Past this line the series, the type and the y list are known to exist, since CategoryRecord
    // marks the record as missing without them. The code below relies on that.
    if (std::isnan(record->top.x)) return;
    CGSeries* series = Series();
    CGType* type = BubbleTypeOf(series);
    const uint32_t v = BubbleViewId(focus);
    double x = 0;
    CGScaler* xAxis = type->Axis(1);
    if (!XValueList() || XValueList()->GetNumAt(index, &x, xAxis) == 0) {
        BubbleMissing(record);
        return;
    }
    // The centre stands at its own x from the start, not at the category.
    record->top.x = series->GetStart(v).x + BubbleScale(xAxis, x, v);
    // The base loses its category step as well, and stands at the x of the start.
    record->base.x = series->GetStart(v).x;
}

void CGBubbleXYZDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    CGBubbleXYDisplayer::MakeCacheAt(focus, index, out);
    // A record that is still valid also proves that the x and y lists exist, so the test below
    // uses them unchecked.
    if (std::isnan(record->top.x)) return;
    CGSeries* series = Series();
    CGType* type = BubbleTypeOf(series);
    const uint32_t v = BubbleViewId(focus);
    // Here each of the three values counts only when it is a number of its own.
    double x = 0, y = 0, z = 0;
    // The XY record accepts any result of GetNumAt but 0; here it must be exactly 1 for x, y and
    // z. A value can therefore have a bubble in an XY chart and none in an XYZ chart.
    CGScaler* zAxis = type->Axis(3);
    if (XValueList()->GetNumAt(index, &x, type->Axis(1)) != 1 ||
        ValueList()->GetNumAt(index, &y, type->Axis(2)) != 1 || !ZValueList() ||
        ZValueList()->GetNumAt(index, &z, zAxis) != 1) {
        BubbleMissing(record);
        return;
    }
    // Added rather than assigned, because top.z already holds the position taken from the start.
    record->top.z += BubbleScale(zAxis, z, v);
}

// ---- drawing ----

void CGBubbleDisplayer::DisplaySelf(CGFocus* focus, TValue* part) {
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    CGType* type = BubbleTypeOf(series);
    if (!focus || !contents || !type) return;
    if (sizeScaler) {
        TGViewCache* cache = focus->ViewCache();
        const uint32_t key = BubbleViewId(focus);
        const auto count =
            static_cast<int16_t>(contents->SeriesList()->CountSeries(kBubbleAllSeries));
        double lowest = 0, highest = 0;
        // The range spans all series, so each displayer that repeats this step reaches the same
        // bounds. When no range is found, the bounds are reset instead.
        if (type->CheckMinMaxValue(&lowest, &highest, count, kListTagBubbleSizes, sizeScaler,
                                   kBubbleAllSeries))
            sizeScaler->SetIdealLowerUpper(lowest, highest, cache, key);
        else
            sizeScaler->ResetUpperLower(cache, key);
        sizeScaler->CalcTicks(cache, key);
    }
    BuildVectorsCache(focus);
    CGStdDisplayer::DisplaySelf(focus, part);
}

void CGBubbleDisplayer::DisplayValueCaller(CGFocus* focus, int32_t index, int32_t) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    TGStdDisplayerCache record;
    double size = 0;
    // The record holds no size, so it is read again from the list here.
    if (GetCacheAt(focus, index, &record) && SizeAt(index, &size)) {
        CGSeries::SetGFocusValueIndex(focus, index);
        DisplayBubbleValue(focus, record.top, size, index);
    }
    CGContents* contents = series->Contents();
    // Independent of the test above: a value without a bubble still gets its extras in a 3D chart.
    if (DrawsExtrasIn3D() && contents && (contents->DisplayFlags() & kDisplay3D))
        Draw1ExtraForSeries(focus, index, XValueList(), nullptr);
}

void CGBubbleDisplayer::DisplayBubbleValue(CGFocus* focus, const TGVector& centre,
                                           const double& size, int32_t index) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    const int16_t fore = series->GetForeColor(index);
    const int16_t back = series->GetBackColor(index);
    // Tests the centre alone; the radius plays no part in it.
    if (const TGViewCache* cache = focus->ViewCache(); cache && centre.LimitCheckB(cache->box))
        return;
    focus->SetLineColor(back);
    // The axis yields a diameter, hence the half: a size scaled to 40 gives a radius of 20.
    const double radius = 0.5 * BubbleScale(sizeScaler, size, BubbleViewId(focus));
    // The bubble has the size its value has on the size axis of the legend.
    double legendScale = 1.0;
    CGType* type = BubbleTypeOf(series);
    // Without a type, a view or an enclosing view the scale stays 1.
    if (CView* view = focus->View(); type && view && view->SuperView())
        type->CalcBestSpecialLegendViewScale(view->SuperView(), &legendScale);
    const CGView3DParam* params = focus->ViewParam();
    // Falls back to 1 when there are no parameters or the x scale is 0, so the division below is
    // defined. With radius 20, legend scale 0.5 and x scale 2 the circle is drawn with 20 * 0.5 /
    // 2 = 5.
    const double q = params && params->XScale() != 0 ? params->XScale() : 1.0;
    // A copy, because the drawing call takes a pointer it may write through and centre is const.
    TGVector at = centre;
    focus->Draw3DCirclePart(fore, &at, radius * legendScale / q, 0.0, 360.0, kBubbleCircleFlags);
}
