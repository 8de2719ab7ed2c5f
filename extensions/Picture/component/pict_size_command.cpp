/*
 * Holds an edited copy of a picture's size settings between reading them from the target and
 * sending them back. Setup fills both current and sent from the target, the property setters
 * change current alone, and Perform sends the entries where the two differ and then makes them
 * equal again. Widths and heights are kept as lengths even when typed as scales; a flag for each
 * side remembers which form to send. Scales are worked out against the natural size, so without
 * one the size and scale edits go to the base class, while the proportions flag can still be
 * edited.
 */
#include "extensions/Picture/component/pict_size_command.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/integer_helpers.h"

#include <algorithm>

TClass CScreeningPropsCommand::sClass(kCScreeningPropsCommandClassTag, kCPropCommandClassTag, 0,
                                      &CScreeningPropsCommand::RegisterClass);

void CScreeningPropsCommand::RegisterClass() {
    // Made for a panel or dialog and never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CScreeningPropsCommand), nullptr);
}

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kTypeMixed = 0x000788C0;
// These indices are shared by kTags, kLengthTypes, current and sent, and the accessors in the
// class use the same numbers literally, so they must change together. Keep comes first so that the
// target has its new setting before a side arrives.
constexpr int kKeep = 0, kWidth = 1, kHeight = 2;
constexpr uint32_t kTags[3] = {kPictSizePropKeep, kPictSizePropWidth, kPictSizePropHeight};
constexpr uint32_t kLengthTypes[3] = {kTypeBoolean, kTypePictHLength, kTypePictVLength};

// A target's single value (a selection of several differing values answers none).
bool ReadValue(const TTarget& target, uint32_t tag, TValue* out) {
    // An exception from the target counts as having no value and is released here, so that Setup
    // can go on with its other reads. After false, out may hold anything the target put there.
    try {
        if (target.GetProperty(tag, out) < 0 || out->IsEmpty() || !out->IsSingleValue() ||
            out->Type() == kTypeMixed)
            return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return true;
}

// A target's single value taken as `take` reads it; false when there is none or it does not
// read that way.
template <typename T, typename F>
bool ReadAs(const TTarget& target, uint32_t tag, T* out, const F& take) {
    // The result is written only on success; on failure the caller's variable keeps its earlier
    // content.
    TValue value;
    if (!ReadValue(target, tag, &value)) return false;
    try {
        *out = take(value);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return true;
}

bool ReadFixed(const TTarget& target, uint32_t tag, Fixed* out) {
    return ReadAs(target, tag, out, [](const TValue& v) { return v.GetFixed(); });
}

bool ReadBoolean(const TTarget& target, uint32_t tag, int32_t* out) {
    return ReadAs(target, tag, out, [](const TValue& v) { return v.GetBoolean() ? 1 : 0; });
}

Fixed FixedOf(const TValue* value) {
    if (!value || value->IsEmpty()) ThrowError(kStatusBadParameter);
    return value->GetFixed();
}

} // namespace

CScreeningPropsCommand::CScreeningPropsCommand(CObject* target, ICommandScript* script,
                                               uint32_t propertyTag, uint16_t commandFlags)
    : CPropCommand(0, 0, target, script, propertyTag, commandFlags) {}

bool CScreeningPropsCommand::Setup(CObject* context, uint16_t flags) {
    const bool result = CCommand::Setup(context, flags);
    const TTarget& target = Target();
    // Without a target the members stay as they were, and the state is not marked up to date.
    if (!target.object && !target.token) return result;
    valid = true;
    // Both sides must be above 0, since later code divides by them without checking again.
    hasNatural = ReadFixed(target, kPictSizePropNaturalWidth, &naturalWidth) &&
                 ReadFixed(target, kPictSizePropNaturalHeight, &naturalHeight) &&
                 naturalWidth > 0 && naturalHeight > 0;
    // A failed read leaves its variable alone and a failed width skips the height, so both are
    // cleared; otherwise a size from an earlier Setup could survive.
    if (!hasNatural) naturalWidth = naturalHeight = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t value = 0;
        const bool read = i == kKeep ? ReadBoolean(target, kTags[i], &value)
                                     : ReadFixed(target, kTags[i], &value);
        // One unreadable value makes the whole command invalid, and so does a missing natural
        // size; a valid command therefore has one.
        if (!read || (i == kWidth && !hasNatural)) valid = false;
        // An unreadable value becomes 0 on both sides of the comparison, so Perform sends nothing
        // for it until an edit changes it.
        sent[i] = current[i] = read ? value : 0;
    }
    widthAsScale = heightAsScale = false;
    MarkStateUpToDate(true);
    return result;
}

int32_t CScreeningPropsCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                            bool flag) {
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPictSizePropHScale:
    case kPictSizePropVScale: {
        // The scale is derived from the edited length: a width of 150 with a natural width of 100
        // answers 1.5, which is 0x18000 as a Fixed.
        if (!hasNatural || !valid) return kStatusRefused;
        const int side = tag == kPictSizePropHScale ? kWidth : kHeight;
        if (out) out->Set(kTypePictScale, uintptr_t(uint32_t(FxDiv(current[side], Natural(side)))));
        return 0;
    }
    case kPictSizePropKeep:
        if (!valid) return kStatusRefused;
        if (out) out->Set(kTypeBoolean, uintptr_t(current[kKeep] ? 1 : 0));
        return 0;
    case kPictSizePropWidth:
    case kPictSizePropHeight: {
        // A missing natural size is reported differently from values that could not be read, so
        // this test has to come before the one for validity.
        if (!hasNatural) return kStatusNotAvailable;
        if (!valid) return kStatusRefused;
        const int side = tag == kPictSizePropWidth ? kWidth : kHeight;
        if (out) out->Set(kLengthTypes[side], uintptr_t(uint32_t(current[side])));
        return 0;
    }
    case kPropSetDirectly:
        return 0;
    default:
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CScreeningPropsCommand::SetSide(int side, Fixed value) {
    // Equality is tested before the range, so a 0 given while the side is already 0 counts as
    // unchanged and is not refused.
    if (value == current[side]) return 0;
    if (value <= 0) return kStatusBadParameter;
    const int other = side == kWidth ? kHeight : kWidth;
    current[side] = value;
    leadSide = side;
    (side == kWidth ? widthAsScale : heightAsScale) = false;
    if (current[kKeep]) {
        // The other side is computed from the natural size, not from its present length: with 200
        // x 100 natural, a width of 50 gives a height of 25, whatever the height was. It goes back
        // to being a length, like the typed side.
        current[other] = MulDivRound(Natural(other), value, Natural(side));
        (other == kWidth ? widthAsScale : heightAsScale) = false;
    }
    return kStatusChangeDone;
}

int32_t CScreeningPropsCommand::SetScale(int side, Fixed scale) {
    // Compares with the scale the current length amounts to, so a length typed earlier and the
    // same size given as a scale count as no change.
    if (scale == FxDiv(current[side], Natural(side))) return 0;
    if (scale <= 0) return kStatusBadParameter;
    const int other = side == kWidth ? kHeight : kWidth;
    current[side] = FixMul(Natural(side), scale);
    leadSide = side;
    (side == kWidth ? widthAsScale : heightAsScale) = true;
    if (current[kKeep]) {
        // Both sides get the same scale: 0.5 on 200 x 100 natural gives 100 x 50.
        current[other] = FixMul(Natural(other), scale);
        (other == kWidth ? widthAsScale : heightAsScale) = true;
    }
    return kStatusChangeDone;
}

// Turning the flag off leaves the sizes alone. Turning it on also refits them, but if the extent
// cannot be read or a size is not above 0, just the flag changes.
int32_t CScreeningPropsCommand::SetKeep(bool keep) {
    if ((current[kKeep] != 0) == keep) return 0;
    Fixed extentWidth = 0, extentHeight = 0;
    const Fixed width = current[kWidth], height = current[kHeight];
    if (keep && hasNatural && width > 0 && height > 0 &&
        ReadFixed(Target(), kPictSizePropExtentWidth, &extentWidth) &&
        ReadFixed(Target(), kPictSizePropExtentHeight, &extentHeight) && extentWidth > 0 &&
        extentHeight > 0) {
        // Fit to the natural proportions inside the box the picture spans in its container,
        // at least the container when it is larger than the picture.
        const Fixed g = FxDiv(width, extentWidth);
        const Fixed f = FxDiv(height, extentHeight);
        // The larger share of the container that a side takes, at most 1, sets the box. A 100 x 50
        // picture in a 200 x 200 extent has shares 0.5 and 0.25, so the box is 100 x 100. At 300 x
        // 100 the shares are 1.5 and 0.5: the width keeps its 300 and the height gets the full
        // 200.
        const Fixed s = std::clamp<Fixed>(std::max(g, f), 0, kOne);
        const Fixed boxWidth = FixMul(extentWidth, std::max(g, s));
        const Fixed boxHeight = FixMul(extentHeight, std::max(f, s));
        const Fixed ratio = FxDiv(naturalWidth, naturalHeight);
        const Fixed fitted = FixMul(boxHeight, ratio);
        // The side that runs out first decides. With natural proportions of 2 to 1, a 100 x 100
        // box would need a width of 200 for its full height, so the width stays 100 and the height
        // becomes 50.
        const bool widthSmaller = boxWidth < fitted;
        const Fixed newWidth = widthSmaller ? boxWidth : fitted;
        const Fixed newHeight = widthSmaller ? FxDiv(newWidth, ratio) : boxHeight;
        // If the fit changes both sides, Perform sends the width and lets the height follow.
        leadSide = kWidth;
        if (newWidth != width) {
            current[kWidth] = newWidth;
            // A changed side takes over the form of the other one. If both change, the height's
            // form wins, because the second assignment then reads the flag set here.
            widthAsScale = heightAsScale;
        }
        if (newHeight != height) {
            current[kHeight] = newHeight;
            heightAsScale = widthAsScale;
        }
    }
    current[kKeep] = keep ? 1 : 0;
    return kStatusChangeDone;
}

int32_t CScreeningPropsCommand::SetProperty(uint32_t tag, const TValue* value,
                                            const TValue* parameter) {
    if (parameter) return CPropCommand::SetProperty(tag, value, parameter);
    int32_t answer = 0;
    switch (tag) {
    case kPictSizePropWidth:
    case kPictSizePropHeight:
        if (!hasNatural) return CPropCommand::SetProperty(tag, value, parameter);
        answer = SetSide(tag == kPictSizePropWidth ? kWidth : kHeight, FixedOf(value));
        break;
    case kPictSizePropHScale:
    case kPictSizePropVScale:
        if (!hasNatural) return CPropCommand::SetProperty(tag, value, parameter);
        answer = SetScale(tag == kPictSizePropHScale ? kWidth : kHeight, FixedOf(value));
        break;
    case kPictSizePropKeep:
        if (!value || value->IsEmpty()) ThrowError(kStatusBadParameter);
        answer = SetKeep(value->GetBoolean());
        break;
    default:
        return CPropCommand::SetProperty(tag, value, parameter);
    }
    if (answer == 0) return 0;
    // A refused value is announced as well, before the throw, with the edited values still as they
    // were.
    Changed(0, true);
    if (answer < 0) ThrowError(answer);
    return kStatusChangeDone;
}

int32_t CScreeningPropsCommand::Perform(CObject* context, const TValue*, int16_t item, uint16_t) {
    if (item != kPictSizePerformSend) return 0;
    NotifyPerform(nullptr);
    const TTarget& target = Target();
    if (target.object || target.token) {
        // With kept proportions the target carries the side typed to the other one itself:
        // sending both would make two steps, and Edit > Undo would take back only the second.
        const int follower =
            current[kKeep] && current[kWidth] != sent[kWidth] && current[kHeight] != sent[kHeight]
                ? (leadSide == kHeight ? kWidth : kHeight)
                : -1;
        for (int i = 0; i < 3; ++i) {
            // Without a natural size only the proportions flag, which comes first, can be sent.
            if (i != kKeep && !hasNatural) break;
            if (current[i] == sent[i] || i == follower) continue;
            if (i == kKeep) {
                const TValue keep(kTypeBoolean, uintptr_t(current[i] ? 1 : 0));
                target.SendValue(kTags[i], &keep, true, false, this, 17);
                continue;
            }
            const bool asScale = i == kWidth ? widthAsScale : heightAsScale;
            if (asScale) {
                const TValue scale(kTypePictScale,
                                   uintptr_t(uint32_t(FxDiv(current[i], Natural(i)))));
                target.SendValue(i == kWidth ? kPictSizePropHScale : kPictSizePropVScale, &scale,
                                 true, false, this, 17);
            } else {
                const TValue length(kLengthTypes[i], uintptr_t(uint32_t(current[i])));
                target.SendValue(kTags[i], &length, true, false, this, 17);
            }
        }
        // The side held back is marked as sent too, so performing again does not send it. If a
        // send throws, this is not reached and the differences remain for the next attempt.
        std::copy(std::begin(current), std::end(current), std::begin(sent));
    }
    (void)context;
    MarkStateDirty(true);
    return 0;
}
