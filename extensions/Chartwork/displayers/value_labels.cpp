// The value labels of the standard and pie displayers: which values get one, where each goes (over,
// at, under, in the middle of or near the axis end of its figure, on the face of the series' depth
// that faces the viewer, pushed off along its offset direction), what it shows, and the
// direction a label leaves its value in. The text object is made for one pass and hands every
// label to the focus, which places, measures and refuses overlapping ones.
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/shapes/shape.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The distance of a label from its value (points), and what a clipped value adds in cut mode.
constexpr double kLabelDistance = 6.0;
constexpr double kLabelClippedExtra = 5.5;
// The overrides of a value that give its label its own style and colours.
constexpr uint32_t kLabelSingleData = 0x0C09;
// Axis flags: an axis of these shows no values of its own; a stacked axis of the percentage
// kind.
constexpr uint32_t kLabelAxisNoValues = 0x94000000;
constexpr uint32_t kLabelAxisPercentStack = 0x2000040;
// The label contents that show percentages (stacked: the segment's height).
constexpr uint32_t kLabelPercentBit = 0x10000000;
// The offset directions of "over" and "under" labels before they are made as long as the
// distance.
const TGVector kLabelUp{0, 10, 0};
const TGVector kLabelDown{0, -10, 0};

// Whether the series shows labels at all: a label place, and for labels from formulas a label
// text list linked to one.
bool LabelsShown(const CGSeries* series) {
    if (!series || series->LabelPlacement() == 0) return false;
    if (series->LabelKind() != kCommonLabelFormula) return true;
    CGValueList* texts = series->ValueList(kListTagLabelTexts);
    return texts && texts->Formula() != 0;
}

CGType* TypeOfLabelled(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}

// The chart type of a series whose labels a pass draws through the focus; null for none.
CGType* LabelledType(const CGFocus* focus, const CGSeries* series) {
    return focus && LabelsShown(series) ? TypeOfLabelled(series) : nullptr;
}

bool ShowsValues(const CGScaler* axis) {
    return axis && !(axis->Flags() & kLabelAxisNoValues);
}

// A value's number of a list, NaN when the entry is no number.
double NumberOf(CGValueList* list, int32_t index, CGScaler* axis) {
    double v = std::numeric_limits<double>::quiet_NaN();
    if (!list || list->GetNumAt(index, &v, axis) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// The number a label shows for the value: the height of its stack segment for a percentage
// label of a percentage-stacked axis outside full 3D, else the value itself.
double ShownValue(CGSeries* series, CGValueList* list, int32_t index, CGScaler* y) {
    CGContents* contents = series->Contents();
    const bool full3D = contents && (contents->DisplayFlags() & kDisplay3D);
    if (list && y && (y->Flags() & kLabelAxisPercentStack) == kLabelAxisPercentStack && !full3D &&
        (series->LabelKind() & kLabelPercentBit)) {
        double from = 0, to = 0;
        if (list->GetStackPosition(y, index, &from, &to) != 0) return to - from;
    }
    return NumberOf(list, index, y);
}

// What a label pass draws: the label texts, the spider legs that lead to them.
constexpr uint32_t kLabelWhatTexts = 0x1;
constexpr uint32_t kLabelWhatLegs = 0x2;
// The distance a leg's start keeps from a clipped value in place of a label's offset.
constexpr double kLegClippedDistance = 11.5;

uint16_t ModeOfLabelled(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->DisplayFlags() : 0;
}

// Whether the value has a leg drawn now: not while measuring or hit testing.
bool LegShown(const CGFocus* focus, const CGSeries* series, int32_t index) {
    return !focus->InTryState() && !focus->HitTesting() && series->GetSpiderLegs(index);
}

// While a label is laid out again for its leg: its outline goes to a shape of its own, which
// the leg reads, and the text to a collection, so that it is placed without being drawn twice.
class LabelOutline {
public:
    explicit LabelOutline(TGText* text)
        : text(text), outline(text->outline), collector(text->collector) {
        text->outline = &shape;
        text->collector = &collected;
    }
    ~LabelOutline() {
        text->outline = outline;
        text->collector = collector;
    }
    LabelOutline(const LabelOutline&) = delete;
    LabelOutline& operator=(const LabelOutline&) = delete;
    // Texts are drawn again; the outline laid out stays the text's until the end.
    void StopCollecting() { text->collector = collector; }

private:
    TGText* text;
    RShape* outline;
    RShape* collector;
    RShape shape;
    RShape collected{kShapePicture};
};

// The label's text colour: the fore colour with the label background flag, else the text
// background colour.
int16_t LabelColour(const CGSeries* series, int32_t index) {
    return (series->CommonFlags() & kCommonLabelBackFore) ? series->GetForeColor(index)
                                                          : series->GetTextBackColor(index);
}

// The text object of a label pass: the series' text style, the list's number format, the label
// colour and the label angle.
TGText LabelText(CGFocus* focus, const CGSeries* series, const CGValueList* values) {
    return TGText(focus, series->GetTextStyle(0, false), values ? values->PicFormat() : 0,
                  LabelColour(series, 0), kTGTextLabel, series->CommonProperties().labelAngle);
}

// The user's drag offset of a value's label, from its distance and angle (a turn is 1.0) to
// device units, y downwards.
TPoint DragOffset(const CGSeries* series, int32_t index) {
    int32_t distance = 0, angle = 0;
    series->GetLabelOffset(index, &distance, &angle);
    if (distance == 0) return TPoint(0, 0);
    const double a = angle / 65536.0 * 2 * std::numbers::pi;
    return TPoint(static_cast<Fixed>(std::lround(distance * std::cos(a))),
                  static_cast<Fixed>(-std::lround(distance * std::sin(a))));
}

// A value's own style and colour when the chart has per-value looks.
void TakeValueLook(TGText* text, const CGSeries* series, int32_t index, bool ownOnly) {
    if (!series->UsesSingleData(kLabelSingleData)) return;
    const int16_t format = text->numberFormat;
    text->SetTextStyle(series->GetTextStyle(index, ownOnly), &format);
    text->colour = LabelColour(series, index);
}

// The small-text index a label of the content shows instead of numbers (0: it shows numbers);
// *none is set when the content names a text the value does not have.
int32_t LabelSmallText(const CGSeries* series, int32_t index, bool* none) {
    *none = false;
    CGValueList* list = nullptr;
    switch (series->LabelKind()) {
    case kCommonLabelSeriesName:
        if (series->NamePart() > 0) return series->NamePart();
        *none = true;
        return 0;
    case kCommonLabelCategory: {
        CGContents* contents = series->Contents();
        list = contents ? contents->GetValueList(
                              series->IsOverlay() ? kListTagCategories2 : kListTagCategories, 0)
                        : nullptr;
        break;
    }
    case kCommonLabelFormula:
        list = series->ValueList(kListTagLabelTexts);
        break;
    default:
        return 0;
    }
    auto* texts = dynamic_cast<CGTextValueList*>(list);
    const int32_t part = texts ? texts->GetSTTextIndex(index) : 0;
    if (part <= 0) *none = true;
    return part;
}

// Draws or erases one label: a small text, else the shown numbers (x, y and z, in that order,
// each with its own list) set into the label patterns.
bool ShowLabel(TGText* text, const CGSeries* series, int32_t index, const TGVector& at,
               const double* x, const double* y, const double* z, CGValueList* xList,
               CGValueList* yList, CGValueList* zList, bool erase) {
    if (!text || !series || series->LabelPlacement() == 0) return true;
    bool none = false;
    if (const int32_t part = LabelSmallText(series, index, &none); part > 0)
        return erase ? text->InvalidateSTIndex(at, part) : text->DrawSTIndex(at, part);
    if (none || !y || std::isnan(*y)) return true;
    double values[CGSeries::kMaxLabelValues];
    CGValueList* lists[CGSeries::kMaxLabelValues];
    int count = 0;
    const auto add = [&](const double* v, CGValueList* list) {
        if (!v || std::isnan(*v)) return;
        values[count] = *v;
        lists[count++] = list;
    };
    add(x, xList);
    add(y, yList);
    add(z, zList);
    int32_t formatA = 0, formatB = 0;
    TempRef<CStr> label;
    label.Attach(
        series->MakeValueLabel(text->focus, count, values, count, lists, &formatA, &formatB));
    // Without the module's patterns or a format list the number is shown as the focus formats it.
    if (!label.Get()) return erase ? text->InvalidateNumber(at, *y) : text->DrawNumber(at, *y);
    if (erase) return text->InvalidateString(at, label.Get());
    return count == 1 ? text->DrawString(at, label.Get(), formatA, formatB)
                      : text->DrawString(at, label.Get());
}

// The category name of the value (the series' own category list), null without one.
CStr* NewCategoryName(const CGSeries* series, int32_t index) {
    CGContents* contents = series->Contents();
    CGValueList* names =
        contents ? contents->GetValueList(
                       series->IsOverlay() ? kListTagCategories2 : kListTagCategories, 0)
                 : nullptr;
    CStr* name = names ? names->GetTextAt(index, nullptr, 0) : nullptr;
    if (name && name->ByteLength() == 0) {
        name->Release();
        return nullptr;
    }
    return name;
}

// Draws or erases a label of a category name with the value (or share): the number as a label
// shows it, joined to the name by the chart type's pattern; the number alone without a name.
bool ShowNamedLabel(TGText* text, const CGSeries* series, int32_t index, const TGVector& at,
                    double* value, CGValueList* list, bool erase) {
    TempRef<CStr> name;
    name.Attach(NewCategoryName(series, index));
    if (!name.Get() || !value || std::isnan(*value))
        return ShowLabel(text, series, index, at, nullptr, value, nullptr, nullptr, list, nullptr,
                         erase);
    CGValueList* lists[1] = {list};
    TempRef<CStr> number;
    number.Attach(series->MakeValueLabel(text->focus, 1, value, 1, lists, nullptr, nullptr));
    if (!number.Get()) {
        // Without the module's patterns or a format list, the number as the focus writes it.
        TempRef<CStr> plain;
        plain.Attach(text->focus ? text->focus->NumberString(*value, text) : nullptr);
        number.Assign(plain.Get());
    }
    CGType::AddValueLabelName(name.Get(), number.Get());
    return erase ? text->InvalidateString(at, name.Get()) : text->DrawString(at, name.Get());
}

} // namespace

// ---- the standard displayer ----

void CGStdDisplayer::DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind,
                                 uint32_t what, RShape* shape) {
    if (what & (kLabelWhatTexts | kLabelWhatLegs))
        Labels(focus, first, last, hiliteKind, shape, false, what);
}

void CGStdDisplayer::InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last, uint32_t what,
                                       RShape* shape) {
    if (what & kLabelWhatTexts)
        Labels(focus, first, last, kTGTextOutlineInvalidate, shape, true, kLabelWhatTexts);
}

void CGStdDisplayer::Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind,
                            RShape* shape, bool erase, uint32_t what) {
    CGSeries* series = Series();
    CGType* type = LabelledType(focus, series);
    if (!type) return;
    CGScaler* x = type->Axis(1);
    CGScaler* y = type->Axis(2);
    CGScaler* z = type->Axis(3);
    const uint32_t features = Features();
    const uint32_t viewId = focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
    const TGQuader* box = focus->ViewCache() ? &focus->ViewCache()->box : nullptr;
    CGValueList* values = ValueList();
    TGText text = LabelText(focus, series, values);
    text.outline = shape;
    const bool showX = ShowsValues(x) && XValueList();
    const bool showZ = ShowsValues(z) && ZValueList();

    // The face of the series' depth slab that faces the viewer: -d in front, +d behind.
    TGVector d;
    double side = 0;
    TGStdDisplayerCache record;
    if (!(features & kDispLineSeries) && !showZ && GetCacheAt(focus, first, &record)) {
        d.Scale(series->GetIteratorZ(viewId), z ? HalfDepthFactor(z->ClusterGap()) : 0.5);
        TGVector p, a, b;
        p.Dif(record.top, d);
        if (focus->CanDisp(p, a.Sum(p, kLabelUp), b.Sum(p, TGVector{10, 0, 0}))) {
            side = -1;
        } else {
            p.SumAndScale(p, d, 2.0);
            if (focus->CanDisp(p, a.Sum(p, TGVector{10, 0, 0}), b.Sum(p, kLabelUp))) side = 1;
        }
    }
    const CGView3DParam* view = focus->ViewParam();
    const bool cutMode =
        view && (view->Flags() & (kView3DCutBlack | kView3DDrawingBox)) == kView3DCutBlack;
    const uint32_t place = series->LabelPlacement();
    bool clipped = false;
    bool directionSet = false;
    TGVector lastDirection;

    for (int32_t i = first; i <= last; ++i) {
        if (!(what & kLabelWhatTexts) && (erase || !LegShown(focus, series, i))) continue;
        TakeValueLook(&text, series, i, false);
        text.SetOffset(DragOffset(series, i));
        if (!type->DataPointInChart(focus, series, i) || !GetCacheAt(focus, i, &record)) continue;
        bool over = false, under = false, wasClipped = clipped;
        TGVector at = record.top;
        switch (place) {
        case kLabelOver:
            over = true;
            break;
        case kLabelUnder:
            under = true;
            break;
        case kLabelMiddle:
            if (features & kLabelMiddle) {
                TGVector top = record.top, base = record.base;
                clipped = box && (top.LimitCheckTB(*box) || base.LimitCheckTB(*box));
                if (clipped) top.Limit(*box), base.Limit(*box);
                at.SumAndScale(top, base, 0.5);
            } else {
                over = true;
            }
            break;
        case kLabelNearAxis:
            over = true;
            if (features & kLabelNearAxis) at = record.base;
            break;
        default:
            break;
        }
        if (box && place != kLabelMiddle) clipped = at.LimitCheck(*box);
        const bool clipChanged = clipped != wasClipped;
        if (over || under) {
            const bool belowBase = record.top.y < record.base.y;
            const TGVector& direction = (over != belowBase) ? kLabelUp : kLabelDown;
            if (!directionSet || !direction.Equal(lastDirection) || clipChanged) {
                const double m = kLabelDistance + (clipped && cutMode ? kLabelClippedExtra : 0.0);
                text.SetOffsetDir(direction, CgToFixed(m));
                lastDirection = direction;
                directionSet = true;
            }
        }
        double value = ShownValue(series, values, i, y);
        double xValue = showX ? NumberOf(XValueList(), i, x) : 0;
        double zValue = showZ ? NumberOf(ZValueList(), i, z) : 0;
        double* xShown = showX && !std::isnan(xValue) ? &xValue : nullptr;
        double* zShown = showZ && !std::isnan(zValue) ? &zValue : nullptr;
        if (side != 0) at.SumAndScale(at, d, side);
        if (clipped && box) at.Limit(*box);
        text.hiliteKind = static_cast<int8_t>(hiliteKind);
        if (what & kLabelWhatTexts) {
            // A hit on the label names it.
            if (!erase) CGSeries::SetGFocusSeriesIndex(focus, i);
            if (erase)
                InvalidateText(&text, i, at, &value, xShown, zShown);
            else
                DrawText(&text, i, at, &value, xShown, zShown);
            continue;
        }
        // The leg's anchor and the offset its start takes, by the leg's own place.
        const uint32_t legPlace = series->GetSpiderLegsPos(i) & kDispLabelBits;
        TGVector anchor = record.top, offset{0, 0, 0};
        switch (legPlace) {
        case kLabelOver:
        case kLabelUnder:
            if (legPlace == place) {
                offset = text.OffsetVector();
            } else if (place == kLabelOver || place == kLabelUnder) {
                offset.Scale(text.OffsetVector(), -1.0);
            } else {
                const double m = clipped ? kLegClippedDistance : kLabelDistance;
                const bool up = (legPlace == kLabelUnder) == (record.top.y > record.base.y);
                offset = TGVector{0, up ? m : -m, 0};
            }
            break;
        case kLabelAt:
            break;
        case kLabelMiddle:
            if (features & kLabelMiddle) {
                TGVector top = record.top, base = record.base;
                if (box && (top.LimitCheckTB(*box) || base.LimitCheckTB(*box)))
                    top.Limit(*box), base.Limit(*box);
                anchor.SumAndScale(top, base, 0.5);
            }
            break;
        case kLabelNearAxis:
            if (features & kLabelNearAxis) anchor = record.base;
            break;
        default:
            continue; // a leg without a place has no anchor
        }
        if (side != 0 && (ModeOfLabelled(series) & (kDisplay2D | kDisplay2DDepth)))
            anchor.SumAndScale(anchor, d, side);
        if (box && anchor.LimitCheck(*box)) anchor.Limit(*box);
        LabelOutline outline(&text);
        DrawText(&text, i, at, &value, xShown, zShown);
        outline.StopCollecting();
        DrawSpiderLegToLabel(focus, &text, anchor, offset, i);
    }
}

bool CGStdDisplayer::DrawText(TGText* text, int32_t index, const TGVector& at, double* y, double* x,
                              double* z) {
    return ShowLabel(text, Series(), index, at, x, y, z, XValueList(), ValueList(), ZValueList(),
                     false);
}

bool CGStdDisplayer::InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                                    double* x, double* z) {
    return ShowLabel(text, Series(), index, at, x, y, z, XValueList(), ValueList(), ZValueList(),
                     true);
}

void CGStdDisplayer::GetLabelOffsetDirection(CGFocus* focus, int32_t index, TPoint* direction,
                                             uint32_t* below) {
    if (below) *below = 0;
    TGStdDisplayerCache record;
    if (!focus || index <= 0 || !GetCacheAt(focus, index, &record)) {
        if (direction) *direction = TPoint(0, IntToFixed(-1));
        return;
    }
    if (below && record.top.y < record.base.y) *below = 1;
    if (!direction) return;
    TPoint top, base;
    focus->TransAllDot(&top, &record.top);
    focus->TransAllDot(&base, &record.base);
    *direction = TPoint(top.x - base.x, top.y - base.y);
    if (direction->x == 0 && direction->y == 0) {
        CGType* type = TypeOfLabelled(Series());
        *direction =
            type && type->IsPlainBaseKind() ? TPoint(IntToFixed(1), 0) : TPoint(0, IntToFixed(-1));
    }
}

// ---- the XY 2D displayer ----

void CGStdXY2DDisplayer::DrawLabelAt(CGFocus* focus, int32_t first, int32_t last,
                                     uint8_t hiliteKind, uint32_t what, RShape* shape) {
    if (what & (kLabelWhatTexts | kLabelWhatLegs))
        Labels(focus, first, last, hiliteKind, shape, false, what);
}

void CGStdXY2DDisplayer::InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last,
                                           uint32_t what, RShape* shape) {
    if (what & kLabelWhatTexts)
        Labels(focus, first, last, kTGTextOutlineInvalidate, shape, true, kLabelWhatTexts);
}

void CGStdXY2DDisplayer::Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind,
                                RShape* shape, bool erase, uint32_t what) {
    CGSeries* series = Series();
    CGType* type = LabelledType(focus, series);
    if (!type) return;
    CGScaler* x = type->Axis(1);
    CGScaler* y = type->Axis(2);
    CGValueList* values = ValueList();
    TGText text = LabelText(focus, series, values);
    text.outline = shape;
    const bool showX = ShowsValues(x) && XValueList();
    const uint32_t place = series->LabelPlacement();
    if (place == kLabelOver)
        text.SetOffsetDir(kLabelUp, CgToFixed(kLabelDistance));
    else if (place == kLabelUnder || place == kLabelNearAxis)
        text.SetOffsetDir(kLabelDown, CgToFixed(kLabelDistance));
    TGVector point;
    for (int32_t i = first; i <= last; ++i) {
        if (!(what & kLabelWhatTexts) && (erase || !LegShown(focus, series, i))) continue;
        TakeValueLook(&text, series, i, true);
        text.SetOffset(DragOffset(series, i));
        if (!GetCacheAt(focus, i, &point)) continue;
        double value = ShownValue(series, values, i, y);
        double xValue = showX ? NumberOf(XValueList(), i, y) : 0;
        double* xShown = showX && !std::isnan(xValue) ? &xValue : nullptr;
        text.hiliteKind = static_cast<int8_t>(hiliteKind);
        if (what & kLabelWhatTexts) {
            if (!erase) CGSeries::SetGFocusSeriesIndex(focus, i);
            if (erase)
                InvalidateText(&text, i, point, &value, xShown);
            else
                DrawText(&text, i, point, &value, xShown);
            continue;
        }
        // The leg starts at the point, moved as the label is when both lie on one side.
        const uint32_t legPlace = series->GetSpiderLegsPos(i) & kDispLabelBits;
        const bool legUnder = legPlace == kLabelUnder || legPlace == kLabelNearAxis;
        TGVector anchor = point, offset{0, 0, 0};
        if ((legPlace == kLabelOver && place == kLabelOver) || (legUnder && place == kLabelUnder))
            offset = text.OffsetVector();
        else if ((legPlace == kLabelOver && place == kLabelUnder) ||
                 (legUnder && place == kLabelOver))
            offset.Scale(text.OffsetVector(), -1.0);
        LabelOutline outline(&text);
        DrawText(&text, i, point, &value, xShown);
        outline.StopCollecting();
        DrawSpiderLegToLabel(focus, &text, anchor, offset, i);
    }
}

bool CGStdXY2DDisplayer::DrawText(TGText* text, int32_t index, const TGVector& at, double* y,
                                  double* x) {
    return ShowLabel(text, Series(), index, at, x, y, nullptr, XValueList(), ValueList(), nullptr,
                     false);
}

bool CGStdXY2DDisplayer::InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                                        double* x) {
    return ShowLabel(text, Series(), index, at, x, y, nullptr, XValueList(), ValueList(), nullptr,
                     true);
}

// ---- the pie displayer ----

namespace {

// How far out a "middle" and a "near the axis" label sit between the segment's pulled-out
// centre and its rim point.
constexpr double kPieLabelMiddlePart = 1 / 1.5;
constexpr double kPieLabelNearAxisPart = 0.4;

// The point at the part of the way from the pulled-out centre to the rim point, in the plane
// of the pie (its depth kept).
TGVector PiePartWayOut(const TGVector& rim, double pullOut, double part) {
    const double length = std::hypot(rim.x, rim.y);
    if (length <= 0) return rim;
    const double scale = (pullOut + part * (length - pullOut)) / length;
    return TGVector{rim.x * scale, rim.y * scale, rim.z};
}

// The sum of the present values of the series (the whole the shares are of).
double PieSum(CGValueList* values, CGScaler* axis) {
    double sum = 0;
    const int32_t n = values ? values->Count() : 0;
    for (int32_t i = 1; i <= n; ++i)
        if (const double v = NumberOf(values, i, axis); std::isfinite(v)) sum += std::fabs(v);
    return sum;
}

} // namespace

void CGPieDisplayer::DrawLabelAt(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind,
                                 uint32_t what, RShape* shape) {
    if (what & (kLabelWhatTexts | kLabelWhatLegs))
        Labels(focus, first, last, hiliteKind, shape, false, what);
}

void CGPieDisplayer::InvalidateLabelAt(CGFocus* focus, int32_t first, int32_t last, uint32_t what,
                                       RShape* shape) {
    if (what & kLabelWhatTexts)
        Labels(focus, first, last, kTGTextOutlineInvalidate, shape, true, kLabelWhatTexts);
}

TGVector CGPieDisplayer::LabelPoint(CGFocus* focus, const TGVector& cached, int32_t index,
                                    uint32_t place, TGText* text) {
    const uint32_t features = Features();
    const double pullOut = PullOutAt(index);
    if (place == kLabelMiddle && (features & kLabelMiddle))
        return PiePartWayOut(cached, pullOut, kPieLabelMiddlePart);
    if (place == kLabelNearAxis && (features & kLabelNearAxis))
        return PiePartWayOut(cached, pullOut, kPieLabelNearAxisPart);
    if (place != kLabelOver) return cached;
    // The chart type's label distance (points) in chart units. The label's point lies that far
    // beyond the rim, and the text, centred on its point, leaves it by as much again outwards,
    // so that a label's box stands clear of the rim.
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    CGType* type = contents ? contents->GetType() : nullptr;
    const CGView3DParam* view = focus ? focus->ViewParam() : nullptr;
    const double scale = view && view->XScale() > 0 ? view->XScale() : 1.0;
    const double distance =
        (type ? double(type->PieLabelDistance()) / 65536.0 : kLabelDistance) / scale;
    const auto lengthened = [distance](TGVector v) {
        const double length = std::hypot(v.x, v.y);
        if (length <= 0) return v;
        const double f = (length + distance) / length;
        return TGVector{v.x * f, v.y * f, v.z};
    };
    const TGVector d = DepthVector();
    if (d.x == 0 && d.y == 0 && d.z == 0) {
        // Flat: the label leaves the rim outwards from the centre.
        const TGVector p = lengthened(cached);
        if (text) text->SetOffsetDir(TGVector{p.x, p.y, 0}, CgToFixed(distance));
        return p;
    }
    // With depth: from the middle of the rim's side, then to the face that lies farther out as
    // the chart is seen.
    TGVector p = cached;
    p.y += d.y / 2;
    p = lengthened(p);
    if (text) text->SetOffsetDir(TGVector{p.x, p.y, 0}, CgToFixed(distance));
    TGVector q1 = cached, q2 = cached, centre{0, 0, 0};
    q2.x += d.x, q2.y += d.y, q2.z += d.z;
    TPoint a, b, c;
    focus->TransAllDot(&a, &q1);
    focus->TransAllDot(&b, &q2);
    focus->TransAllDot(&c, &centre);
    const double far1 = std::hypot(double(a.x - c.x), double(a.y - c.y));
    const double far2 = std::hypot(double(b.x - c.x), double(b.y - c.y));
    p.y += far2 > far1 ? d.y / 2 : -d.y / 2;
    return p;
}

void CGPieDisplayer::Labels(CGFocus* focus, int32_t first, int32_t last, uint8_t hiliteKind,
                            RShape* shape, bool erase, uint32_t what) {
    CGSeries* series = Series();
    CGType* type = LabelledType(focus, series);
    if (!type || !type->IsSeriesInDisplay(series)) return;
    CGScaler* axis = type->Axis(2);
    CGValueList* values = ValueList();
    TGText text = LabelText(focus, series, values);
    text.outline = shape;
    const uint32_t place = series->LabelPlacement();
    const uint32_t kind = series->LabelKind();
    const bool shares = kind == kCommonLabelPercent || kind == kCommonLabelPercentCategory;
    // The category name stands with the value or with the share.
    const bool named = kind == kCommonLabelValueCategory || kind == kCommonLabelPercentCategory;
    const double sum = shares ? PieSum(values, axis) : 0;
    TGVector cached;
    for (int32_t i = first; i <= last; ++i) {
        if (!(what & kLabelWhatTexts) && (erase || !LegShown(focus, series, i))) continue;
        TakeValueLook(&text, series, i, false);
        text.SetOffset(DragOffset(series, i));
        if (!GetCacheAt(focus, i, &cached) || std::isnan(cached.x)) continue;
        double value = NumberOf(values, i, axis);
        if (std::isnan(value)) continue; // a value that is no number has no label
        if (shares) value = sum > 0 ? std::fabs(value) / sum * 100.0 : 0.0;
        const TGVector at = LabelPoint(focus, cached, i, place, &text);
        text.hiliteKind = static_cast<int8_t>(hiliteKind);
        const auto show = [&](bool erasing) {
            if (named) return ShowNamedLabel(&text, series, i, at, &value, values, erasing);
            return ShowLabel(&text, series, i, at, nullptr, &value, nullptr, nullptr, values,
                             nullptr, erasing);
        };
        if (what & kLabelWhatTexts) {
            if (!erase) CGSeries::SetGFocusSeriesIndex(focus, i);
            show(erase);
            continue;
        }
        // The leg starts where a label of the leg's own place would sit.
        const uint32_t legPlace = series->GetSpiderLegsPos(i) & kDispLabelBits;
        TGVector anchor = LabelPoint(focus, cached, i, legPlace, nullptr);
        TGVector offset{0, 0, 0};
        if (legPlace == kLabelOver) offset = text.OffsetVector();
        LabelOutline outline(&text);
        show(false);
        outline.StopCollecting();
        DrawSpiderLegToLabel(focus, &text, anchor, offset, i);
    }
}

void CGPieDisplayer::GetLabelOffsetDirection(CGFocus* focus, int32_t index, TPoint* direction,
                                             uint32_t* below) {
    if (below) *below = 0;
    if (!direction) return;
    TGVector cached;
    if (!focus || index == 0 || !GetCacheAt(focus, index, &cached) || std::isnan(cached.x)) {
        *direction = TPoint(0, IntToFixed(-1));
        return;
    }
    TGVector centre{0, 0, 0};
    TPoint at, origin;
    focus->TransAllDot(&at, &cached);
    focus->TransAllDot(&origin, &centre);
    *direction = TPoint(at.x - origin.x, at.y - origin.y);
}
