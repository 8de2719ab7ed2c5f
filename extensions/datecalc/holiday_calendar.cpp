/*
 * Decides from constant rule tables whether a day is a working day and which named days fall on
 * it, and computes Easter and Advent. DateOf splits a day number into date fields, CalendarOf
 * picks the country's tables, and the Matches overloads test the date against fixed-date and
 * weekday rules, while Easter rules are compared as distances from EasterSunday. MoveByWorkingDays
 * and WorkingDaysBetween walk day by day and ask IsWorkingDay about each one. No results are kept
 * between calls, so they can come in any order.
 */
#include "extensions/datecalc/holiday_calendar.h"

#include "calc/functions/runtime_function.h"
#include "core/kernel/exception.h"
#include "core/number_text/date_time.h"

#include <span>

namespace {

// Compared directly with TDateStruct's weekday field, so the values have to follow its numbering,
// in which Sunday is 1.
enum : int32_t { kSunday = 1, kMonday = 2, kWednesday = 4, kThursday = 5, kSaturday = 7 };
// Years a rule holds in: every year, up to and with a year, or from a year on.
enum class TYears : uint8_t { kAll, kUpTo, kFrom };

// The number is what NamedDays reports. Rows in the holiday tables leave it 0, because
// IsWorkingDay only asks whether a rule matches.
struct TFixedDay {
    int8_t month, day;
    int16_t number;
    TYears years = TYears::kAll;
    int16_t year = 0;
};
// Negative offsets lie before Easter: -46 is Ash Wednesday and -2 Good Friday, while 39 is
// Ascension Day, 49 and 50 are Whit Sunday and Whit Monday, and 60 is Corpus Christi.
struct TEasterDay {
    int16_t offset; // days from Easter Sunday
    int16_t number;
};
// A weekday within a range of days of a month.
struct TWeekdayRule {
    // Seven days in a row hold each weekday once, so a range of 15 to 21 means the third such
    // weekday of the month and 22 to 28 the fourth. A row covers one month only; a range that
    // crosses a month's end needs two rows with the same number.
    int8_t weekday, month, firstDay, lastDay;
    int16_t number;
    TYears years = TYears::kAll;
    int16_t year = 0;
};
// The spans only point at the tables and own nothing, so the arrays have to be static. Holidays
// and named days are looked up separately: a new holiday needs a row in a holiday table to stop
// being a working day, and another in a named table to get a name.
struct TCountryCalendar {
    std::span<const TFixedDay> holidays;
    std::span<const int16_t> easterHolidays;
    std::span<const TWeekdayRule> weekdayHolidays;
    std::span<const TFixedDay> namedFixed;
    std::span<const TEasterDay> namedEaster;
    std::span<const TWeekdayRule> namedWeekdays;
};

constexpr TYears kUpTo = TYears::kUpTo;
constexpr TYears kFrom = TYears::kFrom;

// clang-format off
// Germany.
constexpr TFixedDay kDeHolidays[] = {{1, 1, 0},  {5, 1, 0},   {6, 17, 0, kUpTo, 1989},
                                     {10, 3, 0, kFrom, 1990}, {12, 25, 0}, {12, 26, 0}};
constexpr int16_t kDeEasterHolidays[] = {-2, 0, 1, 39, 49, 50};
// The Wednesday from 16 to 22 November is a holiday up to and including 1994; its name, number 45,
// has no limit of years.
constexpr TWeekdayRule kDeWeekdayHolidays[] = {{kWednesday, 11, 16, 22, 0, kUpTo, 1994}};
constexpr TFixedDay kDeNamedFixed[] = {
    {1, 1, 1},   {1, 6, 2},   {2, 14, 3},  {3, 21, 4},  {5, 1, 5},   {5, 8, 6},
    {5, 12, 7},  {5, 13, 8},  {6, 17, 9, kUpTo, 1990},  {6, 21, 10}, {6, 24, 11},
    {6, 27, 12}, {8, 15, 13}, {9, 23, 14}, {9, 29, 15}, {10, 3, 16, kFrom, 1990},
    {10, 31, 17}, {11, 1, 18}, {12, 22, 19}, {12, 24, 20}, {12, 25, 21}, {12, 26, 22},
    {12, 31, 23}};
constexpr TEasterDay kDeNamedEaster[] = {{-2, 24}, {0, 25},   {1, 26},   {39, 27},
                                         {49, 28}, {50, 29},  {-52, 30}, {-48, 31},
                                         {-47, 32}, {-46, 33}, {60, 34}};
// Number 35 moves from the last Sunday of September to the last Sunday of October with 1997, hence
// its two rows with year limits. The first Sunday of Advent falls between 27 November and 3
// December, so number 41 has a row for each month.
constexpr TWeekdayRule kDeNamedWeekdays[] = {
    {kSunday, 3, 25, 31, 38},   {kSunday, 5, 8, 14, 37},
    {kSunday, 9, 24, 30, 35, kUpTo, 1996}, {kSunday, 9, 29, 30, 36},
    {kSunday, 10, 25, 31, 35, kFrom, 1997}, {kSunday, 10, 1, 5, 36},
    {kSunday, 11, 13, 19, 39},  {kSunday, 11, 20, 26, 40}, {kSunday, 11, 27, 30, 41},
    {kSunday, 12, 1, 3, 41},    {kSunday, 12, 4, 10, 42},  {kSunday, 12, 11, 17, 43},
    {kSunday, 12, 18, 24, 44},  {kWednesday, 11, 16, 22, 45}, {kSaturday, 6, 20, 26, 46}};

// The United States.
constexpr TFixedDay kUsHolidays[] = {{1, 1, 0}, {7, 4, 0}, {12, 25, 0}};
// In order: the third Monday of January and of February, the last Monday of May, the first Monday
// of September and the fourth Thursday of November.
constexpr TWeekdayRule kUsWeekdayHolidays[] = {{kMonday, 1, 15, 21, 0},
                                               {kMonday, 2, 15, 21, 0},
                                               {kMonday, 5, 25, 31, 0},
                                               {kMonday, 9, 1, 7, 0},
                                               {kThursday, 11, 22, 28, 0}};
constexpr TFixedDay kUsNamedFixed[] = {{1, 1, 1},   {2, 14, 2},   {3, 21, 3},  {6, 21, 4},
                                       {7, 4, 5},   {9, 23, 6},   {10, 31, 7}, {11, 11, 8},
                                       {12, 22, 9}, {12, 24, 10}, {12, 25, 11}, {12, 31, 12}};
constexpr TEasterDay kUsNamedEaster[] = {{-2, 13}, {0, 14}, {-46, 15}};
// A name does not make a day free: the Monday from 8 to 14 October has number 27 here but no row
// among the holidays, so it counts as a working day.
constexpr TWeekdayRule kUsNamedWeekdays[] = {
    {kSunday, 4, 24, 30, 17},  {kSunday, 5, 8, 14, 16},  {kSunday, 10, 25, 31, 18},
    {kSunday, 11, 27, 30, 19}, {kSunday, 12, 1, 3, 19},  {kSunday, 12, 4, 10, 20},
    {kSunday, 12, 11, 17, 21}, {kSunday, 12, 18, 24, 22}, {kMonday, 1, 15, 21, 23},
    {kMonday, 2, 15, 21, 24},  {kMonday, 5, 25, 31, 25}, {kMonday, 9, 1, 7, 26},
    {kMonday, 10, 8, 14, 27},  {kThursday, 11, 22, 28, 28}, {kSaturday, 6, 20, 26, 29}};

// France.
constexpr TFixedDay kFrHolidays[] = {{1, 1, 0},   {5, 1, 0},   {5, 8, 0},  {7, 14, 0},
                                     {8, 15, 0},  {11, 1, 0},  {11, 11, 0}, {12, 25, 0}};
// Good Friday, -2, is missing here and in the Dutch list, so it is a working day in both countries
// although both name it.
constexpr int16_t kFrEasterHolidays[] = {0, 1, 39, 49, 50};
constexpr TFixedDay kFrNamedFixed[] = {
    {1, 1, 1},   {2, 14, 2},  {3, 21, 3},   {3, 25, 4},   {5, 1, 5},    {5, 8, 6},
    {6, 21, 7},  {6, 24, 8},  {7, 14, 9},   {8, 15, 10},  {9, 23, 11},  {11, 1, 12},
    {11, 11, 13}, {11, 2, 14}, {12, 22, 15}, {12, 24, 16}, {12, 25, 17}, {12, 31, 18}};
constexpr TEasterDay kFrNamedEaster[] = {{0, 19},   {1, 20},   {39, 21},  {49, 22},  {50, 23},
                                         {-7, 24},  {-42, 25}, {56, 26},  {63, 27},  {-2, 28},
                                         {-24, 29}, {-47, 30}, {-46, 31}};
constexpr TWeekdayRule kFrNamedWeekdays[] = {
    {kSunday, 1, 3, 9, 32},    {kSunday, 3, 25, 31, 33}, {kSunday, 5, 8, 14, 34},
    {kSunday, 5, 25, 31, 35},  {kSunday, 6, 15, 21, 36},
    {kSunday, 9, 24, 30, 37, kUpTo, 1996}, {kSunday, 10, 25, 31, 37, kFrom, 1997},
    {kSunday, 11, 27, 30, 38}, {kSunday, 12, 1, 3, 38},  {kSunday, 12, 4, 10, 39},
    {kSunday, 12, 11, 17, 40}, {kSunday, 12, 18, 24, 41}};

// Switzerland.
constexpr TFixedDay kChHolidays[] = {{1, 1, 0}, {5, 1, 0}, {8, 1, 0}, {12, 25, 0}, {12, 26, 0}};
constexpr TFixedDay kChNamedFixed[] = {
    {1, 1, 1},   {1, 6, 2},    {2, 14, 3},   {3, 21, 4},   {5, 1, 5},    {5, 11, 6},  {5, 12, 7},
    {5, 13, 8},  {6, 21, 9},   {8, 1, 10},   {8, 15, 11},  {9, 23, 12},  {11, 1, 13}, {12, 6, 14},
    {12, 22, 15}, {12, 24, 16}, {12, 25, 17}, {12, 26, 18}, {12, 31, 19}};
constexpr TEasterDay kChNamedEaster[] = {{-2, 20},  {0, 21},   {1, 22},   {39, 23}, {49, 24},
                                         {50, 25},  {-48, 26}, {-47, 27}, {-46, 28}, {60, 29}};
constexpr TWeekdayRule kChNamedWeekdays[] = {
    {kSunday, 3, 25, 31, 33},  {kSunday, 5, 8, 14, 32},  {kSunday, 9, 15, 21, 30},
    {kSunday, 9, 24, 30, 31, kUpTo, 1996}, {kSunday, 10, 25, 31, 31, kFrom, 1997},
    {kSunday, 11, 27, 30, 34}, {kSunday, 12, 1, 3, 34},  {kSunday, 12, 4, 10, 35},
    {kSunday, 12, 11, 17, 36}, {kSunday, 12, 18, 24, 37}, {kWednesday, 11, 16, 22, 38}};

// The Netherlands.
constexpr TFixedDay kNlHolidays[] = {{1, 1, 0}, {12, 25, 0}, {12, 26, 0}};
constexpr TFixedDay kNlNamedFixed[] = {
    {1, 1, 1},   {1, 6, 2},    {1, 31, 3},   {2, 14, 4},   {3, 21, 5},   {4, 30, 6},  {5, 4, 7},
    {5, 5, 8},   {6, 21, 9},   {6, 29, 10},  {9, 23, 11},  {10, 4, 12},  {11, 1, 13}, {12, 6, 14},
    {12, 22, 15}, {12, 24, 16}, {12, 25, 17}, {12, 26, 18}, {12, 31, 19}};
constexpr TEasterDay kNlNamedEaster[] = {{0, 20},  {1, 21},   {39, 22}, {49, 23},
                                         {50, 24}, {-46, 25}, {-2, 26}};
// The Advent rows join without a gap from 27 November to 24 December. In 2024 the Sundays 1, 8, 15
// and 22 December give 31, 32, 33 and 34.
constexpr TWeekdayRule kNlNamedWeekdays[] = {
    {kSunday, 3, 25, 31, 29},  {kSunday, 5, 8, 14, 28},
    {kSunday, 9, 24, 30, 27, kUpTo, 1996}, {kSunday, 10, 25, 31, 27, kFrom, 1997},
    {kSunday, 11, 27, 30, 31}, {kSunday, 12, 1, 3, 31},  {kSunday, 12, 4, 10, 32},
    {kSunday, 12, 11, 17, 33}, {kSunday, 12, 18, 24, 34}, {kSaturday, 6, 15, 21, 30}};

constexpr int16_t kSwissEasterHolidays[] = {-2, 0, 1, 39, 49, 50};
constexpr int16_t kDutchEasterHolidays[] = {0, 1, 39, 49, 50};
// clang-format on

const TCountryCalendar& CalendarOf(TCountry country) {
    // The country's enum value is the index, unchecked, so the rows must stand in the order of
    // TCountry. Empty braces mean that the country has no rules of that sort, and the loops over
    // them do nothing.
    static const TCountryCalendar kCalendars[] = {
        {kDeHolidays, kDeEasterHolidays, kDeWeekdayHolidays, kDeNamedFixed, kDeNamedEaster,
         kDeNamedWeekdays},
        {kUsHolidays, {}, kUsWeekdayHolidays, kUsNamedFixed, kUsNamedEaster, kUsNamedWeekdays},
        {kFrHolidays, kFrEasterHolidays, {}, kFrNamedFixed, kFrNamedEaster, kFrNamedWeekdays},
        {kChHolidays, kSwissEasterHolidays, {}, kChNamedFixed, kChNamedEaster, kChNamedWeekdays},
        {kNlHolidays, kDutchEasterHolidays, {}, kNlNamedFixed, kNlNamedEaster, kNlNamedWeekdays},
    };
    return kCalendars[static_cast<int>(country)];
}

bool InYears(TYears years, int16_t year, int32_t y) {
    // The limit year itself belongs to the rule: kUpTo with 1994 holds in 1994 but not in 1995.
    // For kAll the year is not looked at.
    switch (years) {
    case TYears::kUpTo:
        return y <= year;
    case TYears::kFrom:
        return y >= year;
    case TYears::kAll:
        break;
    }
    return true;
}

bool Matches(const TFixedDay& rule, const TDateStruct& date) {
    return rule.month == date.month && rule.day == date.day &&
           InYears(rule.years, rule.year, date.year);
}

bool Matches(const TWeekdayRule& rule, const TDateStruct& date) {
    return rule.weekday == date.weekday && rule.month == date.month && date.day >= rule.firstDay &&
           date.day <= rule.lastDay && InYears(rule.years, rule.year, date.year);
}

// SetDate fills in the fields the rules test: year, month, day and weekday.
TDateStruct DateOf(int32_t day) {
    TDateStruct date;
    date.SetDate(day);
    return date;
}

} // namespace

int32_t DayNumberOf(int32_t year, int32_t month, int32_t day) {
    TDateStruct date;
    date.year = year;
    date.month = month;
    date.day = day;
    return date.GetDate(kGetDateStrict);
}

int32_t EasterSunday(int32_t year) {
    // Gauss's rule, with the century's two numbers.
    int32_t m = 24, n = 6;
    // Both numbers are fixed within a century and take in the leap days the Gregorian calendar
    // drops. The starting pair, 24 and 6, remains for 2100 to 2199; years beyond that would need
    // pairs of their own.
    if (year < 1700)
        m = 22, n = 2;
    else if (year < 1800)
        m = 23, n = 3;
    else if (year < 1900)
        m = 23, n = 4;
    else if (year < 2100)
        m = 24, n = 5;
    // The year's place in the 19-year moon cycle is a; d counts the days from 21 March to the full
    // moon, and e those from the day after it to the Sunday. For 2024, a = 10, d = (190 + 24) % 30
    // = 4 and e = (0 + 4 + 24 + 5) % 7 = 5, so Easter is 22 + 9 = 31 March.
    const int32_t a = year % 19;
    const int32_t d = (19 * a + m) % 30;
    const int32_t e = (2 * (year % 4) + 4 * (year % 7) + 6 * d + n) % 7;
    // A sum of 9 just reaches 31 March; above that, the 31 days of March come off, and 22 + d + e
    // - 31 is d + e - 9.
    if (d + e <= 9) return DayNumberOf(year, 3, 22 + d + e);
    int32_t april = d + e - 9;
    // The rule's two exceptions, each moved a week earlier. 1981 has d = 29 and e = 6, so 26 April
    // becomes 19 April; 1954 has a = 16, d = 28 and e = 6, so 25 April becomes 18 April.
    if (april == 26)
        april = 19;
    else if (april == 25 && d == 28 && a > 10)
        april = 18;
    return DayNumberOf(year, 4, april);
}

int32_t FirstSundayOfAdvent(int32_t year) {
    // Before 1904 n is negative and % keeps the sign, so 7 is added and the remainder taken again.
    // 3 December 2024 is day 44167, a Tuesday: 44172 % 7 = 2, which leads back to 1 December.
    const int32_t n = DayNumberOf(year, 12, 3);
    // Day 0 is a Friday: (n + 5) mod 7 days after the last Sunday.
    return n - (((n + 5) % 7) + 7) % 7;
}

bool IsWorkingDay(TCountry country, int32_t day) {
    const TDateStruct date = DateOf(day);
    // A holiday that falls on a weekend is not carried over to a weekday, so it takes no working
    // day away.
    if (date.weekday == kSunday || date.weekday == kSaturday) return false;
    const TCountryCalendar& calendar = CalendarOf(country);
    for (const TFixedDay& rule : calendar.holidays)
        if (Matches(rule, date)) return false;
    for (const TWeekdayRule& rule : calendar.weekdayHolidays)
        if (Matches(rule, date)) return false;
    // Easter is worked out only for countries with such holidays. Offsets 0 and 49 are Sundays,
    // which the weekend test has already turned away.
    if (!calendar.easterHolidays.empty()) {
        const int32_t easter = EasterSunday(date.year);
        for (int16_t offset : calendar.easterHolidays)
            if (day == easter + offset) return false;
    }
    return true;
}

int32_t MoveByWorkingDays(TCountry country, int32_t day, int32_t steps) {
    // The distance moved so far is f. A start on a free day first goes forward, whatever the sign
    // of steps: in a week without holidays, Saturday with -1 goes on to Monday and back to Friday,
    // and with 0 it ends on Monday.
    int32_t f = 0;
    while (!IsWorkingDay(country, day + f))
        ++f;
    const int32_t step = steps < 0 ? -1 : 1;
    // Each pass ends on a working day, so free days in between cost no step. Since i moves with
    // the sign of steps, the != test ends the loop in both directions, and 0 skips it.
    for (int32_t i = 0; i != steps; i += step) {
        f += step;
        while (!IsWorkingDay(country, day + f))
            f += step;
    }
    return day + f;
}

int32_t WorkingDaysBetween(TCountry country, int32_t from, int32_t to) {
    // The start is counted and the end is not, in either direction: without holidays, Monday to
    // Friday of one week gives 4 and Friday back to Monday gives -4. Equal days give 0.
    const int32_t step = to < from ? -1 : 1;
    int32_t count = 0;
    for (int32_t day = from; day != to; day += step) {
        if (!IsWorkingDay(country, day)) continue;
        // The 1000th working day still passes and the next one throws, which also cuts short the
        // walk between distant dates.
        if (++count > kMostWorkingDaySteps) ThrowError(kStatusCalcNumber);
    }
    return count * step;
}

// Each of the three tables adds at most one number, because the search stops at its first match;
// where two rows of a table fit, the earlier one wins. Sunday 24 December 2023 in Germany gives 20
// from the fixed dates and 44 from the weekday rules. Most callers' days match nothing and give an
// empty vector.
std::vector<int32_t> NamedDays(TCountry country, int32_t day) {
    const TDateStruct date = DateOf(day);
    const TCountryCalendar& calendar = CalendarOf(country);
    std::vector<int32_t> numbers;
    for (const TFixedDay& rule : calendar.namedFixed) {
        if (!Matches(rule, date)) continue;
        numbers.push_back(rule.number);
        break;
    }
    // Needed for every country here, as each has named Easter days, even the United States, which
    // has no Easter holidays.
    const int32_t easter = EasterSunday(date.year);
    for (const TEasterDay& rule : calendar.namedEaster) {
        if (day != easter + rule.offset) continue;
        numbers.push_back(rule.number);
        break;
    }
    for (const TWeekdayRule& rule : calendar.namedWeekdays) {
        if (!Matches(rule, date)) continue;
        numbers.push_back(rule.number);
        break;
    }
    return numbers;
}
