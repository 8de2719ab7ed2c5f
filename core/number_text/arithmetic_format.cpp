// Numbers written for people: currency amounts in the settings' conventions and Roman numerals.
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Lays numbers out as characters for a reader, either as a currency amount or as Roman numerals.
// The currency path rounds the absolute amount into a decimal record, then walks the powers of ten
// downwards and asks the record for each digit, so separators and the sign are placed by position
// alone. The Roman path subtracts greedily over a table that must stay in descending order, and
// writes into a buffer the caller supplies.
constexpr int64_t kLargestRoman = 32000;

struct TRomanStep {
    int value;
    const char* upper;
    const char* lower;
};

constexpr TRomanStep kRomanSteps[] = {
    {1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"},  {400, "CD", "cd"}, {100, "C", "c"},
    {90, "XC", "xc"}, {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},    {9, "IX", "ix"},
    {5, "V", "v"},    {4, "IV", "iv"},   {1, "I", "i"},
};

constexpr int kCurrencyDefaultPlaces = 2;
constexpr int kCurrencySymbolRoom = 4;
constexpr int kThousandsGroup = 3;

// The digit of the record at the power of ten `position`; '0' where the record has none.
char DigitAt(const TDecimalRecord& record, int position) {
    // With exponent 2 and digits 1 2 3, position 0 is index 2 (the 3), while position -1 is index
    // 3, past the end, and reads as '0'.
    const int index = record.exponent - position;
    if (record.count <= 0 || index < 0 || index >= record.count) return '0';
    return record.digits[index];
}

void AppendSymbol(std::u16string* out, const TScanValueInfo& settings) {
    for (int i = 0; i < kCurrencySymbolRoom && settings.currencySymbol[i]; ++i)
        out->push_back(static_cast<char16_t>(settings.currencySymbol[i]));
}

} // namespace

CStr* TArithmetic::NumberToCurrency(double amount, int places, TScanValueInfo* settings) {
    CheckMathErr(amount);
    const TScanValueInfo& s = *ResolveScanInfo(settings, 0);
    const bool blank = (s.currencyFlags & kCurrencyBlank) != 0;
    const bool negative = amount < 0;
    TDecimalRecord record;
    record.ConvertFromTNum(std::fabs(amount), 1, places < 0 ? kCurrencyDefaultPlaces : places, 0,
                           0);
    int decimals = places;
    // Without a requested count, two places appear if the settings want decimals or the cents are
    // not zero: with currencyDecimals 0, 12.5 gets two places and 12 gets none.
    if (places < 0)
        decimals =
            (s.currencyDecimals != 0 || DigitAt(record, -1) != '0' || DigitAt(record, -2) != '0')
                ? kCurrencyDefaultPlaces
                : 0;

    std::u16string out;
    if (s.currencyFirst) {
        AppendSymbol(&out, s);
        if (blank) out.push_back(u' ');
    }
    if (negative) out.push_back(s.negativeMinus ? u'-' : u'(');
    // At least 0, so the loop reaches the units position even for 0.05; the decimal separator is
    // written there.
    const int highest = record.count > 0 && record.exponent > 0 ? record.exponent : 0;
    for (int position = highest; position >= -decimals; --position) {
        const bool units = position == 0;
        // Below 1: the units zero is left out when the settings want no leading zero.
        if (!(units && highest == 0 && DigitAt(record, 0) == '0' && !s.leadingZero && decimals > 0))
            out.push_back(static_cast<char16_t>(DigitAt(record, position)));
        if (position > 0 && position % kThousandsGroup == 0 && s.useThousands)
            out.push_back(static_cast<char16_t>(s.thousandsSeparator));
        if (units && decimals > 0) out.push_back(static_cast<char16_t>(s.decimalSeparator));
    }
    if (negative && !s.negativeMinus) out.push_back(u')');
    if (!s.currencyFirst) {
        if (blank) out.push_back(u' ');
        AppendSymbol(&out, s);
    }
    return CStr::Create(out.data(), static_cast<int32_t>(out.size() * 2), kStrEncodingUTF16);
}

int TArithmetic::Arabic2MCMLX(int value, char* out, bool lowercase) {
    int length = 0;
    // Widened before negation, because the smallest int has no positive counterpart in an int.
    int64_t magnitude = value;
    if (magnitude < 0) {
        out[length++] = '-';
        magnitude = -magnitude;
    }
    if (magnitude == 0) out[length++] = '0';
    // Larger magnitudes are written as 32000. The longest output is then -31888: a sign, 31 M and
    // 12 more letters, so the buffer needs 45 characters with the final zero.
    if (magnitude > kLargestRoman) magnitude = kLargestRoman;
    for (const TRomanStep& step : kRomanSteps) {
        while (magnitude >= step.value) {
            for (const char* p = lowercase ? step.lower : step.upper; *p; ++p)
                out[length++] = *p;
            magnitude -= step.value;
        }
    }
    out[length] = 0;
    return length;
}
