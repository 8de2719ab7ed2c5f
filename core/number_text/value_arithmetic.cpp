// Arithmetic with values of any type: how mixed operands combine, when a result stays 16.16
// fixed-point and when it becomes a double, how texts and dates take part, and how values are
// read as numbers, booleans and integers.
#include "core/number_text/arithmetic.h"
#include "core/kernel/exception.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The bit pattern of 0.5 in 16.16 form, which Power matches as an exponent to take a square root.
constexpr int32_t kFixedHalf = 0x8000;
// The one fixed-point value (-32768.0) whose negative does not fit 32 bits. The fixed-point
// helpers turn it away or widen to 64 bits before negating or dividing it.
constexpr int32_t kFixedMin = static_cast<int32_t>(0x80000000);
// Used as a symmetric bound, so a sum or product accepted as fixed-point can later be negated
// without overflow.
constexpr int64_t kFixedLargest = 0x7FFFFFFF;
constexpr int32_t kFixedFractionMask = 0xFFFF;
// A quotient is a whole number that still has to be multiplied by kFixedOne, so 32767 is the
// largest magnitude whose 16.16 form fits 32 bits.
constexpr int32_t kFixedQuotientLargest = 0x7FFF;
constexpr double kInt32Largest = 2147483647.0;
// Reading texts as numbers: sign, decimals and exponent; integers and real numbers.
constexpr uint16_t kNumberScanFlags = 0x307;
constexpr int32_t kLongestText = 0x7FFF; // bytes of a value's 16-bit size field
constexpr char16_t kBlank = u' ';

// Reads the double in a value's data block, or 0 when there is no block or it is shorter than 8
// bytes. It does not look at the type, so callers must have checked that first. The bytes are
// copied out, which makes no demand on the block's alignment.
double BlockDouble(const TValue* v) {
    double d = 0;
    if (v->payload && v->size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
    return d;
}

// The three types whose block holds a plain double. They differ only in how results are typed and
// shown.
bool IsDoubleType(uint32_t type) {
    return type == kTypeDouble || type == kTypeDateTime || type == kTypeDuration;
}

// True only for the two text types named here. A value of another type in the text kind gives
// false, even without characters, and is scanned as text instead.
bool IsEmptyText(const TValue* v) {
    if (v->typeId == kTypeUnicodeText) return v->size <= 0 || !v->payload;
    if (v->typeId == kTypeCStr) {
        const auto* str = reinterpret_cast<const CStr*>(v->payload);
        return !str || str->IsEmpty();
    }
    return false;
}

bool IsText(const TValue* v) {
    return v->typeId == kTypeUnicodeText || v->typeId == kTypeCStr || v->Kind() == kKindText;
}

// Writes a double result: into the value's own block when it already holds one of that type,
// else as a new value. Non-finite results are errors.
void StoreDouble(TValue* value, uint32_t type, double d) {
    // The check comes before any write, so a result that is not finite throws and leaves the
    // operand as it was.
    TArithmetic::CheckMathErr(d);
    if (value->typeId == type && value->payload && value->size == sizeof d &&
        !(value->flags & kValueDataNotOwned)) {
        std::memcpy(reinterpret_cast<void*>(value->payload), &d, sizeof d);
        return;
    }
    value->Set(type, &d, sizeof d, false);
}

// Stores the 16.16 bit pattern in the payload itself, without a block; 1.5 is stored as 98304.
void StoreFixed(TValue* value, int32_t fixed) {
    value->Set(kTypeFixed, static_cast<uint32_t>(fixed));
}

// Truth values from comparisons and logical operations are the fixed-point numbers 1.0 and 0, so
// they can go straight into further arithmetic. Only the bit test stores a kTypeBoolean.
void StoreBoolean(TValue* value, bool b) {
    value->Set(kTypeFixed, b ? kFixedOne : 0);
}

// A number read from a value: fixed-point or double.
struct TNumber {
    // kTypeFixed, kTypeDouble, or 0 when the value is not a number. It decides which of the next
    // two fields counts; the other one stays 0.
    uint32_t type = 0;
    int32_t fixed = 0;
    double number = 0;

    // Loses nothing: every 32-bit integer divided by 65536 has an exact double. For type 0 the
    // result is 0, so callers must test the type first.
    double AsDouble() const { return type == kTypeFixed ? fixed / 65536.0 : number; }
};

// Leaves the decision about non-numbers to the caller, through type 0. Compare relies on this to
// order texts that are not numbers.
TNumber ReadNumberOf(const TValue* v, TScanValueInfo* settings) {
    TNumber n;
    n.type = TArithmetic::ReadNumber(v, &n.fixed, &n.number, settings);
    return n;
}

// The strict form for operations that need a number: type 0 becomes the error kArithNotANumber.
TNumber RequireNumber(const TValue* v, TScanValueInfo* settings) {
    TNumber n = ReadNumberOf(v, settings);
    if (n.type == 0) ThrowError(kArithNotANumber);
    return n;
}

// The numeric promotion of a value: fixed-point or double, or 0 when it has none.
uint32_t PromoteToArithmetic(const TValue* v, int32_t* fixed, double* number) {
    // Promote hands back a value with a reference, or null when there is no numeric form. The
    // number is copied out before the reference is given up at the end. A promotion to some other
    // type counts as no number.
    TValue* promoted = v->Promote(kTypeArithmetic);
    if (!promoted) return 0;
    uint32_t type = 0;
    if (promoted->typeId == kTypeFixed) {
        *fixed = static_cast<int32_t>(promoted->payload);
        type = kTypeFixed;
    } else if (promoted->typeId == kTypeDouble) {
        *number = BlockDouble(promoted);
        type = kTypeDouble;
    }
    promoted->Release();
    return type;
}

// Scans the whole text of a string as a number.
uint32_t ScanTextNumber(const TValue* v, int32_t* fixed, double* number, TScanValueInfo* settings) {
    // The string is held with a reference until the scan is over, and both the normal and the
    // throwing path give it back.
    CStr* str = v->AcquireStr();
    if (!str || str->IsEmpty()) {
        if (str) str->Release();
        *fixed = 0;
        // An empty text counts as 0 rather than as a failed scan, in line with the empty-text case
        // in ReadNumber.
        return kTypeFixed;
    }
    TValue scanned;
    int32_t answer;
    try {
        THandle bytes;
        int16_t encoding = 0;
        const int32_t length = str->Get(&bytes, &encoding);
        answer = TArithmetic::TextToValue(&bytes, nullptr, length, encoding, settings,
                                          kNumberScanFlags, &scanned);
    } catch (...) {
        str->Release();
        throw;
    }
    str->Release();
    // Texts that scan as something other than a number, such as a date, are refused here, so they
    // do not slip into arithmetic as a count of seconds.
    if (answer < 0 || scanned.Kind() != kKindNumeric) return 0;
    return PromoteToArithmetic(&scanned, fixed, number);
}

// Fixed-point sum or difference, when it stays within ±0x7FFFFFFF.
bool FixedSum(int32_t a, int32_t b, int32_t* out) {
    // Added in 64 bits so that the range test sees the true sum. For 20000.0 + 20000.0 the sum is
    // 2621440000, above 2147483647, so the caller goes on with doubles and gets 40000.
    const int64_t sum = int64_t(a) + int64_t(b);
    if (sum > kFixedLargest || sum < -kFixedLargest) return false;
    *out = static_cast<int32_t>(sum);
    return true;
}

// Zero counts as 32, which also keeps the loop below from running without end. FixedProduct then
// treats a zero factor as exact.
int CountTrailingZeros(int32_t x) {
    const uint32_t u = static_cast<uint32_t>(x);
    if (u == 0) return 32;
    int n = 0;
    for (uint32_t bit = 1; !(u & bit); bit <<= 1)
        ++n;
    return n;
}

// The exact fixed-point product, when there is one that fits.
bool FixedProduct(int32_t a, int32_t b, int32_t* out) {
    if (a == kFixedMin || b == kFixedMin) return false;
    const bool aInteger = (a & kFixedFractionMask) == 0;
    const bool bInteger = (b & kFixedFractionMask) == 0;
    // The raw product has 32 fraction bits and 16 must go. With 1.5 * 0.5, the factors 98304 and
    // 32768 have 15 trailing zeros each, 30 in all, so 49152 (0.75) is exact. Two factors of 6554
    // have only 2 between them, so the product is left to doubles.
    if (!aInteger && !bInteger && CountTrailingZeros(a) + CountTrailingZeros(b) < 16) return false;
    // Exact: either an integer factor, or the dropped 16 bits are all zero.
    const int64_t product = (int64_t(a) * int64_t(b)) / 65536;
    if (product > kFixedLargest || product < -kFixedLargest) return false;
    *out = static_cast<int32_t>(product);
    return true;
}

bool FixedQuotient(int32_t a, int32_t b, int32_t* out) {
    // The test for the smallest value must come before the remainder, since dividing it by -1
    // overflows. Only quotients that are whole numbers stay fixed-point: 6.0 / 2.0 is 393216 /
    // 131072 = 3, while 1.0 / 2.0 leaves a remainder and becomes a double.
    if (b == 0 || a == kFixedMin || a % b != 0) return false;
    const int32_t q = a / b;
    if (q < -kFixedQuotientLargest || q > kFixedQuotientLargest) return false;
    *out = q * kFixedOne;
    return true;
}

// ---- the operations ----

void Add(TValue* value, const TValue* other, bool negateOther, TScanValueInfo* settings) {
    // Both types are taken before anything is stored, because the result replaces value. The order
    // of the tests below matters: dates and durations are settled first, plain numbers next, and
    // whatever is left is read as a number.
    const uint32_t a = value->typeId;
    const uint32_t b = other->typeId;
    const bool subtract = negateOther;
    // Adding or subtracting an empty value leaves a number, date or duration untouched, type
    // included. Two empty values give the number 0. A text does not qualify and goes on to be
    // scanned.
    if (b == kTypeEmpty &&
        (a == kTypeEmpty || value->Kind() == kKindNumeric || a == kTypeFixed || IsDoubleType(a))) {
        if (a == kTypeEmpty) StoreFixed(value, 0);
        return;
    }
    // An empty first operand acts as the number 0, so empty + 2 still takes the fixed-point path.
    // firstFixed is meaningful only when first is kTypeFixed.
    const uint32_t first = a == kTypeEmpty ? kTypeFixed : a;
    const int32_t firstFixed = a == kTypeEmpty ? 0 : static_cast<int32_t>(value->payload);
    auto signedSecond = [&](double x) { return subtract ? -x : x; };

    // Dates and durations.
    if (subtract) {
        // The difference of two dates is a duration. This pair has to be caught before the next
        // test, which would keep the date type.
        if (first == kTypeDateTime && b == kTypeDateTime) {
            StoreDouble(value, kTypeDuration, BlockDouble(value) - BlockDouble(other));
            return;
        }
        // A date or duration less a number keeps its own type; the number is taken in the same
        // unit as the stored double.
        if (first == kTypeDateTime || first == kTypeDuration) {
            const double d = VHAdd(BlockDouble(value), -TArithmetic::ReadTNum(other, settings));
            StoreDouble(value, first, d);
            return;
        }
        // Any other first operand less a duration is a duration, with an empty one counting as 0.
        if (b == kTypeDuration) {
            const double d = VHAdd(a == kTypeEmpty ? 0.0 : TArithmetic::ReadTNum(value, settings),
                                   -BlockDouble(other));
            StoreDouble(value, kTypeDuration, d);
            return;
        }
    } else {
        // A date plus something stays a date. Testing dates before durations makes date + duration
        // a date in either order.
        if (first == kTypeDateTime) {
            StoreDouble(value, kTypeDateTime,
                        VHAdd(BlockDouble(value), TArithmetic::ReadTNum(other, settings)));
            return;
        }
        // The mirrored case: the date is the second operand, but the result still takes its type.
        if (b == kTypeDateTime) {
            const double x = a == kTypeEmpty ? 0.0 : TArithmetic::ReadTNum(value, settings);
            StoreDouble(value, kTypeDateTime, VHAdd(BlockDouble(other), x));
            return;
        }
        // One duration among the operands is enough to make the sum a duration.
        if (first == kTypeDuration || b == kTypeDuration) {
            const double x = a == kTypeEmpty ? 0.0 : TArithmetic::ReadTNum(value, settings);
            StoreDouble(value, kTypeDuration, VHAdd(x, TArithmetic::ReadTNum(other, settings)));
            return;
        }
    }

    // Fixed-point and doubles.
    const bool firstPlain = first == kTypeFixed || first == kTypeDouble;
    const bool secondPlain = b == kTypeFixed || b == kTypeDouble;
    if (firstPlain && secondPlain) {
        if (first == kTypeFixed && b == kTypeFixed) {
            const int32_t second = static_cast<int32_t>(other->payload);
            int32_t sum;
            // Subtraction adds the negated operand, so the smallest value is excluded before it is
            // negated. 0 - (-32768.0) therefore becomes the double 32768.
            const bool fits = subtract
                                  ? (second != kFixedMin && FixedSum(firstFixed, -second, &sum))
                                  : FixedSum(firstFixed, second, &sum);
            if (fits) {
                StoreFixed(value, sum);
                return;
            }
        }
        // Reached when one operand is a double or the fixed-point sum did not fit. Both are
        // widened to doubles first, so the overflowing sum is computed afresh and not wrapped.
        const double x = first == kTypeFixed ? firstFixed / 65536.0 : BlockDouble(value);
        const double y =
            b == kTypeFixed ? static_cast<int32_t>(other->payload) / 65536.0 : BlockDouble(other);
        StoreDouble(value, kTypeDouble, VHAdd(x, signedSecond(y)));
        return;
    }

    // Anything else: both as numbers, texts scanned.
    const double x = a == kTypeEmpty ? 0.0 : TArithmetic::ReadTNum(value, settings);
    const double y = TArithmetic::ReadTNum(other, settings);
    StoreDouble(value, kTypeDouble, VHAdd(x, signedSecond(y)));
}

void Multiply(TValue* value, const TValue* other, TScanValueInfo* settings) {
    const TNumber x = RequireNumber(value, settings);
    const TNumber y = RequireNumber(other, settings);
    // Exactly one duration gives a duration, as in 2 * (3 hours). With two, the unit no longer
    // fits and the product is a plain double.
    const bool duration = (value->typeId == kTypeDuration) != (other->typeId == kTypeDuration);
    if (x.type == kTypeFixed && y.type == kTypeFixed && !duration) {
        int32_t product;
        if (FixedProduct(x.fixed, y.fixed, &product)) {
            StoreFixed(value, product);
            return;
        }
    }
    StoreDouble(value, duration ? kTypeDuration : kTypeDouble, x.AsDouble() * y.AsDouble());
}

void Divide(TValue* value, const TValue* other, TScanValueInfo* settings) {
    const TNumber x = RequireNumber(value, settings);
    const TNumber y = RequireNumber(other, settings);
    // Not symmetric like multiplication: a duration divided by a number is a duration, but divided
    // by another duration it is a plain ratio.
    const bool duration = value->typeId == kTypeDuration && other->typeId != kTypeDuration;
    if (x.type == kTypeFixed && y.type == kTypeFixed && !duration) {
        int32_t quotient;
        if (FixedQuotient(x.fixed, y.fixed, &quotient)) {
            StoreFixed(value, quotient);
            return;
        }
    }
    const double divisor = y.AsDouble();
    const double dividend = x.AsDouble();
    // Zero divided by zero has an error of its own. Both cases throw before the division, so value
    // keeps its content.
    if (divisor == 0) ThrowError(dividend != 0 ? kArithDivideByZero : kArithNotFinite);
    StoreDouble(value, duration ? kTypeDuration : kTypeDouble, dividend / divisor);
}

void Remainder(TValue* value, const TValue* other, TScanValueInfo* settings) {
    const TNumber x = RequireNumber(value, settings);
    const TNumber y = RequireNumber(other, settings);
    if (x.type == kTypeFixed && y.type == kTypeFixed && y.fixed != 0) {
        // 64-bit, so that the smallest value by -1 cannot trap.
        int64_t r = int64_t(x.fixed) % int64_t(y.fixed);
        // The remainder takes the sign of the divisor, whereas % follows the dividend. For -7 and
        // 3 the raw remainder is -65536 (-1.0), and adding 196608 gives 131072, that is 2.0.
        if (r != 0 && ((r < 0) != (y.fixed < 0))) r += y.fixed;
        StoreFixed(value, static_cast<int32_t>(r));
        return;
    }
    const double divisor = y.AsDouble();
    double r = std::fmod(x.AsDouble(), divisor); // NaN for a zero divisor
    // The same sign rule as for fixed-point. A NaN passes through the addition and is refused by
    // StoreDouble.
    if (r != 0 && ((r < 0) != (divisor < 0))) r += divisor;
    StoreDouble(value, kTypeDouble, r);
}

void Power(TValue* value, const TValue* other, TScanValueInfo* settings) {
    const TNumber x = RequireNumber(value, settings);
    const TNumber y = RequireNumber(other, settings);
    const double base = x.AsDouble();
    double result;
    // Common exponents are worked out directly instead of through VHPower. They are recognised
    // only in fixed-point form; an exponent that arrives as a double takes the general way. The
    // result is a double in each case.
    if (y.type == kTypeFixed) {
        switch (y.fixed) {
        case 0:
            // Holds for every base, 0 included.
            result = 1;
            break;
        case kFixedHalf:
            result = VHSqrt(base);
            break;
        case kFixedOne:
            result = base;
            break;
        case 2 * kFixedOne:
            result = base * base;
            break;
        case 3 * kFixedOne:
            result = base * base * base;
            break;
        case -kFixedOne:
            // A base of 0 gives an infinity here, which StoreDouble turns into an error.
            result = 1 / base;
            break;
        default:
            result = VHPower(base, y.fixed / 65536.0);
            break;
        }
    } else {
        result = VHPower(base, y.number);
    }
    StoreDouble(value, kTypeDouble, result);
}

void Negate(TValue* value, TScanValueInfo* settings) {
    const TNumber x = RequireNumber(value, settings);
    // The smallest value has no fixed-point negative, so it goes on below and becomes the double
    // 32768.
    if (x.type == kTypeFixed && x.fixed != kFixedMin) {
        StoreFixed(value, -x.fixed);
        return;
    }
    StoreDouble(value, kTypeDouble, -x.AsDouble());
}

void UnaryPlus(TValue* value, TScanValueInfo* settings) {
    // Changes more than it seems to: a text or boolean is replaced by the number it reads as, and
    // a value that is not a number throws.
    const TNumber x = RequireNumber(value, settings);
    if (x.type == kTypeFixed)
        StoreFixed(value, x.fixed);
    else
        StoreDouble(value, kTypeDouble, x.number);
}

// Copies the characters out so that the converted value can be released at once. size counts
// bytes, hence the halving to UTF-16 units.
std::u16string TextOf(const TValue* v, TScanValueInfo* settings) {
    TValue* text = TArithmetic::ConvertToText(v, settings);
    std::u16string out;
    if (text->payload && text->size > 0)
        out.assign(reinterpret_cast<const char16_t*>(text->payload), text->size / 2);
    text->Release();
    return out;
}

void Concatenate(TValue* value, const TValue* other, bool blank, TScanValueInfo* settings) {
    // Both texts are complete before value is overwritten, so value and other may be the same
    // object.
    std::u16string first = TextOf(value, settings);
    const std::u16string second = TextOf(other, settings);
    // The blank only separates; with an empty text on either side nothing is added.
    if (blank && !first.empty() && !second.empty()) first.push_back(kBlank);
    first += second;
    // A value's size field holds at most 0x7FFF bytes.
    if (int64_t(first.size()) * 2 > kLongestText)
        ThrowConversionException(kTypeUnicodeText, kTypeUnicodeText);
    value->Set(kTypeUnicodeText, first.data(), static_cast<int16_t>(first.size() * 2), false);
}

// Operands are read as integers, dropping fractions toward zero, and worked on as unsigned 32-bit
// patterns. The result is a kTypeInt32, except for the bit test, which stores a kTypeBoolean. For
// kArithBitNot, other is never read.
void BitOperation(int op, TValue* value, const TValue* other, TScanValueInfo* settings) {
    const uint32_t x = static_cast<uint32_t>(TArithmetic::ReadIntNumber(value, settings));
    uint32_t result = 0;
    if (op == kArithBitNot) {
        result = ~x;
    } else {
        const int32_t y = TArithmetic::ReadIntNumber(other, settings);
        // For the single-bit operations y is a bit number. Outside 0 to 31 the mask is 0, so set,
        // clear and toggle leave the integer as it is and the test gives false; it also avoids an
        // undefined shift.
        const bool bitInRange = y >= 0 && y <= 31;
        const uint32_t bit = bitInRange ? (1u << y) : 0;
        switch (op) {
        case kArithBitAnd:
            result = x & static_cast<uint32_t>(y);
            break;
        case kArithBitOr:
            result = x | static_cast<uint32_t>(y);
            break;
        case kArithBitXor:
            result = x ^ static_cast<uint32_t>(y);
            break;
        case kArithBitSet:
            result = x | bit;
            break;
        case kArithBitClear:
            result = x & ~bit;
            break;
        case kArithBitToggle:
            result = x ^ bit;
            break;
        case kArithBitTest:
            value->Set(kTypeBoolean, (x & bit) ? 1 : 0);
            return;
        default:
            break;
        }
    }
    value->Set(kTypeInt32, result);
}

void Comparison(int op, TValue* value, const TValue* other, TScanValueInfo* settings) {
    const uint16_t c = TArithmetic::Compare(value, other, op, settings);
    // Nearly equal doubles count as equal. The strict tests below exclude them, so of less, equal
    // and greater at most one holds. When Compare returns 0 for no order, only "not equal" is
    // true.
    const bool equal = (c & (kCompareEqual | kCompareNearly)) != 0;
    bool result = false;
    switch (op) {
    case kArithEqual:
        result = equal;
        break;
    case kArithNotEqual:
        result = !equal;
        break;
    case kArithGreater:
        result = (c & kCompareGreater) && !(c & kCompareNearly);
        break;
    case kArithGreaterEqual:
        result = (c & kCompareGreater) || equal;
        break;
    case kArithLess:
        result = (c & kCompareLess) && !(c & kCompareNearly);
        break;
    case kArithLessEqual:
        result = (c & kCompareLess) || equal;
        break;
    default:
        break;
    }
    StoreBoolean(value, result);
}

} // namespace

// ---- reading values ----

uint32_t TArithmetic::ReadNumber(const TValue* value, int32_t* fixed, double* number,
                                 TScanValueInfo* settings) {
    int32_t f = 0;
    double d = 0;
    uint32_t type = 0;
    // Returns kTypeFixed or kTypeDouble and fills only the matching output, or returns 0 and fills
    // neither. The common types are answered here; the others go by their kind.
    switch (value->typeId) {
    case kTypeEmpty:
        type = kTypeFixed;
        break;
    case kTypeFixed:
        f = static_cast<int32_t>(value->payload);
        type = kTypeFixed;
        break;
    case kTypeBoolean:
        // Only the low byte of the payload carries the truth value.
        f = (value->payload & 0xFF) ? kFixedOne : 0;
        type = kTypeFixed;
        break;
    case kTypeDouble:
    case kTypeDuration:
        d = BlockDouble(value);
        type = kTypeDouble;
        break;
    default: {
        if (value->typeId == kTypeUnicodeText && IsEmptyText(value)) {
            type = kTypeFixed;
            break;
        }
        const uint32_t kind = value->Kind();
        if (kind == kKindNumeric)
            type = PromoteToArithmetic(value, &f, &d);
        else if (kind == kKindText)
            type = ScanTextNumber(value, &f, &d, settings);
        else if (kind == kKindError)
            ThrowError(static_cast<int32_t>(static_cast<uint32_t>(value->payload)));
        break;
    }
    }
    if (type == kTypeFixed && fixed) *fixed = f;
    if (type == kTypeDouble && number) *number = d;
    return type;
}

// The asking form of ReadTNum: false instead of an exception when the value is not a number, with
// the output left alone. Empty values and empty texts are 0 and count as numbers. An error value
// still throws.
bool TArithmetic::WantNumber(const TValue* value, double* number, TScanValueInfo* settings) {
    double d = 0;
    bool is = true;
    if (value->IsEmpty() || IsEmptyText(value)) {
        d = 0;
    } else if (value->typeId == kTypeFixed) {
        d = static_cast<int32_t>(value->payload) / 65536.0;
    } else if (value->typeId == kTypeDouble || value->typeId == kTypeDuration) {
        d = BlockDouble(value);
    } else {
        const TNumber n = ReadNumberOf(value, settings);
        is = n.type != 0;
        d = n.AsDouble();
    }
    if (is && number) *number = d;
    return is;
}

// Answers the frequent types without the detour through ReadNumber. The rest must be numbers, or
// kArithNotANumber is thrown.
double TArithmetic::ReadTNum(const TValue* value, TScanValueInfo* settings) {
    switch (value->typeId) {
    case kTypeEmpty:
        return 0;
    case kTypeBoolean:
        return (value->payload & 0xFF) ? 1 : 0;
    case kTypeDouble:
    case kTypeDuration:
        return BlockDouble(value);
    case kTypeFixed:
        return static_cast<int32_t>(value->payload) / 65536.0;
    default:
        if (value->typeId == kTypeUnicodeText && IsEmptyText(value)) return 0;
        return RequireNumber(value, settings).AsDouble();
    }
}

// True means not zero. Texts are judged by the number they hold, so "0" is false, an empty text is
// false too, and a text that is not a number throws.
bool TArithmetic::ReadBoolean(const TValue* value, TScanValueInfo* settings) {
    if (value->IsEmpty() || IsEmptyText(value)) return false;
    switch (value->typeId) {
    case kTypeFixed:
        return static_cast<int32_t>(value->payload) != 0;
    case kTypeDouble:
    case kTypeDuration:
        return BlockDouble(value) != 0;
    default: {
        const TNumber n = RequireNumber(value, settings);
        return n.type == kTypeFixed ? n.fixed != 0 : n.number != 0;
    }
    }
}

int32_t TArithmetic::ReadIntNumber(const TValue* value, TScanValueInfo* settings) {
    if (value->IsEmpty()) return 0;
    const TNumber n = RequireNumber(value, settings);
    if (n.type == kTypeFixed) {
        // Toward zero.
        const int32_t whole =
            n.fixed < 0 ? -static_cast<int32_t>((-int64_t(n.fixed)) >> 16) : (n.fixed >> 16);
        return whole;
    }
    // Must come first: a NaN would fail the range test further down without raising an error and
    // reach an undefined cast.
    if (std::isnan(n.number)) ThrowError(kArithIntegerOverflow);
    double magnitude = std::fabs(n.number);
    double whole = VHFloor(magnitude);
    // A value a hair below an integer is that integer.
    if (whole != magnitude && (VHCompare(whole + 1, magnitude) & kCompareNearly) &&
        !(VHCompare(whole, magnitude) & kCompareNearly))
        whole += 1;
    // The limit applies to the magnitude, so it is the same for both signs and the negation below
    // cannot overflow.
    if (whole > kInt32Largest) ThrowError(kArithIntegerOverflow);
    const int32_t result = static_cast<int32_t>(whole);
    return n.number < 0 ? -result : result;
}

// The strict counterpart of ReadIntNumber: a fraction is an error and is not cut off, and no
// near-integer is rounded.
int32_t TArithmetic::IntOnlyNumber(const TValue* value, TScanValueInfo* settings) {
    if (value->IsEmpty()) return 0;
    const TNumber n = RequireNumber(value, settings);
    if (n.type == kTypeFixed) {
        if (n.fixed & kFixedFractionMask) ThrowError(kArithNotFinite);
        return n.fixed >> 16;
    }
    // Written as a negated test so that a NaN, which fails every comparison, is refused as well.
    if (!(std::fabs(n.number) <= kInt32Largest)) ThrowError(kArithIntegerOverflow);
    if (n.number != std::trunc(n.number)) ThrowError(kArithNotFinite);
    return static_cast<int32_t>(n.number);
}

void TArithmetic::CheckMathErr(double x) {
    if (!std::isfinite(x)) ThrowError(kArithNotFinite);
}

// ---- operations ----

void TArithmetic::Arithmetic(int op, TValue* value, const TValue* other, bool inPlace,
                             TScanValueInfo* settings) {
    switch (op) {
    case kArithAdd:
        ArithAdd(value, other, inPlace, settings);
        return;
    case kArithSubtract:
        ArithSub(value, other, inPlace, settings);
        return;
    case kArithMultiply:
        ArithMul(value, other, inPlace, settings);
        return;
    case kArithDivide:
        ArithDiv(value, other, inPlace, settings);
        return;
    case kArithRemainder:
        Remainder(value, other, settings);
        return;
    case kArithPower:
        Power(value, other, settings);
        return;
    case kArithConcat:
    case kArithConcatBlank:
        Concatenate(value, other, op == kArithConcatBlank, settings);
        return;
    case kArithNegate:
        Negate(value, settings);
        return;
    case kArithPlus:
        UnaryPlus(value, settings);
        return;
    case kArithBitAnd:
    case kArithBitOr:
    case kArithBitXor:
    case kArithBitNot:
    case kArithBitSet:
    case kArithBitClear:
    case kArithBitTest:
    case kArithBitToggle:
        BitOperation(op, value, other, settings);
        return;
    case kArithEqual:
    case kArithNotEqual:
    case kArithGreater:
    case kArithGreaterEqual:
    case kArithLess:
    case kArithLessEqual:
        Comparison(op, value, other, settings);
        return;
    case kArithAnd: {
        // The second operand is read only when the first is true, so a text there that is not a
        // number raises no error after a false first operand. kArithOr skips it likewise after a
        // true one.
        const bool result = ReadBoolean(value, settings) && ReadBoolean(other, settings);
        StoreBoolean(value, result);
        return;
    }
    case kArithOr: {
        const bool result = ReadBoolean(value, settings) || ReadBoolean(other, settings);
        StoreBoolean(value, result);
        return;
    }
    case kArithNot:
        StoreBoolean(value, !ReadBoolean(value, settings));
        return;
    default:
        ThrowError(kArithUnknownOperation);
    }
}

// A double result always lives in a block of its own here: the value record has no room
// that a block could be spared for, so inPlace changes nothing.
void TArithmetic::ArithAdd(TValue* value, const TValue* other, bool, TScanValueInfo* settings) {
    Add(value, other, false, settings);
}

void TArithmetic::ArithSub(TValue* value, const TValue* other, bool, TScanValueInfo* settings) {
    Add(value, other, true, settings);
}

void TArithmetic::ArithMul(TValue* value, const TValue* other, bool, TScanValueInfo* settings) {
    Multiply(value, other, settings);
}

void TArithmetic::ArithDiv(TValue* value, const TValue* other, bool, TScanValueInfo* settings) {
    Divide(value, other, settings);
}

// ---- comparison ----

namespace {

constexpr uint16_t kTextEqualOptions = 3;
// Exact matches set both flags, so that callers testing for either one see equality.
constexpr uint16_t kOrderEqual = kCompareEqual | kCompareNearly;

// Takes 64-bit arguments, so 32-bit fixed-point values, integers and truth values can all be
// passed without loss.
uint16_t IntegerOrder(int64_t a, int64_t b) {
    return a == b ? kOrderEqual : (a < b ? kCompareLess : kCompareGreater);
}

// Texts: only equality for the equality tests; otherwise the script manager's order, which
// the "or equal" tests adjust by its equality test.
uint16_t CompareStrs(const CStr& x, const CStr& y, int op) {
    // Different texts give 0 here, with neither less nor greater set, so such a result must not be
    // used for ordering.
    if (op == kArithEqual || op == kArithNotEqual)
        return x.Equal(y, kTextEqualOptions) ? kCompareEqual : 0;
    uint16_t c = x.Compare(y);
    if (op == kArithGreaterEqual || op == kArithLessEqual) {
        // Makes the order and the equality test agree. If the order finds two texts equal but
        // Equal does not, the equal flags are cleared and "or equal" fails, just as "equal" would.
        if (x.Equal(y, kTextEqualOptions))
            c |= kCompareEqual;
        else
            c &= static_cast<uint16_t>(~kOrderEqual);
    }
    return c;
}

// The text of a value as a string with a reference; an empty value gives an empty string.
CStr* StrOf(const TValue* v) {
    if (v->IsEmpty()) return new CStr;
    CStr* str = v->AcquireStr();
    if (!str) ThrowConversionException(v->typeId, kTypeCStr);
    return str;
}

uint16_t CompareTexts(const TValue* a, const TValue* b, int op) {
    CStr* x = StrOf(a);
    // Stays null until the second string is there, which tells the handler whether it has one or
    // two references to give back.
    CStr* y = nullptr;
    uint16_t c;
    try {
        y = StrOf(b);
        c = CompareStrs(*x, *y, op);
    } catch (...) {
        x->Release();
        if (y) y->Release();
        throw;
    }
    x->Release();
    y->Release();
    return c;
}

// The same-type comparisons; false when the type has none of its own here.
bool CompareSameType(const TValue* a, const TValue* b, int op, uint16_t* out) {
    switch (a->typeId) {
    case kTypeFixed:
        *out = IntegerOrder(static_cast<int32_t>(a->payload), static_cast<int32_t>(b->payload));
        return true;
    case kTypeBoolean:
        *out = IntegerOrder((a->payload & 0xFF) != 0, (b->payload & 0xFF) != 0);
        return true;
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeDuration:
        *out = VHCompare(BlockDouble(a), BlockDouble(b));
        return true;
    case kTypeUnicodeText:
    case kTypeCStr:
        *out = CompareTexts(a, b, op);
        return true;
    default:
        return false;
    }
}

// An empty value against one of a plain type: as 0, false or the empty text.
bool CompareWithEmpty(const TValue* a, const TValue* b, int op, uint16_t* out) {
    const bool aEmpty = a->IsEmpty();
    // The switch below looks at the value that is not empty, but the comparison keeps the order of
    // the operands; swapping them would turn less into greater.
    const TValue* full = aEmpty ? b : a;
    if (full->IsEmpty()) {
        *out = kOrderEqual;
        return true;
    }
    int64_t integer = 0;
    double number = 0;
    bool isInteger = true;
    switch (full->typeId) {
    case kTypeFixed:
        integer = static_cast<int32_t>(full->payload);
        break;
    case kTypeBoolean:
        integer = (full->payload & 0xFF) != 0;
        break;
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeDuration:
        number = BlockDouble(full);
        isInteger = false;
        break;
    case kTypeUnicodeText:
    case kTypeCStr:
        *out = CompareTexts(a, b, op);
        return true;
    default:
        // Other types, integers for instance, go back to Compare, where the empty value reads as
        // the number 0.
        return false;
    }
    if (isInteger)
        *out = aEmpty ? IntegerOrder(0, integer) : IntegerOrder(integer, 0);
    else
        *out = aEmpty ? VHCompare(0, number) : VHCompare(number, 0);
    return true;
}

// The order of values of different kinds: numbers, then dates, then texts; 0 for the rest.
int OrderClass(const TValue* v, bool isNumber) {
    if (isNumber) return 1;
    if (v->typeId == kTypeDateTime) return 3;
    if (IsText(v)) return 4;
    return 0;
}

} // namespace

uint16_t TArithmetic::Compare(const TValue* a, const TValue* b, int op, TScanValueInfo* settings) {
    uint16_t result = 0;
    // The steps run from the most specific to the most general: same type, empty values, empty
    // texts, numbers, and at last the order of kinds. Reading as numbers comes late because it may
    // have to scan text.
    if (a->typeId == b->typeId && !a->IsEmpty() && CompareSameType(a, b, op, &result))
        return result;
    if ((a->IsEmpty() || b->IsEmpty()) && CompareWithEmpty(a, b, op, &result)) return result;
    const bool aEmptyText = IsEmptyText(a);
    const bool bEmptyText = IsEmptyText(b);
    if (aEmptyText && bEmptyText) return kCompareEqual;
    // An empty text has no order against a value that is not empty. Without this line it would
    // read as 0 and equal the number 0.
    if (aEmptyText || bEmptyText) return 0;
    const TNumber x = ReadNumberOf(a, settings);
    const TNumber y = ReadNumberOf(b, settings);
    // A text holding a number meets a number by value, so the text "10" is greater than 9.
    if (x.type && y.type) {
        if (x.type == kTypeFixed && y.type == kTypeFixed) return IntegerOrder(x.fixed, y.fixed);
        return VHCompare(x.AsDouble(), y.AsDouble());
    }
    const int classA = OrderClass(a, x.type != 0);
    const int classB = OrderClass(b, y.type != 0);
    // A number is less than a text that is not one, whatever the text says: 5 comes before "abc".
    if (classA != classB) return classA < classB ? kCompareLess : kCompareGreater;
    if (classA == 4) return CompareTexts(a, b, op);
    // Two values of the same kind that are neither numbers nor texts have no order here, so the
    // comparison throws.
    ThrowError(kArithNotANumber);
}

// ---- text ----

namespace {

constexpr int kDateTextForm = 6;     // date, and the time when not midnight
constexpr int kDurationTextForm = 8; // days, hours, minutes, seconds with their letters

TValue* UnicodeValue(const std::u16string& text) {
    // The byte count is tested before the cast to the 16-bit size: 16383 units take 32766 bytes
    // and fit, 16384 take 32768 and do not.
    if (int64_t(text.size()) * 2 > kLongestText)
        ThrowConversionException(kTypeCStr, kTypeUnicodeText);
    return new TValue(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
}

} // namespace

// The result is a value with a reference that the caller must release, as TextOf does. Even a
// value that is already text is returned as a new object, so releasing it does not touch the
// operand.
TValue* TArithmetic::ConvertToText(const TValue* value, TScanValueInfo* settings) {
    const uint32_t type = value->typeId;
    // Dates and durations are formatted here with the caller's settings; the general conversion at
    // the end does not receive them.
    if (type == kTypeDateTime || type == kTypeDuration) {
        CStr* text = SecondsToSystemText(BlockDouble(value),
                                         type == kTypeDateTime ? kDateTextForm : kDurationTextForm,
                                         settings);
        std::u16string units;
        try {
            units = text->ToUTF16();
        } catch (...) {
            text->Release();
            throw;
        }
        text->Release();
        return UnicodeValue(units);
    }
    if (value->IsEmpty()) return UnicodeValue(std::u16string());
    if (type == kTypeUnicodeText) return new TValue(*value);
    return value->Convert(kTypeUnicodeText);
}
