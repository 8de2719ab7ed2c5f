// Reading numbers, dates, times and durations from text, and the scan settings in use.
#include "core/number_text/arithmetic.h"

#include "core/number_text/date_time.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/exception.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/handle.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "host/text/locale_settings.h"
#include "core/kernel/script_services.h"

#include <cmath>
#include <cstring>
#include <vector>

// Turns text into a number, date, time or duration by running several scanners over the same
// UTF-16 units and keeping the longest reading. A scanner answers how many characters it consumed,
// with 0 for no match. The number scanner is the base: the others call it for their digit groups,
// and its result decides whether they run at all. Settings come from the caller or from two shared
// objects made on first use.
TScanValueInfo* TArithmetic::sSylkScanInfo = nullptr;
TScanValueInfo* TArithmetic::sApplScanInfo = nullptr;
bool TArithmetic::sUseThousendsSetting = true;

namespace {

// An integer result is stored in the upper 16 bits of a 32-bit fixed value, so nothing larger fits
// with its sign.
constexpr int32_t kLargestSmallInteger = 0x7FFF;
// Nine digits cannot overflow the 32-bit accumulator, so the comparison with the largest small
// integer stays valid.
constexpr int kSmallIntegerDigits = 9;
constexpr int kMantissaDigits = 15;
constexpr int32_t kExponentLimit = 1000;
constexpr int32_t kExponentInvalid = 10000;
constexpr int32_t kStackTextBytes = 256;
constexpr int32_t kCStrScanBytes = 256;
constexpr uint16_t kCStrScanFlags = 0x307;
constexpr char16_t kPercentSign = u'%';

// The text being scanned; characters outside [start, end) read as 0.
struct TScanText {
    const char16_t* units;
    int start;
    int end;
    char16_t At(int i) const { return i >= start && i < end ? units[i] : 0; }
};

int Digit(char16_t c) {
    return TArithmetic::UnicodeToDigit(c);
}

// The test for 0 makes loops that skip blanks stop at the end of the text.
bool IsBlank(char16_t c) {
    return c != 0 && gScriptMngr->IsWhiteSpace(c);
}

// A letter (its case can change) or a space separator.
bool IsLetterOrSpace(char16_t c) {
    if (c == 0) return false;
    if (c == u' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000) return true;
    // Digits and punctuation have no case, so they end a run of designator letters.
    return gScriptMngr->Upper(c) != gScriptMngr->Lower(c);
}

// The small-integer result of a scan with no sign and no thousands separators.
struct TSmallInt {
    int length = 0;
    int value = 0;
};

// Reads one digit group of a date or time. The kScanSylk flag switches thousands grouping off, and
// without kScanSign a minus is not consumed. The length counts leading zeros, so 007 gives length
// 3 and value 7; a group above 32767 gives length 0, which the callers treat as no match.
TSmallInt ScanSmallInt(const TScanText& text, int at, TScanValueInfo* info) {
    TSmallInt r;
    ScanUniNumber(THandle(const_cast<char16_t*>(text.units)), at, text.end, info, kScanSylk,
                  &r.length, &r.value, nullptr, nullptr);
    return r;
}

// --- Date scanner ----------------------------------------------------------------------------

// Answers the characters consumed (0: no date) and the day number.
int ScanDate(const TScanText& text, int at, TScanValueInfo* info, uint16_t flags,
             int32_t* dayNumber) {
    const char16_t separator = static_cast<char16_t>(info->dateSeparator);
    TSmallInt groups[3];
    int i = at;
    groups[0] = ScanSmallInt(text, i, info);
    if (groups[0].length == 0) return 0;
    i += groups[0].length;
    if (text.At(i) != separator) return 0; // the first group must be followed by the separator
    ++i;
    groups[1] = ScanSmallInt(text, i, info);
    if (groups[1].length == 0) return 0;
    i += groups[1].length;
    int count = 2;
    bool trailingSeparator = false;
    // A separator after the second group is consumed even when no digits follow, so 24.12. counts
    // 6 characters and not 5.
    if (text.At(i) == separator) {
        groups[2] = ScanSmallInt(text, i + 1, info);
        if (groups[2].length > 0) {
            i += 1 + groups[2].length;
            count = 3;
        } else {
            // A missing third group: a two-group date with its separator.
            trailingSeparator = true;
            ++i;
        }
    }

    int day = 0;
    int month = 0;
    int year = 0;
    if (count == 2) {
        // Strict scanning accepts only dates that name all three parts.
        if (flags & kScanStrictSylk) return 0;
        // Two groups joined by a character that also serves numbers or times are ambiguous: 3.4
        // could be a decimal, so it is not taken as a date.
        if (separator == info->decimalSeparator || separator == info->thousandsSeparator ||
            separator == info->timeSeparator)
            return 0;
        // A two-group date takes the current year.
        TDateStruct today;
        today.SetDate(TodayDayNumber());
        year = today.year;
        bool monthFirst;
        switch (info->dateOrder) {
        case kDateMDY:
            monthFirst = true;
            break;
        case kDateDMY:
            monthFirst = false;
            break;
        case kDateYMD:
        case kDateYDM:
            if (trailingSeparator) return 0;
            monthFirst = info->dateOrder == kDateYMD;
            break;
        default:
            return 0;
        }
        // The text 3/4 is 4 March when the month comes first and 3 April otherwise.
        month = monthFirst ? groups[0].value : groups[1].value;
        day = monthFirst ? groups[1].value : groups[0].value;
    } else {
        static constexpr const char* kOrders[6] = {"mdy", "dmy", "ymd", "myd", "dym", "ydm"};
        // Checked before the table is indexed, as it has six orders.
        if (info->dateOrder >= 6) return 0;
        const char* order = kOrders[info->dateOrder];
        for (int g = 0; g < 3; ++g) {
            if (order[g] == 'd')
                day = groups[g].value;
            else if (order[g] == 'm')
                month = groups[g].value;
            else {
                year = groups[g].value;
                // The typed length decides, not the value: 05 has two digits and gets a century,
                // 2005 is used as it stands, and 5 or 005 gives no date.
                if (groups[g].length == 2) {
                    TDateStruct d;
                    d.year = year;
                    d.AddCorrectCentury();
                    year = d.year;
                } else if (groups[g].length != 4) {
                    return 0;
                }
            }
        }
    }
    TDateStruct date;
    date.year = year;
    date.month = month;
    date.day = day;
    *dayNumber = date.GetDate(kGetDateStrict);
    return i - at;
}

// --- Time scanner ----------------------------------------------------------------------------

// The length of the designator matched at `at` (0 when none); *which gets 0 am, 1 pm, 2 the
// alternative am, 3 the alternative pm.
int MatchDesignator(const TScanText& text, int at, const TScanValueInfo* info, int* which) {
    // The run stops at four units, the most that is compared of a designator. Spaces belong to it,
    // so the run after 10 in "10 PM" is three units long and matches only a designator that also
    // begins with a space.
    int run = 0;
    while (run < 4 && IsLetterOrSpace(text.At(at + run)))
        ++run;
    if (run == 0) return 0;
    const uint16_t* designators[4] = {info->amDesignator, info->pmDesignator, info->amDesignatorAlt,
                                      info->pmDesignatorAlt};
    for (int k = 0; k < 4; ++k) {
        const uint16_t* d = designators[k];
        int length = 0;
        while (length < 4 && d[length] != 0)
            ++length;
        // The whole run has to match, so pmx is not accepted as pm followed by something else.
        if (length != run) continue;
        bool same = true;
        for (int j = 0; j < run && same; ++j)
            same = gScriptMngr->Upper(text.At(at + j)) ==
                   gScriptMngr->Upper(static_cast<char16_t>(d[j]));
        if (same) {
            *which = k;
            return run;
        }
    }
    return 0;
}

// Follows the number scanner's rule: with thousands separators off, both the point and the comma
// can start decimals. ScanTime uses this to leave 10.30 to the number reading.
bool CouldBeDecimalPoint(char16_t c, const TScanValueInfo* info) {
    if (info->useThousands) return c == info->decimalSeparator;
    return c == u'.' || c == u',';
}

// Answers the characters consumed (0: no time) and the fraction of the day.
int ScanTime(const TScanText& text, int at, TScanValueInfo* info, uint16_t flags,
             double* fraction) {
    const char16_t separator = static_cast<char16_t>(info->timeSeparator);
    TSmallInt hours = ScanSmallInt(text, at, info);
    if (hours.length < 1 || hours.length > 2) return 0;
    int i = at + hours.length;
    // A number that ends the text is not a time; it needs minutes or a designator after it.
    if (i >= text.end) return 0;
    int minutes = 0;
    int seconds = 0;
    bool withMinutes = false;
    bool withSeconds = false;
    if (text.At(i) == separator) {
        TSmallInt m = ScanSmallInt(text, i + 1, info);
        // The settings give the shortest minute group: with minuteDigits 2, 9:05 is read and 9:5
        // is refused. Seconds follow the same pattern.
        if (m.length < info->minuteDigits || m.length > 2) return 0;
        minutes = m.value;
        withMinutes = true;
        i += 1 + m.length;
        if (text.At(i) == separator) {
            TSmallInt s = ScanSmallInt(text, i + 1, info);
            if (s.length < info->secondDigits || s.length > 2) return 0;
            seconds = s.value;
            withSeconds = true;
            i += 1 + s.length;
        }
    }
    int designator = -1;
    if (i < text.end) i += MatchDesignator(text, i, info, &designator);
    if (!withMinutes && designator < 0) return 0;
    // Hours and minutes alone are refused when strict, or when their separator could belong to a
    // decimal number or a date. Seconds or a designator remove that doubt.
    if (withMinutes && !withSeconds && designator < 0) {
        if (flags & kScanStrictSylk) return 0;
        if (CouldBeDecimalPoint(separator, info) || separator == info->dateSeparator) return 0;
    }
    if (minutes > 59 || seconds > 59) return 0;
    int h = hours.value;
    // The first two designators use a 12-hour clock: 12 am becomes 0, 12 pm stays 12 and 6 pm
    // becomes 18, which is 0.75 of a day. The alternative pair only labels a 24-hour value, so the
    // hour has to lie in its half of the day already and is not changed.
    switch (designator) {
    case 0:
    case 1:
        if (h > 12) return 0;
        if (h == 12) h = 0;
        if (designator == 1) h += 12;
        break;
    case 2:
        if (h > 11) return 0;
        break;
    case 3:
        if (h < 12 || h > 23) return 0;
        break;
    default:
        if (h > 23) return 0;
        break;
    }
    *fraction = ((h * 60.0 + minutes) * 60.0 + seconds) / kSecondsPerDay;
    return i - at;
}

// --- Duration scanner ------------------------------------------------------------------------

int ScanDuration(const TScanText& text, int at, TScanValueInfo* info, uint16_t flags,
                 double* days) {
    // The rows run from the largest unit to the smallest, in step with kUnitSeconds; the loop
    // relies on this order to refuse units that repeat or go backwards.
    const uint16_t letters[4][2] = {{info->dayLetter, info->dayLetterAlt},
                                    {info->hourLetter, info->hourLetterAlt},
                                    {info->minuteLetter, info->minuteLetterAlt},
                                    {info->secondLetter, info->secondLetterAlt}};
    static constexpr double kUnitSeconds[4] = {86400, 3600, 60, 1};
    uint16_t numberFlags = kScanSign | kScanDecimals | kScanExponent;
    if (flags & kScanStrictSylk) numberFlags |= kScanStrictSylk;
    int i = at;
    int end = at;
    int lastUnit = -1;
    int units = 0;
    bool negative = false;
    double total = 0;
    // Each turn reads a number with its unit letter directly behind it. Any misfit leaves the
    // loop, and what was gathered before it still counts.
    for (;;) {
        int intLength = 0;
        int intValue = 0;
        int numberLength = 0;
        double number = 0;
        ScanUniNumber(THandle(const_cast<char16_t*>(text.units)), i, text.end, info, numberFlags,
                      &intLength, &intValue, &numberLength, &number);
        if (numberLength == 0) break;
        char16_t letter = text.At(i + numberLength);
        int unit = -1;
        for (int u = 0; u < 4 && unit < 0; ++u)
            if (letter != 0 && (letter == letters[u][0] || letter == letters[u][1])) unit = u;
        // Units may be skipped but not repeated or reversed: 1d 30m is read whole, while 30m 1h
        // stops after the first part.
        if (unit < 0 || unit <= lastUnit) break;
        // The sign bit is tested because a comparison with 0 would miss -0, and -0h 30m has to
        // come out as minus 30 minutes.
        bool signedNumber = std::signbit(number);
        if (signedNumber) {
            // Only the first number may carry a sign, and it covers the total: -1h 30m is minus 90
            // minutes. A later signed number ends the duration.
            if (units > 0) break;
            negative = true;
            number = -number;
        }
        total += number * kUnitSeconds[unit];
        lastUnit = unit;
        ++units;
        i += numberLength + 1;
        // Recorded before blanks are skipped, so trailing blanks are not counted as consumed.
        end = i;
        while (IsBlank(text.At(i)))
            ++i;
    }
    // One unit is not enough: 5h is no duration, whereas 1h 30m is 5400 seconds, or 0.0625 days.
    if (units < 2) return 0;
    double value = (negative ? -total : total) / kSecondsPerDay;
    double seconds = 0;
    TDateStruct::SplitDays(value, &seconds);
    *days = value;
    return end - at;
}

// Runs a scanner; a thrown error counts as no match.
template <typename F>
int Guarded(F scanner) {
    // The scanners can meet impossible values such as a 31st of February. Exceptions arrive as
    // pointers and are released here; other thrown types pass through.
    try {
        return scanner();
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

} // namespace

// --- Settings --------------------------------------------------------------------------------

TScanValueInfo* TArithmetic::SylkScanInfo() {
    // Created once and shared, so callers must not delete it.
    if (sSylkScanInfo == nullptr) sSylkScanInfo = new TScanValueInfo(true);
    return sSylkScanInfo;
}

TScanValueInfo* TArithmetic::ApplScanInfo() {
    if (sApplScanInfo == nullptr) sApplScanInfo = new TScanValueInfo(false);
    // Copied on each call, so a change of the static switch takes effect without building new
    // settings.
    sApplScanInfo->useThousands = sUseThousendsSetting ? 1 : 0;
    return sApplScanInfo;
}

TScanValueInfo* TArithmetic::GetNewApplScanInfo() {
    // The user changed the system's settings: read them again.
    RefreshHostLocaleSettings();
    // Pointers handed out earlier by ApplScanInfo end here; callers have to fetch the settings
    // again. Clearing the static makes the next call build a new object.
    delete sApplScanInfo;
    sApplScanInfo = nullptr;
    return ApplScanInfo();
}

TScanValueInfo* TArithmetic::ResolveScanInfo(TScanValueInfo* settings, uint16_t flags) {
    // Given settings take precedence; the flags matter only when there are none.
    if (settings != nullptr) return settings;
    return (flags & kScanSylk) ? SylkScanInfo() : ApplScanInfo();
}

// Accepts the ASCII digits and their fullwidth forms. Callers test for a negative answer, as 0 is
// a valid digit.
int TArithmetic::UnicodeToDigit(uint16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= 0xFF10 && unit <= 0xFF19) return unit - 0xFF10;
    return -1;
}

bool TArithmetic::IsEmpty(const TValue* value) {
    if (value == nullptr || value->IsEmpty()) return true;
    if (value->Type() == kTypeUnicodeText) return value->payload == 0 || value->size == 0;
    // A string value is empty when it has no object or when its object holds no text.
    if (value->Type() == kTypeCStr) {
        CObject* object = value->ObjectPayload();
        return object == nullptr || static_cast<CStr*>(object)->IsEmpty();
    }
    return false;
}

// --- Number scanner --------------------------------------------------------------------------

void ScanUniNumber(const THandle& handle, int start, int end, TScanValueInfo* settings,
                   uint16_t flags, int* intLength, int* intValue, int* numberLength,
                   double* number) {
    *intLength = 0;
    *intValue = 0;
    // The lengths are cleared before the first return, so an early exit reads as no match. The
    // value behind number is left untouched on failure; callers have to look at numberLength
    // first. Both integer outputs are required, the other two may be null.
    if (numberLength != nullptr) *numberLength = 0;
    if (handle.IsEmpty() || end <= start) return;
    const TScanValueInfo* info = TArithmetic::ResolveScanInfo(settings, flags);
    const TScanText text{reinterpret_cast<const char16_t*>(handle.Lock()), start, end};

    int i = start;
    bool negative = false;
    if (flags & kScanSign) {
        char16_t c = text.At(i);
        // The test for 0 keeps the end of the text from matching a sign that is unset in the
        // settings.
        if (c != 0 && c == info->minusSign) {
            negative = true;
            ++i;
        } else if (c != 0 && c == info->plusSign) {
            ++i;
        }
    }
    // Grouping applies only outside the two Sylk modes, where a comma may stand between items
    // instead.
    const bool thousands = info->useThousands != 0 && (flags & (kScanSylk | kScanStrictSylk)) == 0;

    // Integer digits. `significant` follows the small-integer rule (a zero followed by more
    // digits is dropped); the mantissa keeps at most 15 digits from the first non-zero one.
    int significant = 0;
    bool anyDigit = false;
    uint32_t a = 0;         // the first 9 significant digits
    uint64_t mantissa = 0;  // up to 15 digits from the first non-zero one
    int mantissaDigits = 0; // digits in the mantissa
    bool roundedUp = false; // a 16th digit of 5 or more was added
    int32_t scale = 0;      // power of ten applied to the mantissa
    bool afterSeparator = false;
    int groupDigits = 0;
    // Collects digits as an integer and a power of ten: 12.5 becomes 125 with scale -1, and 0.05
    // becomes 5 with scale -2.
    auto take = [&](int d, bool decimal) {
        if (mantissa == 0 && d == 0) {
            // A zero before any non-zero digit adds nothing but its place.
            if (decimal) --scale;
            return;
        }
        if (mantissaDigits < kMantissaDigits) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(d);
            ++mantissaDigits;
            if (decimal) --scale;
        } else {
            // The 16th digit rounds once and later digits do not: 1234567890123456 becomes
            // 123456789012346 with scale 1. Setting the count to 16 afterwards closes this branch.
            if (mantissaDigits == kMantissaDigits && !roundedUp && d >= 5) {
                ++mantissa;
                roundedUp = true;
            }
            // A dropped integer digit still multiplies the value by ten; a dropped decimal digit
            // changes nothing.
            if (!decimal) ++scale;
            mantissaDigits = kMantissaDigits + 1;
        }
    };
    // Called at each thousands separator and at the end, so the last prefix that fits stays
    // recorded. For 1,234,567 that is 1234 with length 5, and the longer real reading wins later.
    auto updateSmall = [&](int at) {
        if (significant >= 1 && significant <= kSmallIntegerDigits && a <= kLargestSmallInteger) {
            *intLength = at - start;
            *intValue = negative ? -static_cast<int>(a) : static_cast<int>(a);
        }
    };
    for (;;) {
        char16_t c = text.At(i);
        int d = Digit(c);
        if (d >= 0) {
            anyDigit = true;
            // A zero followed by a digit is not significant, but a lone 0 is, so that it still
            // reads as an integer.
            bool leadingZero = significant == 0 && d == 0 && Digit(text.At(i + 1)) >= 0;
            if (!leadingZero) {
                ++significant;
                // Digits after the ninth are not added, but they are counted, and the count
                // disqualifies the small integer.
                if (significant <= kSmallIntegerDigits) a = a * 10 + static_cast<uint32_t>(d);
            }
            take(d, false);
            ++groupDigits;
            ++i;
            continue;
        }
        // A separator without a digit behind it is left unread, so the number in "5, " ends after
        // the 5.
        if (thousands && c != 0 && c == info->thousandsSeparator && Digit(text.At(i + 1)) >= 0) {
            if (!anyDigit) return; // a separator before the first digit: nothing at all
            // The first group may have any length, later ones exactly three digits. In 1,23,456
            // the scan ends without a real number, though the integer 1 recorded at the first
            // separator remains.
            if (afterSeparator && groupDigits != 3) return;
            updateSmall(i);
            afterSeparator = true;
            groupDigits = 0;
            ++i;
            continue;
        }
        break;
    }
    // The last group has no separator behind it, so its length is checked here.
    if (afterSeparator && groupDigits != 3) return;
    updateSmall(i);

    // Decimal part.
    if (flags & kScanDecimals) {
        char16_t c = text.At(i);
        bool isDecimal = c != 0 && c == info->decimalSeparator;
        // With thousands separators off, the point and the comma both start decimals, except that
        // strict scanning leaves the list separator alone.
        if (!isDecimal && !info->useThousands && (c == u'.' || c == u','))
            isDecimal = !((flags & kScanStrictSylk) && c == info->listSeparator);
        if (isDecimal) {
            ++i;
            while (Digit(text.At(i)) >= 0) {
                anyDigit = true;
                take(Digit(text.At(i)), true);
                ++i;
            }
        }
    }
    // A sign or a decimal point without digits is not a number, while .5 and 5. are.
    if (!anyDigit) return;

    // Exponent.
    int32_t exponent = 0;
    if (flags & kScanExponent) {
        char16_t c = text.At(i);
        if (c != 0 && (c == info->exponentLetter || c == info->exponentLetterAlt)) {
            int j = i + 1;
            bool negativeExponent = false;
            char16_t s = text.At(j);
            if (s != 0 && s == info->minusSign) {
                negativeExponent = true;
                ++j;
            } else if (s != 0 && s == info->plusSign) {
                ++j;
            }
            int32_t e = 0;
            bool digits = false;
            while (Digit(text.At(j)) >= 0) {
                digits = true;
                // The value stops growing once it reaches the limit, so a long run of digits
                // cannot overflow it. The digits are still passed over.
                if (e < kExponentLimit)
                    e = e * 10 + Digit(text.At(j));
                else
                    e = kExponentInvalid;
                ++j;
            }
            if (e >= kExponentLimit) e = kExponentInvalid;
            // The letter is consumed only with a usable exponent. In 5e or 5e1000 the number ends
            // at the 5 and the rest stays unread.
            if (digits && e != kExponentInvalid) {
                exponent = negativeExponent ? -e : e;
                i = j;
            }
        }
    }

    // For 12.5e3 this is 125 with a power of -1 + 3 = 2, hence 12500.
    double value = VHDecimalToDouble(mantissa, scale + exponent);
    // A value too large for a double gives no real reading; numberLength is still 0.
    if (std::isinf(value)) return;
    // Negated last, so -0 keeps its sign bit, which ScanDuration depends on.
    if (negative) value = -value;
    if (number != nullptr) *number = value;
    if (numberLength != nullptr) *numberLength = i - start;
}

// --- Text to value ---------------------------------------------------------------------------

int TArithmetic::TextToValue(const THandle* textHandle, TStream* stream, int length,
                             int16_t encoding, TScanValueInfo* settings, uint16_t flags,
                             TValue* result) {
    // The answer -1 means nothing was read and the result is unchanged.
    if (length < 0 || (stream == nullptr && (textHandle == nullptr || textHandle->IsEmpty())))
        return -1;
    TScanValueInfo* info = ResolveScanInfo(settings, flags);
    uint16_t enc = encoding == 0 ? kEncodingWinLatin1 : static_cast<uint16_t>(encoding);

    // The source bytes.
    uint8_t local[kStackTextBytes];
    std::vector<uint8_t> heap;
    const uint8_t* bytes = nullptr;
    if (stream != nullptr) {
        // Never more than the stream holds, whatever length the caller names.
        int32_t available = stream->EoF() - stream->GetPos();
        if (length > available) length = available > 0 ? available : 0;
        uint8_t* buffer = local;
        if (length > kStackTextBytes) {
            heap.resize(static_cast<size_t>(length));
            buffer = heap.data();
        }
        // The stream is put back where it was, so a caller that wants to move on has to skip the
        // answered number of bytes itself.
        int32_t position = stream->GetPos();
        int32_t got = stream->ReadMax(length, buffer);
        stream->SetPos(position);
        // A short read shortens the text, so bytes that were not filled are not scanned.
        if (got < length) length = got < 0 ? 0 : got;
        bytes = buffer;
    } else {
        bytes = textHandle->Lock();
    }

    // As UTF-16.
    std::vector<char16_t> units;
    int n = 0;
    if (enc == kEncodingUnicode) {
        // An odd last byte is ignored. The spare unit keeps the buffer from being empty when the
        // text is.
        n = length / 2;
        units.resize(static_cast<size_t>(n) + 1);
        if (n > 0) std::memcpy(units.data(), bytes, static_cast<size_t>(n) * 2);
    } else {
        units.resize(static_cast<size_t>(length) + 1);
        n = length > 0 ? gScriptMngr->TranslateToUnicode(enc, bytes, units.data(), length) : 0;
    }

    int first = 0;
    int last = n;
    // Only the bounds move, the units stay in place. Later lengths are therefore measured from
    // first.
    if (flags & kScanTrimBlanks) {
        while (first < last && IsBlank(units[static_cast<size_t>(first)]))
            ++first;
        while (last > first && IsBlank(units[static_cast<size_t>(last - 1)]))
            --last;
    }
    const TScanText text{units.data(), first, last};
    const int textLength = last - first;

    int intLength = 0;
    int intValue = 0;
    int realLength = 0;
    double real = 0;
    int dateLength = 0;
    double date = 0;
    int timeLength = 0;
    double time = 0;
    int durationLength = 0;
    double duration = 0;

    if ((flags & kScanWantValues) && textLength > 0) {
        // The number scan runs whichever kinds are wanted, because its lengths steer the percent,
        // date and time steps below. Unwanted readings are cleared afterwards.
        ScanUniNumber(THandle(units.data()), first, last, info, flags & 0xFF, &intLength, &intValue,
                      &realLength, &real);
        bool percent = false;
        if (flags & kScanPercent) {
            int at = first + (intLength > realLength ? intLength : realLength);
            if (intLength > 0 || realLength > 0) {
                // Blanks may stand before the sign, so "50 %" gives 0.5 with all four characters
                // consumed.
                while (IsBlank(text.At(at)))
                    ++at;
                if (text.At(at) == kPercentSign) {
                    percent = true;
                    real = (realLength > 0 ? real : static_cast<double>(intValue)) / 100.0;
                    realLength = (flags & kScanWantReal) ? at + 1 - first : 0;
                    // A percentage is a real number only. Without this, the 50 in 50% could still
                    // win as an integer when reals are not wanted.
                    intLength = 0;
                }
            }
        }
        if (!percent) {
            // A wanted number that covers the whole text settles the matter, so 2024 is not tried
            // as a date or time.
            bool wholeReal = (flags & kScanWantReal) && realLength == textLength;
            bool wholeInt = (flags & kScanWantInteger) && intLength == textLength;
            auto scanDateTime = [&](TScanValueInfo* with) {
                if (flags & kScanWantDate) {
                    int32_t dayNumber = 0;
                    dateLength =
                        Guarded([&] { return ScanDate(text, first, with, flags, &dayNumber); });
                    if (dateLength > 0) {
                        date = dayNumber;
                        // A time may follow the date after blanks: a date with 18:00 behind it
                        // adds 0.75 to the day. If none follows, the date's length stays as it
                        // was, without the blanks.
                        int at = first + dateLength;
                        while (IsBlank(text.At(at)))
                            ++at;
                        double fraction = 0;
                        int more = at < last ? Guarded([&] {
                            return ScanTime(text, at, with, flags, &fraction);
                        })
                                             : 0;
                        if (more > 0) {
                            date += fraction;
                            dateLength = at + more - first;
                        }
                    }
                }
                // A time starts with its hours, so it is tried only if the scan found a leading
                // small integer.
                if ((flags & kScanWantTime) && intLength > 0)
                    timeLength = Guarded([&] { return ScanTime(text, first, with, flags, &time); });
            };
            if (!wholeReal && !wholeInt) {
                scanDateTime(info);
                if (flags & kScanWantDuration)
                    durationLength =
                        Guarded([&] { return ScanDuration(text, first, info, flags, &duration); });
                // A second attempt with the application's settings, made when a Sylk scan found no
                // date, time or duration but the text starts with an integer.
                if ((flags & kScanSylk) && intLength > 0 && (flags & kScanWantDate) &&
                    dateLength == 0 && timeLength == 0 && durationLength == 0)
                    scanDateTime(ApplScanInfo());
            }
        }
        if (!(flags & kScanWantInteger)) intLength = 0;
        if (!(flags & kScanWantReal)) realLength = 0;
    }

    // The longest reading wins; ties go to integer, date, time, duration, real in that order.
    enum { kNone, kInteger, kDate, kTime, kDuration, kReal } kind = kNone;
    int best = 0;
    // The order has to match the enum, since the index plus one becomes the kind.
    const int lengths[5] = {intLength, dateLength, timeLength, durationLength, realLength};
    for (int k = 0; k < 5; ++k) {
        // Strictly greater, so the earlier kind keeps a tie. For 12:30 the integer has length 2
        // and the time length 5, so the time is chosen.
        if (lengths[k] > best) {
            best = lengths[k];
            kind = static_cast<decltype(kind)>(k + 1);
        }
    }
    // A reading that leaves characters over counts only when the caller accepts a prefix.
    if (kind != kNone && (best == textLength || (flags & kScanPrefix))) {
        switch (kind) {
        case kInteger:
            if (flags & kScanIntAsDouble) {
                double d = intValue;
                result->Set(kTypeDouble, &d, sizeof d, false);
            } else {
                // The integer goes to the upper half: 3 becomes 0x00030000 and -1 becomes
                // 0xFFFF0000. The unsigned cast comes first so that a negative value can be
                // shifted.
                result->Set(kTypeFixed,
                            static_cast<uintptr_t>(static_cast<uint32_t>(intValue) << 16));
            }
            break;
        case kDate:
            result->Set(kTypeDateTime, &date, sizeof date, false);
            break;
        case kTime:
            result->Set(kTypeDateTime, &time, sizeof time, false);
            break;
        case kDuration:
            result->Set(kTypeDuration, &duration, sizeof duration, false);
            break;
        default:
            result->Set(kTypeDouble, &real, sizeof real, false);
            break;
        }
        if (enc & kEncodingTwoByteBit) return best * 2;
        // The bytes the consumed characters take in the source's encoding.
        return gScriptMngr->CountFromUnicode(enc, units.data() + first, best);
    }
    // Text that is not a value is stored from the source bytes, with the blanks that scanning
    // trimmed, and counts as fully consumed.
    if (flags & kScanKeepText) {
        CStr* str = CStr::Create(bytes, length, static_cast<int16_t>(enc));
        result->Set(str, kCStrClassTag);
        str->Release();
        return length;
    }
    return -1;
}

void CStrToNumber(const TValue* text, TValue* result, TScanValueInfo* settings) {
    // Held so that a text that fails to scan (a throw) still gives its reference back.
    TempRef<CStr> str(text != nullptr ? text->AcquireStr() : nullptr);
    int answer = -1;
    if (str) {
        std::vector<uint8_t> bytes(kCStrScanBytes + 2);
        // At most 256 bytes are requested, which bounds the text that is scanned.
        int32_t got = str->Get(static_cast<void*>(bytes.data()), kCStrScanBytes, kStrEncoding8Bit);
        if (got > 0) {
            THandle handle(bytes.data());
            answer = TArithmetic::TextToValue(&handle, nullptr, got, kStrEncoding8Bit, settings,
                                              kCStrScanFlags, result);
        }
    }
    // A missing or empty text, or one that yields no value, gives a fixed 0, so the result is set
    // on each normal return.
    if (answer < 0) result->Set(kTypeFixed, uintptr_t{0});
}
