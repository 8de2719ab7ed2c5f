/*
 * Answers the date extension's function calls: a tag is turned into a function number, the number
 * picks a row of one table, and the row's kind and country select the calculation. ExtFunctionCall
 * has the arguments evaluated, bundles them with the result slot in a TBuiltinCall and hands that
 * to Calculate, which checks ranges and leaves the calendar rules to holiday_calendar. Function
 * names from version-3 documents are turned into tags through a string list. Both classes enter
 * themselves and their makers in the kernel's lists.
 */
#include "extensions/datecalc/cal_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/datecalc/holiday_calendar.h"
#include "extensions/datecalc/module_entry.h"

#include <cmath>

TClass CCalXFuGroup::sClass(kCCalXFuGroupClassTag, kCFunctionGroupClassTag, 0,
                            &CCalXFuGroup::RegisterClass);
TClass CCalXFuModule::sClass(kCCalXFuModuleClassTag, kCMivoModuleClassTag, 0,
                             &CCalXFuModule::RegisterClass);

namespace {

// What each function computes.
enum class TKind : uint8_t {
    kEaster,
    kIsWorkingDay,
    kNamedDays,
    kAdvent,
    kDayOfYear,
    kJulianDate,
    kModifiedJulianDate,
    kNumberToDate,
    kDateToNumber,
    kMoveByWorkingDays,
    kWorkingDaysBetween,
    kWorkingDaysOfYear,
    kWorkingDaysOfMonth,
};

// A row's position in the table below is its function number and so fixes its tag; inserting a row
// in the middle would shift the tags of those after it. The Easter, Advent, day-of-year, Julian
// and number conversion kinds never read the country, so kGermany only fills the field there.
struct TCalendarFunction {
    TKind kind;
    TCountry country; // for the country's functions
};

using C = TCountry;
// By function number k (tag = first tag + 16 k).
constexpr TCalendarFunction kCalendarFunctions[kCalendarFunctionCount] = {
    {TKind::kEaster, C::kGermany},                  // 0
    {TKind::kIsWorkingDay, C::kGermany},            // 1
    {TKind::kNamedDays, C::kGermany},               // 2
    {TKind::kAdvent, C::kGermany},                  // 3
    {TKind::kDayOfYear, C::kGermany},               // 4
    {TKind::kJulianDate, C::kGermany},              // 5
    {TKind::kModifiedJulianDate, C::kGermany},      // 6
    {TKind::kNumberToDate, C::kGermany},            // 7
    {TKind::kDateToNumber, C::kGermany},            // 8
    {TKind::kMoveByWorkingDays, C::kGermany},       // 9
    {TKind::kIsWorkingDay, C::kUnitedStates},       // 10
    {TKind::kNamedDays, C::kUnitedStates},          // 11
    {TKind::kMoveByWorkingDays, C::kUnitedStates},  // 12
    {TKind::kWorkingDaysBetween, C::kGermany},      // 13
    {TKind::kWorkingDaysBetween, C::kUnitedStates}, // 14
    {TKind::kWorkingDaysOfYear, C::kGermany},       // 15
    {TKind::kWorkingDaysOfYear, C::kUnitedStates},  // 16
    {TKind::kWorkingDaysOfMonth, C::kGermany},      // 17
    {TKind::kWorkingDaysOfMonth, C::kUnitedStates}, // 18
    {TKind::kIsWorkingDay, C::kFrance},             // 19
    {TKind::kNamedDays, C::kFrance},                // 20
    {TKind::kMoveByWorkingDays, C::kFrance},        // 21
    {TKind::kWorkingDaysBetween, C::kFrance},       // 22
    {TKind::kWorkingDaysOfYear, C::kFrance},        // 23
    {TKind::kWorkingDaysOfMonth, C::kFrance},       // 24
    {TKind::kIsWorkingDay, C::kSwitzerland},        // 25
    {TKind::kNamedDays, C::kSwitzerland},           // 26
    {TKind::kMoveByWorkingDays, C::kSwitzerland},   // 27
    {TKind::kWorkingDaysBetween, C::kSwitzerland},  // 28
    {TKind::kWorkingDaysOfYear, C::kSwitzerland},   // 29
    {TKind::kWorkingDaysOfMonth, C::kSwitzerland},  // 30
    {TKind::kIsWorkingDay, C::kNetherlands},        // 31
    {TKind::kNamedDays, C::kNetherlands},           // 32
    {TKind::kMoveByWorkingDays, C::kNetherlands},   // 33
    {TKind::kWorkingDaysBetween, C::kNetherlands},  // 34
    {TKind::kWorkingDaysOfYear, C::kNetherlands},   // 35
    {TKind::kWorkingDaysOfMonth, C::kNetherlands},  // 36
};

// The function number of a tag of the group, or -1.
int FunctionNumber(uint32_t tag) {
    // The low four bits must be 7, and the bits above them count the functions: 0x23AA027 gives
    // 0x23AA02 - 0x23AA01 = 1, and the last row, 36, has tag 0x23AA257. Subtracting in 64 bits
    // makes a tag below the first one give a negative k instead of wrapping around.
    if ((tag & 0xF) != 7) return -1;
    const int64_t k = int64_t(tag >> 4) - int64_t(kFirstCalendarFunction >> 4);
    return k >= 0 && k < kCalendarFunctionCount ? static_cast<int>(k) : -1;
}

// Both bounds are allowed. For 2199 the year and month counts still form 1 January 2200, but only
// as an end that is not counted.
int32_t Year(const TBuiltinCall& c, int i) {
    const int32_t year = c.Integer(i);
    if (year < kFirstCalendarYear || year > kLastCalendarYear) ThrowError(kStatusCalcBadDateTime);
    return year;
}

int32_t Month(const TBuiltinCall& c, int i) {
    const int32_t month = c.Integer(i);
    if (month < 1 || month > 12) ThrowError(kStatusCalcBadDateTime);
    return month;
}

// A date argument's day number (the whole days of its value), checked against the range.
int32_t Day(double date) {
    // Rounding down keeps times before 1904 on their own day: -0.25 is the evening of 31 December
    // 1903 and gives -1, where a plain cast would give 0.
    const double whole = std::floor(date);
    // The negated form also refuses NaN, which fails both comparisons, so the cast below only sees
    // values that fit.
    if (!(whole >= kFirstCalendarDay && whole <= kLastCalendarDay))
        ThrowError(kStatusCalcBadDateTime);
    return static_cast<int32_t>(whole);
}

// Joins the names in the order NamedDays returns them; a day without a named day gives an empty
// text.
std::u16string NamedDayTexts(TCountry country, int32_t day) {
    std::u16string text;
    for (int32_t number : NamedDays(country, day)) {
        CStr name;
        // The entry is the country's enum value times 100 plus the day's number, so France (2)
        // with number 19 reads entry 219. This ties the order of TCountry to the string list.
        ResGetString(static_cast<int32_t>(country) * kNamedDaysPerCountry + number,
                     kStrListNamedDays, DatecalcModuleDomain(), &name);
        if (!text.empty()) text += u", ";
        text += name.ToUTF16();
    }
    return text;
}

void Calculate(const TBuiltinCall& c, const TCalendarFunction& f) {
    switch (f.kind) {
    case TKind::kEaster:
        return c.SetTimePoint(EasterSunday(Year(c, 0)));
    case TKind::kAdvent:
        return c.SetTimePoint(FirstSundayOfAdvent(Year(c, 0)));
    case TKind::kIsWorkingDay:
        return c.SetNumber(IsWorkingDay(f.country, Day(c.Date(0))) ? 1 : 0);
    case TKind::kNamedDays:
        return c.SetString(NamedDayTexts(f.country, Day(c.Date(0))));
    case TKind::kDayOfYear: {
        TDateStruct date;
        date.SetDate(Day(c.Date(0)));
        return c.SetNumber(date.dayOfYear);
    }
    // Day 0 starts at midnight, which is Julian date 2416480.5. The fraction is kept, so noon of
    // that day, 0.5, gives 2416481.
    case TKind::kJulianDate:
        return c.SetNumber(c.Date(0) + 2416480.5);
    // The modified count is the Julian date less 2400000.5, and 2416480.5 - 2400000.5 = 16480.
    case TKind::kModifiedJulianDate:
        return c.SetNumber(c.Date(0) + 16480);
    // This and the reverse conversion pass the value on with its fraction and do not apply the
    // calendar's range.
    case TKind::kNumberToDate:
        return c.SetTimePoint(c.Number(0));
    case TKind::kDateToNumber:
        return c.SetNumber(c.Date(0));
    case TKind::kMoveByWorkingDays: {
        // The full value is kept beside its day number because only the difference in whole days
        // is added: 100.75 moved from day 100 to day 103 gives 103.75.
        const double date = c.Date(0);
        const int32_t day = Day(date);
        const int32_t steps = c.Integer(1);
        // Checked before the move, which walks day by day and has no limit of its own; -1000 and
        // 1000 are still accepted.
        if (steps < -kMostWorkingDaySteps || steps > kMostWorkingDaySteps)
            ThrowError(kStatusCalcNumber);
        // The time of day stays.
        return c.SetTimePoint(date + (MoveByWorkingDays(f.country, day, steps) - day));
    }
    case TKind::kWorkingDaysBetween:
        return c.SetNumber(WorkingDaysBetween(f.country, Day(c.Date(0)), Day(c.Date(1))));
    // Counts up to 1 January of the next year, which is left out. A year has at most 262 weekdays,
    // so the count's limit of 1000 is out of reach.
    case TKind::kWorkingDaysOfYear: {
        const int32_t year = Year(c, 0);
        return c.SetNumber(
            WorkingDaysBetween(f.country, DayNumberOf(year, 1, 1), DayNumberOf(year + 1, 1, 1)));
    }
    case TKind::kWorkingDaysOfMonth: {
        const int32_t year = Year(c, 0);
        const int32_t month = Month(c, 1);
        // There is no month 13 to ask DayNumberOf for, so December ends at the next year's
        // January.
        const int32_t next =
            month == 12 ? DayNumberOf(year + 1, 1, 1) : DayNumberOf(year, month + 1, 1);
        return c.SetNumber(WorkingDaysBetween(f.country, DayNumberOf(year, month, 1), next));
    }
    }
}

CObject* MakeModule() {
    return new CCalXFuModule;
}

} // namespace

void CCalXFuGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalXFuGroup), nullptr);
    // Without a constructor list the class is still registered, but no maker is entered for it.
    if (gConstructorList) RegisterMaker(kCCalXFuGroupClassTag, &Make);
}

void CCalXFuModule::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalXFuModule), nullptr);
    if (gConstructorList) RegisterMaker(kCCalXFuModuleClassTag, &MakeModule);
}

CCalXFuGroup::CCalXFuGroup() : CFunctionGroup(kCCalXFuGroupClassTag, 1) {}

CObject* CCalXFuGroup::Make() {
    return new CCalXFuGroup;
}

void CCalXFuGroup::ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                   int count, int deferredCount, TExtFunctionCallPB* call,
                                   CObject* object, uint32_t part) {
    // A tag of another kind gets no answer at all.
    if ((id & 0xF) != 7) return;
    // A tag with the right low bits but outside the table goes to the base class, with its
    // deferred arguments still unevaluated.
    const int k = FunctionNumber(id);
    if (k < 0)
        return CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call,
                                               object, part);
    // Every argument is evaluated first; they then stand one after the other from the first.
    TVStackElement* window = parameters;
    // The number of deferred arguments is taken from the call block; no block means none.
    const int lazy = call ? call->deferredCount : 0;
    for (int i = 1; i <= lazy; ++i)
        CInterpreter::EvalExtraParam(call, &window, i, false);
    // EvalExtraParam receives the address of window and can change it, so the arguments are read
    // from window and not from parameters. The total adds the arguments evaluated just now to
    // count.
    const TBuiltinCall c{id, result, window, count + lazy, object, part, ScanSettings(object)};
    Calculate(c, kCalendarFunctions[k]);
}

uint32_t CCalXFuGroup::VL4TagForVL3ExFu(const CStr* name) {
    static constexpr char16_t kPrefix[] = u"vexo";
    if (!name) return 0;
    const std::u16string text = name->ToUTF16();
    // The name needs the prefix and at least one more character. This comparison is
    // case-sensitive, so a name starting with "Vexo" returns 0 before the list is loaded.
    if (text.size() < 5 || text.compare(0, 4, kPrefix) != 0) return 0;
    TStringList list(kStrListCalendarLegacyNames, DatecalcModuleDomain());
    list.Init();
    // Entries are numbered from 1, and the first equal name decides; the tag is stored as that
    // entry's value. A name that is not listed gives 0, like a null one.
    for (int32_t i = 1; i <= list.Count(); ++i) {
        CStr entry;
        list.GetString(i, &entry);
        if (!entry.Equal(*name, 0)) continue;
        TValue value;
        list.GetValue(i, &value);
        return value.GetTag();
    }
    return 0;
}
