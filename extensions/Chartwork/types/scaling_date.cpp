/*
 * Computes the ticks of a date axis and turns tick numbers into dates and positions. CalcTicks
 * drives it: it picks a unit and count when these are automatic, rounds the automatic ends to that
 * unit, makes the steps and grows the count until the major ticks fit the limit, then places the
 * minor ticks. Units up to a day number their ticks as multiples of a fixed step, while longer
 * units count calendar steps from the axis's low end. The ends, tick numbers and limit live in the
 * scaler's state, so the grid methods first validate that state for the view key they are given.
 */
#include "extensions/Chartwork/types/scaling_date.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/numeric/float_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The unit byte and two high bits, one of which is the Monday bit.
constexpr uint16_t kUnitBits = 0x30FF;
// The units are single bits in order of length, so masked codes can be compared by size and
// shifted to the next shorter unit.
constexpr uint16_t kUnitCode = 0x00FF;

constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;
// The most rounds of growing the count, and the largest year count.
constexpr int kDateMostRounds = 64;
constexpr uint16_t kMostYearCount = 10000;

CObject* MakeStoredDate(const RItem& item, TClassInstanceSize size) {
    return new CGScalingDate(item, size);
}

// The arguments arrive as integers and are cast back here, so their order and types must match
// what the registered maker is called with.
CObject* MakeDate(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new CGScalingDate(reinterpret_cast<CObject*>(owner),
                             reinterpret_cast<CGContents*>(contents),
                             reinterpret_cast<CGScaler*>(axis));
}

// The calendar date of a date-time held inside the calendar's range.
TDateStruct DateOf(double v) {
    // The clamp below would let a NaN through, so a value that is not finite becomes day 0 first.
    if (!std::isfinite(v)) v = 0;
    // The upper end stops just short of midnight: 0.999988 of a day is about 86398.96 seconds. The
    // last day thus keeps its time of day without running into the day after.
    v = std::clamp(v, double(kFirstDayNumber), double(kLastDayNumber) + 0.999988);
    TDateStruct d;
    d.SetDate(v);
    return d;
}

// The way back from DateOf: the whole day number plus the time as a fraction, so 21600 seconds add
// 0.25. The year is clamped on a copy, because callers do arithmetic on it first.
double DateValue(const TDateStruct& d) {
    TDateStruct held = d;
    held.year = std::clamp(held.year, kFirstYear, kLastYear);
    return double(held.GetDate(kGetDateClamp)) + held.seconds / kSecondsPerDay;
}

double AtMidnight(const TDateStruct& d, int32_t year, int32_t month, int32_t day) {
    TDateStruct n = d;
    n.year = year, n.month = month, n.day = day, n.seconds = 0;
    return DateValue(n);
}

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 12 gives -1, not 0.
// A divisor of zero or less returns a unchanged.
int32_t DateFloorDiv(int32_t a, int32_t b) {
    if (b <= 0) return a;
    int32_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// Counts month borders and ignores the days: 31 January to 1 February is 1, and December 2003 to
// February 2004 is 12 + (2 - 12) = 2.
int32_t MonthSpan(const TDateStruct& a, const TDateStruct& b) {
    return (b.year - a.year) * 12 + (b.month - a.month);
}

double UnitSeconds(uint16_t unit) {
    return unit == kDateUnitHour ? kSecondsPerHour : unit == kDateUnitMinute ? kSecondsPerMinute : 1;
}

// A count of 0 can be set as a property. It is read as 1 here, because the callers divide by it.
uint16_t HeldCount(uint16_t c) {
    return c == 0 ? 1 : c;
}

} // namespace

TClass CGScalingDate::sClass(kCGScalingDateClassTag, kCGScalingLinearClassTag, 1,
                             &CGScalingDate::RegisterClass);

void CGScalingDate::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGScalingDate), &MakeStoredDate);
    // Just the units and counts are listed as fields. The steps and the first minor date follow
    // from them and are made again by CalcTicks.
    const TClassField fields[] = {
        {0x16D3815, kTypeUInt16, VL_FIELD_OFFSET(CGScalingDate, dateUnit), 0},
        {0x16D3825, kTypeUInt16, VL_FIELD_OFFSET(CGScalingDate, minorDateUnit), 0},
        {0x16D3835, kTypeUInt16, VL_FIELD_OFFSET(CGScalingDate, dateUnitCount), 0},
        {0x16D3845, kTypeUInt16, VL_FIELD_OFFSET(CGScalingDate, minorDateUnitCount), 0},
    };
    gClassList->AddFields(c, fields);
    CGRegisterScalingMaker(kCGScalingDateClassTag, &MakeDate);
}

CGScalingDate::CGScalingDate(const CObject* owner, CGContents* contents, CGScaler* axis)
    : CGScalingTime(owner, contents, axis) {}

CGScalingDate::CGScalingDate(const RItem& item, TClassInstanceSize size)
    : CGScalingTime(item, size) {}

// The new scaling starts with no unit, which makes its first CalcTicks choose one whatever the
// automatic flags say.
CGScaling* CGScalingDate::MakeFor(CGScaler* axis) const {
    return new CGScalingDate(axis, axis->Contents(), axis);
}

CObject* CGScalingDate::Clone(TClonePB* pb) {
    CObject* made = CGScalingTime::Clone(pb);
    // The base class makes the copy. The members are filled in during the make pass alone, and not
    // when the result is this object or of another class. The calculating flag is left out, since
    // it belongs to a calculation running on this object.
    if (auto* copy = dynamic_cast<CGScalingDate*>(made); copy && copy != this && pb &&
                                                         pb->phase == kClonePassMake) {
        copy->dateUnit = dateUnit;
        copy->minorDateUnit = minorDateUnit;
        copy->dateUnitCount = dateUnitCount;
        copy->minorDateUnitCount = minorDateUnitCount;
        copy->stepYears = stepYears, copy->stepMonths = stepMonths, copy->stepDays = stepDays;
        copy->minorStepYears = minorStepYears, copy->minorStepMonths = minorStepMonths;
        copy->minorStepDays = minorStepDays, copy->minorStepSeconds = minorStepSeconds;
        copy->firstMinorDate = firstMinorDate;
    }
    return made;
}

// The default case serves days and also an axis whose unit is not chosen yet. Weeks have two
// kinds, by the day they start on.
uint32_t CGScalingDate::DesiredPicFormatKind() {
    switch (dateUnit & kUnitCode) {
    case kDateUnitSecond:
        return CgTag("dSec");
    case kDateUnitMinute:
        return CgTag("dMin");
    case kDateUnitHour:
        return CgTag("dHou");
    case kDateUnitWeek:
        return MondayStart() ? CgTag("dWeI") : CgTag("dWee");
    case kDateUnitMonth:
        return CgTag("dMon");
    case kDateUnitQuarter:
        return CgTag("dQua");
    case kDateUnitYear:
        return CgTag("dYea");
    default:
        return CgTag("dDay");
    }
}

// ---- properties ----

int32_t CGScalingDate::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!scaler) return CGScalingLinear::GetProperty(tag, out, parameter, flag);
    // Without an output value the property is only being asked for, and the answer is success.
    auto unitTag = [&](uint16_t unit) -> int32_t {
        if (!out) return 0;
        uint16_t code = unit & kUnitBits;
        return ReadPropValueDateUnit(out, &code, true) ? 0 : kStatusAxisUnknownTag;
    };
    switch (tag) {
    case kPropAxisStep:
    case kPropAxisMinorCount:
    case kPropAxisStacked:
    case kPropAxisStacked100:
        return kStatusAxisNotHere;
    case kPropAxisMinimum:
    case kPropAxisMaximum:
    case kPropAxisCrossingValue:
        return out ? GetBound(tag, out, true) : 0;
    case kPropAxisMajorUnit:
        return unitTag(dateUnit);
    case kPropAxisMinorUnit:
        // The minor unit is stored without a Monday bit, so the one held in the major unit is
        // added for the reader.
        return unitTag(static_cast<uint16_t>((dateUnit & kDateUnitMonday) | minorDateUnit));
    case kPropAxisMajorCount:
    case kPropAxisMinorUnitCount:
        if (out)
            out->Set(kTypeInt16, static_cast<uintptr_t>(static_cast<int16_t>(
                                     tag == kPropAxisMajorCount ? dateUnitCount : minorDateUnitCount)));
        return 0;
    default:
        return CGScalingLinear::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGScalingDate::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!scaler) return CGScalingLinear::SetProperty(tag, value, parameter);
    // Reads a unit into code and fails when the low byte is empty, so a bare Monday bit is not
    // taken for a unit.
    auto readUnit = [&](uint16_t* code) -> bool {
        uint16_t read = 0;
        if (!ReadPropValueDateUnit(const_cast<TValue*>(value), &read, false)) return false;
        *code = read & kUnitBits;
        return (*code & kUnitCode) != 0;
    };
    switch (tag) {
    case kPropAxisStep:
    case kPropAxisMinorCount:
        return kStatusAxisNotHere;
    // Setting these is accepted without effect, although reading them is refused above.
    case kPropAxisStacked:
    case kPropAxisStacked100:
        return 0;
    case kPropAxisMinimum:
    case kPropAxisMaximum:
    case kPropAxisCrossingValue:
        return value ? SetBound(tag, value, true) : 0;
    case kPropAxisMajorUnit: {
        if (!value) return 0;
        uint16_t code = 0;
        if (!readUnit(&code)) return kStatusAxisUnknownTag;
        const uint16_t old = dateUnit;
        dateUnit = static_cast<uint16_t>((dateUnit & ~kUnitBits) | code);
        if (dateUnit == old) return 0;
        // A unit set by hand ends the automatic choice. If it is shorter than the minor unit, say
        // days (8) under a minor unit of months (32), the minor unit goes back to automatic so
        // that it cannot stay the longer one.
        uint32_t flags = scaler->Flags() & ~kScalerStepAuto;
        if ((dateUnit & kUnitCode) < (minorDateUnit & kUnitCode)) flags |= kScalerMinorAuto;
        scaler->SetFlags(flags);
        return kCgChangedRecalc;
    }
    case kPropAxisMinorUnit: {
        if (!value) return 0;
        uint16_t code = 0;
        if (!readUnit(&code)) return kStatusAxisUnknownTag;
        // The Monday bit takes part in the comparison, so going from Sunday weeks to Monday weeks
        // counts as a change.
        const uint16_t old = static_cast<uint16_t>((dateUnit & kDateUnitMonday) | minorDateUnit);
        const uint16_t now = code;
        int32_t result = 0;
        if (now != old) {
            uint32_t flags = scaler->Flags() & ~kScalerMinorAuto;
            // Both units share the one Monday bit in dateUnit. Only a week says anything about it,
            // so other minor units leave it alone.
            if ((code & kUnitCode) == kDateUnitWeek)
                dateUnit = static_cast<uint16_t>((dateUnit & ~kDateUnitMonday) |
                                                 (code & kDateUnitMonday));
            // The mirror of the major case: a minor unit longer than the major one hands the major
            // unit back to the automatic choice.
            if ((dateUnit & kUnitCode) < (code & kUnitCode)) flags |= kScalerStepAuto;
            scaler->SetFlags(flags);
            result = kCgChangedRecalc;
        }
        minorDateUnit = static_cast<uint16_t>(code & ~kDateUnitMonday);
        return result;
    }
    case kPropAxisMajorCount:
    case kPropAxisMinorUnitCount: {
        if (!value) return 0;
        uint16_t* slot = tag == kPropAxisMajorCount ? &dateUnitCount : &minorDateUnitCount;
        // Zero is let in. HeldCount reads it as 1 for the major unit, while a zero minor count
        // gives no minor ticks. Any result but kCgChanged returns before the automatic flag is
        // touched.
        const int32_t r = ReadPropValue(value, slot, 0, 0xFFFF);
        if (r != kCgChanged) return r;
        scaler->SetFlags(scaler->Flags() &
                         ~(tag == kPropAxisMajorCount ? kScalerStepAuto : kScalerMinorAuto));
        return kCgChangedRecalc;
    }
    default:
        return CGScalingLinear::SetProperty(tag, value, parameter);
    }
}

// ---- calendar arithmetic ----

double CGScalingDate::UnitFloor(double date, uint16_t unit, uint16_t count) const {
    count = HeldCount(count);
    const TDateStruct d = DateOf(date);
    switch (unit & kUnitCode) {
    case kDateUnitSecond:
    case kDateUnitMinute:
    case kDateUnitHour: {
        // Multiples are counted from midnight. With a count of 10 minutes u is 600, so 10:37:25
        // (38245 s) gives 63 whole steps, or 37800 s, which is 10:30.
        const double u = count * UnitSeconds(unit & kUnitCode);
        TDateStruct n = d;
        n.seconds = u * std::floor(std::trunc(d.seconds) / u);
        return DateValue(n);
    }
    case kDateUnitDay:
        return AtMidnight(d, d.year, d.month, d.day);
    case kDateUnitWeek: {
        // Weekday 1 is Sunday. A Wednesday (4) goes back 3 days to Sunday or 2 to Monday, and with
        // Monday weeks a Sunday goes back 6.
        int32_t back = MondayStart() ? (d.weekday == 1 ? 6 : d.weekday - 2) : d.weekday - 1;
        return double(d.dayNumber - back);
    }
    case kDateUnitMonth:
        // Multiples start from January of the same year: August with a count of 3 gives 3 * 2 + 1
        // = 7, the first of July. A count of 12 or more gives January.
        return AtMidnight(d, d.year, count * DateFloorDiv(d.month - 1, count) + 1, 1);
    case kDateUnitQuarter:
        return AtMidnight(d, d.year, 3 * count * DateFloorDiv(d.month - 1, 3 * count) + 1, 1);
    case kDateUnitYear:
        // A count larger than the year floors to year 0, hence the lower bound. With a count of
        // 10, 2013 becomes 2010.
        return AtMidnight(d, std::max(count * DateFloorDiv(d.year, count), kFirstYear), 1, 1);
    default:
        return date;
    }
}

double CGScalingDate::UnitCeil(double date, uint16_t unit, uint16_t count) const {
    count = HeldCount(count);
    const TDateStruct d = DateOf(date);
    switch (unit & kUnitCode) {
    case kDateUnitSecond:
    case kDateUnitMinute:
    case kDateUnitHour: {
        // f is the number of units in a day, and the multiples are counted from day number 0. For
        // 6 hours f is 24: 100.3 gives 401.2 steps, rounded up to 402, which is 100.5.
        const double f = kSecondsPerDay / UnitSeconds(unit & kUnitCode);
        return RoundUpTolerant(date * f / count) * count / f;
    }
    case kDateUnitDay:
        return RoundUpTolerant(date / count) * count;
    case kDateUnitWeek: {
        const double start = UnitFloor(date, unit, 1);
        // A date already on the start of a week must stay there, or an axis ending on a border
        // would gain an empty week. The count plays no part.
        return start == date || VHEqual(start, date) ? start : start + 7;
    }
    case kDateUnitMonth:
    case kDateUnitQuarter: {
        const int32_t c = (unit & kUnitCode) == kDateUnitQuarter ? 3 * count : count;
        int32_t year = d.year, month = d.month;
        // A month that has begun counts as used up. The month may become 13 here or more below,
        // and the lines after carry it into the year.
        if (d.day > 1 || d.seconds != 0) ++month;
        const int32_t k = DateFloorDiv(month - 1, c);
        // Moves on to the next multiple unless the month is one already. For 15 November 2013 by
        // quarters the month is 12 and k is 3; 10 < 12 makes it 13, which carries to 1 January
        // 2014.
        if (c * k + 1 < month) month = c * (k + 1) + 1;
        year += DateFloorDiv(month - 1, 12);
        month = (month - 1) % 12 + 1;
        return AtMidnight(d, std::min(year, kLastYear), month, 1);
    }
    case kDateUnitYear: {
        int32_t year = d.year;
        // A year that has begun moves on before rounding: May 2013 with a count of 10 becomes
        // 2014, then 10 * (2023 / 10) = 2020. 1 January 2020 stays as it is.
        if (d.dayOfYear > 1 || d.seconds != 0) ++year;
        year = count * DateFloorDiv(year + count - 1, count);
        return AtMidnight(d, std::min(year, kLastYear), 1, 1);
    }
    default:
        return date;
    }
}

// Picks the longest unit that suits the span, first by months, then by days and seconds. Only a
// starting point: CalcTicks lengthens it with GrowCount when too many ticks result.
void CGScalingDate::ChooseUnit(double min, double max) {
    const TDateStruct dMin = DateOf(min), dMax = DateOf(max);
    uint16_t unit = kDateUnitSecond, count = 1;
    const int32_t span = MonthSpan(dMin, dMax);
    if (span > 17) {
        // Borrows the linear step calculation with the years as plain numbers. It works on the
        // scaler, so the step and flags are saved and put back, and only the size of the step is
        // used: a step of 25 gives a count of 10.
        const double a = dMin.year, b = dMax.year;
        const uint32_t flags = scaler->Flags();
        const double saved = scaler->State().majorStep;
        scaler->SetFlags(flags | kScalerStepAuto);
        GetMajorScalingSteps(a, b);
        const double step = scaler->State().majorStep;
        scaler->State().majorStep = saved;
        scaler->SetFlags(flags);
        unit = kDateUnitYear;
        count = step < 10 ? 1 : step < 100 ? 10 : step < 1000 ? 100 : 1000;
    } else {
        // The tests run from long to short and the first match wins: 100 days give months and 20
        // days weeks. A range of 1.2 days fails the day test, and its 103680 seconds give hours.
        const int32_t days = dMax.dayNumber - dMin.dayNumber;
        const double range = std::fabs(max - min);
        const double seconds = range * kSecondsPerDay;
        if (days > 150)
            unit = kDateUnitQuarter;
        else if (days > 45)
            unit = kDateUnitMonth;
        else if (days > 13)
            unit = kDateUnitWeek;
        else if (range > 1.5)
            unit = kDateUnitDay;
        else if (seconds > 5400)
            unit = kDateUnitHour;
        else if (seconds > 900)
            unit = kDateUnitMinute, count = 10;
        else if (seconds > 90)
            unit = kDateUnitMinute;
        else if (seconds > 15)
            count = 10;
    }
    // Only the unit byte is replaced, so the Monday bit outlives an automatic choice.
    dateUnit = static_cast<uint16_t>((dateUnit & ~kUnitCode) | unit);
    dateUnitCount = count;
}

void CGScalingDate::ChooseMinorUnit() {
    const uint16_t unit = dateUnit & kUnitCode;
    // A major step of several units is divided into single ones: ten years get a minor tick for
    // each year.
    if (dateUnitCount > 1) {
        minorDateUnit = unit;
        minorDateUnitCount = 1;
        return;
    }
    if (unit <= kDateUnitSecond) {
        // Nothing lies below a second: no minor ticks.
        minorDateUnit = kDateUnitSecond;
        // A zero count makes all minor steps zero, which HasMinorStep reports. The unit itself is
        // still set, as 0 would mean not chosen.
        minorDateUnitCount = 0;
        return;
    }
    // Halving the bit gives the next shorter unit, so years get quarters and months get weeks. The
    // counts then make 15 seconds in a minute, 15 minutes in an hour and 6 hours in a day.
    minorDateUnit = static_cast<uint16_t>(unit >> 1);
    minorDateUnitCount = minorDateUnit == kDateUnitSecond || minorDateUnit == kDateUnitMinute ? 15
                         : minorDateUnit == kDateUnitHour                                     ? 6
                                                                                              : 1;
}

void CGScalingDate::MakeSteps(double min, double max) {
    TGScaler& s = scaler->State();
    // At most one of the three may be above zero, because CalcGridStep adds every one that is.
    stepYears = stepMonths = stepDays = 0;
    const uint16_t unit = dateUnit & kUnitCode;
    const uint16_t count = HeldCount(dateUnitCount);
    const TDateStruct dMin = DateOf(min), dMax = DateOf(max);
    switch (unit) {
    case kDateUnitWeek:
        stepDays = 7 * count;
        s.firstMajor = 0;
        // Whole steps only: 30 days by weeks give 4, and the rest of the range carries no tick.
        s.lastMajor = (dMax.dayNumber - dMin.dayNumber) / stepDays;
        break;
    case kDateUnitMonth:
        stepMonths = count;
        s.firstMajor = 0;
        s.lastMajor = MonthSpan(dMin, dMax) / stepMonths;
        break;
    case kDateUnitQuarter:
        stepMonths = 3 * count;
        s.firstMajor = 0;
        s.lastMajor = MonthSpan(dMin, dMax) / stepMonths;
        break;
    case kDateUnitYear:
        stepYears = count;
        s.firstMajor = 0;
        s.lastMajor = (dMax.year - dMin.year) / stepYears;
        break;
    default:
        // Short units have a constant length, kept in days: 6 hours are 0.25. Their tick numbers
        // are not made here but at the end of CalcTicks.
        s.majorStep = count * (unit == kDateUnitDay ? 1.0 : UnitSeconds(unit) / kSecondsPerDay);
        break;
    }
}

int32_t CGScalingDate::CountMajor() const {
    const TGScaler& s = scaler->State();
    // The tick numbers of these units are not made yet, so the intervals come from the ends. From
    // 10.3 to 12.6 with a step of 0.25 the numbers are 41 and 50, giving 9.
    if ((dateUnit & kUnitCode) <= kDateUnitDay)
        return std::abs(TickIndex(std::trunc(s.upper / s.majorStep)) -
                        TickIndex(std::trunc(s.lower / s.majorStep)));
    return s.lastMajor - s.firstMajor;
}

// One step coarser, called by CalcTicks for each round with too many ticks. Only the unit and
// count change, so the steps have to be made again afterwards.
void CGScalingDate::GrowCount() {
    uint16_t unit = dateUnit & kUnitCode;
    uint16_t count = dateUnitCount;
    // Stops at 0xFFFF, since doubling 0x8000 would wrap to 0 in 16 bits.
    auto doubled = [](uint16_t c) { return static_cast<uint16_t>(c >= 0x8000 ? 0xFFFF : c * 2); };
    switch (unit) {
    case kDateUnitSecond:
    case kDateUnitMinute:
        count = NextTimeCount(kTimeUnitMinute, count);
        break;
    case kDateUnitHour:
        // Any other count goes over to single days.
        if (count == 1 || count == 2 || count == 6)
            count = NextTimeCount(kTimeUnitHour, count);
        else
            unit = kDateUnitDay, count = 1;
        break;
    case kDateUnitDay:
        // Days go 1, 2, 4 and then to one week.
        if (count < 4)
            count = doubled(count);
        else
            unit = kDateUnitWeek, count = 1;
        break;
    case kDateUnitWeek:
        count = doubled(count);
        break;
    case kDateUnitMonth:
        // Months go 1, 3, 6, 12, so the ticks keep to quarters, halves and whole years.
        count = count == 1 ? 3 : doubled(count);
        break;
    case kDateUnitQuarter:
        // Four quarters at once, so that the next step after a quarter is a year.
        count = count == 1 ? 4 : doubled(count);
        break;
    default:
        // Years run 1 to 5, then 10 to 50 by tens, 100 to 500 by hundreds, and from 1000 to 10000
        // by thousands.
        if (count < 5)
            ++count;
        else if (count < 10)
            count = 10;
        else if (count < 50)
            count = static_cast<uint16_t>(count + 10);
        else if (count < 100)
            count = 100;
        else if (count < 500)
            count = static_cast<uint16_t>(count + 100);
        else if (count < 1000)
            count = 1000;
        else if (count < kMostYearCount)
            count = static_cast<uint16_t>(count + 1000);
        else
            count = doubled(count);
        break;
    }
    dateUnit = static_cast<uint16_t>((dateUnit & ~kUnitCode) | unit);
    dateUnitCount = count;
}

// Sets at most one step, taking the count as it stands: 15 minutes give 900 seconds, and a count
// of 0 leaves every step at zero.
void CGScalingDate::MakeMinorSteps() {
    minorStepYears = minorStepMonths = minorStepDays = 0;
    minorStepSeconds = 0;
    const uint16_t c = minorDateUnitCount;
    switch (minorDateUnit & kUnitCode) {
    case kDateUnitSecond:
    case kDateUnitMinute:
    case kDateUnitHour:
        minorStepSeconds = c * UnitSeconds(minorDateUnit & kUnitCode);
        break;
    case kDateUnitDay:
        minorStepDays = c;
        break;
    case kDateUnitWeek:
        minorStepDays = 7 * c;
        break;
    case kDateUnitMonth:
        minorStepMonths = c;
        break;
    case kDateUnitQuarter:
        minorStepMonths = 3 * c;
        break;
    case kDateUnitYear:
        minorStepYears = c;
        break;
    default:
        break;
    }
}

// Must be asked before dividing by a minor step or looping over MinorDate, which would stand still
// on zero steps.
bool CGScalingDate::HasMinorStep() const {
    return minorStepYears > 0 || minorStepMonths > 0 || minorStepDays > 0 || minorStepSeconds > 0;
}

double CGScalingDate::MinorDate(int32_t index) const {
    // Months and years differ in length, so they go through the calendar instead of being
    // multiplied in days. Days and seconds are constant and are simply added.
    if (minorStepMonths > 0)
        return TArithmetic::AddMonthsToDate(firstMinorDate, index * minorStepMonths);
    if (minorStepYears > 0) {
        TDateStruct d = DateOf(firstMinorDate);
        // Past the calendar's last year the date stops moving instead of leaving the range.
        d.year = std::clamp(d.year + index * minorStepYears, kFirstYear, kLastYear);
        return DateValue(d);
    }
    if (minorStepDays > 0) return firstMinorDate + double(index) * minorStepDays;
    return firstMinorDate + double(index) * minorStepSeconds / kSecondsPerDay;
}

double CGScalingDate::CalcGridStep(int32_t index, uint32_t key) {
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    // Short units use the number as a multiple of the step from day 0: number 42 with a step of
    // 0.25 is 10.5.
    if ((dateUnit & kUnitCode) <= kDateUnitDay) return index * s.majorStep;
    // Calendar units count from the axis's low end, which a reversed axis keeps in upper.
    double v = scaler->IsReversed() ? s.upper : s.lower;
    if (stepDays > 0) v += double(index) * stepDays;
    if (stepMonths > 0) v = TArithmetic::AddMonthsToDate(v, index * stepMonths);
    if (stepYears > 0) {
        TDateStruct d = DateOf(v);
        d.year = std::clamp(d.year + index * stepYears, kFirstYear, kLastYear);
        v = DateValue(d);
    }
    return v;
}

bool CGScalingDate::CalcMajorGridStep(double* position, double* value, int32_t index,
                                      uint32_t key) {
    if (!scaler) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    // A number outside the ticks returns false and leaves both outputs untouched.
    if (index < s.firstMajor || index > s.lastMajor) return false;
    const double v = CalcGridStep(index, key);
    if (value) *value = v;
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

bool CGScalingDate::CalcMajorGridStep(double* position, int32_t index, uint32_t key) {
    return CalcMajorGridStep(position, nullptr, index, key);
}

bool CGScalingDate::CalcMinorGridStep(double* position, int32_t index, uint32_t key) {
    if (!scaler || !HasMinorStep()) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    // There is no stored range of minor numbers to check, so the date itself is tested against the
    // ends. VHEqual lets in a tick that misses an end only by rounding.
    const double v = MinorDate(index);
    const double low = std::min(s.lower, s.upper), high = std::max(s.lower, s.upper);
    if (!(v >= low && v <= high) && !VHEqual(v, low) && !VHEqual(v, high)) return false;
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

void CGScalingDate::GetMinorStartEnd(int32_t* first, int32_t* last, uint32_t key) {
    if (!scaler) return;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    const double high = std::max(s.lower, s.upper);
    // Without minor steps both numbers come out as -1, and CalcMinorGridStep refuses that index
    // too. Otherwise number 0 is firstMinorDate.
    int32_t n = -1;
    if (HasMinorStep()) {
        const TDateStruct a = DateOf(firstMinorDate), b = DateOf(high);
        if (minorStepMonths > 0)
            n = MonthSpan(a, b) / minorStepMonths;
        else if (minorStepYears > 0)
            n = (b.year - a.year) / minorStepYears;
        else if (minorStepDays > 0)
            n = (b.dayNumber - a.dayNumber) / minorStepDays;
        else
            n = TickIndex(std::trunc((high - firstMinorDate) / (minorStepSeconds / kSecondsPerDay)));
    }
    if (first) *first = n < 0 ? n : 0;
    if (last) *last = n;
}

// ---- ticks ----

bool CGScalingDate::CallAfterValidate() {
    const bool answer = CGScalingLinear::CallAfterValidate();
    // Validation can be set off from within CalcTicks, and the calculating flag then keeps this
    // from starting it again. Passing no cache makes the steps without moving the ends. With no
    // unit chosen there is nothing to make.
    if ((dateUnit & kUnitCode) != 0 && !calculating && scaler)
        CalcTicks(nullptr, scaler->CurrentViewKey());
    return answer;
}

bool CGScalingDate::CalcTicks(TGViewCache* cache, uint32_t key) {
    if (!scaler || calculating) return false;
    calculating = true;
    // The guard object that clears the flag does not exist yet, so a throw here has to clear it by
    // hand. Left set, it would block every later calculation.
    try {
        key = MakeCurrent(cache, key);
    } catch (...) {
        calculating = false;
        throw;
    }
    TGScaler& s = scaler->State();
    const uint32_t flags = scaler->Flags();
    const bool reversed = (flags & kScalerReversed) != 0;
    // These read the state at each call, because the setters below change it. A reversed axis
    // keeps its minimum in upper.
    auto min = [&] { return reversed ? s.upper : s.lower; };
    auto max = [&] { return reversed ? s.lower : s.upper; };
    struct TDone {
        bool* flag;
        ~TDone() { *flag = false; }
    } done{&calculating};
    if (cache) {
        SetLower(double(s.lower), cache, key);
        SetUpper(double(s.upper), cache, key);
        auto collapsed = [&] {
            return std::isnan(s.upper) || std::isnan(s.lower) || VHEqual(s.upper, s.lower);
        };
        // Opens a range of no width. A lone date of 5 May 2013 gets 1 January 2013 as its minimum.
        // The maximum moves to the next 1 January only if the ends still coincide, as when the
        // date is 1 January itself or the minimum is fixed.
        if (collapsed() && (flags & kScalerMinAuto)) {
            const TDateStruct d = DateOf(s.lower);
            SetMinimum(AtMidnight(d, d.year, 1, 1), cache, key);
        }
        if (collapsed() && (flags & kScalerMaxAuto)) {
            const TDateStruct d = DateOf(s.upper);
            SetMaximum(AtMidnight(d, std::min(d.year + 1, kLastYear), 1, 1), cache, key);
        }
        if (collapsed()) CGScaler::ClearCacheState(cache, kCacheDrew);
        if ((flags & kScalerMinorAuto) || minorDateUnit == 0) s.minorPerMajor = 1;
        if ((flags & kScalerStepAuto) || (dateUnit & kUnitCode) == 0) ChooseUnit(min(), max());
    }
    // Without a cache a unit already held is kept, and one is chosen only if there is none.
    if ((dateUnit & kUnitCode) == 0) ChooseUnit(min(), max());
    // Each round rounds the data's ends, not the ends an earlier round made.
    const double dataMin = min(), dataMax = max();
    for (int round = 0; round < kDateMostRounds; ++round) {
        // Repeated in every round, because GrowCount may have changed the major unit this depends
        // on.
        if ((flags & kScalerMinorAuto) || minorDateUnit == 0) ChooseMinorUnit();
        if (cache) {
            const uint16_t unit = dateUnit & kUnitCode;
            // Automatic ends are rounded outwards to the present unit and count, while fixed ends
            // are set again unchanged.
            if (flags & kScalerMinAuto)
                SetMinimum(UnitFloor(dataMin, unit, dateUnitCount), cache, key);
            else
                SetMinimum(min(), cache, key);
            if (flags & kScalerMaxAuto)
                SetMaximum(UnitCeil(dataMax, unit, dateUnitCount), cache, key);
            else
                SetMaximum(max(), cache, key);
        }
        // Has to follow the setting of the ends, since the tick numbers are counted from them.
        MakeSteps(min(), max());
        const int32_t n = CountMajor();
        // A unit set by hand is kept however many ticks it gives; only an automatic one grows.
        if (s.majorLimit >= n || (!(flags & kScalerStepAuto) && (dateUnit & kUnitCode) != 0))
            break;
        GrowCount();
    }
    MakeMinorSteps();
    // The first minor tick: the start of the minor unit at the axis's low end, moved on to lie
    // within the axis.
    const double low = std::min(s.lower, s.upper);
    firstMinorDate = UnitFloor(low, minorDateUnit, 1);
    // The start of the unit can lie before the axis: with a low end of 15 March and monthly ticks
    // it is 1 March, and one step gives 1 April. MinorDate counts from firstMinorDate, so each
    // assignment moves on by one step.
    for (int i = 0; HasMinorStep() && firstMinorDate < low && !VHEqual(firstMinorDate, low) &&
                    i < kDateMostRounds * 64;
         ++i)
        firstMinorDate = MinorDate(1);
    if ((dateUnit & kUnitCode) <= kDateUnitDay) {
        const double step = s.majorStep;
        // The multiples inside the ends: from 10.3 to 12.6 with a step of 0.25 the numbers are 42
        // to 50.
        s.firstMajor = TickIndex(RoundUpTolerant(min() / step));
        s.lastMajor = TickIndex(RoundDownTolerant(max() / step));
        // Tolerant rounding can leave the outer tick just beyond an automatic end, which then
        // moves out to it.
        if (cache) {
            if (s.firstMajor * step < min() && (flags & kScalerMinAuto))
                SetMinimum(s.firstMajor * step, cache, key);
            if (s.lastMajor * step > max() && (flags & kScalerMaxAuto))
                SetMaximum(s.lastMajor * step, cache, key);
        }
    }
    if (s.lastMajor < s.firstMajor) std::swap(s.lastMajor, s.firstMajor);
    const int32_t n = s.lastMajor - s.firstMajor;
    const bool bothAuto = (flags & kScalerMinAuto) && (flags & kScalerMaxAuto);
    // The limit becomes the number of intervals in use, at least 1 and within 16 bits. It is left
    // alone when an automatic step still gives too many and an end is fixed.
    if (!(n > s.majorLimit && (flags & kScalerStepAuto) && !bothAuto))
        s.majorLimit = static_cast<int16_t>(std::clamp<int32_t>(n, 1, INT16_MAX));
    // Tick positions are given relative to this, so it is taken once the ends are final.
    scaledStart = scaler->ScaleLower(key);
    return false;
}
