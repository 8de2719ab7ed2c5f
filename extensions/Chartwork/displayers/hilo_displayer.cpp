/*
 * Draws high-low bars and candlesticks as extras on top of a line displayer, once for each of
 * three line bases: category, XY and XYZ. Binding to a series fetches the extra value lists, the
 * cache record of a value then gives its point, and ShowExtraAtValue turns that point into the
 * ends of the bar or body by replacing only its y. The candle flag given at construction decides
 * whether close and open take part in binding, ranges, counts, properties and drawing. Style is
 * kept as a small code and crosses the property interface as a four-letter tag. The lists belong
 * to the series, so the displayer must be bound before it can draw.
 */
#include "extensions/Chartwork/displayers/hilo_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr uint32_t kHiLoValueListRef = 0x16C1052;
// Geometry kind 1: the values are drawn as one line.
constexpr uint32_t kHiLoClearedFeatures = 0xC000;
// With 0xC000 cleared and this bit set, the three geometry bits 0xE000 are fully determined
// whatever the line base left there: (0x2000 & 0xE000) >> 13 = 1.
constexpr uint32_t kHiLoNewFeatures = 0x2000;
// The feature a high-low series loses when it is bound, and what a candlestick loses besides.
constexpr uint32_t kHiLoBoundCleared = 0x100;
constexpr uint32_t kCandleBoundCleared = kDispLineSeries | 0x100 | kDispSymbols;
// The series-flag bit a stored high-low series from before symbols loses.
constexpr uint32_t kHiLoOldSymbolFlag = 0x80;
// The stacked value axis and the modes that stack.
constexpr uint32_t kHiLoAxisStacked = 0x2000020;
constexpr uint16_t kHiLoModesStacking = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;
// The chart's clipping region around a bar, the limits the low end must lie within (x and z).
constexpr int32_t kHiLoClipRegion = 0x50000;
// The chart's upper and lower clipping limits.
constexpr uint8_t kHiLoLimitUpper = 1;
constexpr uint8_t kHiLoLimitLower = 2;
// Comes to 0x33. The y sides are left out because a bar crossing the y range is handled apart from
// the x and z test.
constexpr uint8_t kHiLoSidesXZ = kDispSideXLow | kDispSideXHigh | kDispSideZLow | kDispSideZHigh;
// A candlestick body filled in the back colour and outlined, or only outlined; the face.
constexpr uint32_t kCandleFilledBody = 0x3D;
constexpr uint32_t kCandleHollowBody = 0x3C;
constexpr uint16_t kCandleOneFace = 0x10;
constexpr int32_t kHiLoNotUnderstood = static_cast<int32_t>(0x8007D118);

// The persistent field tags of each class: style, high, low (close, open for candlesticks).
struct THiLoFields {
    uint32_t style, high, low;
};
// The tags differ from class to class although the fields lie in the same shared part, so a field
// tag also tells which class it belongs to.
constexpr THiLoFields kHiLoFields = {0x1775815, 0x1775825, 0x1775835};
constexpr THiLoFields kHiLoXYFields = {0x1776015, 0x1776025, 0x1776035};
constexpr THiLoFields kHiLoXYZFields = {0x1776815, 0x1776825, 0x1776835};
// A candlestick class registers only these two fields; style, high and low are registered by the
// high-low class it names as its parent.
struct TCandleFields {
    uint32_t close, open;
};
constexpr TCandleFields kCandleFields = {0x1777015, 0x1777025};
constexpr TCandleFields kCandleXYFields = {0x1777815, 0x1777825};
constexpr TCandleFields kCandleXYZFields = {0x1778015, 0x1778025};

// Searched in both directions by the two functions below. The first row doubles as the answer for
// an unknown code, so kHiLoBar has to stay first to agree with the fallback of CGHiLoStyleCode.
constexpr struct {
    uint16_t code;
    uint32_t tag;
} kHiLoStyleTags[] = {{kHiLoBar, 0x48694C4F},
                      {kHiLoRightLeft, 0x4869524C},
                      {kHiLoFullTicks, 0x48694C69},
                      {kCandleHollow, 0x4361486F},
                      {kCandleFilled, 0x43614669},
                      {kCandleFilledFalling, 0x4E434669},
                      {kCandleFilledRising, 0x4E43486F},
                      {kHiLoRightLeftMid, 0x4869524D},
                      {kHiLoBarMid, 0x484C6F4D},
                      {kHiLoFullTicksMid, 0x48694C4D}};

// Without an axis or a scaling the raw value is used as the coordinate.
double HiLoScale(CGScaler* axis, double value, uint32_t viewId) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, viewId) : value;
}
// View 0 stands in when there is no focus or the focus has no view cache.
uint32_t HiLoViewId(const CGFocus* focus) {
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
CGType* HiLoTypeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}
// A list with a count of 0 still has values when one of its implicit flags is set, so Count()
// alone is not enough to choose the midpoint record.
bool HiLoHasValues(CGValueList* list) {
    return list && (list->Count() > 0 || (list->ListFlags() & kListImplicitMask));
}
// Stored in the x of a record's top vector, this marks a value that is not drawn.
double HiLoNan() {
    return std::numeric_limits<double>::quiet_NaN();
}
// The four-letter tag of an enumerated value (0 when it has none).
uint32_t HiLoEnumTag(const TValue* value) {
    // An enumeration is read directly; another type goes through a conversion that may throw,
    // which SetProperty catches.
    if (value->Type() == kTypeEnumeration) return static_cast<uint32_t>(value->payload);
    TempRef<TValue> converted(value->Convert(kTypeEnumeration));
    return converted ? static_cast<uint32_t>(converted->payload) : 0;
}
// Takes every non-zero answer of GetNumAt as a number, which is looser than MidRecord, where only
// the answer 1 counts.
bool HiLoNumberAt(CGValueList* list, int32_t index, double* v, CGScaler* axis) {
    return list && list->GetNumAt(index, v, axis) != 0;
}

// The field is registered as neither owned nor counted, in line with the series holding the lists;
// the displayer only points at them.
void HiLoListField(int32_t c, uint32_t tag, int16_t offset) {
    gClassList->AddField(c, tag, kHiLoValueListRef, kFieldNotOwned, offset);
    gClassList->MarkFieldUncounted(tag);
}

} // namespace

// A code without a row gives the tag of the plain bar.
uint32_t CGHiLoStyleTag(uint16_t code) {
    for (const auto& row : kHiLoStyleTags)
        if (row.code == code) return row.tag;
    return kHiLoStyleTags[0].tag;
}
// A tag without a row, including the 0 HiLoEnumTag gives when nothing could be converted, becomes
// the plain bar and not an error.
uint16_t CGHiLoStyleCode(uint32_t tag) {
    for (const auto& row : kHiLoStyleTags)
        if (row.tag == tag) return row.code;
    return kHiLoBar;
}

// ---- the shared behaviour ----

template <class TLine>
CGHiLoOn<TLine>::CGHiLoOn(const CObject* owner, CGContents* contents, bool candle)
    : TLine(owner, contents), candle(candle) {
    // Only the geometry kind is replaced; the other features stay as the line base set them.
    this->SetFeatures((this->Features() & ~kHiLoClearedFeatures) | kHiLoNewFeatures);
    data.style = candle ? kCandleHollow : kHiLoBar;
}
// Sets neither features nor style, since a displayer read from a document has them as stored
// fields. The candle flag is not registered as a field and must come from the class being made.
template <class TLine>
CGHiLoOn<TLine>::CGHiLoOn(const RItem& item, TClassInstanceSize size, bool candle)
    : TLine(item, size), candle(candle) {}

// Calls the CGStdDisplayer step directly, bypassing the line base, then fetches the lists by tag.
// A null series clears the pointers, so no list of a former series is kept.
template <class TLine>
void CGHiLoOn<TLine>::RegisterCGSeriesProperties(CGSeries* series, bool leaving) {
    CGStdDisplayer::RegisterCGSeriesProperties(series, leaving);
    data.high = series ? series->GetValueList(kListTagHigh, true) : nullptr;
    data.low = series ? series->GetValueList(kListTagLow, true) : nullptr;
    // The bars are the per-value extras, hence kDispExtraAtValue. The bits are collected in a
    // local and written once at the end, after the candlestick has taken out its own.
    uint32_t features = (this->Features() & ~kHiLoBoundCleared) | kDispExtraAtValue;
    // The series' own properties change only on a real binding: a displayer that is being replaced
    // leaves them as they are.
    if (series && !leaving) {
        series->CommonProperties().seriesFlags |= kCommonLineSeries;
        series->CommonProperties().symbolIndex = kCommonSymbolNone;
    }
    // Only a candlestick fetches close and open. It also loses the line, symbol and 0x100 bits,
    // together 0x980, so features 0x2C80 would end as 0x2400.
    if (candle) {
        data.close = series ? series->GetValueList(kListTagClose, true) : nullptr;
        data.open = series ? series->GetValueList(kListTagOpen, true) : nullptr;
        features = (features & ~kCandleBoundCleared) | kDispExtraAtValue;
    }
    this->SetFeatures(features);
}

// The line base goes first in each phase. The read phase then drops the four list pointers, and
// the cluster-read phase brings the symbol feature up to date.
template <class TLine>
void CGHiLoOn<TLine>::FlattenExtra(int16_t phase, void* parameterBlock) {
    TLine::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // Back links only, as the line's own lists: the series binds the displayer again.
        data.high = data.low = data.close = data.open = nullptr;
    }
    // Applies only where the line bit is set and the symbol bit is not, so a second run changes
    // nothing. A candlestick stored after binding has lost its line bit and is passed over. The
    // series may be null here, in which case only the feature changes.
    if (phase != kFlattenClusterRead) return;
    const uint32_t features = this->Features();
    if (!(features & kDispSymbols) && (features & kDispLineSeries)) {
        this->SetFeatures(features | kDispSymbols);
        if (CGSeries* series = this->Series())
            series->CommonProperties().seriesFlags &= ~kHiLoOldSymbolFlag;
    }
}

// Runs after the line's clone step and acts only in the make pass, on an object with the same line
// base other than this one. The lists go through CGStdClonedList with the clone block rather than
// being copied as plain pointers. The candle flag needs no copy: the constructor of the clone's
// class has set it.
template <class TLine>
void CGHiLoOn<TLine>::CloneHiLo(TClonePB* pb, CObject* made) {
    if (!pb || pb->phase != kClonePassMake) return;
    auto* copy = dynamic_cast<CGHiLoOn<TLine>*>(made);
    if (!copy || copy == this) return;
    copy->data.style = data.style;
    copy->data.high = CGStdClonedList(pb, data.high);
    copy->data.low = CGStdClonedList(pb, data.low);
    copy->data.close = CGStdClonedList(pb, data.close);
    copy->data.open = CGStdClonedList(pb, data.open);
}

// Close, open and the candle style are answered only by candlesticks; a high-low displayer hands
// these tags to its line base.
template <class TLine>
int32_t CGHiLoOn<TLine>::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    switch (tag) {
    case kListTagHigh:
    case kListTagLow:
        return CGStdGetListFormula(this, tag, out, parameter);
    case kListTagClose:
    case kListTagOpen:
        if (!candle) break;
        return CGStdGetListFormula(this, tag, out, parameter);
    // A candlestick refuses the ordinary y list, whose place close and open take; a high-low
    // displayer lets the line base answer.
    case kListTagSeriesY:
        if (!candle) break;
        return kStatusPropertyRefused;
    // Refused for reading on a candlestick, although SetProperty accepts the same tag there.
    case kPropCgHiLoStyle2:
        if (candle) return kStatusPropertyRefused;
        [[fallthrough]];
    case kPropCgHiLoStyle:
        // The status is 0 even when out is null, so a caller can ask whether the property is
        // answered without taking the value.
        if (out) out->AddToList(kTypeEnumeration, CGHiLoStyleTag(data.style), true);
        return 0;
    case kPropCgCandleStyle:
        if (!candle) break;
        if (out) out->AddToList(kTypeEnumeration, CGHiLoStyleTag(data.style), true);
        return 0;
    default:
        break;
    }
    return TLine::GetProperty(tag, out, parameter, flag);
}

// List tags follow the same candle rule as in GetProperty. The three style tags share one path and
// end in the same field, whichever was used.
template <class TLine>
int32_t CGHiLoOn<TLine>::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kListTagHigh:
    case kListTagLow:
        return CGStdSetListFormula(this, tag, value, parameter);
    case kListTagClose:
    case kListTagOpen:
        if (!candle) break;
        return CGStdSetListFormula(this, tag, value, parameter);
    case kPropCgCandleStyle:
        if (!candle) break;
        [[fallthrough]];
    case kPropCgHiLoStyle:
    case kPropCgHiLoStyle2: {
        if (!value) return kHiLoNotUnderstood;
        uint32_t styleTag = 0;
        try {
            // A failed conversion is turned into a status here; the exception is released and does
            // not reach the caller.
            styleTag = HiLoEnumTag(value);
        } catch (CException* e) {
            e->Release();
            return kHiLoNotUnderstood;
        }
        // An unknown tag has become kHiLoBar by now, so it can change the style. Setting the style
        // already in force gives 0, and only a real change answers kCgChanged.
        const uint16_t code = CGHiLoStyleCode(styleTag);
        if (code == data.style) return 0;
        data.style = code;
        return kCgChanged;
    }
    default:
        break;
    }
    return TLine::SetProperty(tag, value, parameter);
}

// The y range has to span every list that is drawn, or bars would run out of an axis fitted to the
// main list alone. Highs of 12 to 20 and lows of 5 to 9 give 5 to 20. When no list has a range the
// answer is false and min and max are left untouched.
template <class TLine>
bool CGHiLoOn<TLine>::GetMinMax(uint32_t listTag, CGScaler* axis, double* min, double* max) {
    if (listTag != kListTagSeriesY) return TLine::GetMinMax(listTag, axis, min, max);
    // The close and open slots are null for a high-low displayer, and the loop skips null entries.
    CGValueList* lists[] = {this->ValueList(), data.high, data.low, candle ? data.close : nullptr,
                            candle ? data.open : nullptr};
    bool any = false;
    for (CGValueList* list : lists) {
        double lo = 0, hi = 0;
        if (!list || !list->GetMinMax(axis, &lo, &hi)) continue;
        *min = any ? std::min(*min, lo) : lo;
        *max = any ? std::max(*max, hi) : hi;
        any = true;
    }
    return any;
}

// The longest list decides: 10 highs and 12 lows count as 12 values, and those without a high are
// dealt with when they are computed or drawn.
template <class TLine>
int16_t CGHiLoOn<TLine>::NumOfValues(CGScaler* axis) {
    CGValueList* lists[] = {this->ValueList(), data.high, data.low, candle ? data.close : nullptr,
                            candle ? data.open : nullptr};
    int32_t n = 0;
    for (CGValueList* list : lists)
        if (list) n = std::max(n, list->CountSpecial(axis));
    return static_cast<int16_t>(n);
}

// A change of the y list marks the whole series, because the y extent here depends on several
// lists. Other tags, or a displayer without a series, go to the common base and not to the line's
// own version.
template <class TLine>
void CGHiLoOn<TLine>::SetDirty(uint32_t listTag, CGScaler* axis) {
    CGSeries* series = this->Series();
    if (listTag == kListTagSeriesY && series) {
        series->SetAllDirty();
        return;
    }
    CGDisplayer::SetDirty(listTag, axis);
}

// The line's record is used whenever the main list has values, for candlesticks, and when high or
// low is empty. Only a high-low series with highs and lows but no main values takes its point from
// the middle between them.
template <class TLine>
void CGHiLoOn<TLine>::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    if (candle || HiLoHasValues(this->ValueList()) || !HiLoHasValues(data.high) ||
        !HiLoHasValues(data.low)) {
        TLine::MakeCacheAt(focus, index, out);
        return;
    }
    MidRecord(focus, index, out);
}

// The buffer must hold at least a TGStdDisplayerCache, which is reset first. A value lacking a
// needed number still gets a record, with a NaN x in its top vector.
template <class TLine>
void CGHiLoOn<TLine>::MidRecord(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    *record = TGStdDisplayerCache{};
    CGSeries* series = this->Series();
    CGType* type = HiLoTypeOf(series);
    if (!series || !type) {
        record->top.x = HiLoNan();
        return;
    }
    const uint32_t v = HiLoViewId(focus);
    // Both are fixed at compile time by the line base. The code below is still compiled for all
    // three bases, so each must offer XValueList and ZValueList.
    const bool category = !std::is_base_of_v<CGLineXYDisplayer, TLine>;
    const bool withZ = std::is_base_of_v<CGLineXYZDisplayer, TLine>;
    CGScaler* xAxis = type->Axis(1);
    CGScaler* yAxis = type->Axis(2);
    CGScaler* zAxis = type->Axis(3);
    CGValueList* xs = this->XValueList();
    CGValueList* zs = this->ZValueList();
    // Indexes start at 1, so value 1 lies at the series' start with no step and value 3 two steps
    // on. XY and XYZ series add their own x to the start further down.
    if (category)
        record->base.SumAndScale(series->GetStart(v), series->GetIterator(v), double(index - 1));
    else
        record->base = series->GetStart(v);
    record->top = record->base;
    bool missing = false;
    const CGContents* contents = series->Contents();
    // Both bits of the axis mask must be set, hence the comparison with the full mask, while one
    // of the three display modes is enough.
    const bool stacked = category && yAxis &&
                         (yAxis->Flags() & kHiLoAxisStacked) == kHiLoAxisStacked && contents &&
                         (contents->DisplayFlags() & kHiLoModesStacking);
    // The lower ends of the two stack positions are averaged into the base and the upper ends into
    // the top, before scaling. With the high list at 10 to 30 and the low list at 4 to 14, the
    // base is taken at 7 and the top at 22.
    if (stacked) {
        double hl = 0, hu = 0, ll = 0, lu = 0;
        const uint16_t answer = data.high->GetStackPosition(yAxis, index, &hl, &hu) |
                                data.low->GetStackPosition(yAxis, index, &ll, &lu);
        record->base.y += HiLoScale(yAxis, (hl + ll) / 2, v);
        record->top.y += HiLoScale(yAxis, (hu + lu) / 2, v);
        // The two answers are combined, so the value is missing only if neither list gave a
        // position; the unstacked branch needs both numbers.
        if ((answer & 0xFFFF) == 0) missing = true;
        if (answer & 0x1) record->edges |= kLineEdgeStackLow;
        if (answer & 0x2) record->edges |= kLineEdgeStackHigh;
    } else {
        // The mean is taken after scaling, so the point lies halfway on the chart. If the scaling
        // were a base-10 logarithm, a high of 100 and a low of 1 would scale to 2 and 0, and the
        // point would fall at 1, where 10 lies, not at 50.5.
        double h = 0, l = 0;
        if (data.high->GetNumAt(index, &h, yAxis) == 1 && data.low->GetNumAt(index, &l, yAxis) == 1)
            record->top.y += (HiLoScale(yAxis, h, v) + HiLoScale(yAxis, l, v)) * 0.5;
        else
            missing = true;
    }
    double x = 0, z = 0;
    if (!category) {
        if (xs && xs->GetNumAt(index, &x, xAxis) == 1)
            record->top.x += HiLoScale(xAxis, x, v);
        else
            missing = true;
    }
    if (withZ) {
        if (zs && zs->GetNumAt(index, &z, zAxis) == 1)
            record->top.z += HiLoScale(zAxis, z, v);
        else
            missing = true;
    }
    // Written last, so that the x added above cannot replace or hide the mark.
    if (missing) record->top.x = HiLoNan();
    double ignored = 0;
    // Added to the stack bits already set, not assigned over them. The function given to EdgesOf
    // answers true for a value lacking a number this kind of chart needs; here only the answer 0
    // of GetNumAt counts as lacking.
    record->edges |=
        CGLineDisplayer::EdgesOf(index, series->NumOfValues(0, nullptr), [&](int32_t i) {
            if (data.high->GetNumAt(i, &ignored, yAxis) == 0 ||
                data.low->GetNumAt(i, &ignored, yAxis) == 0)
                return true;
            if (!category && (!xs || xs->GetNumAt(i, &ignored, xAxis) == 0)) return true;
            return withZ && (!zs || zs->GetNumAt(i, &ignored, zAxis) == 0);
        });
}

// Keeps the x and z of the point and replaces y by the scaled number plus the series' start: a
// number scaled to 30 with a start y of -100 gives -70. Without a number the point itself comes
// back, so that end collapses onto the point.
template <class TLine>
TGVector CGHiLoOn<TLine>::EndOf(CGFocus* focus, CGValueList* list, int32_t index,
                                const TGVector& point) {
    TGVector end = point;
    CGSeries* series = this->Series();
    CGType* type = HiLoTypeOf(series);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    double v = 0;
    const uint32_t id = HiLoViewId(focus);
    if (series && HiLoNumberAt(list, index, &v, y))
        end.y = HiLoScale(y, v, id) + series->GetStart(id).y;
    return end;
}

// The clipping region set here must be released before leaving; both early exits therefore come
// before it is set, and the drawing methods return to this one.
template <class TLine>
void CGHiLoOn<TLine>::ShowExtraAtValue(CGFocus* focus, int32_t index, const TGVector& point) {
    CGSeries* series = this->Series();
    if (!focus || !series) return;
    focus->SetClippingRegion(kHiLoClipRegion);
    focus->SetLineColor(series->GetForeColor(0));
    const uint16_t style = data.style;
    // Relies on the four body styles having consecutive codes from kCandleHollow to
    // kCandleFilledRising, as does the mask table in DrawCandle.
    const bool body = style >= kCandleHollow && style <= kCandleFilledRising;
    // A style that does not suit the kind falls back to a plain bar: a high-low displayer with a
    // body style, and a candlestick with kHiLoBar or one of the middle-tick styles.
    if (!candle)
        DrawBar(focus, index, point, body ? kHiLoBar : style);
    else if (style == kHiLoRightLeft || style == kHiLoFullTicks || body)
        DrawCandle(focus, index, point, style);
    else
        DrawBar(focus, index, point, kHiLoBar);
    focus->UnSetClippingRegion();
}

template <class TLine>
void CGHiLoOn<TLine>::DrawBar(CGFocus* focus, int32_t index, const TGVector& point,
                              uint16_t style) {
    TGVector high = EndOf(focus, data.high, index, point);
    TGVector low = EndOf(focus, data.low, index, point);
    // The answer 0x80 for no crossing has neither y bit, so masking with 0x0C turns it into 0.
    const uint8_t crossing =
        this->PerformManualClipping(focus, HiLoViewId(focus)) & (kDispSideYLow | kDispSideYHigh);
    // Testing the low end is enough for x and z, because EndOf gave both ends those of the same
    // point.
    if (!this->VectorInChart(low, kHiLoSidesXZ)) return;
    // True when both ends lie beyond the same limit, so no part of the bar is visible. It is taken
    // from the ends as computed, before they may be clamped, and leads to the return below.
    const bool sameSide = this->VectorPartsCrossSameLimit(high.y, low.y);
    if (crossing && !sameSide) {
        const double top = this->GetClippingLimit(kHiLoLimitUpper);
        const double bottom = this->GetClippingLimit(kHiLoLimitLower);
        high.y = std::clamp(high.y, bottom, top);
        low.y = std::clamp(low.y, bottom, top);
    }
    if (sameSide) return;
    focus->Draw3DLine(high, low);
    const auto shifted = [](const TGVector& p, double dx) { return TGVector{p.x + dx, p.y, p.z}; };
    // The one-sided style puts the high's tick to the right and the low's to the left; the full
    // style runs a tick's length to both sides of each end.
    if (style == kHiLoRightLeft || style == kHiLoRightLeftMid) {
        focus->Draw3DLine(high, shifted(high, kHiLoTick));
        focus->Draw3DLine(low, shifted(low, -kHiLoTick));
    } else if (style == kHiLoFullTicks || style == kHiLoFullTicksMid) {
        focus->Draw3DLine(shifted(high, -kHiLoTick), shifted(high, kHiLoTick));
        focus->Draw3DLine(shifted(low, -kHiLoTick), shifted(low, kHiLoTick));
    }
    // The middle tick marks the main list's number. Without one EndOf gives the point, which is
    // the midpoint of high and low when the record came from MidRecord.
    if (style == kHiLoRightLeftMid || style == kHiLoBarMid || style == kHiLoFullTicksMid) {
        const TGVector middle = EndOf(focus, this->ValueList(), index, point);
        focus->Draw3DLine(shifted(middle, -kHiLoTick), shifted(middle, kHiLoTick));
    }
}

// The four ends a, b, c and d are high, low, close and open. The tick styles draw them as they are
// and return; the body styles first put each pair in order.
template <class TLine>
void CGHiLoOn<TLine>::DrawCandle(CGFocus* focus, int32_t index, const TGVector& point,
                                 uint16_t style) {
    CGSeries* series = this->Series();
    CGType* type = HiLoTypeOf(series);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    TGVector a = EndOf(focus, data.high, index, point);
    TGVector b = EndOf(focus, data.low, index, point);
    TGVector c = EndOf(focus, data.close, index, point);
    TGVector d = EndOf(focus, data.open, index, point);
    const auto shifted = [](const TGVector& p, double dx) { return TGVector{p.x + dx, p.y, p.z}; };
    if (style == kHiLoRightLeft || style == kHiLoFullTicks) {
        focus->Draw3DLine(a, b);
        if (style == kHiLoRightLeft) {
            focus->Draw3DLine(c, shifted(c, kHiLoTick));
            focus->Draw3DLine(d, shifted(d, -kHiLoTick));
        } else {
            focus->Draw3DLine(shifted(c, -kHiLoTick), shifted(c, kHiLoTick));
            focus->Draw3DLine(shifted(d, -kHiLoTick), shifted(d, kHiLoTick));
        }
        return;
    }
    // Without both numbers of a pair its ends stay in their order.
    double hi = 0, lo = 0, cl = 0, op = 0;
    // The order is judged on the numbers themselves, not on the scaled ends, and only when both
    // are there.
    const bool highLow =
        HiLoNumberAt(data.high, index, &hi, y) && HiLoNumberAt(data.low, index, &lo, y);
    const bool closeOpen =
        HiLoNumberAt(data.close, index, &cl, y) && HiLoNumberAt(data.open, index, &op, y);
    if (highLow && hi < lo) std::swap(a, b);
    // An equal close and open count as rising, as does a pair with a number missing. When falling,
    // the swap makes c the greater and d the lesser end of the body, so a close of 10 and an open
    // of 12 leave c at 12.
    const bool rising = !closeOpen || !(cl < op);
    if (!rising) std::swap(c, d);
    // Which direction is drawn hollow: bit 1 rising, bit 4 falling.
    static constexpr uint8_t kMasks[] = {5, 10, 9, 6};
    // The index is valid only for the four body styles; the caller's test and the return above
    // ensure that. Mask 5 is hollow both ways and 10 filled both ways. With 9 a rising value is
    // hollow (9 & 1 = 1) and a falling one filled (9 & 4 = 0), and 6 is the reverse.
    const uint8_t mask = kMasks[style - kCandleHollow];
    const bool hollow = rising ? (mask & 0x1) : (mask & 0x4);
    // The corners go round the body from the lower left, up, across and down again, giving a width
    // of two ticks.
    focus->Draw3DBox(series->GetBackColor(0), hollow ? kCandleHollowBody : kCandleFilledBody,
                     shifted(d, -kHiLoTick), shifted(c, -kHiLoTick), shifted(c, kHiLoTick),
                     shifted(d, kHiLoTick), kCandleOneFace, nullptr);
    // The wicks run from the edges of the body outwards, so no line crosses a hollow body. This
    // needs both pairs in order, which the swaps have seen to.
    focus->Draw3DLine(c, a);
    focus->Draw3DLine(d, b);
}

// The member definitions live here, so these lines must follow them and name every line base in
// use; a class on another base would not link.
template class CGHiLoOn<CGLineDisplayer>;
template class CGHiLoOn<CGLineXYDisplayer>;
template class CGHiLoOn<CGLineXYZDisplayer>;

// ---- the six classes ----

TClass CGHiLoDisplayer::sClass(kCGHiLoDisplayerClassTag, kCGLineDisplayerClassTag, 0,
                               &CGHiLoDisplayer::RegisterClass);
TClass CGHiLoXYDisplayer::sClass(kCGHiLoXYDisplayerClassTag, kCGLineXYDisplayerClassTag, 0,
                                 &CGHiLoXYDisplayer::RegisterClass);
TClass CGHiLoXYZDisplayer::sClass(kCGHiLoXYZDisplayerClassTag, kCGLineXYZDisplayerClassTag, 0,
                                  &CGHiLoXYZDisplayer::RegisterClass);
// The parent is the high-low class of the same line base, matching the C++ derivation and
// supplying the fields a candlestick does not register itself.
TClass CGCandleDisplayer::sClass(kCGCandleDisplayerClassTag, kCGHiLoDisplayerClassTag, 0,
                                 &CGCandleDisplayer::RegisterClass);
TClass CGCandleXYDisplayer::sClass(kCGCandleXYDisplayerClassTag, kCGHiLoXYDisplayerClassTag, 0,
                                   &CGCandleXYDisplayer::RegisterClass);
TClass CGCandleXYZDisplayer::sClass(kCGCandleXYZDisplayerClassTag, kCGHiLoXYZDisplayerClassTag, 0,
                                    &CGCandleXYZDisplayer::RegisterClass);

// The high-low fields live in the shared part, at the same place in every class.
#define VL_HILO_FIELDS(Class, fields)                                                              \
    do {                                                                                           \
        const int32_t c = CGRegisterDisplayer<Class>(&sClass);                                     \
        gClassList->AddField(c, fields.style, kTypeUInt16, 0, VL_FIELD_OFFSET(Class, data.style)); \
        HiLoListField(c, fields.high, VL_FIELD_OFFSET(Class, data.high));                          \
        HiLoListField(c, fields.low, VL_FIELD_OFFSET(Class, data.low));                            \
    } while (0)
// Uses sClass without a qualifier, so it works only inside a static member of the class it names.
#define VL_CANDLE_FIELDS(Class, fields)                                                            \
    do {                                                                                           \
        const int32_t c = CGRegisterDisplayer<Class>(&sClass);                                     \
        HiLoListField(c, fields.close, VL_FIELD_OFFSET(Class, data.close));                        \
        HiLoListField(c, fields.open, VL_FIELD_OFFSET(Class, data.open));                          \
    } while (0)

// Reached through the class record above, which holds the address of this function; the other five
// classes follow the same pattern.
void CGHiLoDisplayer::RegisterClass() {
    VL_HILO_FIELDS(CGHiLoDisplayer, kHiLoFields);
}
void CGHiLoXYDisplayer::RegisterClass() {
    VL_HILO_FIELDS(CGHiLoXYDisplayer, kHiLoXYFields);
}
void CGHiLoXYZDisplayer::RegisterClass() {
    VL_HILO_FIELDS(CGHiLoXYZDisplayer, kHiLoXYZFields);
}
void CGCandleDisplayer::RegisterClass() {
    VL_CANDLE_FIELDS(CGCandleDisplayer, kCandleFields);
}
void CGCandleXYDisplayer::RegisterClass() {
    VL_CANDLE_FIELDS(CGCandleXYDisplayer, kCandleXYFields);
}
void CGCandleXYZDisplayer::RegisterClass() {
    VL_CANDLE_FIELDS(CGCandleXYZDisplayer, kCandleXYZFields);
}

// The registered makers pass two arguments only, so for a plain high-low displayer the candle flag
// comes from the default in the declaration.
CGHiLoDisplayer::CGHiLoDisplayer(const CObject* owner, CGContents* contents, bool candle)
    : CGHiLoOn(owner, contents, candle) {}
CGHiLoDisplayer::CGHiLoDisplayer(const RItem& item, TClassInstanceSize size, bool candle)
    : CGHiLoOn(item, size, candle) {}
CGHiLoXYDisplayer::CGHiLoXYDisplayer(const CObject* owner, CGContents* contents, bool candle)
    : CGHiLoOn(owner, contents, candle) {}
CGHiLoXYDisplayer::CGHiLoXYDisplayer(const RItem& item, TClassInstanceSize size, bool candle)
    : CGHiLoOn(item, size, candle) {}
CGHiLoXYZDisplayer::CGHiLoXYZDisplayer(const CObject* owner, CGContents* contents, bool candle)
    : CGHiLoOn(owner, contents, candle) {}
CGHiLoXYZDisplayer::CGHiLoXYZDisplayer(const RItem& item, TClassInstanceSize size, bool candle)
    : CGHiLoOn(item, size, candle) {}
// The candlestick constructors fix the flag to true and keep the two-argument shape that
// CGRegisterDisplayer's makers call.
CGCandleDisplayer::CGCandleDisplayer(const CObject* owner, CGContents* contents)
    : CGHiLoDisplayer(owner, contents, true) {}
CGCandleDisplayer::CGCandleDisplayer(const RItem& item, TClassInstanceSize size)
    : CGHiLoDisplayer(item, size, true) {}
CGCandleXYDisplayer::CGCandleXYDisplayer(const CObject* owner, CGContents* contents)
    : CGHiLoXYDisplayer(owner, contents, true) {}
CGCandleXYDisplayer::CGCandleXYDisplayer(const RItem& item, TClassInstanceSize size)
    : CGHiLoXYDisplayer(item, size, true) {}
CGCandleXYZDisplayer::CGCandleXYZDisplayer(const CObject* owner, CGContents* contents)
    : CGHiLoXYZDisplayer(owner, contents, true) {}
CGCandleXYZDisplayer::CGCandleXYZDisplayer(const RItem& item, TClassInstanceSize size)
    : CGHiLoXYZDisplayer(item, size, true) {}

// Each clone pass makes a displayer of its own class, and its line's and its own parts follow.
#define VL_HILO_CLONE(Class, Line)                                                                 \
    CObject* Class::Clone(TClonePB* pb) {                                                          \
        if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))                       \
            pb->result = new Class(pb->destination, contents);                                     \
        CObject* made = Line::Clone(pb);                                                           \
        CloneHiLo(pb, made);                                                                       \
        return made;                                                                               \
    }
// Candlesticks name the line class here and not their high-low parent, so CloneHiLo runs once per
// pass. The new object is put in the block before the line's step, which thus works on the final
// class, and CloneHiLo comes last because it needs the object that step returns.
VL_HILO_CLONE(CGHiLoDisplayer, CGLineDisplayer)
VL_HILO_CLONE(CGHiLoXYDisplayer, CGLineXYDisplayer)
VL_HILO_CLONE(CGHiLoXYZDisplayer, CGLineXYZDisplayer)
VL_HILO_CLONE(CGCandleDisplayer, CGLineDisplayer)
VL_HILO_CLONE(CGCandleXYDisplayer, CGLineXYDisplayer)
VL_HILO_CLONE(CGCandleXYZDisplayer, CGLineXYZDisplayer)
