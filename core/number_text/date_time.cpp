/*
 * Converts between day numbers with a fraction for the time, calendar fields and text. A date-time
 * is first split into a whole day and seconds, the day is then broken into year, month, day,
 * weekday and week, and the text writers work from those fields and the scan settings or locale
 * pictures. GetDate goes the other way, and the month arithmetic uses both directions. Dates out
 * of range are reported by throwing kArithBadDate. The clock functions at the end supply the
 * current time on two scales, counted from 1904 and from 1901.
 */
#include "core/number_text/date_time.h"

#include "core/number_text/arithmetic.h"
#include "core/kernel/exception.h"
#include "core/numeric/float_helpers.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "host/kernel/clock.h"
#include "host/text/locale_settings.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Days before each month in a leap year.
constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
// The cycle lengths include leap days: 400 * 365 + 97, 100 * 365 + 24 and 4 * 365 + 1.
constexpr int32_t kDaysIn400Years = 146097;
constexpr int32_t kDaysIn100Years = 36524;
constexpr int32_t kDaysIn4Years = 1461;
// Day number of 0001-01-01 is kFirstDayNumber; these count days from there.
constexpr double kLargestSplitDays = 2000000000.0;
// Seconds from 1970-01-01 to 1904-01-01 and to 1901-01-01.
constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr int64_t kSeconds1901To1970 = 2177452800;
// This is 29999 years of 12 months. Checking it first also keeps the sum of month and shift far
// from overflow.
constexpr int32_t kLargestMonthShift = 359988;

// Days from 0001-01-01 to 1 January of the year.
int32_t DaysBeforeYear(int32_t year) {
    // Only completed years count, hence the minus one: year 1 gives 0, and 2001 gives 2000 * 365 +
    // 500 - 20 + 5 = 730485.
    int32_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// The month must be 1 to 12, since it indexes the table. That table is for leap years, so in other
// years one day comes off from March on: 1 March 2023 is 60, corrected to 59 days after 1 January.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day) {
    int32_t dayOfYear0 = kDaysBeforeMonth[month - 1] + day - 1;
    if (month > 2 && !TArithmetic::IsLeapYear(year)) --dayOfYear0;
    return DaysBeforeYear(year) + dayOfYear0 + kFirstDayNumber;
}

// The value must not be negative. Zero still writes one digit, and 7 with minDigits 2 becomes 07.
void AppendDigits(std::u16string* out, int32_t value, int minDigits) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (static_cast<int>(digits.size()) < minDigits)
        digits.insert(digits.begin(), u'0');
    *out += digits;
}

// Text that fills all of `room` needs no closing zero.
void AppendFixedText(std::u16string* out, const uint16_t* text, int room) {
    for (int i = 0; i < room && text[i] != 0; ++i)
        out->push_back(static_cast<char16_t>(text[i]));
}

// The day number and whole seconds of a date-time, the seconds rounded half away from zero.
int32_t SplitWholeSeconds(double value, int32_t* seconds) {
    double s = 0;
    int32_t day = TDateStruct::SplitDays(value, &s);
    auto whole = static_cast<int32_t>(VHNearest(s));
    // Rounding can reach the end of the day: 86399.6 seconds become 86400, which is second 0 of
    // the next day.
    if (whole >= 86400) {
        whole -= 86400;
        ++day;
    }
    *seconds = whole;
    return day;
}

void AppendTime(std::u16string* out, int32_t seconds, const TScanValueInfo& info) {
    int32_t hours = seconds / 3600;
    int32_t minutes = seconds / 60 % 60;
    int32_t secs = seconds % 60;
    // Both settings use the designators, but only kTwelveHourClock shows hour 0 as 12. Half past
    // midnight thus starts with 12 there and with 0 under the value 1; 13:05 starts with 1 in
    // both.
    bool twelve = info.twelveHour == kTwelveHourClock || info.twelveHour == 1;
    bool afternoon = false;
    if (twelve) {
        afternoon = hours >= 12;
        if (afternoon) hours -= 12;
        if (hours == 0 && info.twelveHour == kTwelveHourClock) hours = 12;
    }
    AppendDigits(out, hours, info.hourDigits);
    out->push_back(static_cast<char16_t>(info.timeSeparator));
    AppendDigits(out, minutes, info.minuteDigits);
    out->push_back(static_cast<char16_t>(info.timeSeparator));
    AppendDigits(out, secs, info.secondDigits);
    if (twelve) AppendFixedText(out, afternoon ? info.pmDesignator : info.amDesignator, 4);
}

void AppendDate(std::u16string* out, int32_t dayNumber, const TScanValueInfo& info) {
    TDateStruct date;
    date.SetDate(dayNumber);
    char16_t separator = static_cast<char16_t>(info.dateSeparator);
    // Two digits are written only for 1926 to 2025, the same window AddCorrectCentury uses, so
    // that a shortened year leads back to the right century. Change the two together.
    bool fourDigits = info.fullCentury != 0 || date.year < 1926 || date.year > 2025;
    auto part = [&](char which) {
        if (which == 'd')
            AppendDigits(out, date.day, info.dayDigits);
        else if (which == 'm')
            AppendDigits(out, date.month, info.monthDigits);
        else if (fourDigits)
            AppendDigits(out, date.year, 4);
        else
            AppendDigits(out, date.year % 100, 2);
    };
    static constexpr const char* kOrders[6] = {"mdy", "dmy", "ymd", "myd", "dym", "ydm"};
    // An order number of 6 or more falls back to month, day, year.
    const char* order = kOrders[info.dateOrder < 6 ? info.dateOrder : 0];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out->push_back(separator);
        part(order[i]);
    }
}

void AppendDuration(std::u16string* out, double value, const TScanValueInfo& info) {
    // The sign comes off before splitting because SplitDays rounds down: -0.25 would split into
    // day -1 and 64800 seconds instead of 6 hours.
    if (value < 0) {
        out->push_back(static_cast<char16_t>(info.minusSign));
        value = -value;
    }
    int32_t seconds = 0;
    int32_t days = SplitWholeSeconds(value, &seconds);
    const int32_t amounts[4] = {days, seconds / 3600, seconds / 60 % 60, seconds % 60};
    const uint16_t letters[4] = {info.dayLetter, info.hourLetter, info.minuteLetter,
                                 info.secondLetter};
    int written = 0;
    int last = -1;
    for (int i = 0; i < 4; ++i) {
        // Zero amounts are left out, except that minutes are written when nothing precedes them.
        // Five seconds therefore become 0 minutes and 5 seconds.
        bool write = amounts[i] != 0 || (i == 2 && written == 0);
        if (!write) continue;
        if (written > 0) out->push_back(u' ');
        AppendDigits(out, amounts[i], 1);
        out->push_back(static_cast<char16_t>(letters[i]));
        ++written;
        last = i;
    }
    // A duration has at least two parts, so a lone one is followed by a zero of the next smaller
    // unit: exactly one day gets 0 hours, and a value of 0 gets 0 minutes and 0 seconds. A lone
    // part is never seconds, since minutes come before them.
    if (written < 2) {
        int next = last < 3 ? last + 1 : 3;
        out->append(u" 0");
        out->push_back(static_cast<char16_t>(letters[next]));
    }
}

// A date or time laid out by a picture of the usual letters (d, M, y, h, H, m, s, t and quoted
// text), with the calendar names of the locale.
void AppendPicture(std::u16string* out, const std::u16string& picture, const TDateStruct& date,
                   int32_t seconds, bool withSeconds) {
    const THostLocaleSettings& locale = HostLocaleSettings();
    int32_t hours = seconds / 3600;
    for (size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (c == u'\'') {
            size_t end = picture.find(u'\'', i + 1);
            // An unclosed quote takes the rest of the picture; `i` then passes the end and the
            // loop stops.
            if (end == std::u16string::npos) end = picture.size();
            out->append(picture, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        int n = static_cast<int>(run);
        switch (c) {
        case u'd':
            // Weekdays run from 1 for Sunday, while the locale arrays start at index 0 and so must
            // begin with Sunday.
            if (n >= 4)
                *out += locale.dayNames[date.weekday - 1];
            else if (n == 3)
                *out += locale.dayAbbrevs[date.weekday - 1];
            else
                AppendDigits(out, date.day, n);
            break;
        case u'M':
            if (n >= 4)
                *out += locale.monthNames[date.month - 1];
            else if (n == 3)
                *out += locale.monthAbbrevs[date.month - 1];
            else
                AppendDigits(out, date.month, n);
            break;
        case u'y':
            // For 2005, three or more letters give 2005, two give 05 and one gives 5.
            if (n >= 3)
                AppendDigits(out, date.year, 4);
            else
                AppendDigits(out, date.year % 100, n);
            break;
        case u'H':
            AppendDigits(out, hours, n);
            break;
        case u'h':
            AppendDigits(out, hours % 12 == 0 ? 12 : hours % 12, n);
            break;
        case u'm':
            AppendDigits(out, seconds / 60 % 60, n);
            break;
        case u's':
            if (withSeconds) AppendDigits(out, seconds % 60, n);
            break;
        // The designator is written once, however long the run of letters.
        case u't':
            *out += hours >= 12 ? locale.pmDesignator : locale.amDesignator;
            break;
        default:
            // A separator right before the seconds goes with them.
            if (!withSeconds && i + run < picture.size() && picture[i + run] == u's') break;
            out->append(run, c);
            break;
        }
        i += run;
    }
}

// The value is in days, not seconds. Forms 1 to 5 follow locale pictures, 5 being the time without
// seconds; 6 and 9 write the date and any time other than midnight, 7 and 10 the time, 8 and 11 a
// duration. Forms 9 to 11 differ from 6 to 8 only in resolving the settings with kScanSylk. Other
// forms give empty text.
std::u16string FormatSeconds(double value, int form, TScanValueInfo* settings) {
    TScanValueInfo* info =
        TArithmetic::ResolveScanInfo(settings, form >= 9 && form <= 11 ? kScanSylk : 0);
    std::u16string out;
    // Durations leave before the split below, because AppendDuration has to handle the sign
    // itself.
    if (form == 8 || form == 11) {
        AppendDuration(&out, value, *info);
        return out;
    }
    int32_t seconds = 0;
    int32_t day = SplitWholeSeconds(value, &seconds);
    switch (form) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        TDateStruct date;
        // The date is worked out for time pictures too, as a picture may hold any letter. A day
        // out of range therefore throws even for forms 4 and 5, which forms 7 and 10 do not do.
        date.SetDate(day);
        const THostLocaleSettings& locale = HostLocaleSettings();
        const std::u16string& picture = form <= 2   ? locale.longDateFormat
                                        : form == 3 ? locale.shortDateFormat
                                                    : locale.timeFormat;
        AppendPicture(&out, picture, date, seconds, form != 5);
        if (out.size() > 255) out.resize(255);
        break;
    }
    case 6:
    case 9:
        AppendDate(&out, day, *info);
        if (seconds != 0) {
            out.push_back(u' ');
            AppendTime(&out, seconds, *info);
        }
        break;
    case 7:
    case 10:
        AppendTime(&out, seconds, *info);
        break;
    default:
        break;
    }
    return out;
}

} // namespace

// --- TDateStruct ----------------------------------------------------------------------------

void TDateStruct::SetDate(int32_t number) {
    dayNumber = number;
    if (number < kFirstDayNumber || number > kLastDayNumber) ThrowError(kArithBadDate);
    // Day 0 is 1 January 1904, a Friday, and gets weekday 6. The remainder of a negative number is
    // negative in C++, so day -6 first gives -1, then 6, and ends as weekday 7.
    int32_t w = (number + 5) % 7;
    if (w < 0) w += 7;
    weekday = w + 1;
    // Whole 400-, 100- and 4-year cycles from 0001-01-01, then single years.
    int32_t n = number - kFirstDayNumber;
    // On the last day of a 400-year cycle n is 146096. Limiting the centuries to 3 leaves 36524,
    // then 24 four-year cycles and 1460, then 3 years and 365, which is day 366 of year 400.
    // Without the two limits it would become a day of year 401.
    int32_t cycles400 = n / kDaysIn400Years;
    n %= kDaysIn400Years;
    int32_t cycles100 = n / kDaysIn100Years;
    if (cycles100 == 4) cycles100 = 3; // the last day of a 400-year cycle
    n -= cycles100 * kDaysIn100Years;
    int32_t cycles4 = n / kDaysIn4Years;
    n %= kDaysIn4Years;
    int32_t years = n / 365;
    if (years == 4) years = 3; // the last day of a 4-year cycle
    n -= years * 365;
    year = cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1;
    int32_t d = n;
    dayOfYear = d + 1;
    // Weeks begin on Sunday and 1 January is in week 1, however short that week is. When 1 January
    // is a Saturday, 2 January is already in week 2.
    week = (d - (d - weekday + 7) % 7 + 13) / 7;
    // In a common year, 1 March has d = 59, which the leap-year table holds for 29 February, so
    // later days move up by one.
    if (d > 58 && !TArithmetic::IsLeapYear(year)) ++d;
    int32_t m = 11;
    while (kDaysBeforeMonth[m] > d)
        --m;
    month = m + 1;
    day = d - kDaysBeforeMonth[m] + 1;
}

// SplitDays stores the seconds first; the whole-day overload called with its result leaves them
// alone.
void TDateStruct::SetDate(double dateTime) {
    SetDate(SplitDays(dateTime, &seconds));
}

void TDateStruct::SetAbsoluteTime(double absolute) {
    SetDate(SplitDays(Sorvex::AbsoluteTimeToDays(absolute), &seconds));
}

int32_t TDateStruct::GetDate(int mode) const {
    // Working on a copy keeps the century and the shortened day out of the object itself.
    TDateStruct date = *this;
    if (mode == kGetDateCenturyClamp || mode == kGetDateCenturyStrict) date.AddCorrectCentury();
    if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 ||
        date.year < kFirstYear || date.year > kLastYear)
        ThrowError(kArithBadDate);
    int32_t last = TArithmetic::DaysInMonth(date.year, date.month);
    if (date.day > last) {
        // A day past the end of its month, such as 31 April, throws in the strict modes and
        // becomes 30 April in the others. Days above 31 were refused earlier in every mode.
        if (mode == kGetDateStrict || mode == kGetDateCenturyStrict) ThrowError(kArithBadDate);
        date.day = last;
    }
    return DayNumberOf(date.year, date.month, date.day);
}

void TDateStruct::AddCorrectCentury() {
    if (year >= 0 && year <= 25)
        year += 2000;
    else if (year >= 26 && year <= 99)
        year += 1900;
}

// Derived fields such as the weekday and day number are not compared, so a date filled in by hand
// can equal one that was split.
bool TDateStruct::operator==(const TDateStruct& o) const {
    return year == o.year && month == o.month && day == o.day && seconds == o.seconds;
}

int32_t TDateStruct::SplitDays(double x, double* seconds) {
    // Written as a negated test so that NaN is refused as well. The limit also keeps the day
    // within 32 bits.
    if (!(std::fabs(x) <= kLargestSplitDays)) ThrowError(kArithBadDate);
    double d = std::floor(x);
    double s = (x - d) * kSecondsPerDay;
    double r = VHNearest(s);
    // Most seconds have no exact binary fraction of a day, so the result may miss a whole second
    // by a trace. It snaps to that second only if the second, turned back into days, compares
    // equal or nearly equal to x; real fractions of a second survive.
    if (r != s && (VHCompare(x, d + r / kSecondsPerDay) & (kCompareEqual | kCompareNearly))) {
        s = r;
        if (s >= kSecondsPerDay) {
            s = 0;
            d += 1;
        }
    }
    *seconds = s;
    return static_cast<int32_t>(d);
}

// --- Calendar rules -------------------------------------------------------------------------

bool TArithmetic::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int TArithmetic::DaysInYear(int year) {
    return IsLeapYear(year) ? 366 : 365;
}

int TArithmetic::DaysInMonth(int year, int month) {
    switch (month) {
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    // Month numbers outside 1 to 12 also end here, so callers have to check the month first.
    default:
        return 31;
    }
}

double TArithmetic::AddMonthsToDate(double dateTime, int32_t months) {
    if (months > kLargestMonthShift || months < -kLargestMonthShift) ThrowError(kArithBadDate);
    TDateStruct date;
    date.SetDate(dateTime);
    int32_t before = date.dayNumber;
    int32_t m = date.month + months;
    int32_t year = date.year + m / 12;
    int32_t month = m % 12;
    // Division rounds toward zero, so results below 1 borrow a year. March minus 3 gives month 0,
    // which becomes December of the year before; a sum of 12 goes up a year and back again to
    // December.
    if (month < 1) {
        year -= 1;
        month += 12;
    }
    if (year < kFirstYear || year > kLastYear) ThrowError(kArithBadDate);
    date.year = year;
    date.month = month;
    // The day is shortened to fit: 31 January 2023 plus one month is 28 February. Two single steps
    // can therefore differ from one step of two months.
    int32_t after = date.GetDate(kGetDateClamp);
    // Adding the difference in whole days, rather than rebuilding the value, keeps the time of
    // day.
    return dateTime + static_cast<double>(after - before);
}

int32_t TArithmetic::DateDiff30(double from, double to) {
    TDateStruct a;
    TDateStruct b;
    a.SetDate(from);
    b.SetDate(to);
    int32_t dayA = a.day == 31 ? 30 : a.day;
    int32_t dayB = b.day == 31 ? 30 : b.day;
    // Every month counts as 30 days, and the time of day plays no part. From 31 January to 28
    // February gives 30 + 28 - 30 = 28; the result is negative when `to` is earlier.
    return ((b.year - a.year) * 12 + b.month - a.month) * 30 + dayB - dayA;
}

int TArithmetic::ISOWeekOfYear(double dateTime) {
    TDateStruct date;
    date.SetDate(dateTime);
    int w = date.weekday;
    // Turns the Sunday-based week into a Monday-based one. A Sunday still belongs to the week
    // before, and when 1 January is a Friday or Saturday its week belongs to the old year, so each
    // case takes one off.
    int n = date.week - (w == 1 ? 1 : 0) - ((date.dayOfYear - w + 6) % 7 < 2 ? 1 : 0);
    // Subtracting the day of the year lands on 31 December of the year before, whose week these
    // first days share.
    if (n <= 0) return ISOWeekOfYear(std::floor(dateTime) - date.dayOfYear);
    // Picks out Monday to Wednesday among the last three days of December, which already belong to
    // week 1. Monday 30 December 2024 has 30 - 2 = 28 and qualifies; a Thursday the 31st has 26
    // and does not.
    if (n > 51 && date.day - w > 26 && w > 1) return 1;
    return n;
}

// --- Writing dates, times and durations ----------------------------------------------------

int TArithmetic::SecondsToSystemText(double value, int form, TScanValueInfo* settings, void* out,
                                     int room) {
    std::u16string text = FormatSeconds(value, form, settings);
    // `room` and the result are in bytes: a room of 5 holds 2 units and returns 4. Longer text is
    // cut without notice, and no terminator is added.
    int units = room / 2;
    if (units > static_cast<int>(text.size())) units = static_cast<int>(text.size());
    if (units <= 0 || out == nullptr) return 0;
    std::memcpy(out, text.data(), static_cast<size_t>(units) * 2);
    return units * 2;
}

CStr* TArithmetic::SecondsToSystemText(double value, int form, TScanValueInfo* settings) {
    std::u16string text = FormatSeconds(value, form, settings);
    return CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
}

// --- Clock ----------------------------------------------------------------------------------

uint32_t VHDateTime() {
    // The 32-bit count wraps early in 2040. TodayDayNumber stays in 64 bits and is not affected.
    return static_cast<uint32_t>(HostLocalSeconds() + kSeconds1904To1970);
}

int32_t TodayDayNumber() {
    const int64_t seconds = HostLocalSeconds() + kSeconds1904To1970;
    int64_t days = seconds / 86400;
    // Division rounds toward zero, so a moment before 1904 needs one day less: second -1 belongs
    // to day -1, not 0.
    if (seconds % 86400 < 0) --days;
    return static_cast<int32_t>(days);
}

namespace Sorvex {

double GetCurrentAbsoluteTime() {
    // This takes UTC, whereas VHDateTime and TodayDayNumber take local time.
    return static_cast<double>(HostUTCSeconds() + kSeconds1901To1970);
}

uint32_t AbsoluteTimeToDateTime(double absolute) {
    // Beyond the range of 64-bit seconds the clock value means nothing; 0 rather than a trap.
    if (!(std::fabs(absolute) < 9.0e18)) return 0;
    // Rounds to the nearest second. Going through a signed 64-bit integer makes a time before the
    // start wrap around, where converting a negative double straight to unsigned would be
    // undefined.
    return static_cast<uint32_t>(
        static_cast<int64_t>(std::floor(absolute - kAbsoluteTimeOffset + 0.5)));
}

double DateTimeToAbsoluteTime(uint32_t dateTime) {
    return static_cast<double>(dateTime) + kAbsoluteTimeOffset;
}

// The inverse of DaysToAbsoluteTime. SetAbsoluteTime depends on it to reach the day numbers that
// SetDate takes.
double AbsoluteTimeToDays(double absolute) {
    return (absolute - kAbsoluteTimeOffset) / kSecondsPerDay;
}

double DaysToAbsoluteTime(double days) {
    return days * kSecondsPerDay + kAbsoluteTimeOffset;
}

} // namespace Sorvex
