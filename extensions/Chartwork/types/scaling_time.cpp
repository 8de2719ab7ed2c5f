/*
 * Computes the ticks of a time axis and reads and writes its step, bounds and crossing value as
 * times. The working data is the state of the attached scaler; without one the property calls go
 * to the linear scaling and no ticks are made. CalcTicks picks a unit and a count from the length
 * of the range, lets NextTimeCount enlarge the count until the major steps fit the limit, and
 * hands over to FinishLinearTicks. DesiredPicFormatKind reads the major step left in that state,
 * so the label format follows the last step calculated or set.
 */
#include "extensions/Chartwork/types/scaling_time.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cmath>

namespace {

// The axis flags that bar the bounds of a time axis: category axes, series names, texts.
constexpr uint32_t kNoTimeBounds = 0x94000000;
// The bits 16 to 19 of the axis flags hold the crossing mode; SetBound clears them all before it
// puts in kCrossAtValue, so that no earlier mode stays mixed in.
constexpr uint32_t kCrossingModes = 0xF0000;
constexpr uint32_t kCrossAtValue = 0x80000;

constexpr double kSecond = 1.1574074074074073e-05;
constexpr double kMinute = 0.0006944444444444445;
// The minute the step is divided by.
constexpr double kMinuteDivisor = 0.0006944444444444444;
constexpr double kHour = 0.041666666666666664;
// Just under kSecond, so that a step of one second whose last digit was lost to rounding still
// gets the seconds format.
constexpr double kBelowSecond = 1.1574074074074072e-05;
constexpr double kOneAndHalf = 1.5;
// The most rounds of growing the count.
constexpr int kTimeMostRounds = 64;

CObject* MakeStoredTime(const RItem& item, TClassInstanceSize size) {
    return new CGScalingTime(item, size);
}

// The arguments arrive as plain integers and are cast back unchecked, so they must be an owner,
// the contents and an axis in exactly this order.
CObject* MakeTime(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new CGScalingTime(reinterpret_cast<CObject*>(owner),
                             reinterpret_cast<CGContents*>(contents),
                             reinterpret_cast<CGScaler*>(axis));
}

} // namespace

// Days and unlisted codes, 0 included, count as one whole day, so the result is never zero and may
// be divided by.
double TimeUnitLength(uint16_t unit) {
    switch (unit) {
    case kTimeUnitSecond:
        return kSecond;
    case kTimeUnitMinute:
        return kMinute;
    case kTimeUnitHour:
        return kHour;
    default:
        return 1;
    }
}

uint16_t NextTimeCount(uint16_t unit, uint16_t count) {
    // Saturates at 65535: 0x8000 doubled would wrap to 0 in 16 bits, and a count of zero would
    // give CalcTicks a zero step to divide by.
    auto doubled = [](uint16_t c) { return static_cast<uint16_t>(c >= 0x8000 ? 0xFFFF : c * 2); };
    if (unit == kTimeUnitSecond || unit == kTimeUnitMinute) {
        switch (count) {
        case 1:
            return 2;
        case 2:
            return 5;
        case 5:
            return 10;
        case 10:
            return 15;
        default:
            return doubled(count);
        }
    }
    if (unit == kTimeUnitHour) {
        switch (count) {
        case 1:
            return 2;
        case 2:
            return 6;
        case 6:
            return 12;
        default:
            return doubled(count);
        }
    }
    return doubled(count);
}

TClass CGScalingTime::sClass(kCGScalingTimeClassTag, kCGScalingLinearClassTag, 1,
                             &CGScalingTime::RegisterClass);

void CGScalingTime::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGScalingTime), &MakeStoredTime);
    CGRegisterScalingMaker(kCGScalingTimeClassTag, &MakeTime);
}

CGScalingTime::CGScalingTime(const CObject* owner, CGContents* contents, CGScaler* axis)
    : CGScalingLinear(owner, contents, axis) {}

CGScalingTime::CGScalingTime(const RItem& item, TClassInstanceSize size)
    : CGScalingLinear(item, size) {}

// The axis becomes both the owner and the scaler of the new object and supplies the contents, so
// it must not be null.
CGScaling* CGScalingTime::MakeFor(CGScaler* axis) const {
    return new CGScalingTime(axis, axis->Contents(), axis);
}

uint32_t CGScalingTime::DesiredPicFormatKind() {
    const double s = scaler ? scaler->State().majorStep : 1;
    if (!VHLessThan(s, 1)) return CgTag("tDay");
    if (!VHLessThan(s, kHour)) return CgTag("tHou");
    if (!VHLessThan(s, kMinute)) return CgTag("tMin");
    if (VHLessThan(s, kBelowSecond)) return CgTag("tDay");
    return CgTag("tSec");
}

// ---- properties ----

int32_t CGScalingTime::GetBound(uint32_t tag, TValue* out, bool points) {
    // A reversed axis keeps its minimum in upper and its maximum in lower. The scaler is used
    // unchecked here and in SetBound; GetProperty and SetProperty test it before they call.
    const TGScaler& s = scaler->State();
    const bool reversed = scaler->IsReversed();
    double v = tag == kPropAxisMinimum   ? (reversed ? s.upper : s.lower)
               : tag == kPropAxisMaximum ? (reversed ? s.lower : s.upper)
                                     : scaler->CrossingValue();
    return points ? CGGetPropValueTimePoint(out, v) : CGGetPropValueTimeRange(out, v);
}

int32_t CGScalingTime::SetBound(uint32_t tag, const TValue* value, bool points) {
    uint32_t flags = scaler->Flags();
    if (tag == kPropAxisCrossingValue) {
        scaler->SetFlags((flags & ~kCrossingModes) | kCrossAtValue);
        if (flags & kNoTimeBounds) return kStatusAxisNoScaling;
        const TGScaler& s = scaler->State();
        // The present bounds go to the reader as limits; they are sorted first because lower is
        // the greater one on a reversed axis.
        double low = std::min(s.lower, s.upper), high = std::max(s.lower, s.upper);
        double v = scaler->CrossingValue();
        const int32_t r = points ? ReadPropValueTimePoint(value, &v, &low, &high)
                                 : ReadPropValueTimeRange(value, &v, &low, &high);
        scaler->SetCrossingValue(v);
        return r == kCgChanged ? kCgChangedRecalc : r;
    }
    if (flags & kNoTimeBounds) return kStatusAxisNoScaling;
    TGScaler& s = scaler->State();
    const bool reversed = scaler->IsReversed();
    const bool minimum = tag == kPropAxisMinimum;
    // The slot of the bound: the minimum is the upper value of a reversed axis.
    double* slot = minimum == reversed ? &s.upper : &s.lower;
    const double old = *slot;
    double v = old;
    const int32_t r = points ? ReadPropValueTimePoint(value, &v, nullptr, nullptr)
                             : ReadPropValueTimeRange(value, &v, nullptr, nullptr);
    *slot = v;
    // Equal bounds count as crossed too. Example: a reversed axis from 0.25 to 0.75 has upper 0.25
    // and lower 0.75. A new minimum of 0.8 makes upper 0.8, which is crossed: with an automatic
    // maximum both become 0.8, otherwise upper goes back to 0.25 and the error is thrown.
    const bool crossed = reversed ? s.upper >= s.lower : s.upper <= s.lower;
    if (crossed) {
        // The other end follows when it is automatic.
        double* other = slot == &s.upper ? &s.lower : &s.upper;
        const uint32_t otherAuto = minimum ? kScalerMaxAuto : kScalerMinAuto;
        if (flags & otherAuto) {
            *other = v;
        } else {
            *slot = old;
            ThrowError(kStatusAxisRangeCrossed);
        }
    }
    if (r != kCgChanged) return r;
    // Only a bound that really changed stops being automatic; an unchanged or failed read has
    // returned above.
    flags &= ~(minimum ? kScalerMinAuto : kScalerMaxAuto);
    scaler->SetFlags(flags);
    if (CGContents* c = GetContents()) c->SetSeriesAllDirty();
    return kCgChangedRecalc;
}

int32_t CGScalingTime::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!scaler) return CGScalingLinear::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropAxisStep:
        return out ? CGGetPropValueTimeRange(out, scaler->State().majorStep) : 0;
    case kPropAxisMinimum:
    case kPropAxisMaximum:
    case kPropAxisCrossingValue:
        return out ? GetBound(tag, out, false) : 0;
    default:
        return CGScalingLinear::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGScalingTime::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!scaler) return CGScalingLinear::SetProperty(tag, value, parameter);
    switch (tag) {
    case kPropAxisStep: {
        if (!value) return 0;
        TGScaler& s = scaler->State();
        const double old = s.majorStep;
        double step = old;
        const int32_t r = ReadPropValueTimeRange(value, &step, nullptr, nullptr);
        if (r != kCgChanged) return r;
        // A step below a thousandth of the range is not taken.
        if (std::fabs(s.upper - s.lower) * 0.001 <= step) {
            // With a range of one day the smallest step taken is 0.001 days, or 86.4 seconds, so a
            // step of one minute leaves the old step and the automatic flag in place.
            s.majorStep = step;
            scaler->SetFlags(scaler->Flags() & ~kScalerStepAuto);
        } else {
            s.majorStep = old;
        }
        return kCgChangedRecalc;
    }
    case kPropAxisMinimum:
    case kPropAxisMaximum:
    case kPropAxisCrossingValue:
        return value ? SetBound(tag, value, false) : 0;
    default:
        return CGScalingLinear::SetProperty(tag, value, parameter);
    }
}

// ---- ticks ----

bool CGScalingTime::CalcTicks(TGViewCache* cache, uint32_t key) {
    if (!scaler) return false;
    key = MakeCurrent(cache, key);
    TGScaler& s = scaler->State();
    // The flags and bounds are read after this call, so that the unit is chosen from the range as
    // it leaves it.
    PrepareLinearRange(cache, key);
    const uint32_t flags = scaler->Flags();
    const bool reversed = (flags & kScalerReversed) != 0;
    const double min = reversed ? s.upper : s.lower;
    const double max = reversed ? s.lower : s.upper;
    if (flags & kScalerMinorAuto) s.minorPerMajor = 1;
    const double range = max - min;
    // A unit is taken once the range exceeds one and a half of it, and tens of minutes or seconds
    // once it exceeds fifteen. So 20 minutes start with steps of 10 minutes, 12 minutes with steps
    // of 1 minute, and exactly 36 hours still with hours.
    uint16_t unit = kTimeUnitSecond, count = 1;
    if (range > kOneAndHalf)
        unit = kTimeUnitDay;
    else if (range > kOneAndHalf / 24)
        unit = kTimeUnitHour;
    else if (range > kOneAndHalf * 10 / 1440)
        unit = kTimeUnitMinute, count = 10;
    else if (range > kOneAndHalf / 1440)
        unit = kTimeUnitMinute;
    else if (range > kOneAndHalf * 10 / 86400)
        count = 10;
    auto unitDivisor = [](uint16_t u) { return u == kTimeUnitMinute ? kMinuteDivisor : TimeUnitLength(u); };
    if (!(flags & kScalerStepAuto)) {
        // A fixed step is only expressed in the unit here, to find the minor ticks; the step
        // itself stays. The clamp keeps the cast to 16 bits defined, and a quotient that is not
        // finite counts as 1.
        const double c = RoundDownTolerant(s.majorStep / unitDivisor(unit));
        count = static_cast<uint16_t>(std::clamp(std::isfinite(c) ? c : 1.0, 1.0, 65535.0));
    }
    uint16_t minorUnit = 0, minorCount = 0;
    for (int round = 0; round < kTimeMostRounds; ++round) {
        if (count > 1) {
            minorUnit = unit, minorCount = 1;
        } else {
            // The unit codes are powers of two, so a shift gives the next smaller unit: days 8,
            // hours 4, minutes 2, seconds 1. Below seconds it gives 0, which means no minor unit.
            minorUnit = static_cast<uint16_t>(unit >> 1);
            minorCount = minorUnit == kTimeUnitSecond || minorUnit == kTimeUnitMinute ? 15
                         : minorUnit == kTimeUnitHour                                 ? 6
                                                                                      : 0;
        }
        if (flags & kScalerStepAuto) s.majorStep = count * TimeUnitLength(unit);
        double last = std::trunc(max / s.majorStep), first = std::trunc(min / s.majorStep);
        if (last < first) std::swap(last, first);
        // With bounds of 0 and 10.5 hours and a limit of 5, steps of 1 hour give 10 - 0, which is
        // too many; the count goes to 2, 5 - 0 fits and the loop ends. A fixed step always leaves
        // in the first round, whatever the limit.
        if ((flags & kScalerStepAuto) && s.majorLimit < last - first) {
            count = NextTimeCount(unit, count);
            continue;
        }
        break;
    }
    if ((flags & kScalerMinorAuto) && minorUnit != 0 && minorCount != 0) {
        // A major step of 1 hour with minor ticks at 15 minutes gives 4 intervals; a fixed step of
        // 1.5 hours gives 6. Without a minor unit the value 1 set above remains.
        const double m = RoundDownTolerant(s.majorStep / (minorCount * unitDivisor(minorUnit)));
        s.minorPerMajor = static_cast<int16_t>(std::clamp(std::isfinite(m) ? m : 1.0, 1.0, 32767.0));
    }
    FinishLinearTicks(cache, key);
    return false;
}
