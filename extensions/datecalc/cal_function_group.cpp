#include "extensions/datecalc/cal_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_table.h"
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

constexpr uint32_t Tag(int k) {
    return kFirstCalendarFunction + 16 * static_cast<uint32_t>(k);
}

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

// Every argument is handed over unevaluated (the group evaluates them itself).
#define CAL_FN(k, name, n)                                                                         \
    { Tag(k), name, name, n, {0, 0}, 0, 0, 0 }
// clang-format off
constexpr TTableFunction kFunctions[] = {
    CAL_FN(0, u"EASTERSUNDAY", 1),       CAL_FN(1, u"ISWORKDAYDE", 1),
    CAL_FN(2, u"NAMEDDAYSDE", 1),        CAL_FN(3, u"ADVENTSUNDAY", 1),
    CAL_FN(4, u"DAYNUMBER", 1),          CAL_FN(5, u"JULIANDATE", 1),
    CAL_FN(6, u"MODJULIANDATE", 1),      CAL_FN(7, u"NUMBERTODATE", 1),
    CAL_FN(8, u"DATETONUMBER", 1),       CAL_FN(9, u"ADDWORKDAYSDE", 2),
    CAL_FN(10, u"ISWORKDAYUS", 1),       CAL_FN(11, u"NAMEDDAYSUS", 1),
    CAL_FN(12, u"ADDWORKDAYSUS", 2),     CAL_FN(13, u"WORKDAYSDE", 2),
    CAL_FN(14, u"WORKDAYSUS", 2),        CAL_FN(15, u"WORKDAYSINYEARDE", 1),
    CAL_FN(16, u"WORKDAYSINYEARUS", 1),  CAL_FN(17, u"WORKDAYSINMONTHDE", 2),
    CAL_FN(18, u"WORKDAYSINMONTHUS", 2), CAL_FN(19, u"ISWORKDAYFR", 1),
    CAL_FN(20, u"NAMEDDAYSFR", 1),       CAL_FN(21, u"ADDWORKDAYSFR", 2),
    CAL_FN(22, u"WORKDAYSFR", 2),        CAL_FN(23, u"WORKDAYSINYEARFR", 1),
    CAL_FN(24, u"WORKDAYSINMONTHFR", 2), CAL_FN(25, u"ISWORKDAYCH", 1),
    CAL_FN(26, u"NAMEDDAYSCH", 1),       CAL_FN(27, u"ADDWORKDAYSCH", 2),
    CAL_FN(28, u"WORKDAYSCH", 2),        CAL_FN(29, u"WORKDAYSINYEARCH", 1),
    CAL_FN(30, u"WORKDAYSINMONTHCH", 2), CAL_FN(31, u"ISWORKDAYNL", 1),
    CAL_FN(32, u"NAMEDDAYSNL", 1),       CAL_FN(33, u"ADDWORKDAYSNL", 2),
    CAL_FN(34, u"WORKDAYSNL", 2),        CAL_FN(35, u"WORKDAYSINYEARNL", 1),
    CAL_FN(36, u"WORKDAYSINMONTHNL", 2),
};
// What the function palette shows of them.
constexpr uint32_t K = kCategoryCalendar;
constexpr TFunctionText kTexts[] = {
    {Tag(0), K, u"year", u"The date of Easter Sunday of the year (1582 to 2199)."},
    {Tag(1), K, u"date", u"1 when the date is a working day in Germany, else 0."},
    {Tag(2), K, u"date", u"The named days of the date in Germany, separated by commas."},
    {Tag(3), K, u"year", u"The date of the first Sunday of Advent of the year (1582 to 2199)."},
    {Tag(4), K, u"date", u"The day of the year of the date, from 1 to 366."},
    {Tag(5), K, u"date", u"The Julian date of the date."},
    {Tag(6), K, u"date", u"The modified Julian date of the date."},
    {Tag(7), K, u"number", u"The number as a date."},
    {Tag(8), K, u"date", u"The date as a number (days since 1 January 1904)."},
    {Tag(9), K, u"date; working days", u"The date moved by a number of working days in Germany (-1000 to 1000)."},
    {Tag(10), K, u"date", u"1 when the date is a working day in the United States, else 0."},
    {Tag(11), K, u"date", u"The named days of the date in the United States, separated by commas."},
    {Tag(12), K, u"date; working days", u"The date moved by a number of working days in the United States (-1000 to 1000)."},
    {Tag(13), K, u"date1; date2", u"The number of working days in Germany from the first date up to the second."},
    {Tag(14), K, u"date1; date2", u"The number of working days in the United States from the first date up to the second."},
    {Tag(15), K, u"year", u"The number of working days in Germany in the year."},
    {Tag(16), K, u"year", u"The number of working days in the United States in the year."},
    {Tag(17), K, u"year; month", u"The number of working days in Germany in the month of the year."},
    {Tag(18), K, u"year; month", u"The number of working days in the United States in the month of the year."},
    {Tag(19), K, u"date", u"1 when the date is a working day in France, else 0."},
    {Tag(20), K, u"date", u"The named days of the date in France, separated by commas."},
    {Tag(21), K, u"date; working days", u"The date moved by a number of working days in France (-1000 to 1000)."},
    {Tag(22), K, u"date1; date2", u"The number of working days in France from the first date up to the second."},
    {Tag(23), K, u"year", u"The number of working days in France in the year."},
    {Tag(24), K, u"year; month", u"The number of working days in France in the month of the year."},
    {Tag(25), K, u"date", u"1 when the date is a working day in Switzerland, else 0."},
    {Tag(26), K, u"date", u"The named days of the date in Switzerland, separated by commas."},
    {Tag(27), K, u"date; working days", u"The date moved by a number of working days in Switzerland (-1000 to 1000)."},
    {Tag(28), K, u"date1; date2", u"The number of working days in Switzerland from the first date up to the second."},
    {Tag(29), K, u"year", u"The number of working days in Switzerland in the year."},
    {Tag(30), K, u"year; month", u"The number of working days in Switzerland in the month of the year."},
    {Tag(31), K, u"date", u"1 when the date is a working day in the Netherlands, else 0."},
    {Tag(32), K, u"date", u"The named days of the date in the Netherlands, separated by commas."},
    {Tag(33), K, u"date; working days", u"The date moved by a number of working days in the Netherlands (-1000 to 1000)."},
    {Tag(34), K, u"date1; date2", u"The number of working days in the Netherlands from the first date up to the second."},
    {Tag(35), K, u"year", u"The number of working days in the Netherlands in the year."},
    {Tag(36), K, u"year; month", u"The number of working days in the Netherlands in the month of the year."},
};
// clang-format on
#undef CAL_FN

constexpr TFunctionTable kTable{kFunctions, kTexts};

// The function number of a tag of the group, or -1.
int FunctionNumber(uint32_t tag) {
    if ((tag & 0xF) != 7) return -1;
    const int64_t k = int64_t(tag >> 4) - int64_t(kFirstCalendarFunction >> 4);
    return k >= 0 && k < kCalendarFunctionCount ? static_cast<int>(k) : -1;
}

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
    const double whole = std::floor(date);
    if (!(whole >= kFirstCalendarDay && whole <= kLastCalendarDay))
        ThrowError(kStatusCalcBadDateTime);
    return static_cast<int32_t>(whole);
}

std::u16string NamedDayTexts(TCountry country, int32_t day) {
    std::u16string text;
    for (int32_t number : NamedDays(country, day)) {
        CStr name;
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
    case TKind::kJulianDate:
        return c.SetNumber(c.Date(0) + 2416480.5);
    case TKind::kModifiedJulianDate:
        return c.SetNumber(c.Date(0) + 16480);
    case TKind::kNumberToDate:
        return c.SetTimePoint(c.Number(0));
    case TKind::kDateToNumber:
        return c.SetNumber(c.Date(0));
    case TKind::kMoveByWorkingDays: {
        const double date = c.Date(0);
        const int32_t day = Day(date);
        const int32_t steps = c.Integer(1);
        if (steps < -kMostWorkingDaySteps || steps > kMostWorkingDaySteps)
            ThrowError(kStatusCalcNumber);
        // The time of day stays.
        return c.SetTimePoint(date + (MoveByWorkingDays(f.country, day, steps) - day));
    }
    case TKind::kWorkingDaysBetween:
        return c.SetNumber(WorkingDaysBetween(f.country, Day(c.Date(0)), Day(c.Date(1))));
    case TKind::kWorkingDaysOfYear: {
        const int32_t year = Year(c, 0);
        return c.SetNumber(
            WorkingDaysBetween(f.country, DayNumberOf(year, 1, 1), DayNumberOf(year + 1, 1, 1)));
    }
    case TKind::kWorkingDaysOfMonth: {
        const int32_t year = Year(c, 0);
        const int32_t month = Month(c, 1);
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
    if (gConstructorList) RegisterMaker(kCCalXFuGroupClassTag, &Make);
}

void CCalXFuModule::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalXFuModule), nullptr);
    if (gConstructorList) RegisterMaker(kCCalXFuModuleClassTag, &MakeModule);
}

CCalXFuGroup::CCalXFuGroup() : CTableFunctionGroup(kCCalXFuGroupClassTag, 1, kTable) {}

CObject* CCalXFuGroup::Make() {
    return new CCalXFuGroup;
}

void CCalXFuGroup::ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                   int count, int deferredCount, TExtFunctionCallPB* call,
                                   CObject* object, uint32_t part) {
    // A tag of another kind gets no answer at all.
    if ((id & 0xF) != 7) return;
    const int k = FunctionNumber(id);
    if (k < 0)
        return CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call,
                                               object, part);
    // Every argument is evaluated first; they then stand one after the other from the first.
    TVStackElement* window = parameters;
    const int lazy = call ? call->deferredCount : 0;
    for (int i = 1; i <= lazy; ++i)
        CInterpreter::EvalExtraParam(call, &window, i, false);
    const TBuiltinCall c{id, result, window, count + lazy, object, part, ScanSettings(object)};
    Calculate(c, kCalendarFunctions[k]);
}

uint32_t CCalXFuGroup::VL4TagForVL3ExFu(const CStr* name) {
    static constexpr char16_t kPrefix[] = u"vexo";
    if (!name) return 0;
    const std::u16string text = name->ToUTF16();
    if (text.size() < 5 || text.compare(0, 4, kPrefix) != 0) return 0;
    TStringList list(kStrListCalendarLegacyNames, DatecalcModuleDomain());
    list.Init();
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
