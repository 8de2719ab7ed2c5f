// The property interface of an axis: its range and automatic flags, steps and tick counts,
// tick marks and grids of a position, crossing, placement of labels and title, reversal and
// the kind of its scaling; its styles, text style and number format through the readers of
// every chart object.
#include "extensions/Chartwork/types/scaler.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "storage/documents/mivo_document.h"
#include "word/small_text.h"

#include <algorithm>
#include <cmath>

namespace {

// The axes with category keys have no steps of their own.
constexpr uint32_t kKeyCategory = 0x16BBA5A;
constexpr uint32_t kKeyOverlayCategory = 0x16BBA6A;
// GetProperty refuses these eight tags on the two keys above before it asks the scaling, so no
// scaling can answer them there.
constexpr uint32_t kTagsNoCategory[] = {0x16AA81A, 0x16AA82A, 0x16AA83A, 0x16AA84A,
                                        0x16D301A, 0x16D302A, 0x16D303A, 0x16D304A};
// The title part's flags when a text makes it.
constexpr uint16_t kAxisTitlePartFlags = 4;
// Flags that bar the choice of a scaling.
constexpr uint32_t kNoScalingChoice = 0x94200000;
// The position flag pairs of the two grids (both set in the flat modes).
constexpr uint32_t kMajorGridBits = 0x18000;
// In depth the setter writes only the lower bit of a pair (0x8000 or 0x20000), while the getter
// takes either bit as a grid that is on. In the flat modes both bits must be set to count as on.
constexpr uint32_t kMinorGridBits = 0x60000;
// The major and minor tick marks along direction byte 3 and byte 2.
constexpr uint32_t kMajorAlong3 = 0x100, kMajorAlong2 = 0x200;
// Which of the two directions a caller knows as A and which as B depends on the reversal of the
// axis, so these bits are picked anew at each read and write.
constexpr uint32_t kMinorAlong3 = 0x1000, kMinorAlong2 = 0x2000;
// The least step: a thousandth of the range.
constexpr double kLeastStepShare = 0.001;

// Without contents the answer is false, so an axis with no contents is treated as one in depth and
// a position in the parameter counts.
bool FlatModes(const CGContents* contents) {
    return contents && (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
}

// The value axis whose zero base the zero-base property names: on a flat category chart this
// axis, or its other axis when this is the category axis; null elsewhere.
CGScaler* ZeroBaseAxis(CGScaler* axis, const CGContents* contents) {
    // Callers must test the result for null, and must write through it and not through the axis
    // they were asked on, since the two can be different objects.
    CGType* type = contents ? contents->GetType() : nullptr;
    if (!type || !type->IsCategoryChart() || !FlatModes(contents)) return nullptr;
    return axis->IsCategoryAxis() ? axis->GetOtherAxis() : axis;
}

// A null out is allowed: the caller then learns from the status alone whether the property exists.
// The bool parameter lets callers pass a masked flag word directly, as any bit that is set becomes
// 1.
void SetBoolean(TValue* out, bool on) {
    if (out) out->Set(kTypeBoolean, on ? 1u : 0u);
}

void SetDouble(TValue* out, double v) {
    if (out) out->Set(kTypeDouble, &v, sizeof(double), false);
}

} // namespace

// ---- text placement ----

void CGScaler::SetPropAidTextPos(uint8_t kind, uint16_t position, bool labels) {
    // The kinds are 1 for hidden and 3 to 7 for a place. The place lives in bits 0x2, 0x4 and
    // 0x400 and above of the format. The mask 0x3F9 clears them all and keeps the rest, so an
    // earlier choice leaves no trace: a format of 0x8006 (kind 5) set to kind 4 becomes 0x4000.
    if (position >= kScalerMaxPositions) return;
    TGScalerPos& p = positions[position];
    uint16_t& format = labels ? p.labelFormat : p.titleFormat;
    const uint32_t visible = labels ? kPosLabelsShown : kPosTitleShown;
    switch (kind) {
    case 1:
        // Only the visible bit goes. The format keeps its place, so the text comes back where it
        // was when another property shows it again.
        p.flags &= ~visible;
        break;
    case 3:
        format = static_cast<uint16_t>((format & 0x3F9) | 0x8004);
        break;
    case 4:
        format = static_cast<uint16_t>((format & 0x3F9) | 0x4000);
        break;
    case 5:
        format = static_cast<uint16_t>((format & 0x3F9) | 0x8006);
        break;
    case 6:
        // This mask, unlike the others, keeps bit 0x4. That does no harm to reading back, because
        // the getter tests 0x400 before it looks at the low bits.
        format = static_cast<uint16_t>((format & 0x3FD) | 0x402);
        break;
    case 7:
        format = static_cast<uint16_t>((format & 0x3F9) | 0x4002);
        break;
    default:
        // An unknown kind leaves the place, the visibility and the automatic layout as they were.
        return;
    }
    // Choosing a place also shows the text.
    if (kind != 1) p.flags |= visible;
    // A placement chosen by hand, hiding included, ends the automatic layout, but only that of the
    // current mode: the flat modes and depth have a flag each.
    flags &= ~(FlatModes(Contents()) ? kScalerAutoLayout2D : kScalerAutoLayout3D);
}

// The inverse of SetPropAidTextPos. Hidden text and a position out of range both read as kind 1,
// whatever the format holds.
uint8_t CGScaler::GetPropAidTextPos(uint16_t position, bool labels) const {
    if (position >= kScalerMaxPositions) return 1;
    const TGScalerPos& p = positions[position];
    const uint16_t format = labels ? p.labelFormat : p.titleFormat;
    if (!(p.flags & (labels ? kPosLabelsShown : kPosTitleShown))) return 1;
    if (format & 0x400) return 6;
    const bool b2 = format & 0x4, b1 = format & 0x2;
    // Only the two low bits are needed to tell the other places apart: 0x8006 has both and gives
    // 5, 0x8004 gives 3, 0x4002 gives 7, and 0x4000 has neither and gives 4. A new place must keep
    // these patterns distinct.
    return b2 && b1 ? 5 : b2 ? 3 : b1 ? 7 : 4;
}

// ---- reading ----

int32_t CGScaler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    if ((axisKey == kKeyCategory || axisKey == kKeyOverlayCategory) &&
        std::find(std::begin(kTagsNoCategory), std::end(kTagsNoCategory), tag) !=
            std::end(kTagsNoCategory))
        return kStatusPropertyRefused;
    // The scaling is asked first and can take over any tag. Only kStatusPropertyRefused means "not
    // mine"; every other result, errors included, is final.
    if (scaling) {
        const int32_t r = scaling->GetProperty(tag, out, parameter, forUndo);
        if (r != kStatusPropertyRefused) return r;
    }
    CGContents* contents = Contents();
    TGSel sel;
    const bool part = TGSel::From(parameter, &sel);
    // The flat modes read position 0 whatever part the parameter names, as does a call without a
    // part. In depth the index of the part picks the position.
    const uint16_t pos = !part || FlatModes(contents) ? 0 : static_cast<uint16_t>(sel.index);
    if (pos >= kScalerMaxPositions) return kStatusPropertyRefused;
    const uint32_t f = positions[pos].flags;
    const bool fixed = (flags & kScalerRangeFixed) != 0;
    const bool reversed = IsReversed();
    switch (tag) {
    case kPropCgTitleText:
    case kPropCgTitleData: {
        // An axis without a title still answers 0 and leaves out untouched, so a missing title is
        // no error.
        CGModuleDocument* module = contents && titlePart > 0 ? contents->ModuleDocument() : nullptr;
        CSmallText* texts = module ? module->SmallText() : nullptr;
        if (texts && out) texts->GetDataForPart(static_cast<uint32_t>(titlePart), out);
        return 0;
    }
    case kPropAxisClassTag:
        if (out) out->Set(kTypeTag, kCGScalerClassTag);
        return 0;
    case kPropAxisZeroBaseCrossing:
    case kPropAxisZeroBaseCrossingToo: {
        CGScaler* values = ZeroBaseAxis(this, contents);
        if (!values) return kStatusPropertyRefused;
        SetBoolean(out, values->Flags() & kScalerZeroBaseCrossing);
        return 0;
    }
    case kPropAxisClusterGap:
        if (out) out->Set(kTypeCgRelative, static_cast<uint32_t>(clusterGap));
        return 0;
    case kPropAxisColumnOverlap:
        if (out) out->Set(kTypeCgRelative, static_cast<uint32_t>(columnOverlap));
        return 0;
    case kPropAxisStepAuto:
        SetBoolean(out, flags & kScalerStepAuto);
        return 0;
    case kPropAxisStep:
        SetDouble(out, state.majorStep);
        return 0;
    case kPropAxisMinorAuto:
        SetBoolean(out, flags & kScalerMinorAuto);
        return 0;
    case kPropAxisMinorCount:
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>(state.minorPerMajor));
        return 0;
    case kPropAxisMinAuto:
        // The range properties do not exist on an axis with a fixed range, so reading refuses
        // them; writing them gives kStatusAxisFixedRange instead.
        if (fixed) return kStatusPropertyRefused;
        SetBoolean(out, flags & kScalerMinAuto);
        return 0;
    case kPropAxisMaxAuto:
        if (fixed) return kStatusPropertyRefused;
        SetBoolean(out, flags & kScalerMaxAuto);
        return 0;
    case kPropAxisMinimum:
        if (fixed) return kStatusPropertyRefused;
        // A reversed axis stores its bounds swapped. An axis from 0 to 10 then has lower 10 and
        // upper 0, so its minimum is read from upper and is still 0 to the caller.
        SetDouble(out, reversed ? state.upper : state.lower);
        return 0;
    case kPropAxisMaximum:
        if (fixed) return kStatusPropertyRefused;
        SetDouble(out, reversed ? state.lower : state.upper);
        return 0;
    case kPropAxisMajorGrid:
    case kPropAxisMinorGrid: {
        const uint32_t bits = tag == kPropAxisMajorGrid ? kMajorGridBits : kMinorGridBits;
        // In depth one bit of the pair is enough, because the setter writes just one there.
        SetBoolean(out, (f & bits) == bits || (!FlatModes(contents) && (f & bits)));
        return 0;
    }
    case kPropAxisCrossing: {
        if (fixed) return kStatusPropertyRefused;
        // The reader takes the address of the mode for both directions, so it gets a copy and
        // cannot alter the flags of the axis during a read.
        uint32_t mode = flags & kScalerCrossingModes;
        if (out && !ReadPropValueCrossing(out, &mode, true)) return kStatusPropertyRefused;
        return 0;
    }
    case kPropAxisCrossingValue: {
        const uint32_t key = currentKey;
        // The result of this call is not used; it is made for its effect and has to stay ahead of
        // the read of crossingValue.
        OtherScalerCutsAt(key);
        SetDouble(out, crossingValue);
        return 0;
    }
    case kPropAxisLabelPlace:
    case kPropAxisTitlePlace: {
        uint8_t kind = GetPropAidTextPos(pos, tag == kPropAxisLabelPlace);
        if (out && !ReadPropValueAxisPlace(out, &kind, true, false)) return kStatusPropertyRefused;
        return 0;
    }
    case kPropAxisAxisShown:
        SetBoolean(out, f & kPosAxisLine);
        return 0;
    case kPropAxisLabelsShown:
        // In the flat modes the tag is not answered here but goes on to the shared readers below.
        if (FlatModes(contents)) break;
        SetBoolean(out, f & kPosLabelsShown);
        return 0;
    case kPropAxisTitleShown:
        if (FlatModes(contents)) break;
        // The bit alone is not enough: a position can have it set while no text part exists yet,
        // and then no title is shown.
        SetBoolean(out, titlePart != 0 && (f & kPosTitleShown));
        return 0;
    case kPropAxisMajorTicksA:
        // Reversal swaps the two directions, so A is byte 2 on a normal axis and byte 3 on a
        // reversed one. ApplyProperty must choose the same bit, or a value written would be read
        // back from the other side.
        SetBoolean(out, f & (reversed ? kMajorAlong3 : kMajorAlong2));
        return 0;
    case kPropAxisMajorTicksB:
        SetBoolean(out, f & (reversed ? kMajorAlong2 : kMajorAlong3));
        return 0;
    case kPropAxisMinorTicksA:
        SetBoolean(out, f & (reversed ? kMinorAlong3 : kMinorAlong2));
        return 0;
    case kPropAxisMinorTicksB:
        SetBoolean(out, f & (reversed ? kMinorAlong2 : kMinorAlong3));
        return 0;
    case kPropAxisLabelInterval:
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>(labelInterval));
        return 0;
    case kPropAxisReversed:
        SetBoolean(out, reversed);
        // The value is delivered even with a fixed range; only the status differs from the usual
        // 0.
        return fixed ? 0x3C0A8 : 0;
    case kPropAxisAutoLayout:
        SetBoolean(out, flags & (FlatModes(contents) ? kScalerAutoLayout2D : kScalerAutoLayout3D));
        return 0;
    case kPropAxisScaling:
    case kPropAxisScalingToo:
        // The same flags bar the choice when writing, so an axis that offers no list of scalings
        // also accepts none.
        if (flags & kNoScalingChoice) return kStatusPropertyRefused;
        return CGGetPropScalerScalings(contents, out, scaling ? scaling->Class()->tag : 0, forUndo);
    default:
        break;
    }
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    // From here each shared reader is tried in turn, and a refusal hands the tag to the next. The
    // base class comes last, so its refusal is the final answer.
    int32_t r = CGGetPropDrawStyle(tag, out, parameter, forUndo, this);
    if (r != kStatusPropertyRefused) return r;
    r = CGGetPropPicFormat(out, tag, document, numberFormat, forUndo);
    if (r != kStatusPropertyRefused) return r;
    r = CGGetPropTextStyle(out, tag, document, textStyle, forUndo);
    if (r != kStatusPropertyRefused) return r;
    return CGSelObject::GetProperty(tag, out, parameter, forUndo);
}

// ---- writing ----

int32_t CGScaler::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (scaling) {
        // As in reading, the scaling comes first, and a tag it handles never reaches the cases
        // below.
        const int32_t r = scaling->SetProperty(tag, value, parameter);
        if (r != kStatusPropertyRefused) return r;
    }
    CGContents* contents = Contents();
    TGSel sel;
    const bool part = TGSel::From(parameter, &sel);
    const bool flat = FlatModes(contents);
    const uint16_t pos = !part || flat ? 0 : static_cast<uint16_t>(sel.index);
    if (pos >= kScalerMaxPositions) return kStatusPropertyRefused;
    const bool fixed = (flags & kScalerRangeFixed) != 0;
    // For changes that affect the values of the series, such as range and reversal. A plain
    // kCgChanged is raised to a recalculation; 0 and errors pass through without marking anything.
    auto dirty = [&](int32_t r) {
        if (r != kCgChanged) return r;
        if (contents) contents->SetSeriesAllDirty();
        return kCgChangedRecalc;
    };
    // Writes straight into the flags of the axis, so the flags are already new when the caller
    // looks at the result.
    auto mask = [&](uint32_t bits) { return ReadPropValueMask(value, &flags, bits); };
    // A position bit, on every position in use outside the flat modes (on all five in them).
    // A flat chart is laid out again: its grid needs the ticks and room of the new layout, and
    // every view is drawn anew whole. In depth only the drawing changes.
    auto positionsMask = [&](uint32_t bits) {
        int32_t r = 0;
        for (int p = kScalerMaxPositions - 1; p >= 0; --p) {
            // In depth with two positions in use, 4, 3 and 2 are skipped and 1 and 0 are written.
            // In the flat modes all are written, so they agree whatever the count.
            if (!flat && p >= positionCount) continue;
            const int32_t one = ReadPropValueMask(value, &positions[p].flags, bits);
            // In the flat modes position 0 alone decides the result, as it is the one read there.
            // In depth a change at any position in use counts.
            if (p == 0 || !flat) r = one == kCgChanged ? kCgChanged : r;
        }
        return r == kCgChanged && !flat ? kCgChangedRedraw : r;
    };
    switch (tag) {
    case kPropAxisZeroBaseCrossing:
    case kPropAxisZeroBaseCrossingToo: {
        CGScaler* values = ZeroBaseAxis(this, contents);
        if (!values) return kStatusPropertyRefused;
        const uint32_t old = values->Flags();
        // The bit is changed in a copy and stored through SetFlags, because the axis that holds it
        // may be the other one. Comparing with the old word afterwards avoids a needless
        // recalculation.
        uint32_t bits = old;
        const int32_t r = ReadPropValueMask(value, &bits, kScalerZeroBaseCrossing);
        if (r < 0) return r;
        values->SetFlags(bits);
        if (bits == old) return 0;
        if (contents) contents->SetSeriesAllDirty();
        return kCgChangedRecalc;
    }
    case kPropAxisClusterGap:
    case kPropAxisColumnOverlap: {
        // Only axes that space columns (the overlap only on a category axis) of XY-like charts.
        const bool gap = tag == kPropAxisClusterGap;
        CGType* type = contents ? contents->GetType() : nullptr;
        if (gap ? !((flags & kScalerSpacesColumns) && CObject::IsA(type, kCGXYTypeClassTag))
                : !IsCategoryAxis())
            return kStatusAxisNotHere;
        if (!value) return kStatusPropertyRefused;
        // A relative value carries its number as it is in the payload, in the form GetProperty
        // hands out; other types are converted by GetFixed.
        const int32_t v = value->Type() == kTypeCgRelative
                              ? static_cast<int32_t>(static_cast<uint32_t>(value->payload))
                              : value->GetFixed();
        int32_t* member = gap ? &clusterGap : &columnOverlap;
        const int32_t lo = gap ? 0 : -kCgMaxColumnOverlap;
        const int32_t hi = gap ? kCgMaxClusterGap : kCgMaxColumnOverlap;
        // Values out of range are pulled to the nearest limit and not refused. The gap cannot be
        // negative, while the overlap runs equally far to both sides of zero. The comparison below
        // uses the clamped number, so a second value beyond the same limit changes nothing.
        const int32_t clamped = std::clamp(v, lo, hi);
        if (clamped == *member) return 0;
        *member = clamped;
        if (contents) contents->SetSeriesAllDirty();
        return kCgChangedRecalc;
    }
    case kPropCgTitleText:
    case kPropCgTitleData: {
        CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
        CSmallText* texts = module ? module->SmallText() : nullptr;
        if (!value || !texts) return kStatusPropertyRefused;
        // The text part is made with the first text, and 0 means there is none yet. It starts with
        // the text style of the axis.
        if (titlePart == 0)
            titlePart = static_cast<int32_t>(
                module->NewSTPart(this, static_cast<uint16_t>(textStyle), nullptr, nullptr,
                                  kAxisTitlePartFlags, kCgAlignLeft));
        if (titlePart == 0) return kStatusPropertyRefused;
        // A text of the user's replaces what a formula fed the title.
        DeleteFormula();
        texts->SetDataForPart(static_cast<uint32_t>(titlePart), value);
        // A new text must be visible somewhere. If a position in use already shows the title, the
        // visibility stays as it is; otherwise the title appears at the position addressed.
        bool shown = false;
        for (int p = 0; p < positionCount; ++p)
            shown = shown || (positions[p].flags & kPosTitleShown);
        if (!shown) positions[pos].flags |= kPosTitleShown;
        if (contents) contents->ScalerDict()->Changed(0, true);
        return kCgChangedRecalc;
    }
    case kPropAxisStepAuto:
        return mask(kScalerStepAuto) == kCgChanged ? kCgChangedRecalc : 0;
    case kPropAxisStep: {
        double step = state.majorStep;
        const int32_t r = ReadPropValue(value, &step, nullptr, nullptr);
        if (r < 0) return r;
        // Too small a step would give a flood of ticks. On a range of 100 the least step is 0.1,
        // so 0.05 is not stored and the automatic flag stays. The absolute value is needed because
        // a reversed axis has lower above upper, and the test against 0 covers a range of zero
        // width, where the limit itself is 0.
        if (std::isfinite(step) && step >= kLeastStepShare * std::fabs(state.upper - state.lower) &&
            step > 0) {
            state.majorStep = step;
            flags &= ~kScalerStepAuto;
        }
        return kCgChangedRecalc;
    }
    case kPropAxisMinorAuto:
        return mask(kScalerMinorAuto) == kCgChanged ? kCgChangedRecalc : 0;
    case kPropAxisMinorCount: {
        const int32_t r = ReadPropValue(value, &state.minorPerMajor, int16_t(0), int16_t(32767));
        if (r != kCgChanged) return r;
        flags &= ~kScalerMinorAuto;
        return kCgChangedRecalc;
    }
    case kPropAxisMinAuto:
        if (fixed) return kStatusAxisFixedRange;
        return dirty(mask(kScalerMinAuto));
    case kPropAxisMaxAuto:
        if (fixed) return kStatusAxisFixedRange;
        return dirty(mask(kScalerMaxAuto));
    case kPropAxisMinimum:
    case kPropAxisMaximum: {
        if (fixed) return kStatusAxisFixedRange;
        const bool minimum = tag == kPropAxisMinimum;
        const bool reversed = IsReversed();
        // The bound is chosen as in GetProperty, so the reader starts from the value a caller
        // would see.
        double v = minimum ? (reversed ? state.upper : state.lower)
                           : (reversed ? state.lower : state.upper);
        const int32_t r = ReadPropValue(value, &v, nullptr, nullptr);
        if (r < 0) return r;
        if (!std::isfinite(v)) ThrowError(kStatusBadParameter);
        // Categories are counted in whole numbers. Rounding comes before the checks, so they judge
        // the number that is stored: on a category axis -0.4 becomes zero and passes the test for
        // negatives, while -0.6 becomes -1 and fails.
        if (flags & kScalerCategoryAxis) v = std::round(v);
        double zero = 0;
        // The acceptance bit 0x1 is set with a logarithmic scaling, which needs values above zero.
        if ((acceptance & 0x1) && !(v > 0)) ThrowError(kStatusBadParameter);
        if ((flags & kScalerCategoryAxis) && v < zero) ThrowError(kStatusBadParameter);
        if (minimum) {
            if (!reversed) {
                // A minimum at or above the maximum pushes the maximum along if that is automatic.
                // With 0 to 10 and a new minimum of 12, both bounds become 12 until the
                // recalculation; with a maximum set by hand it is an error, thrown before either
                // bound is changed.
                if (state.upper <= v) {
                    if (!(flags & kScalerMaxAuto)) ThrowError(kStatusAxisRangeCrossed);
                    state.upper = v;
                }
                state.lower = v;
            } else {
                // The same rule with the bounds swapped: lower holds the maximum here, so it is
                // the one compared and pushed.
                if (v >= state.lower) {
                    if (!(flags & kScalerMinAuto)) ThrowError(kStatusAxisRangeCrossed);
                    state.lower = v;
                }
                state.upper = v;
            }
            // A bound set by hand is no longer automatic; otherwise the next recalculation could
            // replace it.
            flags &= ~kScalerMinAuto;
        } else {
            if (!reversed) {
                // The mirror of the minimum: a new maximum at or below the minimum takes the
                // minimum down with it, if that is automatic.
                if (v <= state.lower) {
                    if (!(flags & kScalerMinAuto)) ThrowError(kStatusAxisRangeCrossed);
                    state.lower = v;
                }
                state.upper = v;
            } else {
                if (v <= state.upper) {
                    if (!(flags & kScalerMaxAuto)) ThrowError(kStatusAxisRangeCrossed);
                    state.upper = v;
                }
                state.lower = v;
            }
            flags &= ~kScalerMaxAuto;
        }
        if (contents) contents->SetSeriesAllDirty();
        return kCgChangedRecalc;
    }
    case kPropAxisMajorGrid:
        // The flat modes need the whole pair, since reading there asks for both bits; in depth the
        // lower bit is enough.
        return positionsMask(flat ? kMajorGridBits : 0x8000);
    case kPropAxisMinorGrid:
        return positionsMask(flat ? kMinorGridBits : 0x20000);
    case kPropAxisCrossing: {
        if (fixed) return kStatusAxisFixedRange;
        uint32_t mode = 0;
        if (!ReadPropValueCrossing(const_cast<TValue*>(value), &mode, false))
            return kStatusAxisUnknownTag;
        const uint32_t old = flags;
        flags = (flags & ~kScalerCrossingModes) | (mode & kScalerCrossingModes);
        // This runs with the new mode already in the flags, and the comparison follows it, so a
        // flag altered by the call counts as a change too.
        OtherScalerCutsAt(currentKey);
        return flags != old ? kCgChangedRecalc : 0;
    }
    case kPropAxisCrossingValue: {
        if (fixed) return kStatusAxisFixedRange;
        double v = crossingValue;
        const int32_t r = ReadPropValue(value, &v, nullptr, nullptr);
        if (r < 0) return r;
        if ((acceptance & 0x1) && !(v > 0)) ThrowError(kStatusBadParameter);
        crossingValue = v;
        // Giving a value also selects the mode that uses it, replacing whichever crossing mode was
        // set.
        flags = (flags & ~kScalerCrossingModes) | kScalerCrossAtValue;
        return kCgChangedRecalc;
    }
    case kPropAxisLabelPlace:
    case kPropAxisTitlePlace: {
        uint8_t kind = 0;
        if (!ReadPropValueAxisPlace(const_cast<TValue*>(value), &kind, false, false))
            return kStatusAxisUnknownTag;
        SetPropAidTextPos(kind, pos, tag == kPropAxisLabelPlace);
        return kCgChanged;
    }
    case kPropAxisAxisShown:
        return ReadPropValueMask(value, &positions[pos].flags, kPosAxisLine);
    case kPropAxisLabelsShown:
        return ReadPropValueMask(value, &positions[pos].flags, kPosLabelsShown);
    case kPropAxisTitleShown: {
        const int32_t r = ReadPropValueMask(value, &positions[pos].flags, kPosTitleShown);
        if (r < 0) return r;
        flags &= ~(flat ? kScalerAutoLayout2D : kScalerAutoLayout3D);
        CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
        // The bit itself is tested and not the result, so hiding a title that is already hidden
        // also ends an edit of it.
        if (!(positions[pos].flags & kPosTitleShown)) {
            // Hidden: an edit of its text ends.
            if (module && titlePart != 0 && module->EditSessionRunning() &&
                module->EditedPart() == static_cast<uint32_t>(titlePart))
                module->StopEditSession();
            return r;
        }
        // With a part already there, the bit was all that had to change.
        if (titlePart != 0 || !module || !module->SmallText()) return r;
        // Shown for the first time: the title starts with the module's default text.
        TempRef<CStr> text;
        text.Attach(CgNewModuleString(kCgNameStrings, kCgDefaultTitleString));
        if (!text.Get()) return r;
        TValue words;
        words.Set(text.Get(), kTypeCStr);
        // The default text takes the same path as a text from the caller, which makes the part.
        // The parameter goes along so that the same position is addressed.
        const int32_t made = ApplyProperty(kPropCgTitleText, &words, parameter);
        positions[pos].flags |= kPosTitleShown;
        return made < 0 ? made : kCgChangedRecalc;
    }
    case kPropAxisMajorTicksA:
    case kPropAxisMajorTicksB:
    case kPropAxisMinorTicksA:
    case kPropAxisMinorTicksB: {
        const bool first = tag == kPropAxisMajorTicksA || tag == kPropAxisMinorTicksA;
        const bool major = tag == kPropAxisMajorTicksA || tag == kPropAxisMajorTicksB;
        // The inequality flips the direction on a reversed axis. A on a normal axis gives true and
        // picks byte 2; A on a reversed one gives false and picks byte 3, as in GetProperty.
        const bool along2 = first != IsReversed();
        const uint32_t bit =
            major ? (along2 ? kMajorAlong2 : kMajorAlong3) : (along2 ? kMinorAlong2 : kMinorAlong3);
        return ReadPropValueMask(value, &positions[pos].flags, bit);
    }
    case kPropAxisLabelInterval:
        // The interval is at least 1; zero is outside the range passed to the reader.
        return ReadPropValue(value, &labelInterval, int16_t(1), int16_t(32767));
    case kPropAxisReversed: {
        if (fixed) return kStatusAxisFixedRange;
        const int32_t r = mask(kScalerReversed);
        // Keeps the rule that a reversed axis holds its bounds swapped. It may happen only on a
        // real change: writing the same value twice must not swap 10 and 0 back again.
        if (r == kCgChanged) std::swap(state.lower, state.upper);
        return dirty(r);
    }
    case kPropAxisAutoLayout:
        return mask(flat ? kScalerAutoLayout2D : kScalerAutoLayout3D);
    case kPropAxisScaling:
    case kPropAxisScalingToo: {
        if (!value || (flags & kNoScalingChoice)) return kStatusAxisNoScaling;
        const uint32_t now = scaling ? scaling->Class()->tag : 0;
        // Through this second tag a time or date scaling stays in place: the call reports no
        // change, and the value is not even read.
        if (tag == kPropAxisScalingToo &&
            (now == kCGScalingTimeClassTag || now == kCGScalingDateClassTag))
            return 0;
        uint32_t wanted = 0;
        if (ReadPropValueTag(value, &wanted) < 0 || wanted == 0) return kStatusAxisNoScaling;
        if (wanted == now) return 0;
        // The scaling has to be replaced before ScalingFlags is asked below, as the kind of the
        // value list follows from the new one.
        SetScaling(wanted);
        // A logarithm has no place for zero: the axis counts no zero values.
        acceptance = static_cast<uint16_t>(wanted == kCGScalingLogClassTag ? acceptance | 0x1
                                                                           : acceptance & ~0x1);
        if (contents) {
            // Time points are tested first, so they win if both flags are set; a scaling with
            // neither gets the last kind.
            const uint16_t sf = ScalingFlags();
            const uint32_t kind = (sf & kScalingTimePoints)   ? 0xAF040
                                  : (sf & kScalingTimeRanges) ? 0xAF840
                                                              : 0x49840;
            contents->RegisterValueListTypeAndKind(axisKind, kind, IsSecondAxis());
            contents->SetSeriesAllDirty();
        }
        return kCgChangedRecalc;
    }
    default:
        break;
    }
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    int32_t r = ReadPropValueDrawStyle(tag, value, parameter, this);
    if (r != kStatusPropertyRefused) {
        // Any answer but a refusal clears the cache, even one that reports no change.
        ClearTicksAndTextCache();
        return r;
    }
    r = ReadPropValuePicFormat(value, tag, document, &numberFormat);
    if (r != kStatusPropertyRefused) {
        // A number format chosen by hand ends the automatic one, but only if it differs from the
        // format in use.
        if (r == kCgChanged) flags &= ~kScalerFormatAuto;
        return r;
    }
    // The style is passed by address, so the reader can replace it. A title part made later starts
    // with the new style.
    r = ReadPropValueTextStyle(value, tag, document, &textStyle);
    if (r != kStatusPropertyRefused) return r;
    return CGSelObject::ApplyProperty(tag, value, parameter);
}
