/*
 * Draws a chart series as a line through its values and answers the colours and properties of such
 * a series, for category, XY and XYZ charts. MakeCacheAt turns one value into a record of scaled
 * positions, with a NaN in top.x when there is nothing to draw. DisplayAllAtOnce has the records
 * built, collects the points into one polyline, clips it and hands it to the focus. The three
 * classes form a chain in which XY adds the x list and XYZ the z list, and each passes what it
 * does not handle to its parent. Colours, symbol style and flags live in the series' common
 * properties, not here.
 */
#include "extensions/Chartwork/displayers/line_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/clip_box.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <cmath>
#include <limits>

namespace {

// A line: geometry kind 2, a line series, symbols, drop lines in x and y, one that may shift
// left; no middle or near-axis labels.
constexpr uint32_t kLineClearedFeatures = 0x8000 | 0x2000 | kLabelMiddle | kLabelNearAxis;
constexpr uint32_t kLineNewFeatures = 0x4A8D;
// The stacked value axis and the modes that stack.
constexpr uint32_t kLineAxisStacked = 0x2000020;
// A test against this mask asks for any one of the modes, while the axis mask above must match in
// both bits. Full 3D is not in it, so lines there are not stacked.
constexpr uint16_t kLineModesStacking = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;
// The label positions a line moves over the value, and the label contents an XY line has no
// use for outside a category chart (the value stays).
constexpr uint32_t kLineLabelsMoved = kLabelMiddle | kLabelNearAxis;
// The top digit D is binary 1101, so clearing this mask takes three of the four highest bits and
// leaves 0x20000000 as it was.
constexpr uint32_t kLineXYLabelKinds = 0xD0000000;
// The chart box the line is clipped to: the flat modes a little beyond it.
constexpr double kLineClipFlat = 110.0;
constexpr double kLineClip3D = 100.0;
// The colour flags a line's fore colour answers beside its automatic style, those of its label
// background (with the fore colour behind the label), and of a sub-part it has no colour for.
constexpr uint8_t kLineForeFlags = 0x13;
constexpr uint8_t kLineTextBackFlags = 0x91;
// With this flag the label background answers 0x91 | 0x04 = 0x95. SetColor reads the same bit
// back, so the two must agree.
constexpr uint8_t kLineTextBackForeFlag = 0x04;
constexpr uint8_t kLineNoColourFlags = 0x20;
// The style bits a caller of SetColor may change; the others in autoStyle stay as the series has
// them.
constexpr uint8_t kLineCallerStyleBits = 0x0C;
// The symbol style's placement and size bits.
constexpr uint16_t kLineSymbolPlacementKeep = 0xFFF0;
constexpr uint16_t kLineSymbolSizeBits = 0x1F00;
// The complement of the size bits: 0x1F00 selects them for reading, 0xE0FF keeps everything else
// when writing. Change both together.
constexpr uint16_t kLineSymbolSizeKeep = 0xE0FF;
constexpr uint32_t kLineListTagZ = 0x16B483A;
constexpr int32_t kLineNotUnderstood = static_cast<int32_t>(0x8007D118);

// Without an axis or a scaling the value passes through unscaled, so a caller need not test for
// either.
double LineScale(CGScaler* axis, double value, uint32_t viewId) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, viewId) : value;
}
uint32_t LineViewId(const CGFocus* focus) {
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
CGType* LineTypeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}
// Answers 0 without contents, so every test for a mode bit fails and code that chooses by mode
// takes its last branch.
uint16_t LineModeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->DisplayFlags() : 0;
}
// A line record whose value is not drawn.
void MarkMissing(TGStdDisplayerCache* record) {
    // Marks top.x alone; the other coordinates may still hold numbers. NaN is unequal even to
    // itself, so a reader must test with isnan and not with ==. Adding to top.x later leaves it
    // NaN, so the mark cannot be lost that way.
    record->top.x = std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TClass CGLineDisplayer::sClass(kCGLineDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                               &CGLineDisplayer::RegisterClass);
TClass CGLineXYDisplayer::sClass(kCGLineXYDisplayerClassTag, kCGLineDisplayerClassTag, 0,
                                 &CGLineXYDisplayer::RegisterClass);
TClass CGLineXYZDisplayer::sClass(kCGLineXYZDisplayerClassTag, kCGLineXYDisplayerClassTag, 0,
                                  &CGLineXYZDisplayer::RegisterClass);

void CGLineDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGLineDisplayer>(&sClass);
}
void CGLineXYDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGLineXYDisplayer>(&sClass);
}
void CGLineXYZDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGLineXYZDisplayer>(&sClass);
}

// The base constructor sets its own features first; the line then takes some away and adds its
// own. Clearing before adding matters if a bit is ever put in both masks: it would end up set.
CGLineDisplayer::CGLineDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    SetFeatures((Features() & ~kLineClearedFeatures) | kLineNewFeatures);
}
// Sets no line features, unlike the constructor above: what the base makes of the item stands.
CGLineDisplayer::CGLineDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

CGLineXYDisplayer::CGLineXYDisplayer(const CObject* owner, CGContents* contents)
    : CGLineDisplayer(owner, contents) {}
CGLineXYDisplayer::CGLineXYDisplayer(const RItem& item, TClassInstanceSize size)
    : CGLineDisplayer(item, size) {}

CGLineXYZDisplayer::CGLineXYZDisplayer(const CObject* owner, CGContents* contents)
    : CGLineXYDisplayer(owner, contents) {
    // Runs after the line's constructor has set its features, so the bit is added to them and not
    // overwritten.
    SetFeatures(Features() | kDispDropLines);
}
CGLineXYZDisplayer::CGLineXYZDisplayer(const RItem& item, TClassInstanceSize size)
    : CGLineXYDisplayer(item, size) {}

CObject* CGLineDisplayer::Clone(TClonePB* pb) {
    // The most derived Clone runs first and makes the object of its own class, then passes pb up
    // so that each parent can do its share. The parents make the same test, so it has to fail once
    // pb->result is set; otherwise a parent would replace the object with one of its own class.
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGLineDisplayer(pb->destination, contents);
    return CGStdDisplayer::Clone(pb);
}
CObject* CGLineXYDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGLineXYDisplayer(pb->destination, contents);
    return CGLineDisplayer::Clone(pb);
}
CObject* CGLineXYZDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGLineXYZDisplayer(pb->destination, contents);
    return CGLineXYDisplayer::Clone(pb);
}

// The sub-part a colour call names (0 without a part code).
static uint32_t LineSubPart(const TValue* part) {
    // A missing part and one that cannot be read both give 0, which the colour calls treat as the
    // line itself.
    TGSel sel;
    return part && TGSel::From(part, &sel) ? sel.element : 0;
}

// The result is the colour, and where, if given, receives the address of the field in the series,
// so writing through it changes the series directly. It is left untouched for the label
// background, for an unknown sub-part and without a series, so the caller should set it
// beforehand.
int16_t CGLineDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    if (ioFlags) *ioFlags = 0;
    CGSeries* series = Series();
    if (!series) return 0;
    TCommonProperties& common = series->CommonProperties();
    switch (LineSubPart(part)) {
    case 0:
    case kCgSubPartBack:
        // The line's figure colour is its fore colour (the base answers the back colour there).
        if (where) *where = &common.foreColor;
        // The series' automatic style is merged with the fixed flags: a style of 0x04 answers 0x04
        // | 0x13 = 0x17.
        if (ioFlags) *ioFlags = static_cast<uint8_t>(common.autoStyle | kLineForeFlags);
        return common.foreColor;
    // Fore and back are exchanged for a line: the back sub-part answers foreColor above, so this
    // one answers backColor. Its flags stay 0.
    case kCgSubPartFore:
        if (where) *where = &common.backColor;
        return common.backColor;
    case kCgSubPartExtra:
        if (where) *where = &common.extraColor;
        return common.extraColor;
    case kCgSubPartTextBack:
        if (ioFlags)
            *ioFlags = (common.seriesFlags & kCommonLabelBackFore)
                           ? uint8_t(kLineTextBackFlags | kLineTextBackForeFlag)
                           : kLineTextBackFlags;
        return common.textBackColor;
    default:
        if (ioFlags) *ioFlags = kLineNoColourFlags;
        return 0;
    }
}

// Changes the line's own colour and the label background; a call for another sub-part does
// nothing.
void CGLineDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    CGSeries* series = Series();
    if (!series) return;
    TCommonProperties& common = series->CommonProperties();
    switch (LineSubPart(part)) {
    case 0:
    case kCgSubPartBack:
        // Takes just the caller's two style bits: with autoStyle 0x13 and flags 0x08 the result is
        // 0x1B. Bits outside 0x0C in flags are dropped.
        common.autoStyle = static_cast<uint8_t>((common.autoStyle & ~kLineCallerStyleBits) |
                                                (flags & kLineCallerStyleBits));
        if (colour != common.foreColor) series->SetForeColor(0, colour);
        // Done even when the colour is the same, because the style bits may have changed on their
        // own. It comes last so that it sees both the new style and the new colour.
        series->ActualiseForeColor(series->AutoColourPosition());
        break;
    case kCgSubPartTextBack:
        // The flag is stored whether or not the colour differs; the setter below is called for a
        // real change of colour.
        if (flags & kLineTextBackForeFlag)
            common.seriesFlags |= kCommonLabelBackFore;
        else
            common.seriesFlags &= ~kCommonLabelBackFore;
        if (colour != common.textBackColor) series->SetTextBackColor(0, colour);
        break;
    default:
        break;
    }
}

int32_t CGLineDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    CGSeries* series = Series();
    // The feature the property depends on. 0 means the tag is not one of the line's and goes to
    // the base; otherwise the property is refused when the feature is off, as it can be in a
    // derived displayer.
    const uint32_t needs = tag == kPropCgLineSeries ? kDispLineSeries
                           : tag == kPropCgSymbolShape || tag == kPropCgSymbolPlacement ||
                                   tag == kPropCgSymbolSize || tag == kPropCgSymbolNumber
                               ? kDispSymbols
                               : 0;
    if (!needs) return CGStdDisplayer::GetProperty(tag, out, parameter, flag);
    if (!(Features() & needs) || !series) return kStatusPropertyRefused;
    TCommonProperties& common = series->CommonProperties();
    switch (tag) {
    case kPropCgLineSeries:
        if (out) out->Set(kTypeBoolean, (common.seriesFlags & kCommonLineSeries) ? 1u : 0u);
        return 0;
    case kPropCgSymbolShape: {
        uint32_t code = static_cast<uint32_t>(common.symbolIndex);
        // The last argument gives the direction: true fills the TValue from the code, false, as in
        // SetProperty, reads the code from the TValue. For this property a null out just asks
        // whether it is available.
        if (out && !ReadPropValueSymbolShape(out, &code, true)) return kLineNotUnderstood;
        return 0;
    }
    case kPropCgSymbolNumber: {
        // The number stands for shape and size together, so both are passed.
        const uint16_t size = static_cast<uint16_t>(common.symbolStyle & kLineSymbolSizeBits);
        ReadPropValueSymbol(series, out, &common.symbolIndex, &size, true);
        return 0;
    }
    case kPropCgSymbolPlacement: {
        // Placement has a meaning in full 3D alone, so it is refused in the other modes.
        if (!(LineModeOf(series) & kDisplay3D)) return kStatusPropertyRefused;
        // Inverting the keep mask leaves the low four bits: a style of 0x0503 gives placement 3.
        uint16_t code = static_cast<uint16_t>(common.symbolStyle & ~kLineSymbolPlacementKeep);
        if (out && !ReadPropValuePlacement(out, &code, true)) return kLineNotUnderstood;
        return 0;
    }
    default: {
        // The size code is used in place, without a shift: a style of 0x0503 gives 0x0500. Just
        // the symbol size can arrive here, as the test on needs has sent other tags to the base.
        uint16_t code = static_cast<uint16_t>(common.symbolStyle & kLineSymbolSizeBits);
        if (out && !ReadPropValueSymbolSize(out, &code, true)) return kLineNotUnderstood;
        return 0;
    }
    }
}

int32_t CGLineDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGSeries* series = Series();
    const uint32_t needs = tag == kPropCgLineSeries ? kDispLineSeries
                           : tag == kPropCgSymbolShape || tag == kPropCgSymbolPlacement ||
                                   tag == kPropCgSymbolSize || tag == kPropCgSymbolNumber
                               ? kDispSymbols
                               : 0;
    if (!needs) return CGStdDisplayer::SetProperty(tag, value, parameter);
    if (!(Features() & needs) || !series) return kCgNotOffered;
    // Tested after the base has had its tags, so a null value for one of those is the base's to
    // judge.
    if (!value) return kLineNotUnderstood;
    TCommonProperties& common = series->CommonProperties();
    switch (tag) {
    case kPropCgLineSeries:
        return ReadPropValueMask(value, &common.seriesFlags, kCommonLineSeries);
    case kPropCgSymbolShape: {
        // The readers take a TValue they may change, and value is const, so each case works on a
        // copy.
        TValue copy(*value);
        uint32_t code = 0;
        if (!ReadPropValueSymbolShape(&copy, &code, false)) return kLineNotUnderstood;
        return ReadPropValueTIndex(static_cast<int32_t>(code), &common.symbolIndex,
                                   kCommonSymbolCycling, gSymbol.KindCount());
    }
    case kPropCgSymbolNumber: {
        // Posted as the shape and size changes it stands for, which undo together.
        TValue copy(*value);
        // Scratch variables: the common properties are not written here, since the changes are
        // posted through the series passed along.
        int32_t shape = 0;
        uint16_t size = 0;
        ReadPropValueSymbol(series, &copy, &shape, &size, false);
        return 0;
    }
    case kPropCgSymbolPlacement: {
        TValue copy(*value);
        uint16_t code = 0;
        if (!ReadPropValuePlacement(&copy, &code, false)) return kLineNotUnderstood;
        // The mask names the bits that stay: 0x0503 & 0xFFF0 keeps 0x0500, so a new placement of 1
        // gives 0x0501 and the size survives.
        return ReadPropValue2Mask(code, &common.symbolStyle, kLineSymbolPlacementKeep);
    }
    default: {
        TValue copy(*value);
        uint16_t code = 0;
        if (!ReadPropValueSymbolSize(&copy, &code, false)) return kLineNotUnderstood;
        return ReadPropValue2Mask(code, &common.symbolStyle, kLineSymbolSizeKeep);
    }
    }
}

int32_t CGLineXYDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // The x list's formula is answered here and everything else goes to the line, so an XYZ
    // displayer reaches this through its own fallback.
    if (tag == kListTagSeriesX) return CGStdGetListFormula(this, tag, out, parameter);
    return CGLineDisplayer::GetProperty(tag, out, parameter, flag);
}
int32_t CGLineXYDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kListTagSeriesX) return CGStdSetListFormula(this, tag, value, parameter);
    return CGLineDisplayer::SetProperty(tag, value, parameter);
}
int32_t CGLineXYZDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kLineListTagZ) return CGStdGetListFormula(this, tag, out, parameter);
    return CGLineXYDisplayer::GetProperty(tag, out, parameter, flag);
}
int32_t CGLineXYZDisplayer::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (tag == kLineListTagZ) return CGStdSetListFormula(this, tag, value, parameter);
    return CGLineXYDisplayer::SetProperty(tag, value, parameter);
}

// Needs both the series' own flag and the displayer's feature, so a displayer without the feature
// draws no line whatever the series has stored.
bool CGLineDisplayer::DrawsLine() const {
    CGSeries* series = Series();
    return series && (series->CommonFlags() & kCommonLineSeries) && (Features() & kDispLineSeries);
}

void CGLineDisplayer::AdaptSeriesToDisplayer() {
    CGSeries* series = Series();
    // Positions a line does not offer are replaced by the one over the value; the other placement
    // bits are kept, and a series without these positions is not touched.
    if (!series || !(series->LabelPlacement() & kLineLabelsMoved)) return;
    series->SetLabelPlacement((series->LabelPlacement() & ~kLineLabelsMoved) | kLabelOver);
}

void CGLineXYDisplayer::AdaptSeriesToDisplayer() {
    CGLineDisplayer::AdaptSeriesToDisplayer();
    CGSeries* series = Series();
    CGType* type = LineTypeOf(series);
    // In a category chart the label contents stay as they are.
    if (!series || !type || type->IsCategoryChart()) return;
    series->CommonProperties().seriesFlags &= ~kLineXYLabelKinds;
}

// Fills the record of one value, counted from 1. Top is the point the line goes through, and base
// the point it stands on.
void CGLineDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    *record = TGStdDisplayerCache{};
    CGSeries* series = Series();
    CGType* type = LineTypeOf(series);
    CGValueList* values = ValueList();
    if (!series || !type || !values) {
        MarkMissing(record);
        return;
    }
    const uint32_t v = LineViewId(focus);
    const int32_t n = series->NumOfValues(0, nullptr);
    CGScaler* y = type->Axis(2);
    // Places the value by its index: value 1 lies at the start and value 3 two iterator steps
    // further. Top begins as a copy of base, so the heights added below are measured from the same
    // place.
    record->base.SumAndScale(series->GetStart(v), series->GetIterator(v), double(index - 1));
    record->top = record->base;
    const bool stacked = y && (y->Flags() & kLineAxisStacked) == kLineAxisStacked &&
                         (LineModeOf(series) & kLineModesStacking);
    if (stacked) {
        double lower = 0, upper = 0;
        // Both ends move in a stack: with lower 10, upper 25 and no scaling on the axis, base.y
        // rises by 10 and top.y by 25. An answer of 0 means there is no value; its bits 1 and 2
        // say that the value is at the low or high edge of the stack.
        const uint16_t answer = values->GetStackPosition(y, index, &lower, &upper);
        record->top.y += LineScale(y, upper, v);
        record->base.y += LineScale(y, lower, v);
        if ((answer & 0xFFFF) == 0) MarkMissing(record);
        if (answer & 0x1) record->edges |= kLineEdgeStackLow;
        if (answer & 0x2) record->edges |= kLineEdgeStackHigh;
    } else {
        double value = 0;
        if (values->GetNumAt(index, &value, y) == 1)
            record->top.y += LineScale(y, value, v);
        else
            MarkMissing(record);
    }
    double ignored = 0;
    // Merged with |= to keep the stack edges set above. The test calls a neighbour missing when
    // GetNumAt answers 0, while the record itself is marked missing for any answer but 1.
    record->edges |=
        EdgesOf(index, n, [&](int32_t i) { return values->GetNumAt(i, &ignored, y) == 0; });
}

void CGLineXYDisplayer::BuildVectorsCache(CGFocus* focus) {
    // Named explicitly to go past any version in the line and standard displayers and use the
    // general one.
    CGDisplayer::BuildVectorsCache(focus);
}

void CGLineXYDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    *record = TGStdDisplayerCache{};
    CGSeries* series = Series();
    CGType* type = LineTypeOf(series);
    CGValueList* ys = ValueList();
    CGValueList* xs = XValueList();
    if (!series || !type || !ys || !xs) {
        MarkMissing(record);
        return;
    }
    const uint32_t v = LineViewId(focus);
    CGScaler* xAxis = type->Axis(1);
    CGScaler* yAxis = type->Axis(2);
    // An XY point is placed by its x number, not by its index, so no iterator is used. Base stays
    // at the series' start, and there is no stacking.
    record->base = record->top = series->GetStart(v);
    double x = 0, y = 0;
    const bool hasX = xs->GetNumAt(index, &x, xAxis) == 1;
    const bool hasY = ys->GetNumAt(index, &y, yAxis) == 1;
    if (hasX) record->top.x += LineScale(xAxis, x, v);
    if (hasY) record->top.y += LineScale(yAxis, y, v);
    // Marked after the additions, so one missing coordinate is enough to leave the point out.
    if (!hasX || !hasY) MarkMissing(record);
    double ignored = 0;
    record->edges = EdgesOf(index, series->NumOfValues(0, nullptr), [&](int32_t i) {
        return xs->GetNumAt(i, &ignored, xAxis) == 0 || ys->GetNumAt(i, &ignored, yAxis) == 0;
    });
}

void CGLineXYZDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    // Must come first: it resets the record and fills x and y. A point it marked missing stays so,
    // because what follows adds to top.z and not to top.x.
    CGLineXYDisplayer::MakeCacheAt(focus, index, out);
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    CGSeries* series = Series();
    CGType* type = LineTypeOf(series);
    CGValueList* zs = ZValueList();
    CGValueList* xs = XValueList();
    CGValueList* ys = ValueList();
    if (!series || !type || !zs || !xs || !ys) {
        MarkMissing(record);
        return;
    }
    const uint32_t v = LineViewId(focus);
    CGScaler* axes[3] = {type->Axis(1), type->Axis(2), type->Axis(3)};
    double z = 0;
    if (zs->GetNumAt(index, &z, axes[2]) == 1)
        record->top.z += LineScale(axes[2], z, v);
    else
        MarkMissing(record);
    double ignored = 0;
    // Replaces the edges found by the XY version, since a neighbour without a z number now counts
    // as a gap too.
    record->edges = EdgesOf(index, series->NumOfValues(0, nullptr), [&](int32_t i) {
        return xs->GetNumAt(i, &ignored, axes[0]) == 0 || ys->GetNumAt(i, &ignored, axes[1]) == 0 ||
               zs->GetNumAt(i, &ignored, axes[2]) == 0;
    });
}

void CGLineDisplayer::DisplaySelf(CGFocus* focus, TValue*) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    BuildVectorsCache(focus);
    // Values are counted from 1 and last is included; with no values the loop over them does not
    // run.
    DisplayAllAtOnce(focus, 1, series->NumOfValues(0, nullptr));
}

void CGLineDisplayer::DisplayValue2(CGFocus* focus, const TGVector& a, const TGVector& b,
                                    const uint8_t& flags) {
    CGSeries* series = Series();
    if (!focus || !series || !DrawsLine()) return;
    focus->SetLineColor(series->GetForeColor(0));
    // A segment flagged as a point is drawn from a to a, since b is not to be used then.
    focus->Draw3DLine(a, (flags & kLineSegmentPoint) ? a : b);
}

void CGLineDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    // Built here as well as in DisplaySelf, so a direct call for a part of the values also finds
    // its records.
    BuildVectorsCache(focus);
    const uint16_t mode = LineModeOf(series);
    if (DrawsLine()) {
        TempRef<CFixedList> line(focus->Start3DLine(nullptr));
        // Without a list to collect into, the whole call ends, extras included.
        if (!line) return;
        for (int32_t i = first; i <= last; ++i) {
            // A missing value breaks the line, or is passed over by a line that joins gaps.
            TGVector p{std::numeric_limits<double>::quiet_NaN(), 0, 0};
            if (!GetFirstVectorAt(focus, i, &p)) {
                // With values 1 and 3 present and 2 missing, a joining line gets two points and
                // runs straight from 1 to 3; otherwise a NaN point goes between them and breaks
                // it.
                if (series->EmptyValueHandling() & kLineJoinsGaps) continue;
                // Set again because the failed call may have written to p.
                p.x = std::numeric_limits<double>::quiet_NaN();
            }
            focus->Add3DLinePoint(line.Get(), &p, 0);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The flat and one-layer modes give NaN for the z limits, so depth is not limited there;
        // full 3D is clipped on all three axes. Without contents the mode is 0 and the last box
        // applies.
        TGClipBox box;
        if (mode & (kDisplay2D | kDisplay2DDepth))
            box.Set(-kLineClipFlat, kLineClipFlat, -kLineClipFlat, kLineClipFlat, nan, nan);
        else if (mode & kDisplay3DOneLayer)
            box.Set(-kLineClip3D, kLineClip3D, -kLineClip3D, kLineClip3D, nan, nan);
        else
            box.Set(-kLineClip3D, kLineClip3D, -kLineClip3D, kLineClip3D, -kLineClip3D,
                    kLineClip3D);
        TempRef<CFixedList> clipped(box.ClipPolyline(line.Get()));
        const int16_t colour = series->GetForeColor(0);
        if (clipped) {
            if (!(focus->Flags() & kCGFocusLabelsOnly)) focus->End3DLine(clipped.Get(), colour);
        } else {
            focus->End3DLine(line.Get(), colour);
        }
    }
    // In full 3D the extras follow each line; the other modes draw them for all series later.
    if (mode & kDisplay3D) DrawAllExtrasForSeries(focus, kDisplayerExtrasNoLabels);
}
