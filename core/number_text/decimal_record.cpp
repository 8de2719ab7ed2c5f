/*
 * Turns numbers into decimal digits and lays them out as plain or exponential text. A double
 * passes through FifteenDigits, which gives a 15-digit integer and a decimal exponent, then
 * through KeepDigits, which decides how many of those digits stay and rounds the rest away;
 * SetDigits stores them as characters. The record is then trimmed and written by AsStandardFixed
 * or AsStandardExp, which take signs and separators from the scan settings. The exponent belongs
 * to the first digit, so trailing zeros can be dropped without changing the value.
 */
#include "core/number_text/decimal_record.h"

#include "core/number_text/arithmetic.h"
#include "core/kernel/exception.h"
#include "core/numeric/float_helpers.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kKeptDigits = 15;
// Indexed by exponent, up to 10^19, the largest power of ten a uint64_t can hold. A value below
// kPowers[n] has at most n digits, which is how digits are counted here.
constexpr uint64_t kPowers[20] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL,
                                  10000000000000000000ULL};
// Exponents beyond these are laid out in exponential form even in the fixed layout, so that
// the text always fits kDecimalTextRoom.
constexpr int kLargestFixedExponent = 330;
// Both limits are tested on the exponent after rounding: 1e14 is written out in full and 1e15
// becomes exponential; 0.00000001 stays plain and 0.000000001 does not.
constexpr int kExponentialAbove = 14;
constexpr int kExponentialBelow = -8;
constexpr int kStandardPlaces = 255;
constexpr int kGeneralFixedPlaces = 4;
// With the one leading digit this makes 14 significant digits, one fewer than the standard text:
// 1/3 gives 0.33333333333333.
constexpr int kGeneralRealPlaces = 13;
constexpr int32_t kFixedFraction = 0xFFFF;

// A decimal exponent as the record keeps it; shifts beyond the 16-bit range are pinned.
int16_t Exponent16(int e) {
    return static_cast<int16_t>(e < INT16_MIN ? INT16_MIN : e > INT16_MAX ? INT16_MAX : e);
}

// The % operator takes the sign of the dividend, so a negative remainder is moved into 0 to b - 1:
// Mod(-2, 3) is 1. b must be positive.
int Mod(int a, int b) {
    int r = a % b;
    return r < 0 ? r + b : r;
}

// The first 15 significant digits of a positive finite value, rounded half up from the exact
// binary value, and the decimal exponent of the first one.
void FifteenDigits(double v, uint64_t* mantissa, int* exponent) {
    char buffer[80];
    if (v >= 1e14 && v < 1e17) {
        // Here a value can lie exactly halfway between two 15-digit numbers; its exact decimal
        // form is short (at most 6 places), so round it by hand.
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 8);
        uint64_t m = 0;
        int digits = 0;
        int integerDigits = 0;
        bool inFraction = false;
        char next = '0';
        for (char* p = buffer; p < r.ptr; ++p) {
            if (*p == '.') {
                inFraction = true;
                continue;
            }
            if (!inFraction) ++integerDigits;
            if (digits < kKeptDigits)
                m = m * 10 + static_cast<uint64_t>(*p - '0');
            else if (digits == kKeptDigits)
                next = *p;
            ++digits;
        }
        int e = integerDigits - 1;
        // 100000000000000.5 has 5 as its sixteenth digit and becomes 100000000000001 with exponent
        // 14.
        if (next >= '5') ++m;
        // A carry out of fifteen nines gives 10^15, which has sixteen digits. 999999999999999.5 is
        // therefore stored as 10^14 with exponent 15, keeping the mantissa at exactly 15 digits.
        if (m == kPowers[kKeptDigits]) {
            m = kPowers[kKeptDigits - 1];
            ++e;
        }
        *mantissa = m;
        *exponent = e;
        return;
    }
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific,
                           kKeptDigits - 1);
    uint64_t m = 0;
    char* p = buffer;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') m = m * 10 + static_cast<uint64_t>(*p - '0');
    int e = 0;
    // std::from_chars accepts a minus sign but no plus sign, so "e+02" is read from after the plus
    // and "e-02" from the minus.
    if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, e);
    *mantissa = m;
    *exponent = e;
}

// What ConvertFromTNum keeps of a 15-digit mantissa: the rounded integer R of k digits, the
// adjusted exponent and the rounding direction. Answers false for a zero result.
struct TKept {
    // Meaningful only when KeepDigits answers true; after false only the rounding counts.
    uint64_t r = 0;
    int k = 0;
    int exponent = 0;
    int rounding = 0;
};

// Works out k, the number of digits to keep, from the exponent after the shift, then rounds the
// 15-digit m half up to k digits. The rounding direction is measured against m, not against the
// binary value m came from, so keeping all 15 digits counts as exact.
bool KeepDigits(uint64_t m, int exponent, int lead, int places, int step, TKept* out) {
    int leadEff = step == 3 ? 3 : lead;
    int k;
    // Digits before the point plus places: 1234.5 has exponent 3, so two places keep 6 digits. A
    // value below 1 loses digits instead: 0.006 has exponent -3 and k is 0.
    if (step <= 0)
        k = places + exponent + 1;
    else if (step == 1)
        k = lead + places;
    else
        k = places + leadEff - Mod(leadEff - exponent - 1, step);
    out->exponent = exponent;
    out->rounding = 0;
    // The first digit lies at least one position beyond the first dropped one, so the value is
    // under half a unit of the last place and rounds to zero. Leaving here also keeps the index
    // into kPowers within range.
    if (k < 0) {
        out->rounding = 1;
        return false;
    }
    if (k >= kKeptDigits) {
        out->k = kKeptDigits;
        out->r = m;
        return true;
    }
    // k may be 0 here. Then p is 10^15 and r is 1 or 0: 0.006 at two places rounds up to 0.01,
    // while 0.004 gives zero.
    uint64_t p = kPowers[kKeptDigits - k];
    uint64_t r = (m + p / 2) / p;
    uint64_t rest = m % p;
    if (rest != 0) out->rounding = rest * 2 >= p ? -1 : 1;
    // All kept digits were nines and the carry added a digit. 9.996 at two places has k = 3 and r
    // = 1000: step 0 keeps four digits for 10.00, while step 1 goes back to three, 10.0. In the
    // engineering form 999.96 with one place becomes 1.0E+03, so k falls from 4 to 2.
    if (r == kPowers[k]) {
        ++out->exponent;
        if (step <= 0) {
            ++k;
        } else if (step == 1) {
            r /= 10;
        } else {
            // The new first digit either joins the digits before the point (same exponent
            // group: one digit more) or starts the next group (fewer digits): the count
            // follows from the new exponent. The rounded value is never dropped.
            k = places + leadEff - Mod(leadEff - out->exponent - 1, step);
            if (k < 1) k = 1;
            r = kPowers[k - 1];
        }
    }
    if (k <= 0) return false;
    out->r = r;
    out->k = k;
    return true;
}

// The settings hold 16-bit characters but the layouts write 8-bit text, so an unset character or
// one above 0xFF is replaced by the plain fallback.
char Char8(uint16_t unit, char fallback) {
    return unit != 0 && unit <= 0xFF ? static_cast<char>(unit) : fallback;
}

// With a null `into` the caller gets a new string and has to release it; otherwise the same
// pointer comes back with its text replaced.
CStr* IntoStr(CStr* into, const char* text, int length) {
    if (into == nullptr) return CStr::Create(text, length, kStrEncoding8Bit);
    into->Set(text, length, kStrEncoding8Bit);
    return into;
}

} // namespace

void TDecimalRecord::SetZero() {
    exponent = 0;
    count = 0;
    negative = 0;
    rounding = 0;
    std::memset(digits, 0, sizeof digits);
}

// Writes from the last digit to the first, so value must have no more than k digits. The cut of
// nine zeros needs k above 9, which leaves at least one digit: 12000000000 is kept as "12", and
// the untouched exponent of 10 preserves its size.
void TDecimalRecord::SetDigits(uint64_t value, int k) {
    for (int i = k - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    count = static_cast<int16_t>(k);
    // Nine trailing zeros of a long result are not kept.
    if (k > 9 && std::memcmp(digits + k - 9, "000000000", 9) == 0)
        count = static_cast<int16_t>(k - 9);
}

void TDecimalRecord::ConvertFromTNum(double value, int lead, int places, int shift, int step) {
    SetZero();
    int32_t detail = 0;
    switch (VHClassify(value, &detail)) {
    case 0:
        return;
    case 3:
        count = kDecimalInfinity;
        return;
    case 4:
        count = kDecimalQuietNaN;
        exponent = static_cast<int16_t>(detail);
        return;
    case 5:
        count = kDecimalSignallingNaN;
        exponent = static_cast<int16_t>(detail);
        return;
    default:
        break;
    }
    if (value < 0) {
        negative = 1;
        value = -value;
    }
    uint64_t m = 0;
    int e = 0;
    FifteenDigits(value, &m, &e);
    TKept kept;
    // The shift is simply added to the exponent, so multiplying by a power of ten introduces no
    // binary error.
    bool any = KeepDigits(m, e + shift, lead, places, step, &kept);
    rounding = static_cast<int8_t>(kept.rounding);
    // A value rounded away entirely has count 0 but keeps its sign and rounding, so a zero record
    // can still tell that it is inexact.
    if (!any) {
        exponent = 0;
        return;
    }
    exponent = Exponent16(kept.exponent);
    SetDigits(kept.r, kept.k);
}

void TDecimalRecord::ConvertFromInt32(int32_t value, int lead, int places, int shift, int step) {
    SetZero();
    if (value == 0) return;
    // An int32_t is exact as a double, so the general route loses nothing before it rounds. The
    // direct path below keeps every digit, trailing zeros included.
    if (step != 0 || places < 0) {
        ConvertFromTNum(static_cast<double>(value), lead, places, shift, step);
        return;
    }
    // Widened first because the magnitude of INT32_MIN does not fit an int32_t.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    int n = 1;
    while (n < 10 && static_cast<uint64_t>(magnitude) >= kPowers[n])
        ++n;
    negative = value < 0;
    exponent = Exponent16(shift + n - 1);
    for (int i = n - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    count = static_cast<int16_t>(n);
}

// A zero low half means a whole number, taken from the upper 16 bits. Otherwise dividing by 65536
// is exact in a double: 0x00018000 is 98304 / 65536 = 1.5.
void TDecimalRecord::ConvertFromFixed(int32_t fixed, int lead, int places, int shift, int step) {
    if ((fixed & kFixedFraction) == 0)
        ConvertFromInt32(fixed >> 16, lead, places, shift, step);
    else
        ConvertFromTNum(fixed / 65536.0, lead, places, shift, step);
}

double TDecimalRecord::RoundNumber(double value, int lead, int places, int shift, int step) {
    int32_t detail = 0;
    int kind = VHClassify(value, &detail);
    // Zero, infinities and NaNs come back unchanged.
    if (kind != 1 && kind != 2) return value;
    bool negativeValue = value < 0;
    uint64_t m = 0;
    int e = 0;
    FifteenDigits(negativeValue ? -value : value, &m, &e);
    TKept kept;
    if (!KeepDigits(m, e + shift, lead, places, step <= 0 ? 0 : step, &kept)) return 0;
    // The shift only chooses where to round and is taken out again here. 0.12345 with shift 2 and
    // one place has exponent 1 and keeps r = 123; the power is 1 - 2 - 3 + 1 = -3, giving 0.123.
    double r = VHDecimalToDouble(kept.r, kept.exponent - shift - kept.k + 1);
    return negativeValue ? -r : r;
}

void TDecimalRecord::RemoveDigits(int n) {
    if (count <= 0 || n <= 0) return;
    if (n > count) n = count;
    int kept = count - n;
    // Non-zero digits behind the deciding one prove that the value lies above what remains, which
    // overrides an earlier upward rounding.
    for (int i = kept + 1; i < count; ++i)
        if (digits[i] != '0') rounding = 1;
    char decider = digits[kept];
    // A final 5 that itself came from rounding up stands for slightly less than a half. 1.2449
    // kept as 1.245 has rounding -1, so dropping one more digit gives 1.24 and not 1.25.
    bool down = decider < '5' || (decider == '5' && rounding == -1);
    if (down) {
        if (decider != '0') rounding = 1;
        count = static_cast<int16_t>(kept);
        if (kept == 0) exponent = 0;
        return;
    }
    rounding = -1;
    int i = kept - 1;
    while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
    if (i >= 0) {
        ++digits[i];
        count = static_cast<int16_t>(kept);
        return;
    }
    // Every kept digit was a nine (or none was kept): 1 followed by the zeros.
    digits[0] = '1';
    // One digit more than kept is written, so the number of decimals stays the same: 9.96 less one
    // digit becomes 10.0. This fits because at least one digit was dropped.
    for (int j = 1; j <= kept; ++j)
        digits[j] = '0';
    count = static_cast<int16_t>(kept + 1);
    ++exponent;
}

void TDecimalRecord::ReduceDigits(int places) {
    if (count <= 0) return;
    // Digits up to the point plus places: 123.456 with one place has exponent 2, keeps 4 digits
    // and becomes 123.5.
    int keep = exponent + places + 1;
    if (keep < 0) keep = 0;
    if (keep >= count) return;
    RemoveDigits(count - keep);
}

// At least one digit stays, and the answer tells whether anything was dropped. 1200 becomes "12"
// with exponent 3, which AsStandardFixed pads out again.
bool TDecimalRecord::RemoveTrailingZeroes() {
    if (count < 2 || digits[count - 1] != '0') return false;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    return true;
}

// Answers the highest power of ten to which the value can be rounded without carrying into a new
// leading digit. 94 allows 1 (tens give 90), but 95 allows only 0, because tens would give 100. 99
// also gives 0. Without digits there is no limit, hence the large answer.
int TDecimalRecord::MaxRoundingWithoutExpChange() const {
    if (count <= 0) return 32000;
    if (digits[0] != '9') return exponent;
    int nines = 0;
    while (nines < count && digits[nines] == '9')
        ++nines;
    if (nines == count) return exponent - nines + 1;
    return exponent - nines + (digits[nines] < '5' ? 1 : 0);
}

// 12.50 is "1250" with exponent 1 and needs 1 decimal; if it is inexact and keepInexact is set, it
// needs 2.
int TDecimalRecord::RequiredDecimals(bool keepInexact) const {
    if (count <= 0) return 0;
    int last = count - 1;
    if (!(keepInexact && rounding != 0))
        while (last > 0 && digits[last] == '0')
            --last;
    int decimals = last - exponent;
    return decimals > 0 ? decimals : 0;
}

int TDecimalRecord::AsStandardFixed(char* out, TScanValueInfo* settings, uint16_t flags) const {
    // Zero and the special negative counts all come out as a plain 0 without sign, so a caller
    // that wants to show infinity or NaN must look at count first.
    if (count <= 0) {
        out[0] = '0';
        return 1;
    }
    // At the limit the longest text is a sign, "0.", 329 zeros and 15 digits, 347 characters,
    // which fits kDecimalTextRoom. The call cannot loop, since AsStandardExp comes back here only
    // when count is not positive.
    if (exponent > kLargestFixedExponent || exponent < -kLargestFixedExponent)
        return AsStandardExp(out, settings, flags);
    const TScanValueInfo* info = TArithmetic::ResolveScanInfo(settings, flags);
    const char point = Char8(info->decimalSeparator, '.');
    int n = 0;
    if (negative) out[n++] = Char8(info->minusSign, '-');
    // 0.05 has exponent -2, so one zero goes between the point and the digits.
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = point;
        for (int i = 0; i < -exponent - 1; ++i)
            out[n++] = '0';
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
        return n;
    }
    // Positions past the stored digits are zeros that were trimmed: "12" with exponent 3 is
    // written as 1200.
    for (int i = 0; i <= exponent; ++i)
        out[n++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
        out[n++] = point;
        for (int i = exponent + 1; i < count; ++i)
            out[n++] = digits[i];
    }
    return n;
}

int TDecimalRecord::AsStandardExp(char* out, TScanValueInfo* settings, uint16_t flags) const {
    if (count <= 0) return AsStandardFixed(out, settings, flags);
    const TScanValueInfo* info = TArithmetic::ResolveScanInfo(settings, flags);
    int n = 0;
    if (negative) out[n++] = Char8(info->minusSign, '-');
    out[n++] = digits[0];
    if (count > 1) {
        out[n++] = Char8(info->decimalSeparator, '.');
        for (int i = 1; i < count; ++i)
            out[n++] = digits[i];
    }
    out[n++] = Char8(info->exponentLetter, 'E');
    out[n++] = exponent < 0 ? Char8(info->minusSign, '-') : Char8(info->plusSign, '+');
    int e = exponent < 0 ? -exponent : exponent;
    // At least two exponent digits are written, as in 1.5E+05, and more when needed.
    n += Int32ToDigits(e, out + n, 2);
    return n;
}

int TDecimalRecord::NumberToStandardText(double value, char* out, TScanValueInfo* settings,
                                         uint16_t flags) {
    TDecimalRecord record;
    // One plus 255 places exceeds what KeepDigits can supply, so the full 15 digits stay: 0.1 +
    // 0.2 is written as 0.3.
    record.ConvertFromTNum(value, 1, kStandardPlaces, 0, 1);
    record.RemoveTrailingZeroes();
    if (record.exponent > kExponentialAbove || record.exponent < kExponentialBelow)
        return record.AsStandardExp(out, settings, flags);
    return record.AsStandardFixed(out, settings, flags);
}

// Never needs the exponential limits: the smallest non-zero magnitude, 1/65536, has exponent -5
// and the largest, 32768, has exponent 4.
int TDecimalRecord::NumberToStandardText(int32_t fixed, char* out, TScanValueInfo* settings,
                                         uint16_t flags) {
    TDecimalRecord record;
    if (fixed & kFixedFraction) {
        record.ConvertFromFixed(fixed, 1, kStandardPlaces, 0, 1);
        record.RemoveTrailingZeroes();
    } else {
        record.ConvertFromTNum(fixed / 65536.0, 1, 0, 0, 0);
    }
    return record.AsStandardFixed(out, settings, flags);
}

// Rounds to decimals rather than significant digits, so with 4 places 1/65536 is written as 0.
CStr* TDecimalRecord::FixedToGeneral(int32_t fixed, int places, CStr* into,
                                     TScanValueInfo* settings, uint16_t flags) {
    TDecimalRecord record;
    record.ConvertFromFixed(fixed, 1, places, 0, 0);
    record.RemoveTrailingZeroes();
    char text[kDecimalTextRoom];
    int n = record.AsStandardFixed(text, settings, flags);
    return IntoStr(into, text, n);
}

// `scientific` changes what `places` counts: significant digits after the first, or digits after
// the point. The layout is chosen after rounding, so 999999999999999 kept to 14 digits becomes
// 1E+15.
CStr* TDecimalRecord::TNumToGeneral(double value, int places, bool scientific, CStr* into,
                                    TScanValueInfo* settings, uint16_t flags) {
    TDecimalRecord record;
    record.ConvertFromTNum(value, 1, places, 0, scientific ? 1 : 0);
    record.RemoveTrailingZeroes();
    char text[kDecimalTextRoom];
    int n = record.exponent > kExponentialAbove || record.exponent < kExponentialBelow
                ? record.AsStandardExp(text, settings, flags)
                : record.AsStandardFixed(text, settings, flags);
    return IntoStr(into, text, n);
}

// Fixed and double values are formatted directly; others are first promoted to an arithmetic type.
// A null or empty value, a failed promotion or an unexpected result type is written as 0 instead
// of raising an error.
CStr* TDecimalRecord::NumberToGeneralFormat(const TValue* value, CStr* into,
                                            TScanValueInfo* settings, uint16_t flags) {
    if (value != nullptr && value->Type() == kTypeFixed)
        return FixedToGeneral(static_cast<int32_t>(value->payload), kGeneralFixedPlaces, into,
                              settings, flags);
    if (value != nullptr && value->Type() == kTypeDouble)
        return TNumToGeneral(value->GetDouble(), kGeneralRealPlaces, true, into, settings, flags);
    TValue* promoted = nullptr;
    if (value != nullptr && !value->IsEmpty()) {
        try {
            promoted = value->Promote(kTypeArithmetic);
        } catch (CException* e) {
            // The exception is caught by pointer and ends here, so its reference has to be
            // released.
            e->Release();
            promoted = nullptr;
        }
    }
    CStr* answer = nullptr;
    if (promoted != nullptr && promoted->Type() == kTypeDouble)
        answer =
            TNumToGeneral(promoted->GetDouble(), kGeneralRealPlaces, true, into, settings, flags);
    else if (promoted != nullptr && promoted->Type() == kTypeFixed)
        answer = FixedToGeneral(static_cast<int32_t>(promoted->payload), kGeneralFixedPlaces, into,
                                settings, flags);
    else
        answer = FixedToGeneral(0, kGeneralFixedPlaces, into, settings, flags);
    if (promoted != nullptr) promoted->Release();
    return answer;
}

// --- Digit writers ---------------------------------------------------------------------------

namespace {

// Writes the magnitude and no sign; AsStandardExp, for one, adds its own. minDigits pads on the
// left and never cuts: 7 with 2 gives "07", 12345 with 2 gives all five digits. The buffer must
// hold the larger of the two lengths.
template <typename Unit>
int WriteDigits(int64_t value, Unit* out, int minDigits) {
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    int n = 1;
    // n starts at 1 so that zero yields one digit, and stops at 19, the most an int64_t can have.
    while (n < 19 && magnitude >= kPowers[n])
        ++n;
    if (minDigits > n) n = minDigits;
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<Unit>('0' + magnitude % 10);
        magnitude /= 10;
    }
    return n;
}

} // namespace

int Int16ToDigits(int16_t value, char* out, int minDigits) {
    return WriteDigits(value, out, minDigits);
}

int Int32ToDigits(int32_t value, char* out, int minDigits) {
    return WriteDigits(value, out, minDigits);
}

char16_t* Int32ToUniDigits(int32_t value, char16_t* out, int minDigits) {
    return out + WriteDigits(value, out, minDigits);
}
