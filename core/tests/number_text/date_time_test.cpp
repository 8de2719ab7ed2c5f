/*
 * Checks day-number dates, month and week arithmetic, clock scales and date texts, where day 0 is
 * 1904-01-01 and a fraction is the time of day. Expected dates come from two helpers: a calendar
 * that steps one day at a time and a closed formula counted from 1970. The clock test pins the
 * host clock and releases it at its end, so that later tests do not see the pinned time. The text
 * tests run on the kernel fixture and take their settings from a scan info.
 */
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/kernel/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// An independent calendar: walks day by day from 0001-01-01 with nothing but month lengths.
struct TWalkingCalendar {
    int year = 1;
    int month = 1;
    int day = 1;
    int dayOfYear = 1;
    int weekday = 2; // 0001-01-01 was a Monday (1 Sunday ... 7 Saturday)
    int jan1Weekday = 2;

    static bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
    static int MonthLength(int y, int m) {
        static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && Leap(y) ? 29 : kLengths[m - 1];
    }
    // The weekday moves on before the date does, so at a change of year it is already that of 1
    // January and can be copied for Week(). Saturday, 7, gives 7 % 7 + 1 = 1, Sunday.
    void Next() {
        weekday = weekday % 7 + 1;
        ++dayOfYear;
        if (++day > MonthLength(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                dayOfYear = 1;
                jan1Weekday = weekday;
            }
        }
    }
    // Weeks begin on Sunday, and week 1 holds 1 January however short it is. If 1 January is a
    // Friday (6), day 2 gives (1 + 5) / 7 + 1 = 1 and day 3, a Sunday, gives 7 / 7 + 1 = 2.
    int Week() const { return (dayOfYear - 1 + jan1Weekday - 1) / 7 + 1; }
};

// A second, arithmetic route from a civil date to days since 1970-01-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, so the leap day comes last and
    // cannot shift other months.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: -1 gives -400 / 400
    // = -1, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months run from March as 0, and the fraction gives the days before each: April, 1, gives 155
    // / 5 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
constexpr int64_t kDays1904From1970 = -24107;

int32_t DayNumber(int y, int m, int d) {
    return static_cast<int32_t>(DaysFromCivil(y, m, d) - kDays1904From1970);
}

// The ISO week by the Thursday of the date's week.
int IsoWeek(int32_t dayNumber) {
    // Day 0 was a Friday, hence the 5. The second remainder keeps earlier days in range: day -6
    // gives -1, then 6, a Saturday.
    int weekday = static_cast<int>(((dayNumber + 5) % 7 + 7) % 7); // 0 Sunday
    int isoWeekday = weekday == 0 ? 7 : weekday;
    // For day 0 this is day -1, 1903-12-31, whose day of year 365 gives week 364 / 7 + 1 = 53. The
    // Thursday must itself lie in the date range, or SetDate throws.
    int32_t thursday = dayNumber + 4 - isoWeekday;
    TDateStruct t;
    t.SetDate(thursday);
    return (t.dayOfYear - 1) / 7 + 1;
}

TEST(DateStruct, EveryDayOfTheRangeMatchesAWalkingCalendar) {
    TWalkingCalendar c;
    TDateStruct s;
    for (int32_t n = kFirstDayNumber; n <= kLastDayNumber; ++n, c.Next()) {
        s.SetDate(n);
        if (s.year != c.year || s.month != c.month || s.day != c.day ||
            s.dayOfYear != c.dayOfYear || s.weekday != c.weekday || s.week != c.Week()) {
            ADD_FAILURE() << "day " << n << ": " << s.year << "-" << s.month << "-" << s.day
                          << " doy " << s.dayOfYear << " wd " << s.weekday << " wk " << s.week
                          << ", expected " << c.year << "-" << c.month << "-" << c.day << " doy "
                          << c.dayOfYear << " wd " << c.weekday << " wk " << c.Week();
            return;
        }
        if (s.GetDate(kGetDateStrict) != n) {
            ADD_FAILURE() << "GetDate does not give back day " << n;
            return;
        }
    }
    // The walker has stepped once past the last day, so a new year here shows that the range ends
    // on 31 December of kLastYear.
    EXPECT_EQ(c.year, kLastYear + 1);
}

TEST(DateStruct, DayNumbersAgreeWithCivilArithmetic) {
    struct Case {
        int y, m, d;
        int32_t number;
    };
    // Literal numbers fix the origin, since agreement between two calculations would miss a shared
    // offset. 1900 is no leap year, so 1900-01-01 lies 4 * 365 = 1460 days before day 0.
    const Case cases[] = {
        {1904, 1, 1, 0},
        {1903, 12, 31, -1},
        {1, 1, 1, kFirstDayNumber},
        {29999, 12, 31, kLastDayNumber},
        {1900, 1, 1, -1460},
        {2000, 2, 29, 35123},
        {2100, 3, 1, 71648},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayNumber(c.y, c.m, c.d), c.number) << c.y << "-" << c.m << "-" << c.d;
        TDateStruct s;
        s.year = c.y;
        s.month = c.m;
        s.day = c.d;
        EXPECT_EQ(s.GetDate(kGetDateStrict), c.number) << c.y << "-" << c.m << "-" << c.d;
    }
    TDateStruct first;
    first.SetDate(0);
    EXPECT_EQ(first.weekday, 6); // Friday
    EXPECT_EQ(first.week, 1);
    EXPECT_EQ(first.dayOfYear, 1);
}

TEST(DateStruct, OutOfRangeDaysThrowAndKeepTheNumber) {
    TDateStruct s;
    EXPECT_ERROR_STATUS(s.SetDate(kLastDayNumber + 1), kArithBadDate);
    // The number is stored even though the call throws, so a caller can still read which day was
    // refused.
    EXPECT_EQ(s.dayNumber, kLastDayNumber + 1);
    EXPECT_ERROR_STATUS(s.SetDate(kFirstDayNumber - 1), kArithBadDate);
}

TEST(DateStruct, GetDateModes) {
    struct Case {
        int y, m, d, mode;
        int32_t expected; // 0 with `fails`
        bool fails;
    };
    // The clamping modes lower a day the month lacks to its last day, but a day above 31, a month
    // above 12 or a year outside the range still throws. The century modes first widen a short
    // year: 5 becomes 2005 and 26 becomes 1926, while plain strict mode keeps year 5.
    const Case cases[] = {
        {2000, 2, 29, kGetDateStrict, DayNumber(2000, 2, 29), false},
        {1900, 2, 29, kGetDateStrict, 0, true},
        {1900, 2, 29, kGetDateClamp, DayNumber(1900, 2, 28), false},
        {1900, 2, 29, kGetDateCenturyClamp, DayNumber(1900, 2, 28), false},
        {1900, 2, 29, kGetDateCenturyStrict, 0, true},
        {5, 3, 1, kGetDateCenturyClamp, DayNumber(2005, 3, 1), false},
        {26, 3, 1, kGetDateCenturyStrict, DayNumber(1926, 3, 1), false},
        {5, 3, 1, kGetDateStrict, DayNumber(5, 3, 1), false},
        {30000, 1, 1, kGetDateClamp, 0, true},
        {0, 1, 1, kGetDateStrict, 0, true},
        {2001, 13, 1, kGetDateClamp, 0, true},
        {2001, 4, 32, kGetDateClamp, 0, true},
        {2001, 4, 31, kGetDateClamp, DayNumber(2001, 4, 30), false},
    };
    for (const Case& c : cases) {
        TDateStruct s;
        s.year = c.y;
        s.month = c.m;
        s.day = c.d;
        if (c.fails) {
            EXPECT_ERROR_STATUS(s.GetDate(c.mode), kArithBadDate);
        } else {
            EXPECT_EQ(s.GetDate(c.mode), c.expected) << c.y << "-" << c.m << "-" << c.d;
        }
    }
}

TEST(DateStruct, SplitDays) {
    double seconds = -1;
    EXPECT_EQ(TDateStruct::SplitDays(1.5, &seconds), 1);
    EXPECT_EQ(seconds, 43200);
    // The day is rounded down, not toward zero, so the seconds are not negative: -0.25 is day -1
    // plus 0.75 * 86400 = 64800.
    EXPECT_EQ(TDateStruct::SplitDays(-0.25, &seconds), -1);
    EXPECT_EQ(seconds, 64800);
    // A microsecond short of midnight is midnight of the next day; a second short is not.
    EXPECT_EQ(TDateStruct::SplitDays(36001 - 1e-6 / 86400, &seconds), 36001);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(TDateStruct::SplitDays(36001 - 1.0 / 86400, &seconds), 36000);
    EXPECT_NEAR(seconds, 86399, 1e-6);
    EXPECT_ERROR_STATUS(TDateStruct::SplitDays(2.1e9, &seconds), kArithBadDate);
    EXPECT_ERROR_STATUS(TDateStruct::SplitDays(std::nan(""), &seconds), kArithBadDate);
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    const struct {
        int year;
        bool leap;
    } years[] = {{1900, false}, {2000, true}, {-4, true}, {2004, true},
                 {2100, false}, {1, false},   {400, true}};
    for (auto y : years) {
        EXPECT_EQ(TArithmetic::IsLeapYear(y.year), y.leap) << y.year;
        EXPECT_EQ(TArithmetic::DaysInYear(y.year), y.leap ? 366 : 365) << y.year;
        EXPECT_EQ(TArithmetic::DaysInMonth(y.year, 2), y.leap ? 29 : 28) << y.year;
    }
    EXPECT_EQ(TArithmetic::DaysInMonth(2001, 4), 30);
    EXPECT_EQ(TArithmetic::DaysInMonth(2001, 12), 31);
}

TEST(Calendar, IsoWeeksAgreeWithTheThursdayRule) {
    const struct {
        int y, m, d, week;
    } table[] = {{2021, 1, 1, 53}, {2019, 12, 30, 1}, {2004, 12, 31, 53}, {2005, 1, 2, 53},
                 {2005, 1, 3, 1},  {2008, 12, 29, 1}, {2010, 1, 3, 53},   {1, 1, 1, 1}};
    for (auto c : table)
        EXPECT_EQ(TArithmetic::ISOWeekOfYear(DayNumber(c.y, c.m, c.d) + 0.75), c.week)
            << c.y << "-" << c.m << "-" << c.d;
    // Every day of a few centuries and a sample of the rest of the range.
    for (int32_t n = DayNumber(1890, 1, 1); n < DayNumber(2110, 1, 1); ++n)
        ASSERT_EQ(TArithmetic::ISOWeekOfYear(n), IsoWeek(n)) << "day " << n;
    // 997 leaves 3 when divided by 7, so the samples pass through all weekdays. Stopping a week
    // early keeps IsoWeek's Thursday in range.
    for (int32_t n = kFirstDayNumber; n < kLastDayNumber - 7; n += 997)
        ASSERT_EQ(TArithmetic::ISOWeekOfYear(n), IsoWeek(n)) << "day " << n;
}

TEST(Calendar, AddMonthsClampsTheDayAndKeepsTheTime) {
    // From the first month of year 1 to the last of 29999 there are 29998 * 12 + 11 = 359987
    // months, so the rows with that number are the longest moves possible.
    const struct {
        int y, m, d, months, ey, em, ed;
    } table[] = {
        {2001, 1, 31, 1, 2001, 2, 28},      {2000, 3, 31, -13, 1999, 2, 28},
        {2000, 1, 31, 1, 2000, 2, 29},      {2000, 12, 15, 1, 2001, 1, 15},
        {2001, 1, 15, -1, 2000, 12, 15},    {2001, 1, 15, -12, 2000, 1, 15},
        {2001, 1, 15, -13, 1999, 12, 15},   {1, 1, 1, 359987, 29999, 12, 1},
        {29999, 12, 31, -359987, 1, 1, 31},
    };
    for (auto c : table) {
        double from = DayNumber(c.y, c.m, c.d) + 0.25;
        double to = TArithmetic::AddMonthsToDate(from, c.months);
        EXPECT_EQ(to, DayNumber(c.ey, c.em, c.ed) + 0.25)
            << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
    }
    EXPECT_ERROR_STATUS(TArithmetic::AddMonthsToDate(0, 359989), kArithBadDate);
    EXPECT_ERROR_STATUS(TArithmetic::AddMonthsToDate(DayNumber(29999, 12, 1), 1), kArithBadDate);
    EXPECT_ERROR_STATUS(TArithmetic::AddMonthsToDate(DayNumber(1, 1, 1), -1), kArithBadDate);
    EXPECT_ERROR_STATUS(TArithmetic::AddMonthsToDate(DayNumber(29999, 12, 31), -359988),
                        kArithBadDate);
}

TEST(Calendar, AddMonthsAgreesWithCivilArithmetic) {
    for (int32_t n = kFirstDayNumber; n < kLastDayNumber; n += 7919) {
        TDateStruct s;
        s.SetDate(n);
        for (int months : {-25, -1, 1, 7, 12, 100}) {
            int total = s.year * 12 + (s.month - 1) + months;
            int y = total / 12;
            int m = total % 12 + 1;
            // Must come before MonthLength: a negative total can give m below 1, outside its
            // table.
            if (y < kFirstYear || y > kLastYear) continue;
            int d = std::min(s.day, TWalkingCalendar::MonthLength(y, m));
            ASSERT_EQ(TArithmetic::AddMonthsToDate(n, months), DayNumber(y, m, d))
                << "day " << n << " + " << months;
        }
    }
}

TEST(Calendar, DateDiff30) {
    EXPECT_EQ(TArithmetic::DateDiff30(DayNumber(2001, 1, 31), DayNumber(2001, 3, 31)), 60);
    EXPECT_EQ(TArithmetic::DateDiff30(DayNumber(2001, 1, 1), DayNumber(2002, 1, 1)), 360);
    EXPECT_EQ(TArithmetic::DateDiff30(DayNumber(2001, 3, 15), DayNumber(2001, 2, 28)), -17);
}

TEST(Clock, TimeScales) {
    // Absolute time starts 1095 days before day 0, and 1095 * 86400 = 94608000. The date-time
    // scale counts whole seconds from day 0 and rounds: 1.5 becomes 2, and NaN becomes 0.
    EXPECT_EQ(Sorvex::AbsoluteTimeToDays(94608000), 0);
    EXPECT_EQ(Sorvex::DaysToAbsoluteTime(1), 94694400);
    EXPECT_EQ(Sorvex::DateTimeToAbsoluteTime(0), 94608000);
    EXPECT_EQ(Sorvex::AbsoluteTimeToDateTime(94608000.4), 0u);
    EXPECT_EQ(Sorvex::AbsoluteTimeToDateTime(94608001.5), 2u);
    EXPECT_EQ(Sorvex::AbsoluteTimeToDateTime(std::nan("")), 0u);

    // 2001-02-03 04:05:06 UTC, an hour ahead locally.
    const int64_t utc = 981173106;
    PinHostClock(true, utc, 3600);
    const double days = DayNumber(2001, 2, 3) + (5 * 3600 + 5 * 60 + 6) / 86400.0;
    EXPECT_EQ(VHDateTime(), static_cast<uint32_t>(std::llround(days * 86400)));
    TDateStruct s;
    s.SetAbsoluteTime(Sorvex::GetCurrentAbsoluteTime());
    EXPECT_EQ(s.dayNumber, DayNumber(2001, 2, 3));
    EXPECT_EQ(s.seconds, 4 * 3600 + 5 * 60 + 6);
    EXPECT_EQ(TodayDayNumber(), DayNumber(2001, 2, 3));
    // After 2040 the 32-bit clock wraps; today's date does not.
    PinHostClock(true, 2524608000 + 86400 * 40, 0); // 2050-02-10
    EXPECT_EQ(TodayDayNumber(), DayNumber(2050, 2, 10));
    // Before 1904 the day must be rounded down: 23:00 on day -1461 is about -1460.04, which cut
    // toward zero would be 1900-01-01.
    PinHostClock(true, -2208988800 - 7200, 3600); // 1899-12-31 23:00 local
    EXPECT_EQ(TodayDayNumber(), DayNumber(1899, 12, 31));
    PinHostClock(false);
}

class DateTextTest : public KernelTest {};

std::u16string Text(double value, int form, TScanValueInfo* info) {
    char16_t buffer[64];
    int bytes = TArithmetic::SecondsToSystemText(value, form, info, buffer, sizeof buffer);
    // Room and result are in bytes, two for each char16_t, and the text is taken by length, not by
    // a terminator.
    return std::u16string(buffer, static_cast<size_t>(bytes / 2));
}

TEST_F(DateTextTest, DurationsDatesAndTimesBySettings) {
    TScanValueInfo sylk(true);
    // A duration shows two units and passes over empty ones between them: 2 days 5 seconds is 2d
    // 5s, but exactly 3 days is 3d 0h. A time is rounded to whole seconds, so 0.999999 day,
    // 86399.91 seconds, becomes midnight.
    const struct {
        double value;
        int form;
        const char16_t* text;
    } table[] = {
        {1.5 / 24, 8, u"1h 30m"},
        {1.0 / 24, 8, u"1h 0m"},
        {0, 8, u"0m 0s"},
        {-90.0 / 86400, 8, u"-1m 30s"},
        {2 + 5.0 / 86400, 8, u"2d 5s"},
        {3, 11, u"3d 0h"},
        {59.0 / 86400, 8, u"0m 59s"},
        // Without the full century, years from 1926 to 2025 are written with two digits.
        {double(DayNumber(1999, 12, 31)), 9, u"31/12/99"},
        {double(DayNumber(2026, 12, 31)), 9, u"31/12/2026"},
        {DayNumber(2005, 3, 7) + 0.5, 6, u"07/03/05 12:00:00"},
        {0.378472222222222, 7, u"9:05:00"},
        {0.999999, 10, u"0:00:00"},
    };
    for (auto c : table) {
        EXPECT_EQ(Text(c.value, c.form, &sylk), c.text) << c.value << " form " << c.form;
    }
}

TEST_F(DateTextTest, TwoDigitYearsAndTheTwelveHourClock) {
    TScanValueInfo info(true);
    info.yearDigits = 2;
    info.fullCentury = 0;
    EXPECT_EQ(Text(DayNumber(2005, 3, 7) + 0.5, 6, &info), u"07/03/05 12:00:00");
    // 1899 and 2026 lie outside the two-digit years, so they keep four digits. With no time of
    // day, the time is left out.
    EXPECT_EQ(Text(DayNumber(1899, 1, 1), 6, &info), u"01/01/1899");
    EXPECT_EQ(Text(DayNumber(2026, 1, 1), 6, &info), u"01/01/2026");
    info.dateOrder = kDateYMD;
    info.dateSeparator = u'-';
    EXPECT_EQ(Text(DayNumber(1950, 11, 2), 6, &info), u"50-11-02");

    // With this setting hour 0 is written as 12 AM and hour 12 as 12 PM, and hourDigits pads 1 to
    // 01.
    info.twelveHour = kTwelveHourClock;
    info.hourDigits = 2;
    EXPECT_EQ(Text(0, 7, &info), u"12:00:00 AM");
    EXPECT_EQ(Text(0.5, 7, &info), u"12:00:00 PM");
    EXPECT_EQ(Text(13.5 / 24, 7, &info), u"01:30:00 PM");
    info.twelveHour = 1; // hour 0 stays 0
    EXPECT_EQ(Text(0, 7, &info), u"00:00:00 AM");
}

TEST_F(DateTextTest, StringFormAndSmallRoom) {
    // Without a buffer the result is a string that the caller must release. A duration accepts a
    // null scan info.
    CStr* s = TArithmetic::SecondsToSystemText(1.5 / 24, 11, nullptr);
    EXPECT_EQ(s->ToUTF8(), "1h 30m");
    s->Release();
    char16_t two[2];
    // Four bytes hold two characters, so the text is cut to 1h, and the bytes written are
    // returned.
    EXPECT_EQ(TArithmetic::SecondsToSystemText(1.5 / 24, 11, nullptr, two, 4), 4);
    EXPECT_EQ(two[0], u'1');
    EXPECT_EQ(two[1], u'h');
    EXPECT_EQ(TArithmetic::SecondsToSystemText(1.5 / 24, 11, nullptr, two, 0), 0);
}

} // namespace
