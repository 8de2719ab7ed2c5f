// The properties of a single value of a series that the mouse changes: a pie segment's
// pull-out and a value label's offset. The value is named by its part code, given as the
// property's parameter, so that a property token on the series names one value and the undo
// record restores exactly that value.
#include "extensions/Chartwork/model/series.h"

#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/label_tracker.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/pie_tracker.h"
#include "extensions/Chartwork/types/pie_type.h"

#include <cmath>

namespace {

// The largest 32-bit value, so a label distance is in effect bounded only from below, at 0.
constexpr int32_t kLabelDistanceMost = 0x7FFFFFFF;
constexpr int32_t kLabelAngleLimit = 0x10000;

// The value a part code names (0: the series itself).
int32_t ValueOf(const TValue* parameter) {
    // A missing parameter, one that TGSel can't read and a negative index all end as 0, so callers
    // only need to tell 0 from a value number of 1 or more.
    TGSel sel;
    if (!parameter || !TGSel::From(parameter, &sel)) return 0;
    return sel.index > 0 ? sel.index : 0;
}

// A value's switches: its drop lines to the X, Y and Z sides and its label's leader line.
bool IsValueSwitch(uint32_t tag) {
    return tag == kPropCgDropLineX || tag == kPropCgDropLineY || tag == kPropCgDropLineZ ||
           tag == kPropCgLeaderLine;
}

// The drop-line styles by their tags.
struct TDropStyle {
    uint32_t tag;
    uint32_t bits;
};
// Dots have no bit of their own: they are the state in which both other styles' bits are clear.
constexpr TDropStyle kDropStyles[] = {{kDropStyleDotsTag, 0},
                                      {kDropStyleLineTag, kSeriesDropStyleLine},
                                      {kDropStyleSymbolTag, kSeriesDropStyleSymbol}};

// The drop line a tag names is one the series' displayer draws.
bool DropLineDrawn(CGSeries* series, uint32_t tag) {
    // Without a displayer no feature bit is set, so the three drop lines are refused. The leader
    // line is tied to no feature and passes in either case.
    CGDisplayer* d = series->Displayer();
    const uint32_t drawn = d ? d->Features() : 0;
    return tag == kPropCgDropLineX   ? (drawn & kDispDropX) != 0
           : tag == kPropCgDropLineY ? (drawn & kDispDropY) != 0
           : tag == kPropCgDropLineZ ? (drawn & kDispDropZ) != 0
                                     : true;
}

} // namespace

bool CGSeries::IsValueProperty(uint32_t tag) {
    // The drop-line style is listed with the value properties but belongs to the whole series:
    // reading and setting it ignore the value number.
    return tag == kPropCgPullOut || tag == kPropCgLabelDistance || tag == kPropCgLabelAngle ||
           tag == kPropCgDropLineStyle || IsValueSwitch(tag);
}

bool CGSeries::IsLabelProperty(uint32_t tag) {
    return tag == kPropCgLabelPlacement || tag == kPropCgLabelContent ||
           tag == kPropCgSpiderLegPlacement || tag == kPropCgSymbolShape ||
           tag == kPropCgSymbolPlacement || tag == kPropCgSymbolSize || tag == kPropCgSymbolNumber;
}

int32_t CGSeries::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The labels' place and content are the displayer's to answer.
    if (IsLabelProperty(tag))
        if (CGDisplayer* d = Displayer()) {
            // Only a refusal goes on to the base class below. Every other status of the displayer,
            // errors included, is the final answer.
            const int32_t answer = d->GetProperty(tag, out, parameter, flag);
            if (answer != kStatusPropertyRefused) return answer;
        }
    if (!IsValueProperty(tag) || !out) return CGSelObject::GetProperty(tag, out, parameter, flag);
    const int32_t n = ValueOf(parameter);
    if (tag == kPropCgDropLineStyle) {
        CGDisplayer* d = Displayer();
        if (!d || !(d->Features() & kDispDropLines)) return kStatusPropertyRefused;
        const uint32_t bits = common.seriesFlags & kSeriesDropStyleBits;
        uint32_t shown = kDropStyles[0].tag;
        // The bits must match an entry exactly. A combination that is not in the table leaves the
        // first entry, dots, as the answer.
        for (const TDropStyle& style : kDropStyles)
            if (style.bits == bits) shown = style.tag;
        out->Set(kTypeEnumeration, shown);
        return 0;
    }
    if (IsValueSwitch(tag)) {
        // A displayer without that drop line answers none.
        if (!DropLineDrawn(this, tag)) return kStatusPropertyRefused;
        const bool on = tag == kPropCgDropLineX   ? GetDropLineX(n)
                        : tag == kPropCgDropLineY ? GetDropLineY(n)
                        : tag == kPropCgDropLineZ ? GetDropLineZ(n)
                                                  : GetSpiderLegs(n);
        out->Set(kTypeBoolean, on ? 1u : 0u);
        return 0;
    }
    if (tag == kPropCgPullOut) {
        // The series itself has no pull-out and answers 0, although setting one on it is refused.
        double p = n < 1 ? 0 : CgPullOutOf(ValueList(kListTagPullOut), n);
        out->Set(kTypeDouble, &p, sizeof(double), false);
        return 0;
    }
    int32_t distance = 0, angle = 0;
    GetLabelOffset(n, &distance, &angle);
    if (tag == kPropCgLabelDistance)
        out->Set(kTypeCgLength, static_cast<uint32_t>(distance));
    else
        out->Set(kTypeCgTurn, static_cast<uint32_t>(angle));
    return 0;
}

// Works as the counterpart of GetProperty and refuses under the same displayer conditions. Each
// failure returns before anything is stored, so a caller that gets an error has an unchanged
// series; a change answers kCgChangedLayout.
int32_t CGSeries::ApplyValueProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t n = ValueOf(parameter);
    if (tag == kPropCgDropLineStyle) {
        CGDisplayer* d = Displayer();
        if (!d || !(d->Features() & kDispDropLines)) return kStatusPropertyRefused;
        // An empty value is an error here and does not reset the style to dots.
        if (!value || value->IsEmpty()) return kStatusCgUnknownDropStyle;
        // A four-letter enumeration, as the property answers it, or a tag.
        const uint32_t asked = value->Type() == kTypeEnumeration
                                   ? static_cast<uint32_t>(value->payload)
                                   : value->GetTag();
        for (const TDropStyle& style : kDropStyles)
            if (style.tag == asked) {
                // The old style's bits go first, or choosing the symbol style after the line style
                // would leave both set. For dots this clearing is the whole change.
                common.seriesFlags = (common.seriesFlags & ~kSeriesDropStyleBits) | style.bits;
                return kCgChangedLayout;
            }
        return kStatusCgUnknownDropStyle;
    }
    if (IsValueSwitch(tag)) {
        if (!DropLineDrawn(this, tag)) return kStatusPropertyRefused;
        bool on = false;
        const int32_t status = ReadPropValueBoolean(value, &on);
        if (status < 0) return status;
        // Only 1 or 0 is passed on. The -1 with which CGSeriesXDataList removes an override never
        // comes from here.
        const int v = on ? 1 : 0;
        if (tag == kPropCgDropLineX)
            SetDropLineX(n, v);
        else if (tag == kPropCgDropLineY)
            SetDropLineY(n, v);
        else if (tag == kPropCgDropLineZ)
            SetDropLineZ(n, v);
        else
            SetSpiderLegs(n, v);
        return kCgChangedLayout;
    }
    if (tag == kPropCgPullOut) {
        if (n < 1) return kStatusPropertyRefused;
        double p = 0;
        const int32_t status = ReadPropValue(value, &p, 0.0, kCgPieMaxPullOut);
        if (status < 0) return status;
        // The value has passed the reader's range of 0 to kCgPieMaxPullOut; this limits it further
        // in relation to the pie's radius.
        p = CgLimitPullOut(p, kCgPieRadius);
        // The cast gives null for any displayer that is not a pie. The series' own list is tried
        // first and the pie's only if there is none, so stored pull-outs can be changed even while
        // another displayer is current.
        auto* pie = dynamic_cast<CGPieDisplayer*>(CurrentDisplayer());
        CGValueList* pulls = ValueList(kListTagPullOut);
        if (!pulls && pie) pulls = pie->PullOutList();
        if (!pulls) return kStatusPropertyRefused;
        // A list that the pie itself uses is changed through the pie's SetDrawOut; any other list
        // is written directly.
        if (pie && pie->PullOutList() == pulls)
            pie->SetDrawOut(n, &p);
        else
            pulls->SetNumAt(n, &p);
        return kCgChangedLayout;
    }
    int32_t distance = 0, angle = 0;
    // Distance and angle are stored as a pair, so both are read before one is replaced. With 500
    // and 90 stored, setting the distance to 800 writes back 800 and 90; without this read the
    // angle would become 0.
    GetLabelOffset(n, &distance, &angle);
    const int32_t status =
        tag == kPropCgLabelDistance
            ? ReadPropValueLen(value, &distance, 0, kLabelDistanceMost)
            : ReadPropValueAngle(value, &angle, -kLabelAngleLimit, kLabelAngleLimit);
    if (status < 0) return status;
    SetLabelOffset(n, distance, angle);
    // The displayer's cached vectors were worked out with the old offset, so they are dropped
    // after the new one is stored.
    if (CGDisplayer* d = CurrentDisplayer()) d->InvalidateVectorsCache();
    return kCgChangedLayout;
}

// Turns the stored distance and angle into a vector in view coordinates: a result of (30, 40) from
// OffsetToVector is answered as (30, -40).
TPoint CGSeries::GetLabelOffsetVector(int32_t n) const {
    int32_t distance = 0, angle = 0;
    GetLabelOffset(n, &distance, &angle);
    const TPoint v = OffsetToVector(distance, angle);
    // Stored with y upwards; the view's y runs down.
    return TPoint(v.x, -v.y);
}

// The reverse of GetLabelOffsetVector: a view offset of (30, -40) is flipped to (30, 40) before it
// is converted. Both distance and angle are replaced, whereas ApplyValueProperty keeps one of
// them.
void CGSeries::SetLabelOffsetVector(int32_t n, const TPoint& offset) {
    Fixed distance = 0, angle = 0;
    VectorToOffset(TPoint(offset.x, -offset.y), &distance, &angle);
    SetLabelOffset(n, distance, angle);
    if (CGDisplayer* d = CurrentDisplayer()) d->InvalidateVectorsCache();
}
