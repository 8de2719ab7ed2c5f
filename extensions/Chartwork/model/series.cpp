/*
 * Keeps a chart series' displayer, its value lists by tag, and the look of the series and of its
 * single values. Getters ask in a fixed order: where it applies, the pie's segment look, then the
 * value's record in the chart's extra data list, then the series' own setting. The index list
 * links the two: place n, counted from 1, holds the record number of value n, and 0 means none.
 * Setters take n below 1 for the whole series. Otherwise they go through SetPerValue, which makes
 * the lists on demand and drops the index once it holds zeros only.
 */
#include "extensions/Chartwork/model/series.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "graphics/values/colour.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "text/styles/text_styles.h"

#include <cmath>
#include <cstring>

CGSeries::CGSeries(CGContents* contents) : CGSelObject(contents, contents) {}

// For a series whose home object is not the chart itself; the other constructor passes the chart
// for both.
CGSeries::CGSeries(const CObject* home, CGContents* contents) : CGSelObject(home, contents) {}

// Each list is told that its owner goes while the series still holds its reference, because
// Release may free the list, and a list that others hold lives on without the series.
CGSeries::~CGSeries() {
    for (auto& [tag, list] : lists) {
        list->OwnerGone(this);
        list->Release();
    }
    if (storedLists) storedLists->Release();
    if (displayer) displayer->Release();
    if (indexList) indexList->Release();
    if (preferredDisplayer) preferredDisplayer->Release();
}

// The new displayer is counted before the old one is released, so setting the same displayer again
// cannot free it in between. Null just clears the member.
void CGSeries::SetDisplayer(CGDisplayer* d) {
    if (d) d->AddRef();
    if (displayer) displayer->Release();
    displayer = d;
}

// Besides swapping the reference this clears kSeriesDisplayerMatched, so a match found for the
// former preferred displayer does not outlast it.
void CGSeries::SetPreferedDisplayer(CGDisplayer* d) {
    if (d) d->AddRef();
    if (preferredDisplayer) preferredDisplayer->Release();
    preferredDisplayer = d;
    displayState = static_cast<uint16_t>(displayState & ~kSeriesDisplayerMatched);
}

namespace {

// Whether a draw style's colour is black (white): only a direct colour tells.
bool StyleColourIs(CDrawStyleList* styles, int16_t style, bool black) {
    if (!styles || style <= 0) return false;
    TValue colour;
    if (styles->GetStyleProperty(style, kFillPropColor, &colour, true) != 0) return false;
    if (colour.Type() != kTypeDirectColor || !colour.payload ||
        colour.size < static_cast<int16_t>(sizeof(TDirectColor)))
        return false;
    TDirectColor c;
    std::memcpy(static_cast<void*>(&c), reinterpret_cast<const void*>(colour.payload), sizeof c);
    return black ? c.IsBlack() : c.IsWhite();
}

constexpr uint8_t kLineLookOutline = 0x1C; // thin, round, the default fill's colour
constexpr uint8_t kPlainOutline = 0x0C;    // thin and round

} // namespace

// Changes the displayer and adapts the outline when the series gains or loses the look of a
// displayer with kDispSymbols. The old look is read and the old displayer unregistered first,
// since SetDisplayer may release the last reference to it. Setting the same displayer again skips
// the unregistering but still registers and adapts.
void CGSeries::SetDisplay(CGDisplayer* d, bool preferred) {
    const bool hadLineLook = displayer && (displayer->Features() & kDispSymbols);
    if (displayer && displayer != d) displayer->RegisterCGSeriesProperties(this, true);
    SetDisplayer(d);
    if (preferred)
        SetPreferedDisplayer(d);
    else if (preferredDisplayer)
        preferredDisplayer->InvalidateVectorsCache();
    common.autoStyle |= kSeriesRenewColour;
    if (d) {
        d->RegisterCGSeriesProperties(this, false);
        d->AdaptSeriesToDisplayer();
    }
    const bool hasLineLook = d && (d->Features() & kDispSymbols);
    CGContents* contents = Contents();
    if (contents && hadLineLook != hasLineLook) {
        CDrawStyleList* styles = contents->DrawStyles();
        // Only an outline still in the plain colour is exchanged: a black one when the symbol look
        // is gained, a white one when it is lost. With another colour outline stays 0 and the
        // series keeps its own.
        int16_t outline = 0;
        if (!hadLineLook && StyleColourIs(styles, common.backColor, true))
            outline = contents->DefaultLine(kLineLookOutline);
        else if (hadLineLook && StyleColourIs(styles, common.backColor, false))
            outline = contents->DefaultLine(kPlainOutline);
        // An outline above 0 also proves that styles is not null, because StyleColourIs answers
        // false without a style list.
        if (outline > 0) {
            SetBackColor(0, outline);
            styles->UseFreeAt(outline, false);
        }
    }
    if (CGType* type = contents ? contents->GetType() : nullptr) type->SmartSort();
}

// Passes the notice on to the lists in the map; the series keeps its references to them.
void CGSeries::ListsOwnerGone(const CObject* owner) {
    for (auto& [tag, list] : lists)
        list->OwnerGone(owner);
}

// Uses find, not the index operator, so asking for an unknown tag adds no empty slot to the map.
// The caller gets no reference of its own.
CGValueList* CGSeries::ValueList(uint32_t tag) const {
    const auto found = lists.find(tag);
    return found == lists.end() ? nullptr : found->second;
}

// One list per tag: a list with the same tag is replaced and the new one goes to the end of
// storedLists. Counting the new list first keeps it alive when it is the very list being replaced.
void CGSeries::AddValueList(CGValueList* list) {
    if (!list) return;
    list->AddRef();
    CGValueList*& slot = lists[list->Tag()];
    if (!storedLists) storedLists = new CObjectList(this, 0, 0, true, 0, kCObjectClassTag);
    if (slot) {
        // Find answers a place counted from 1, with 0 for not found, so the assignment doubles as
        // the test.
        if (const int32_t at = storedLists->Find(slot)) storedLists->DeleteAt(at);
        slot->Release();
    }
    slot = list;
    storedLists->InsertBefore(storedLists->Count() + 1, list, true);
}

// The axis kind serves as the tag of the list. The list is made ready for this axis before it is
// handed out, which a plain ValueList call does not do; null without an axis or a list of that
// kind.
CGValueList* CGSeries::GetValueList(CGScaler* axis) {
    CGValueList* list = axis ? ValueList(axis->AxisKind()) : nullptr;
    if (list) list->ReadyForScaler(axis);
    return list;
}

// The position is remembered because SetForeColor with flags needs it later to work out automatic
// colours for the series and its single values.
void CGSeries::ActualiseForeColor(int16_t position) {
    autoColourPosition = position;
    common.ActualiseForeColor(position);
}

// ---- per-value look ----

namespace {

constexpr double kAngleUnit = 9.587379924285257e-05; // 2 pi / 65536
constexpr double kInverseTwoPi = 0.15915494309189535;
constexpr double kTurnsPerRadian = 10430.37835047045337; // 65536 / 2 pi
constexpr double kTwoPi = 6.283185307179586;

// Rounds to the nearest integer, with halves going up: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundDown(double v) {
    return static_cast<int32_t>(std::floor(v + 0.5));
}

// The turn fraction of a vector: 0 for no vector.
double TurnOf(double x, double y) {
    if (x == 0 && y == 0) return 0;
    const double d = std::sqrt(x * x + y * y);
    const double a = y > 0 ? std::acos(x / d) : kTwoPi - std::acos(x / d);
    return a * kInverseTwoPi;
}

} // namespace

// Angles count 65536 to the full turn and reference is added in the same unit. Angle 16384 is a
// quarter turn, so a distance of 65536 gives the vector (0, 65536).
TPoint CGSeries::OffsetToVector(Fixed distance, Fixed angle, int32_t reference) {
    const double a = (static_cast<double>(angle) + reference) * kAngleUnit;
    TPoint p;
    p.x = RoundDown(distance * std::cos(a));
    p.y = RoundDown(distance * std::sin(a));
    return p;
}

// The inverse of OffsetToVector, up to rounding. With a reference vector the angle is counted from
// it and may be negative: a vector at 0.25 turn against a reference at 0.75 gives -32768. A zero
// vector gives 0 for both results, whatever the reference.
void CGSeries::VectorToOffset(TPoint v, Fixed* distance, Fixed* angle, const TPoint* reference) {
    const double x = v.x / 65536.0;
    const double y = v.y / 65536.0;
    if (x == 0 && y == 0) {
        *distance = 0;
        *angle = 0;
        return;
    }
    double turn = TurnOf(x, y);
    if (reference) turn -= TurnOf(reference->x / 65536.0, reference->y / 65536.0);
    *distance = RoundDown(std::sqrt(x * x + y * y) * 65536.0);
    *angle = RoundDown(turn * 65536.0);
}

CGSeriesXDataList* CGSeries::XData() const {
    CGContents* contents = Contents();
    return contents ? contents->XDataList() : nullptr;
}

// Answers 0 beyond the end of the index too, so the index need only reach the highest value that
// was ever given a look of its own.
int32_t CGSeries::XDataEntry(int32_t n) const {
    if (!indexList || n < 1 || n > indexList->Count()) return 0;
    return indexList->At(n);
}

// The record number of value n, or 0 when no record in the chart's list uses the property. The
// union speaks for the list as a whole, not for this record, which is why callers hand the series
// to the list's getter as well. A result other than 0 guarantees that XData() is not null, and the
// getters below rely on that.
int32_t CGSeries::OverrideOf(int32_t n, uint32_t bit) const {
    if (n < 1) return 0;
    const int32_t e = XDataEntry(n);
    if (e == 0) return 0;
    CGSeriesXDataList* list = XData();
    return list && (list->UnionOfFlags() & bit) ? e : 0;
}

namespace {

// The pie's look of segment n, when the chart is a pie with at least n segment records.
bool SegmentLook(const CGSeries* series, int32_t n, TGColorsAndMore* look) {
    CGContents* contents = series->Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    return n >= 1 && type && type->IsPie() && type->GetCategoryColour(n, look);
}

} // namespace

// A segment colour of 0 counts as not set and falls through to the record and the series. With
// zeroForSeries the caller gets 0 in place of the series' colour and can tell that the value has
// none of its own.
int16_t CGSeries::GetForeColor(int32_t n, bool zeroForSeries) const {
    if (TGColorsAndMore look; SegmentLook(this, n, &look) && look.colour != 0) return look.colour;
    if (const int32_t e = OverrideOf(n, kXDataFore))
        return XData()->GetForeColor(e, this, zeroForSeries);
    return zeroForSeries ? 0 : common.foreColor;
}

int16_t CGSeries::GetBackColor(int32_t n) const {
    if (const int32_t e = OverrideOf(n, kXDataBack)) return XData()->GetBackColor(e, this);
    return common.backColor;
}

int16_t CGSeries::GetExtraColor(int32_t n) const {
    if (const int32_t e = OverrideOf(n, kXDataExtra)) return XData()->GetExtraColor(e, this);
    return common.extraColor;
}

int16_t CGSeries::GetTextBackColor(int32_t n) const {
    if (const int32_t e = OverrideOf(n, kXDataTextBack)) return XData()->GetTextBackColor(e, this);
    return common.textBackColor;
}

// The flags are stored together with the fore colour, so the same bit, kXDataFore, decides. Unlike
// the colour, a segment's flags count even when they are 0.
uint8_t CGSeries::GetColorFlags(int32_t n) const {
    if (TGColorsAndMore look; SegmentLook(this, n, &look)) return static_cast<uint8_t>(look.flags);
    if (const int32_t e = OverrideOf(n, kXDataFore)) return XData()->GetColorFlags(e, this);
    return common.autoStyle;
}

int16_t CGSeries::GetTextStyle(int32_t n, bool ownOnly) const {
    if (TGColorsAndMore look; SegmentLook(this, n, &look) && look.textStyle != 0)
        return look.textStyle;
    if (const int32_t e = OverrideOf(n, kXDataTextStyle))
        return XData()->GetTextStyle(e, this, ownOnly);
    return textStyle;
}

bool CGSeries::GetSpiderLegs(int32_t n) const {
    if (const int32_t e = OverrideOf(n, kXDataLeader)) return XData()->GetSpiderLegs(e, this);
    return (seriesBits & kXValueLeader) != 0;
}

// Placement bits of 0 mean that the series has no choice of its own; LabelPlacement then supplies
// the default, unless ownOnly asks for the bare setting.
uint32_t CGSeries::GetSpiderLegsPos(int32_t n, bool ownOnly) const {
    if (const int32_t e = OverrideOf(n, kXDataPlacement))
        return XData()->GetSpiderLegsPos(e, this, ownOnly);
    const uint32_t own = seriesBits & kXValuePlacement;
    return own || ownOnly ? own : LabelPlacement();
}

// A displayer without the feature suppresses the line whatever is stored, and the stored setting
// is kept for a later displayer. Without a displayer the stored setting alone decides. The Y and Z
// versions work alike.
bool CGSeries::GetDropLineX(int32_t n) const {
    if (displayer && !(displayer->Features() & kDispDropX)) return false;
    if (const int32_t e = OverrideOf(n, kXDataDropX)) return XData()->GetDropLineX(e, this);
    return (common.seriesFlags & kSeriesDropLineX) != 0;
}

bool CGSeries::GetDropLineY(int32_t n) const {
    if (displayer && !(displayer->Features() & kDispDropY)) return false;
    if (const int32_t e = OverrideOf(n, kXDataDropY)) return XData()->GetDropLineY(e, this);
    return (common.seriesFlags & kSeriesDropLineY) != 0;
}

bool CGSeries::GetDropLineZ(int32_t n) const {
    if (displayer && !(displayer->Features() & kDispDropZ)) return false;
    if (const int32_t e = OverrideOf(n, kXDataDropZ)) return XData()->GetDropLineZ(e, this);
    return (common.seriesFlags & kSeriesDropLineZ) != 0;
}

// Starts from the series' offset, which stands when the value has no record. Either result pointer
// may be null.
void CGSeries::GetLabelOffset(int32_t n, int32_t* distance, int32_t* angle) const {
    int32_t d = labelDistance;
    int32_t a = labelAngle;
    if (const int32_t e = OverrideOf(n, kXDataLabelOffset)) {
        XData()->GetLabelOffset(e, &d, &a, this);
        if (labelDistance != 0) {
            // Stored relative to the series' offset: the sum is the value's own.
            const TPoint own = OffsetToVector(d, a);
            const TPoint base = OffsetToVector(labelDistance, labelAngle);
            VectorToOffset(TPoint(own.x + base.x, own.y + base.y), &d, &a);
        }
    }
    if (distance) *distance = d;
    if (angle) *angle = a;
}

// True when at least one bit of the mask is in use. The union belongs to the chart's list, so true
// does not prove that this series has a value with a record.
bool CGSeries::UsesSingleData(uint32_t mask) const {
    CGSeriesXDataList* list = XData();
    return list && (list->UnionOfFlags() & mask) != 0;
}

// The sign of n chooses the task. Below 0 the index is released if all its entries are 0; at 0
// only the chart's record list is made; above 0 the index is also made and filled with zeros up to
// n, so an index of 2 entries asked for value 5 gets three more.
void CGSeries::CheckXDataLists(int32_t n) {
    if (n < 0) {
        if (!indexList) return;
        for (int32_t i = 1; i <= indexList->Count(); ++i)
            if (indexList->At(i) != 0) return;
        indexList->Release();
        indexList = nullptr;
        return;
    }
    CGContents* contents = Contents();
    if (!contents) return;
    contents->MakeXDataList();
    if (n < 1) return;
    if (!indexList) indexList = new CList32(this, 0, 0, 0, kTypeInt32);
    while (indexList->Count() < n)
        indexList->InsertBefore(indexList->Count() + 1, 0, true);
}

template <class Set>
void CGSeries::SetPerValue(int32_t n, Set set) {
    CheckXDataLists(n);
    CGSeriesXDataList* list = XData();
    if (!list || !indexList) return;
    const int32_t now = set(list, indexList->At(n));
    indexList->ReplaceAt(n, now);
    if (now == 0) CheckXDataLists(-1);
}

// Takes the properties of the mask away from the single values so that the series' setting shows
// again. Does nothing when the chart's list uses none of them.
void CGSeries::UnsetUsesSingleData(uint32_t mask) {
    CGSeriesXDataList* list = XData();
    if (!list || !(list->UnionOfFlags() & mask)) return;
    const uint32_t used = list->UnionOfFlags() & mask;
    if (used & kXDataLabelOffset) {
        labelDistance = 0;
        labelAngle = 0;
    }
    for (int32_t n = 1; indexList && n <= indexList->Count(); ++n) {
        if (indexList->At(n) == 0) continue;
        // Each row fills just one of the two member pointers, as style setters and flag setters
        // differ in their parameter type; the other is null and selects the call below.
        struct TReset {
            uint32_t bit;
            int32_t (CGSeriesXDataList::*setStyle)(int32_t, int16_t);
            int32_t (CGSeriesXDataList::*setFlag)(int32_t, int);
        };
        const TReset resets[] = {
            {kXDataFore, &CGSeriesXDataList::SetForeColor, nullptr},
            {kXDataBack, &CGSeriesXDataList::SetBackColor, nullptr},
            {kXDataExtra, &CGSeriesXDataList::SetExtraColor, nullptr},
            {kXDataTextBack, &CGSeriesXDataList::SetTextBackColor, nullptr},
            {kXDataTextStyle, &CGSeriesXDataList::SetTextStyle, nullptr},
            {kXDataDropX, nullptr, &CGSeriesXDataList::SetDropLineX},
            {kXDataDropY, nullptr, &CGSeriesXDataList::SetDropLineY},
            {kXDataDropZ, nullptr, &CGSeriesXDataList::SetDropLineZ},
            {kXDataLeader, nullptr, &CGSeriesXDataList::SetSpiderLegs},
        };
        int32_t e = indexList->At(n);
        // Each setter gets -1 as the unset value and returns the record number to go on with. Once
        // that is 0 the record is gone and the remaining setters must not be called for it.
        for (const TReset& r : resets) {
            if (!(used & r.bit) || e == 0) continue;
            e = r.setStyle ? (list->*r.setStyle)(e, -1) : (list->*r.setFlag)(e, -1);
        }
        // Offset and placement have setters of other shapes and are unset with 0 rather than -1,
        // so they stay outside the table.
        if ((used & kXDataLabelOffset) && e != 0) e = list->SetLabelOffset(e, 0, 0);
        if ((used & kXDataPlacement) && e != 0) e = list->SetSpiderLegsPos(e, 0);
        indexList->ReplaceAt(n, e);
    }
    list->ClearUnionBits(mask);
    CheckXDataLists(-1);
}

// The series' own style is compared first; the walk over the values is needed only when some
// record in the chart uses a text style.
bool CGSeries::TextStyleInUse(int16_t style) const {
    if (style == textStyle) return true;
    if (!UsesSingleData(kXDataTextStyle) || !indexList) return false;
    for (int32_t n = 1; n <= indexList->Count(); ++n)
        if (indexList->At(n) != 0 && GetTextStyle(n) == style) return true;
    return false;
}

void CGSeries::SetForeColor(int32_t n, int16_t style) {
    if (n < 1) {
        common.SetForeColor(style, Contents());
        return;
    }
    SetPerValue(n, [style](CGSeriesXDataList* l, int32_t e) { return l->SetForeColor(e, style); });
}

void CGSeries::SetForeColor(int32_t n, int16_t style, uint8_t flags) {
    if (n < 1) {
        common.SetForeColor(style, Contents());
        // The flags are stored after the colour and before ActualiseAutoDrawStyle, which receives
        // them along with a pointer to the colour and can so replace the colour just set.
        common.autoStyle = flags;
        if (CGContents* contents = Contents())
            contents->ActualiseAutoDrawStyle(autoColourPosition, &common.foreColor,
                                             common.autoStyle);
        return;
    }
    CGContents* contents = Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    if (type && type->IsPie()) {
        // A pie keeps its segments' looks with the chart type; a segment it has no record
        // for is left as it is.
        TGColorsAndMore look;
        if (!SegmentLook(this, n, &look)) return;
        // The caller's bits within kSegmentAutoBits are dropped and the one that fits the chart
        // type's options is set instead. The automatic colour then goes by the segment's number,
        // not by the series' position.
        const uint16_t autoBits = (type->Options() & kTypeFillsApart) ? 0x04 : 0x08;
        look.SetColor(contents->DrawStyles(), style);
        look.flags = static_cast<uint16_t>((flags & ~kSegmentAutoBits) | autoBits);
        contents->ActualiseAutoDrawStyle(static_cast<int16_t>(n), &look.colour,
                                         static_cast<uint8_t>(look.flags));
        // look is a local copy, so the change takes effect only when it is handed back to the
        // chart type, after the colour is final.
        type->ReplaceCategoryColour(n, look);
        return;
    }
    const int32_t position = autoColourPosition;
    SetPerValue(n, [style, flags, position](CGSeriesXDataList* l, int32_t e) {
        return l->SetForeColor(e, style, flags, position);
    });
}

void CGSeries::SetBackColor(int32_t n, int16_t style) {
    if (n < 1) {
        common.SetBackColor(style, Contents());
        return;
    }
    SetPerValue(n, [style](CGSeriesXDataList* l, int32_t e) { return l->SetBackColor(e, style); });
}

void CGSeries::SetExtraColor(int32_t n, int16_t style) {
    if (n < 1) {
        common.SetExtraColor(style, Contents());
        return;
    }
    SetPerValue(n, [style](CGSeriesXDataList* l, int32_t e) { return l->SetExtraColor(e, style); });
}

void CGSeries::SetTextBackColor(int32_t n, int16_t style) {
    if (n < 1) {
        common.SetTextBackColor(style, Contents());
        return;
    }
    SetPerValue(n,
                [style](CGSeriesXDataList* l, int32_t e) { return l->SetTextBackColor(e, style); });
}

void CGSeries::SetTextStyle(int32_t n, int16_t style) {
    if (n >= 1) {
        CGContents* contents = Contents();
        CGType* type = contents ? contents->GetType() : nullptr;
        if (type && type->IsPie()) {
            if (TGColorsAndMore look; SegmentLook(this, n, &look)) {
                CMivoDocument* document = contents->ChartDocument();
                look.SetTextStyle(document ? document->TextStyles() : nullptr, style);
                type->ReplaceCategoryColour(n, look);
            }
            return;
        }
        SetPerValue(n,
                    [style](CGSeriesXDataList* l, int32_t e) { return l->SetTextStyle(e, style); });
        return;
    }
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (style < 0) style = 0;
    // The new style's use is counted before the old one is given up, and an unchanged style leaves
    // the counts alone. Style 0 means none and is not counted; negative values were turned into 0
    // above.
    if (style != textStyle) {
        if (styles && style > 0) styles->UseFreeAt(style, true);
        if (styles && textStyle > 0) styles->DeleteAt(textStyle);
        textStyle = style;
    }
    UnsetUsesSingleData(kXDataTextStyle);
}

// For the whole series 0 and -1 both switch the line off, as there is nothing further to fall back
// on, and the single values lose their own settings. For one value v is passed on unchanged, so -1
// can still unset it. A mask other than X or Y is taken as Z.
void CGSeries::SetDropLine(int32_t n, int v, uint32_t bit, uint32_t mask) {
    if (n < 1) {
        common.seriesFlags =
            v != 0 && v != -1 ? common.seriesFlags | bit : common.seriesFlags & ~bit;
        UnsetUsesSingleData(mask);
        return;
    }
    SetPerValue(n, [v, mask](CGSeriesXDataList* l, int32_t e) {
        return mask == kXDataDropX   ? l->SetDropLineX(e, v)
               : mask == kXDataDropY ? l->SetDropLineY(e, v)
                                     : l->SetDropLineZ(e, v);
    });
}

void CGSeries::SetDropLineX(int32_t n, int v) {
    SetDropLine(n, v, kSeriesDropLineX, kXDataDropX);
}

void CGSeries::SetDropLineY(int32_t n, int v) {
    SetDropLine(n, v, kSeriesDropLineY, kXDataDropY);
}

void CGSeries::SetDropLineZ(int32_t n, int v) {
    SetDropLine(n, v, kSeriesDropLineZ, kXDataDropZ);
}

void CGSeries::SetSpiderLegs(int32_t n, int v) {
    if (n >= 1) {
        SetPerValue(n, [v](CGSeriesXDataList* l, int32_t e) { return l->SetSpiderLegs(e, v); });
        return;
    }
    CGContents* contents = Contents();
    if (contents) contents->WantChange();
    UnsetUsesSingleData(kXDataLeader);
    if ((contents && contents->XDataList()) || v != -1) {
        // Zero asks for the chart's record list only; no index is made for this series.
        CheckXDataLists(0);
        seriesBits = v != 0 ? seriesBits | kXValueLeader : seriesBits & ~kXValueLeader;
    }
}

void CGSeries::SetSpiderLegsPos(int32_t n, uint32_t v) {
    if (n >= 1) {
        SetPerValue(n, [v](CGSeriesXDataList* l, int32_t e) { return l->SetSpiderLegsPos(e, v); });
        return;
    }
    if (CGContents* contents = Contents()) contents->WantChange();
    UnsetUsesSingleData(kXDataPlacement);
    // Bits outside kXValuePlacement are ignored. A v without placement bits leaves 0, and
    // GetSpiderLegsPos then falls back to LabelPlacement.
    seriesBits = (seriesBits & ~kXValuePlacement) | (v & kXValuePlacement);
}

void CGSeries::SetLabelOffset(int32_t n, int32_t distance, int32_t angle) {
    if (n < 1) {
        // The records of single values stay as they are, unlike with text style, drop lines or
        // leaders. As they are kept relative to this offset, such labels move along with the
        // series.
        if (CGContents* contents = Contents()) contents->WantChange();
        labelDistance = distance;
        labelAngle = angle;
        return;
    }
    // GetLabelOffset adds the base again. With a series offset of 65536 at angle 0, a value's
    // offset of 65536 at 16384 becomes the vector (-65536, 65536), stored as distance 92682 at
    // angle 24576; adding the base gives (0, 65536), the offset asked for.
    if (labelDistance != 0) {
        // Kept relative to the series' own offset.
        const TPoint own = OffsetToVector(distance, angle);
        const TPoint base = OffsetToVector(labelDistance, labelAngle);
        VectorToOffset(TPoint(own.x - base.x, own.y - base.y), &distance, &angle);
    }
    SetPerValue(n, [distance, angle](CGSeriesXDataList* l, int32_t e) {
        return l->SetLabelOffset(e, distance, angle);
    });
}

void CGSeries::SetOverlay(bool on) {
    displayState = on ? static_cast<uint16_t>(displayState | kSeriesOverlay)
                      : static_cast<uint16_t>(displayState & ~kSeriesOverlay);
}

namespace {

// A list holds values when it has elements or gives implicit ones.
bool HoldsValues(const CGValueList* list) {
    return list && (list->Count() > 0 || (list->ListFlags() & kListImplicitMask) != 0);
}

} // namespace

// Lists that are stored but hold no values are left out, so the result can be lower than the
// number of tags in the map.
int32_t CGSeries::CountValueLists() const {
    int32_t n = 0;
    for (const auto& [tag, list] : lists)
        if (HoldsValues(list)) ++n;
    return n;
}

// Stricter than asking ValueList for a pointer: an empty list without implicit values counts as
// not existing.
bool CGSeries::ValueListExists(uint32_t tag) const {
    return HoldsValues(ValueList(tag));
}
