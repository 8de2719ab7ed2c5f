// The calendar arithmetic of the date controls: leap years, the days of a month, the day of the
// week, and one number that orders dates and times. Only the controls' own sources include it.
#pragma once

#include <cstdint>

#include "host/window/controls/control_messages.h"

namespace HostControls::CalendarDays {

inline bool Leap(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int32_t DaysIn(int32_t year, int32_t month) {
    constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && Leap(year) ? 29 : kDays[month - 1];
}

// 0 Sunday to 6 Saturday.
inline uint16_t DayOfWeek(int32_t year, int32_t month, int32_t day) {
    constexpr int32_t kShift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return static_cast<uint16_t>(
        (year + year / 4 - year / 100 + year / 400 + kShift[(month + 11) % 12] + day) % 7);
}

// Year, month, day, hour, minute, second, compared in that order.
inline int64_t Key(const SYSTEMTIME& t) {
    return ((((static_cast<int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 +
            t.wMinute) *
               60 +
           t.wSecond;
}

// The day alone, as Key orders it (the time of day left out).
inline int64_t DayKey(const SYSTEMTIME& t) {
    return (static_cast<int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay;
}

} // namespace HostControls::CalendarDays
