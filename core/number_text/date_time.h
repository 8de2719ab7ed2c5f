// Dates as day numbers counted from Friday, 1 January 1904 (day 0) in the proleptic Gregorian
// calendar, years 1 to 29999; a date-time is a double of days plus the fraction of the day.
// TDateStruct splits a day number into its parts and builds one back. Below them, the clock:
// local seconds since 1904 and absolute UTC seconds since 1901, with conversions.
#pragma once

#include <cstdint>

constexpr int32_t kFirstDayNumber = -695055; // 0001-01-01
constexpr int32_t kLastDayNumber = 10261853; // 29999-12-31
constexpr int32_t kFirstYear = 1;
constexpr int32_t kLastYear = 29999;
constexpr double kSecondsPerDay = 86400.0;
// Seconds from 1901-01-01 to 1904-01-01 (1095 days).
constexpr double kAbsoluteTimeOffset = 94608000.0;

// Modes of TDateStruct::GetDate: whether two-digit years are moved into 1926-2025 first, and
// whether a day beyond the month's end is refused or reduced to the month's last day.
enum : int {
    kGetDateStrict = 0,
    kGetDateCenturyClamp = 1,
    kGetDateCenturyStrict = 2,
    kGetDateClamp = 3,
};

struct TDateStruct {
    int32_t year = 0;
    int32_t month = 0;     // 1-12
    int32_t day = 0;       // 1-31
    int32_t dayOfYear = 0; // 1-366
    int32_t weekday = 0;   // 1 Sunday ... 7 Saturday
    int32_t week = 0;      // weeks from Sunday; week 1 holds 1 January
    int32_t dayNumber = 0;
    double seconds = 0; // seconds into the day (the double forms of SetDate)

    // Fills every field but `seconds`; a day number outside the range throws 0x800B8898
    // (dayNumber is still set to it).
    void SetDate(int32_t number);
    void SetDate(double dateTime);
    void SetAbsoluteTime(double absolute);
    // The day number of year, month and day; see the modes above. Invalid dates throw 0x800B8898.
    int32_t GetDate(int mode) const;
    // A year of 0-25 becomes 2000-2025, 26-99 becomes 1926-1999.
    void AddCorrectCentury();
    bool operator==(const TDateStruct& o) const;

    // The day number of a date-time; the seconds into the day go to *seconds, rounded to a
    // whole second when the value is that within tolerance. |x| > 2e9 throws 0x800B8898.
    static int32_t SplitDays(double dateTime, double* seconds);
};

// Local time now: seconds since 1904-01-01 00:00, modulo 2^32.
uint32_t VHDateTime();
// Today's day number on the local clock. Unlike VHDateTime it does not wrap (in 2040).
int32_t TodayDayNumber();

namespace Sorvex {
// UTC now: seconds since 1901-01-01 00:00.
double GetCurrentAbsoluteTime();
uint32_t AbsoluteTimeToDateTime(double absolute);
double DateTimeToAbsoluteTime(uint32_t dateTime);
double AbsoluteTimeToDays(double absolute);
double DaysToAbsoluteTime(double days);
} // namespace Sorvex
