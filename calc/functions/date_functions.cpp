// The built-in date and time functions: now and today, dates from parts, adding to dates,
// differences, the parts of a date or time, changing one part, and reading times from texts.
#include "calc/functions/builtin_call.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/numeric/float_helpers.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <cstring>

namespace {

// Dates and time spans are doubles counted in days, so hours, minutes and seconds are fractions:
// 1/24, 1/1440 and 1/86400.
constexpr double kDaysPerSecond = 1.0 / 86400;
constexpr double kDaysPerMinute = 0.0006944444444444445;
constexpr double kDaysPerHour = 0.041666666666666664;
constexpr int32_t kSecondsInDay = 86400;
constexpr int32_t kMaxSetDatePart = 32000;
// 178956970 * 12 is 2147483640, the last multiple of 12 below the 32-bit limit. Year counts from
// here on, and likewise on the negative side, are replaced by the limit instead of being
// multiplied.
constexpr int32_t kYearsForMaxMonths = 178956970;
constexpr int32_t kMaxMonths = 2147483647;
// The kinds of value a date or a time span is read from a text as.
constexpr uint16_t kDateTextFlags = 0x0F0F;
constexpr uint16_t kTimeSpanTextFlags = 0x1B0B;
// A fixed number counts in 65536ths: 98304 stands for 1.5.
constexpr double kFixedOne = 65536.0;

// A date split into its day number and the seconds of its day.
struct TSplit {
    int32_t day;
    double seconds;
};
TSplit Split(double date) {
    TSplit s{};
    s.day = TDateStruct::SplitDays(date, &s.seconds);
    return s;
}

TDateStruct Calendar(double date) {
    TDateStruct d;
    d.SetDate(date);
    return d;
}

// The result time point, checked to lie within the calendar.
void SetValidated(const TBuiltinCall& c, double date) {
    TArithmetic::CheckMathErr(date);
    // The calendar date itself is dropped; the call is made for its check. Storing comes last, so
    // a date that fails is not stored.
    Calendar(date);
    c.SetTimePoint(date);
}

double Now(uint32_t seconds) {
    return seconds * kDaysPerSecond;
}

// Splits the date, changes one half and joins the halves again: setting a time part keeps the day,
// setting a day, month or year keeps the time of day.
void ChangePart(const TBuiltinCall& c) {
    const double date = c.Date(0);
    TSplit s = Split(date);
    switch (c.tag) {
    case kFnSetHour: {
        const int32_t h = c.Integer(1);
        if (h < 0 || h > 23) ThrowError(kStatusCalcBadDateTime);
        // Keeps what lies past the full hour. Hour 5 set on 13:30:15 (48615 s): 48615 mod 3600 =
        // 1815, plus 18000 gives 19815 s, or 05:30:15.
        s.seconds = std::fmod(s.seconds, 3600) + h * 3600.0;
        break;
    }
    case kFnSetMinute: {
        const int32_t m = c.Integer(1);
        if (m < 0 || m > 59) ThrowError(kStatusCalcBadDateTime);
        // Adds the difference between the new and the old minute, so hour, seconds and fractions
        // stay. Minute 45 set on 13:30:15: (45 - 30) * 60 = 900 s more, giving 13:45:15.
        s.seconds += (m - std::fmod(std::floor(s.seconds / 60), 60)) * 60;
        break;
    }
    case kFnSetSecond: {
        const double x = c.Number(1);
        // Seconds may have a fraction, up to but not including 60. Written as a negation so that a
        // NaN is refused too.
        if (!(x >= 0 && x < 60)) ThrowError(kStatusCalcBadDateTime);
        s.seconds = std::floor(s.seconds / 60) * 60 + x;
        break;
    }
    default: {
        const int32_t v = c.Integer(1);
        // This limit is far wider than a calendar month or year. A day of 35 or a month of 13
        // passes here and is left to GetDate.
        if (v < 0 || v > kMaxSetDatePart) ThrowError(kStatusCalcBadDateTime);
        TDateStruct d = Calendar(date);
        if (c.tag == kFnSetDay) d.day = v;
        if (c.tag == kFnSetMonth) d.month = v;
        if (c.tag == kFnSetYear) d.year = v;
        s.day = d.GetDate(kGetDateCenturyClamp);
        break;
    }
    }
    c.SetTimePoint(s.day + s.seconds * kDaysPerSecond);
}

// The seconds of the day of a time point, or of a time span with its whole days split off.
double SecondsOfDay(const TBuiltinCall& c) {
    // The value must be forced before its type is looked at, as a time span is treated differently
    // from a date. For a span the floor makes negative ones count up from the day below: -0.25
    // gives 0.75 of a day, 64800 seconds or 18 hours.
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    if (c.args[0].value.Type() == kTypeDuration) {
        const double span = DaysOf(c.args[0].value);
        return (span - std::floor(span)) * kSecondsInDay;
    }
    return Split(c.Date(0)).seconds;
}

// Seconds keep their fraction, minutes and hours are whole. For 48615.5 s the second is 48615.5 -
// 48600 = 15.5, the minute 810 % 60 = 30 and the hour 13.
bool TimeOfDayPart(const TBuiltinCall& c) {
    const double s = SecondsOfDay(c);
    switch (c.tag) {
    case kFnSecondOf:
        c.SetNumber(s - std::floor(s / 60) * 60);
        return true;
    case kFnMinuteOf:
        c.SetNumber(static_cast<double>(static_cast<int64_t>(std::floor(s)) / 60 % 60));
        return true;
    default:
        c.SetNumber(static_cast<double>(static_cast<int64_t>(std::floor(s)) / 3600));
        return true;
    }
}

bool DatePart(const TBuiltinCall& c) {
    // For a time span the day is its number of whole days, rounded down (-1.5 gives -2). This has
    // to be settled before the argument is read as a date below.
    if (c.tag == kFnDayOf) {
        CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
        if (c.args[0].value.Type() == kTypeDuration)
            return c.SetNumber(std::floor(DaysOf(c.args[0].value))), true;
    }
    const TDateStruct d = Calendar(c.Date(0));
    switch (c.tag) {
    case kFnWeekdayFromMonday:
        // The weekday counts from Sunday = 1. Shifted, Monday (2) gives 7 % 7 + 1 = 1 and Sunday
        // (1) gives 6 + 1 = 7.
        c.SetNumber((d.weekday + 5) % 7 + 1);
        return true;
    case kFnWeekdayFromSunday:
        c.SetNumber(d.weekday);
        return true;
    case kFnIsoWeek:
        c.SetNumber(TArithmetic::ISOWeekOfYear(c.Date(0)));
        return true;
    case kFnWeekOfYear: {
        const int32_t j = d.dayOfYear - 1, w = d.weekday;
        // Weeks start on Sunday, and the one holding January 1 is week 1, however short. The inner
        // term is the number of days from January 1 to that week's Saturday. If January 1 is a
        // Wednesday, it is 3: January 4 gives (3 - 3 + 13) / 7 = 1 and January 5 gives 14 / 7 = 2.
        c.SetNumber((j - ((j - w + 7) % 7 + 7) % 7 + 13) / 7);
        return true;
    }
    case kFnDayOf:
        c.SetNumber(d.day);
        return true;
    case kFnMonthOf:
        c.SetNumber(d.month);
        return true;
    case kFnYearOf:
        c.SetNumber(d.year);
        return true;
    default:
        c.SetNumber(d.dayOfYear);
        return true;
    }
}

// Counts from the first date to the second, so the result is negative when the second is earlier.
// Except for seconds and the 30-day count, boundaries crossed are counted, not full units: from
// 10:59:59 to 11:00:00 is one minute and also one hour, from December 31 to January 1 one month
// and one year. The plain day difference ignores the time of day.
void Between(const TBuiltinCall& c) {
    const double a = c.Date(0), b = c.Date(1);
    const TSplit sa = Split(a), sb = Split(b);
    const double days = static_cast<double>(sb.day) - sa.day;
    switch (c.tag) {
    case kFnSecondsBetween:
        return c.SetNumber(days * kSecondsInDay + (sb.seconds - sa.seconds));
    case kFnMinutesBetween:
        return c.SetNumber(days * 1440 + std::floor(sb.seconds / 60) - std::floor(sa.seconds / 60));
    case kFnHoursBetween:
        return c.SetNumber(days * 24 + std::floor(sb.seconds / 3600) -
                           std::floor(sa.seconds / 3600));
    case kFnDaysBetween30:
        return c.SetNumber(TArithmetic::DateDiff30(a, b));
    case kFnMonthsBetween: {
        const TDateStruct da = Calendar(a), db = Calendar(b);
        return c.SetNumber((db.year - da.year) * 12.0 + db.month - da.month);
    }
    case kFnYearsBetween:
        return c.SetNumber(Calendar(b).year - Calendar(a).year);
    default:
        return c.SetNumber(days);
    }
}

// Reads the argument's text as a time point (or a time span with `span`).
void FromText(const TBuiltinCall& c, bool span) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    // A value that already is a time span is passed on unchanged instead of going through text and
    // back.
    if (span && c.args[0].value.Type() == kTypeDuration) return c.result->MoveFrom(&c.args[0]);
    const std::u16string text = c.Text(0);
    // Empty text gives an empty result; text that cannot be read raises the date error below.
    if (text.empty()) return c.SetEmpty();
    THandle h(const_cast<char16_t*>(text.data()));
    TValue read;
    const int n = TArithmetic::TextToValue(&h, nullptr, static_cast<int>(text.size() * 2),
                                           static_cast<int16_t>(kEncodingUnicode), c.scan,
                                           span ? kTimeSpanTextFlags : kDateTextFlags, &read);
    if (n <= 0) ThrowError(kStatusCalcBadDateTime);
    double days = 0;
    if (read.Type() == kTypeFixed) {
        days = read.GetFixed() / kFixedOne;
        // A text read as a fixed number becomes a time span even when a time point was asked for.
        if (!span) return c.SetTimeSpan(days);
    } else if (read.Type() == kTypeDateTime || read.Type() == kTypeDuration ||
               read.Type() == kTypeDouble) {
        std::memcpy(&days, reinterpret_cast<const void*>(read.payload), sizeof days);
    } else {
        days = TArithmetic::ReadTNum(&read, c.scan);
    }
    if (span)
        c.SetTimeSpan(days);
    else
        c.SetTimePoint(days);
}

// The document's date property is in seconds; the division and floor leave the day and drop the
// time. Without a suitable document, or with no date set, the answer is day 0.
double CreationDay(CObject* object) {
    CMivoDocument* document = MivoDocumentOf(object);
    TValue date;
    if (!document || document->GetDocuPropertyOrDefault(CMivoDocument::kDocuPropDate, &date) != 0 ||
        date.IsEmpty())
        return 0;
    const double seconds = TArithmetic::ReadTNum(&date, nullptr);
    return std::floor(seconds / kSecondsInDay);
}

} // namespace

// Serves the tags named in the switch first, then two whole blocks of tags by their upper bits,
// and answers false for the rest.
bool DateFunction(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnTimeSeconds:
        c.SetTimePoint(Now(VHDateTime()));
        return true;
    case kFnTimeMinutes:
        // The integer division drops the started minute: 48615 / 60 * 60 = 48600. The cases for
        // hours and today round down to the hour and to midnight in the same way.
        c.SetTimePoint(Now(VHDateTime() / 60 * 60));
        return true;
    case kFnTimeHours:
        c.SetTimePoint(Now(VHDateTime() / 3600 * 3600));
        return true;
    case kFnCalcStartTime:
        c.SetTimePoint(Now(CFunctionGroup::StartCalculationTime()));
        return true;
    case kFnToday:
        c.SetTimePoint(Now(VHDateTime() / kSecondsInDay * kSecondsInDay));
        return true;
    case kFnCreationDate:
        c.SetTimePoint(CreationDay(c.object));
        return true;
    case kFnDateFromParts: {
        TDateStruct d;
        d.year = c.Integer(0);
        d.month = c.Integer(1);
        d.day = c.Integer(2);
        double date = d.GetDate(kGetDateStrict);
        const double factors[] = {kDaysPerHour, kDaysPerMinute, kDaysPerSecond};
        // Hour, minute and second are optional here, and an absent one adds nothing. Their range
        // is not checked here, so 25 hours move the date on by a day and an hour.
        for (int i = 0; i < 3; ++i)
            if (c.Has(3 + i)) date += c.Integer(3 + i) * factors[i];
        c.SetTimePoint(date);
        return true;
    }
    case kFnTimeFromParts:
        // The result is a time point on day 0, and all three arguments are required. The time span
        // below takes numbers rather than integers, so 1.5 hours are possible there.
        c.SetTimePoint(c.Integer(0) * kDaysPerHour + c.Integer(1) * kDaysPerMinute +
                       c.Integer(2) * kDaysPerSecond);
        return true;
    case kFnTimeSpanFromParts:
        c.SetTimeSpan(c.Number(0) + c.Number(1) * kDaysPerHour + c.Number(2) * kDaysPerMinute +
                      c.Number(3) * kDaysPerSecond);
        return true;
    case kFnAddSeconds:
        SetValidated(c, c.Date(0) + c.Number(1) * kDaysPerSecond);
        return true;
    case kFnAddMinutes:
        SetValidated(c, c.Date(0) + c.Number(1) * kDaysPerMinute);
        return true;
    case kFnAddHours:
        SetValidated(c, c.Date(0) + c.Number(1) * kDaysPerHour);
        return true;
    case kFnAddDays:
        SetValidated(c, c.Date(0) + c.Number(1));
        return true;
    case kFnAddMonths:
        c.SetTimePoint(TArithmetic::AddMonthsToDate(c.Date(0), c.Integer(1)));
        return true;
    case kFnAddYears: {
        const double date = c.Date(0);
        const int32_t n = c.Integer(1);
        // Clamps before multiplying, so that n * 12 cannot overflow. The largest count still
        // multiplied is 178956969, giving 2147483628 months.
        const int32_t months = n >= kYearsForMaxMonths         ? kMaxMonths
                               : n < -(kYearsForMaxMonths - 1) ? -kMaxMonths
                                                               : n * 12;
        c.SetTimePoint(TArithmetic::AddMonthsToDate(date, months));
        return true;
    }
    case kFnSetHour:
    case kFnSetMinute:
    case kFnSetSecond:
    case kFnSetDay:
    case kFnSetMonth:
    case kFnSetYear:
        ChangePart(c);
        return true;
    case kFnSecondOf:
    case kFnMinuteOf:
    case kFnHourOf:
        return TimeOfDayPart(c);
    case kFnDateFromText:
        FromText(c, false);
        return true;
    case kFnTimeSpanFromText:
        FromText(c, true);
        return true;
    default:
        break;
    }
    // Whatever tag of these two blocks the switch did not take is answered here. DatePart treats a
    // tag it does not name as the day of the year, and Between as the difference in days, so a new
    // function in either block needs a case of its own.
    if ((c.tag >> 8) == 0x01559F) return DatePart(c);
    if ((c.tag >> 8) == 0x01559E) return Between(c), true;
    return false;
}
