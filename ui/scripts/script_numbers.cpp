/*
 * Reads script values as numbers, calculates with them and writes the results back to value slots.
 * A number stays in 16.16 fixed point while the result is exact there and falls back to a double
 * otherwise, so the arithmetic can take either form on either side. Reading may replace the slot's
 * content with its converted form, whereas comparison works on copies and leaves both operands as
 * they were. Conversion failures surface as a bad-parameter error from the readers and as a false
 * result from the comparison.
 */
#include "ui/scripts/script_numbers.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kScriptFixedOne = 0x10000;
constexpr int32_t kScriptSmallLimit = 32767;
constexpr int32_t kScriptFixedMin = static_cast<int32_t>(0x80000000);
// An index type of 32 bits that compares as an integer.
constexpr uint32_t kTypeScriptIndex32 = 0x39800;

TScriptNumber FromWide(int64_t v) {
    // The limits are symmetric, so -32768 arriving here becomes a double although 16.16 could hold
    // it.
    if (v >= -kScriptSmallLimit && v <= kScriptSmallLimit)
        return TScriptNumber::Fixed(static_cast<int32_t>(v * kScriptFixedOne));
    return TScriptNumber::Double(static_cast<double>(v));
}

// Takes a converted value into the slot, or throws when there is none.
void TakeConverted(TValue* slot, uint32_t type) {
    TValue* converted = nullptr;
    try {
        // Convert can fail in three ways: by throwing, by returning null or by answering another
        // type. The first is folded into the second here, so callers meet a single error for them.
        converted = slot->Convert(type);
    } catch (CException* x) {
        x->Release();
        converted = nullptr;
    }
    if (!converted || converted->Type() != type) {
        // No holder owns the converted value yet, so it has to be released by hand before the
        // throw.
        if (converted) converted->Release();
        ThrowError(kStatusBadParameter);
    }
    TempRef<TValue> hold(converted);
    slot->Set(converted, true);
}

bool IsIntegerType(uint32_t type) {
    switch (type) {
    case kTypeInt8:
    case kTypeUInt8:
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeInt32:
    case kTypeUInt32:
    case kTypeIndex:
    case kTypeScriptIndex32:
        return true;
    default:
        return false;
    }
}

// The payload is cut to the type's width before it is widened, so the sign comes from the right
// bit: a payload of 0xFFFF reads as -1 for kTypeInt16 and as 65535 for kTypeUInt16. The default
// case takes the low 32 bits as signed.
int64_t IntegerOf(const TValue& v) {
    const uintptr_t p = v.payload;
    switch (v.Type()) {
    case kTypeInt8:
        return static_cast<int8_t>(p);
    case kTypeUInt8:
        return static_cast<uint8_t>(p);
    case kTypeInt16:
        return static_cast<int16_t>(p);
    case kTypeUInt16:
        return static_cast<uint16_t>(p);
    case kTypeUInt32:
        return static_cast<uint32_t>(p);
    default:
        return static_cast<int32_t>(static_cast<uint32_t>(p));
    }
}

} // namespace

TScriptNumber ReadScriptNumber(TValue* slot) {
    const uint32_t type = slot->Type();
    switch (type) {
    case kTypeInt8:
    case kTypeUInt8:
    case kTypeInt16:
        // These three types cannot overflow the scaling: the lowest value, -32768, gives exactly
        // -2^31. kTypeUInt16 reaches 65535, so it goes through the range test of FromWide instead.
        return TScriptNumber::Fixed(static_cast<int32_t>(IntegerOf(*slot) * kScriptFixedOne));
    case kTypeUInt16:
    case kTypeInt32:
    case kTypeIndex:
    case kTypeUInt32:
        return FromWide(IntegerOf(*slot));
    case kTypeFixed:
        return TScriptNumber::Fixed(static_cast<int32_t>(static_cast<uint32_t>(slot->payload)));
    case kTypeDouble:
        return TScriptNumber::Double(slot->GetDouble());
    case kTypeCStr: {
        // The parsed number lives in a local value, so a conversion to double below replaces that
        // one and not the script's slot.
        TValue parsed;
        CStrToNumber(slot, &parsed, nullptr);
        if (parsed.Type() == kTypeFixed)
            return TScriptNumber::Fixed(
                static_cast<int32_t>(static_cast<uint32_t>(parsed.payload)));
        if (parsed.Type() != kTypeDouble) TakeConverted(&parsed, kTypeDouble);
        return TScriptNumber::Double(parsed.GetDouble());
    }
    default:
        TakeConverted(slot, kTypeDouble);
        return TScriptNumber::Double(slot->GetDouble());
    }
}

void SetScriptNumber(TValue* slot, const TScriptNumber& number) {
    if (number.fixed) {
        // Going through uint32_t keeps a negative raw value from sign-extending into a 64-bit
        // payload: -1 is stored as 0xFFFFFFFF.
        slot->Set(kTypeFixed, uintptr_t{static_cast<uint32_t>(number.raw)});
    } else {
        const double v = number.value;
        slot->Set(kTypeDouble, &v, sizeof v, false);
    }
}

TScriptNumber ScriptAdd(const TScriptNumber& a, const TScriptNumber& b) {
    if (a.fixed && b.fixed) {
        // The sum is formed in 64 bits so that it can be tested before narrowing. 32767.0 + 1.0 is
        // 0x7FFF0000 + 0x10000 = 0x80000000, which is over the limit and becomes the double
        // 32768.0.
        const int64_t sum = int64_t{a.raw} + b.raw;
        if (sum >= -0x7FFFFFFF && sum <= 0x7FFFFFFF)
            return TScriptNumber::Fixed(static_cast<int32_t>(sum));
    }
    return TScriptNumber::Double(a.AsDouble() + b.AsDouble());
}

TScriptNumber ScriptNegate(const TScriptNumber& a) {
    if (!a.fixed) return TScriptNumber::Double(-a.value);
    // The lowest raw value stands for -32768.0, and its negation has no 32-bit raw form.
    if (a.raw == kScriptFixedMin) return TScriptNumber::Double(32768.0);
    return TScriptNumber::Fixed(-a.raw);
}

TScriptNumber ScriptSubtract(const TScriptNumber& a, const TScriptNumber& b) {
    // A b of -32768.0 negates to a double, which makes the difference a double as well.
    return ScriptAdd(a, ScriptNegate(b));
}

TScriptNumber ScriptMultiply(const TScriptNumber& a, const TScriptNumber& b) {
    const auto asDouble = [&] { return TScriptNumber::Double(a.AsDouble() * b.AsDouble()); };
    // The lowest raw value is turned away here because std::abs has no defined result for it.
    if (!a.fixed || !b.fixed || a.raw == kScriptFixedMin || b.raw == kScriptFixedMin)
        return asDouble();
    const bool negative = (a.raw < 0) != (b.raw < 0);
    uint32_t x = static_cast<uint32_t>(std::abs(a.raw));
    uint32_t y = static_cast<uint32_t>(std::abs(b.raw));
    // Drop the fraction bits of the operands: the product is exact only when 16 of them go.
    if ((x & 0xFFFF) == 0) {
        x >>= 16;
    } else if ((y & 0xFFFF) == 0) {
        y >>= 16;
    } else {
        // With both low bytes nonzero the operands have at most 7 + 7 trailing zero bits, too few
        // for the 16 that must go.
        if ((x & 0xFF) != 0 && (y & 0xFF) != 0) return asDouble();
        // n counts the bits still to drop. For 1.5 * 0.5, x = 0x18000 and y = 0x8000 each lose 8
        // bits, leaving 0x180 * 0x80 = 0xC000, which is 0.75.
        int n = 16;
        if ((x & 0xFF) == 0) {
            x >>= 8;
            n = 8;
        }
        if ((y & 0xFF) == 0) {
            y >>= 8;
            n -= 8;
        }
        while (n > 0 && x != 0 && (x & 1) == 0) {
            --n;
            x >>= 1;
        }
        while (n > 0 && y != 0 && (y & 1) == 0) {
            --n;
            y >>= 1;
        }
        if (n > 0) return asDouble();
    }
    // Dividing the limit tests for overflow without causing it, and y > 0 guards that division.
    // For 200 * 200, x is 200 and y is 0xC80000; the limit divided by y is 163, so the product
    // becomes the double 40000.
    if (y > 0 && x > 0x7FFFFFFFu / y) return asDouble();
    const auto product = static_cast<int32_t>(x * y);
    return TScriptNumber::Fixed(negative ? -product : product);
}

TScriptNumber ScriptDivide(const TScriptNumber& a, const TScriptNumber& b) {
    // Quotients are doubles even for two fixed operands, so a zero divisor gives an infinity or
    // NaN rather than an integer division fault.
    return TScriptNumber::Double(a.AsDouble() / b.AsDouble());
}

TScriptNumber ScriptModulo(const TScriptNumber& a, const TScriptNumber& b) {
    if (a.fixed && b.fixed && b.raw != 0) {
        // The remainder takes the sign of the dividend; -2^31 mod -1 is 0.
        if (b.raw == -1) return TScriptNumber::Fixed(0);
        // Both operands carry the same scale, so the raw remainder is already 16.16: 7.5 mod 2 is
        // 0x78000 % 0x20000 = 0x18000, or 1.5.
        return TScriptNumber::Fixed(a.raw % b.raw);
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    if (y == 0.0) return TScriptNumber::Double(std::nan(""));
    double r = std::fmod(x, y);
    // fmod gives r the sign of x; adding y moves a nonzero remainder to the sign of the divisor.
    // For -5.5 mod 3, r is -2.5 and becomes 0.5.
    if (r != 0.0 && ((r < 0) != (y < 0))) r += y;
    return TScriptNumber::Double(r);
}

int32_t ReadScriptInt32(TValue* slot) {
    // An unsigned value above 0x7FFFFFFF wraps: 0xFFFFFFFF reads as -1.
    if (IsIntegerType(slot->Type())) return static_cast<int32_t>(IntegerOf(*slot));
    TakeConverted(slot, kTypeInt32);
    return static_cast<int32_t>(static_cast<uint32_t>(slot->payload));
}

bool CompareScriptNumbers(TValue* a, TValue* b, int* order) {
    struct TSide {
        bool fixed;
        // 64 bits hold the whole unsigned 32-bit range as well as an integer scaled to 16.16.
        int64_t v;
    };
    // Integers and fixed point are taken as they are; anything else, doubles included, is compared
    // as its kTypeInt32 conversion. The result stays out of the slot, and a failure leaves *order
    // unwritten.
    auto side = [](TValue* v, TSide* out) {
        if (IsIntegerType(v->Type())) {
            *out = {false, IntegerOf(*v)};
            return true;
        }
        if (v->Type() == kTypeFixed) {
            *out = {true, static_cast<int32_t>(static_cast<uint32_t>(v->payload))};
            return true;
        }
        TValue* converted = nullptr;
        try {
            converted = v->Convert(kTypeInt32);
        } catch (CException* x) {
            x->Release();
            return false;
        }
        if (!converted) return false;
        TempRef<TValue> hold(converted);
        if (converted->Type() != kTypeInt32) return false;
        *out = {false, static_cast<int32_t>(static_cast<uint32_t>(converted->payload))};
        return true;
    };
    TSide x{}, y{};
    if (!side(a, &x) || !side(b, &y)) return false;
    if (x.fixed != y.fixed) {
        // The references only name the two sides; x and y keep their places, so the sign of the
        // order still refers to a against b.
        TSide& integer = x.fixed ? y : x;
        TSide& fixed = x.fixed ? x : y;
        if (integer.v >= -32768 && integer.v <= 32767) {
            integer = {true, integer.v * kScriptFixedOne};
        } else {
            // The integer is too large to scale, so the fixed side is rounded to the nearest
            // integer instead: 32767.5 becomes 32768.
            fixed = {false, (fixed.v + 0x8000) >> 16};
        }
    }
    *order = x.v < y.v ? -1 : (x.v > y.v ? 1 : 0);
    return true;
}
