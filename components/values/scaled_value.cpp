/*
 * Gives percentages and measure values their behaviour through two manager functions, each a
 * switch over operation codes that works on an untyped block and answers handled or not handled.
 * Operations a manager doesn't take itself go on to the fixed or the default large type's manager.
 * Amounts and fractions travel as 16.16 numbers, so most input first passes through AsFixed or
 * PercentOfNumber. A change to a measure value reads the stored record into a local copy, alters
 * the copy, and writes it back only when it differs. Status codes for a change travel in the
 * record's result: negative refuses, zero means nothing changed.
 */
#include "components/values/scaled_value.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/number_text/decimal_record.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Both number formatters in SendPercentText get this, so large and small percentages follow the
// same setting.
constexpr int kPercentTextPlaces = 4;

// Takes 64-bit operands so that callers can pass signed 32-bit payloads and wider amounts alike
// without wrapping.
uint32_t Order(int64_t a, int64_t b) {
    return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

// A double into a 32-bit whole number after scaling; false when it does not fit.
bool ScaledRound(double x, double factor, int32_t* out) {
    // Adding a half and flooring sends halves upward: 2.5 becomes 3 and -2.5 becomes -2. The range
    // test comes after rounding, because a cast of an out-of-range double is undefined; NaN and
    // infinity fail there too, and the output stays untouched.
    const double scaled = std::floor(x * factor + 0.5);
    if (!std::isfinite(scaled) || scaled > INT32_MAX || scaled < INT32_MIN) return false;
    *out = static_cast<int32_t>(scaled);
    return true;
}

// A double's payload is a pointer to its data, so a null payload means there is nothing to read.
// DoubleOf doesn't test this itself and must be called only after this check.
bool IsDouble(const TSimpleValue* v) {
    return v->typeId == kTypeDouble && v->payload;
}

double DoubleOf(const TSimpleValue* v) {
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
    return d;
}

// A value as 16.16 fixed: a double scaled and rounded, a percentage or fixed as it is, other
// values through their conversion. False when it cannot be one.
bool AsFixed(const TSimpleValue* v, CObject* context, int32_t* out) {
    if (IsDouble(v)) return ScaledRound(DoubleOf(v), 65536.0, out);
    // Both types keep a 16.16 number directly in the payload, so fixed 0.5 and 50 % are the same
    // bits, 0x8000, and need no scaling.
    if (v->typeId == kTypeFixed || v->typeId == kTypePercentage) {
        *out = static_cast<int32_t>(static_cast<uint32_t>(v->payload));
        return true;
    }
    if (v->typeId == kTypeEmpty) return false;
    // A conversion that throws counts as "cannot be one" here. The handler releases the exception
    // it caught and returns false, so callers can answer with their own status.
    try {
        TempRef<TValue> fixed(static_cast<const TValue*>(v)->Convert(kTypeFixed, context));
        // The conversion may hand back null or a value of another type; only a real fixed value
        // has a payload that can be read as 16.16.
        if (!fixed || fixed->Type() != kTypeFixed) return false;
        *out = static_cast<int32_t>(static_cast<uint32_t>(fixed->payload));
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// A plain number given to a percentage: a fixed number of percent divided by 100, any other
// number (a double first) times 655.36.
bool PercentOfNumber(const TSimpleValue* v, CObject* context, int32_t* out) {
    if (v->typeId == kTypePercentage) {
        *out = static_cast<int32_t>(static_cast<uint32_t>(v->payload));
        return true;
    }
    // Here 50 means 50 %, while AsFixed would read it as 5000 %. Fixed 50.0 is 3276800, and a
    // hundredth of that is 32768, or 0x8000. The double 50.0 times 655.36 gives the same 32768.
    if (v->typeId == kTypeFixed) {
        const int32_t f = static_cast<int32_t>(static_cast<uint32_t>(v->payload));
        return ScaledRound(f / 100.0, 1.0, out);
    }
    if (IsDouble(v)) return ScaledRound(DoubleOf(v), 655.36, out);
    int32_t fixed = 0;
    if (!AsFixed(v, context, &fixed)) return false;
    return ScaledRound(fixed / 100.0, 1.0, out);
}

// A block without a receiver is accepted and the text is dropped.
void SendText(const TValueTextBlock* b, const CStr& text) {
    if (b->send) b->send(b->data, text);
}

// The text of a fraction: "^0%" with the percentage.
void SendPercentText(const TValueTextBlock* b, int32_t fraction) {
    CStr number;
    // Multiplying by 100 in 64 bits turns the fraction into a 16.16 percentage: 0x8000 gives
    // 3276800, which is 50.0. A fraction of 400.0 gives 2621440000, too big for 32 bits, so it is
    // formatted as the double 40000 instead.
    const int64_t percent = static_cast<int64_t>(fraction) * 100;
    if (percent >= INT32_MIN && percent <= INT32_MAX)
        TDecimalRecord::FixedToGeneral(static_cast<int32_t>(percent), kPercentTextPlaces, &number,
                                       nullptr, 0);
    else
        TDecimalRecord::TNumToGeneral(fraction / 655.36, kPercentTextPlaces, false, &number,
                                      nullptr, 0);
    CStr text;
    ResGetString(kTextPercentPattern, kText2ValueTexts, nullptr, &text);
    // If the pattern comes back empty, the bare number is sent, without a percent sign.
    if (text.IsEmpty())
        text = number;
    else
        text.ReplaceParam(&number, 0);
    SendText(b, text);
}

uint32_t PercentageManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindMeasureNumber;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        // Only two percentages are compared here. The payload casts to signed 32 bits make
        // negative fractions sort below positive ones.
        if (b->second->typeId != kTypePercentage) return FixedTypeManager(operation, block);
        return CompareAnswer(operation, b,
                             Order(static_cast<int32_t>(b->first->payload),
                                   static_cast<int32_t>(b->second->payload)));
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        int32_t fixed = 0;
        // The number is taken over as a fraction, so 1.0 becomes 100 %. This differs from a plain
        // number in a change, where 1 means 1 %.
        if (!b->source || !AsFixed(b->source, b->context, &fixed)) return kManagerNotHandled;
        b->destination->Set(kTypePercentage, static_cast<uint32_t>(fixed));
        return kManagerHandled;
    }
    case kOpText: {
        auto* b = static_cast<TValueTextBlock*>(block);
        SendPercentText(b, static_cast<int32_t>(b->value->payload));
        return kManagerHandled;
    }
    case kOpChangeValue: {
        auto* r = static_cast<TValueChangeRecord*>(block);
        int32_t fraction = 0;
        // The input kind picks the scale. Text "50%" arrives as the double 0.5 with the percentage
        // kind and is scaled by 65536; text "50" arrives as 50.0 with the measure-number kind and
        // goes through PercentOfNumber. Both end as 0x8000.
        if (r->inputKind == kText2ValuePlain || r->inputKind == kTypePercentage) {
            if (!AsFixed(r->input, r->context, &fraction)) {
                // A refusal still answers handled. Not handled would make
                // TText2ValueReg::ChangeValue ignore this result and try its general conversion.
                r->result = kStatusPercentNotFixed;
                return kManagerHandled;
            }
        } else if (r->inputKind == kKindMeasureNumber) {
            if (!PercentOfNumber(r->input, r->context, &fraction)) {
                r->result = kStatusPercentNotFixed;
                return kManagerHandled;
            }
        } else {
            r->result = kStatusUnusableInput;
            return kManagerHandled;
        }
        TValue* d = r->destination;
        if (d->Type() == kTypePercentage && static_cast<int32_t>(d->payload) == fraction) {
            r->result = 0;
            return kManagerHandled;
        }
        d->Set(kTypePercentage, static_cast<uint32_t>(fraction));
        r->result = kStatusValueChanged;
        return kManagerHandled;
    }
    default:
        return FixedTypeManager(operation, block);
    }
}

const TTypeRegistrator sPercentageType(kTypePercentage, &PercentageManager);

// The downcast is unchecked, so v must point to a full TValue.
void WriteMeasure(TSimpleValue* v, const TMeasureValue& record) {
    static_cast<TValue*>(v)->Set(kTypeMeasureValue, &record, sizeof record, false);
}

// The amount that compares against a plain number: the amount, the amount times the fraction,
// or all of it.
int64_t EffectiveAmount(const TMeasureValue& s) {
    // The absolute amount is the base of the percentage: 200.0 at 0x8000 compares as 100.0.
    // Automatic compares as 1.0, the same number as 100 %.
    if (s.choice == kMeasureRelative) return FixedProduct(s.absolute, s.relative);
    if (s.choice == kMeasureAutomatic) return 0x10000;
    return s.absolute;
}

uint32_t CompareMeasure(int32_t operation, TCompareBlock* b) {
    TMeasureValue mine;
    if (!ReadMeasureValue(*b->first, &mine)) return DefaultLargeTypeManager(operation, b);
    const TSimpleValue* other = b->second;
    if (other->typeId == kTypeFixed)
        return CompareAnswer(operation, b,
                             Order(EffectiveAmount(mine), static_cast<int32_t>(other->payload)));
    if (other->typeId == kTypePercentage) {
        // An absolute amount has no fraction to set against a percentage, so the comparison is
        // declined. Automatic stands for 100 %.
        if (mine.choice == kMeasureAbsolute) return kManagerNotHandled;
        const int32_t f = mine.choice == kMeasureAutomatic ? 0x10000 : mine.relative;
        return CompareAnswer(operation, b, Order(f, static_cast<int32_t>(other->payload)));
    }
    TMeasureValue theirs;
    if (other->typeId == kTypeMeasureValue && ReadMeasureValue(*other, &theirs)) {
        // Amounts in different modes or unrelated types have no order. An equality test still gets
        // a definite "not equal" through the less answer, while an ordering is declined.
        if (theirs.choice != mine.choice ||
            (theirs.absoluteType != mine.absoluteType && theirs.absoluteType != mine.relativeType))
            return operation == kOpEqual ? CompareAnswer(operation, b, kCompareLess)
                                         : kManagerNotHandled;
        // Only the fractions count here: 50 % of 100 and 50 % of 200 compare equal.
        if (mine.choice == kMeasureRelative)
            return CompareAnswer(operation, b, Order(mine.relative, theirs.relative));
        return CompareAnswer(operation, b, Order(mine.absolute, theirs.absolute));
    }
    return kManagerNotHandled;
}

// A plain number given to a scaled value as its absolute amount: the absolute type's manager
// reads it as a number of its own (typed, or handed over as the record says), else the number
// becomes the type as it is.
int32_t AbsoluteOfNumber(const TValueChangeRecord* r, uint32_t absoluteType, int32_t* out) {
    TValue amount(absoluteType, 0u);
    TValueChangeRecord inner{absoluteType,       &amount, r->context, r->options, r->input,
                             kKindMeasureNumber, 0};
    // The type's manager is asked only when its amount sits inline in 32 bits and isn't an array,
    // because the result is read straight from the payload.
    if ((absoluteType & (kTypeStorageMask | kTypeArrayBit)) == kTypeStored32 &&
        amount.Kind() == kKindMeasureNumber &&
        amount.Manager()(kOpChangeValue, &inner) != kManagerNotHandled) {
        if (inner.result < 0) return inner.result;
        // The manager works on a temporary and could leave it as another type; its payload would
        // then not be an amount of the absolute type.
        if (amount.Type() != absoluteType) return -1;
        *out = static_cast<int32_t>(static_cast<uint32_t>(amount.payload));
        return inner.result;
    }
    // ChangeFixed runs the general change on a fresh value of the type, and turns exceptions into
    // a negative status.
    return TText2ValueReg::ChangeFixed(static_cast<const TValue*>(r->input), absoluteType,
                                       r->context, out);
}

// Applies a change record to a scaled value.
int32_t ChangeMeasure(TValueChangeRecord* r) {
    TMeasureValue s;
    if (r->destination->Type() != kTypeMeasureValue || !ReadMeasureValue(*r->destination, &s))
        return kStatusNotAScaledValue;
    const TSimpleValue* in = r->input;
    TMeasureValue next = s;
    enum { kNone, kAbsolute, kPercent, kAutomatic } change = kNone;
    int32_t number = 0;
    TMeasureValue from;
    if (in->typeId == kTypeMeasureValue && ReadMeasureValue(*in, &from)) {
        // The mode number is also its bit position: relative is 1, and 1 << 1 is 2, the bit that
        // allows it. A whole measure value is taken only if this one permits its mode.
        const uint8_t bit = static_cast<uint8_t>(1u << (from.choice & 0x3));
        if (from.choice < kMeasureAbsolute || from.choice > kMeasureAutomatic || !(s.kind & bit))
            return kStatusUnusableInput;
        // The first 18 bytes cover every field except the allowed modes at the end, which are the
        // destination's own and must not count as a difference.
        if (std::memcmp(&from, &s, 18) == 0) return 0;
        // Everything but the modes this value allows.
        next.absolute = from.absolute;
        next.absoluteType = from.absoluteType;
        next.relativeType = from.relativeType;
        next.relative = from.relative;
        next.choice = from.choice;
        WriteMeasure(r->destination, next);
        return kStatusValueChanged;
    }
    // The input's own type is tried before the kind named in the record, so a typed amount or
    // percentage keeps its meaning whatever the caller says about it.
    if (in->typeId != kTypeEmpty &&
        (in->typeId == s.absoluteType || in->typeId == s.relativeType)) {
        change = kAbsolute;
        number = static_cast<int32_t>(static_cast<uint32_t>(in->payload));
    } else if (in->typeId == kTypePercentage) {
        change = kPercent;
        number = static_cast<int32_t>(static_cast<uint32_t>(in->payload));
    } else if (in->typeId == kTypeAutomatic) {
        change = kAutomatic;
    } else if (in->typeId != kTypeEmpty &&
               TTypeRegistrator::TypeKind(in->typeId) == kKindMeasureNumber) {
        // A measure number of some other type is refused, so its raw number is never taken for an
        // amount in this value's unit.
        return kStatusUnusableInput;
    } else if (r->inputKind == kText2ValuePlain || r->inputKind == s.relativeType) {
        change = kAbsolute;
        if (!AsFixed(in, r->context, &number)) return kStatusUnusableInput;
    } else if (r->inputKind == kTypePercentage) {
        change = kPercent;
        if (!AsFixed(in, r->context, &number)) return kStatusUnusableInput;
    } else if (r->inputKind == kKindMeasureNumber) {
        // A bare number has no unit, so the current mode decides. Typing 50 into a relative value
        // gives 50 %; in an absolute value, or an automatic one that allows absolute, it becomes
        // an amount.
        const bool absolute =
            (s.choice == kMeasureAutomatic && (s.kind & kMeasureAllowsAbsolute)) ||
            s.choice == kMeasureAbsolute;
        if (absolute) {
            change = kAbsolute;
            // The absolute type reads the number in its own unit.
            const int32_t status = s.absoluteType ? AbsoluteOfNumber(r, s.absoluteType, &number)
                                                  : (AsFixed(in, r->context, &number) ? 0 : -1);
            if (status < 0) return kStatusUnusableInput;
        } else {
            change = kPercent;
            if (!PercentOfNumber(in, r->context, &number)) return kStatusUnusableInput;
        }
    } else if (r->inputKind == kTypeAutomatic) {
        change = kAutomatic;
    } else {
        return kStatusUnusableInput;
    }
    // Each mode must be allowed by the kind bits. Only the field of the new mode is replaced, so
    // going from 12.0 to 50 % keeps 12.0 as the stored absolute amount.
    switch (change) {
    case kAbsolute:
        if (!(s.kind & kMeasureAllowsAbsolute)) return kStatusAbsoluteNotAllowed;
        next.choice = kMeasureAbsolute;
        next.absolute = number;
        break;
    case kPercent:
        if (!(s.kind & kMeasureAllowsRelative)) return kStatusPercentNotAllowed;
        next.choice = kMeasureRelative;
        next.relative = number;
        break;
    case kAutomatic:
        if (!(s.kind & kMeasureAllowsAutomatic)) return kStatusAutomaticNotAllowed;
        next.choice = kMeasureAutomatic;
        break;
    case kNone:
        return kStatusUnusableInput;
    }
    // The record is 20 bytes with no padding, so comparing bytes is the same as comparing fields.
    if (std::memcmp(&next, &s, sizeof next) == 0) return 0;
    WriteMeasure(r->destination, next);
    return kStatusValueChanged;
}

uint32_t MeasureValueManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindMeasureNumber;
    case kOpCompare:
    case kOpEqual:
        return CompareMeasure(operation, static_cast<TCompareBlock*>(block));
    case kOpPromote: {
        // Asked of the type itself (no scaled value yet): a new value of the absolute type.
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->source && b->source->typeId == kTypeMeasureValue)
            return DefaultLargeTypeManager(operation, block);
        if (!b->target) return kManagerNotHandled;
        MakeMeasureValue(b->destination, b->target);
        return kManagerHandled;
    }
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        TMeasureValue s;
        if ((b->target != kTypeFixed && b->target != kTypeArithmetic && b->target != 0) ||
            !ReadMeasureValue(*b->source, &s))
            return DefaultLargeTypeManager(operation, block);
        // The allowed modes choose the number, not the current one: kind 7 gives the absolute
        // amount even while the choice is relative, and kind 2 gives the fraction.
        const int32_t f = (s.kind & kMeasureAllowsAbsolute) ? s.absolute : s.relative;
        b->destination->Set(kTypeFixed, static_cast<uint32_t>(f));
        return kManagerHandled;
    }
    case kOpChangeBy: {
        auto* b = static_cast<TChangeBlock*>(block);
        TMeasureValue s;
        if (!ReadMeasureValue(*b->value, &s)) ThrowError(kStatusNoChangeBy);
        // A missing or empty amount counts as a step up; otherwise its boolean gives the
        // direction.
        const bool up = !b->amount || b->amount->IsEmpty() || b->amount->GetBoolean();
        const int64_t step = up ? 1 : -1;
        if (s.choice == kMeasureRelative) {
            // The sum is made in 64 bits so that the range test sees the true value. One step up
            // from 100 % is 0x10000 + 0x2000 = 0x12000, or 112.5 %. An absolute amount moves by
            // 1.0 instead.
            const int64_t f = s.relative + step * kScaledPercentStep;
            if (f < INT32_MIN || f > INT32_MAX) ThrowError(kStatusNoChangeBy);
            s.relative = static_cast<int32_t>(f);
        } else {
            const int64_t a = s.absolute + step * 0x10000;
            if (a < INT32_MIN || a > INT32_MAX) ThrowError(kStatusNoChangeBy);
            s.absolute = static_cast<int32_t>(a);
        }
        WriteMeasure(b->value, s);
        return kManagerHandled;
    }
    case kOpText: {
        auto* b = static_cast<TValueTextBlock*>(block);
        TMeasureValue s;
        if (!ReadMeasureValue(*b->value, &s)) return kManagerNotHandled;
        if (s.choice == kMeasureAutomatic) {
            CStr word;
            ResGetString(kTextAutomaticWord, kText2ValueTexts, nullptr, &word);
            SendText(b, word);
        } else if (s.choice == kMeasureRelative) {
            SendPercentText(b, s.relative);
        } else {
            // The amount is wrapped as a value of its own type so that this type's manager words
            // it, unit included if it has one. A record without a type falls back to fixed.
            TValue amount(s.absoluteType ? s.absoluteType : kTypeFixed,
                          static_cast<uintptr_t>(static_cast<uint32_t>(s.absolute)));
            // Passing on the caller's receiver lets the inner manager send its text straight
            // there; the plain number below is sent only if it declines.
            TValueTextBlock inner{&amount, b->context, b->format, b->send, b->data};
            if (amount.Manager()(kOpText, &inner) == kManagerNotHandled) {
                CStr number;
                TDecimalRecord::FixedToGeneral(s.absolute, kPercentTextPlaces, &number, nullptr, 0);
                SendText(b, number);
            }
        }
        return kManagerHandled;
    }
    case kOpChangeValue: {
        auto* r = static_cast<TValueChangeRecord*>(block);
        r->result = ChangeMeasure(r);
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

const TTypeRegistrator sMeasureValueType(kTypeMeasureValue, &MeasureValueManager);

} // namespace

int32_t FixedProduct(int32_t a, int32_t b) {
    const int64_t p = static_cast<int64_t>(a) * b;
    // Adding or subtracting half before a division that truncates toward zero rounds halves away
    // from zero: raw 1 times 0x8000 gives 1, and raw -1 gives -1. Results beyond 32 bits are
    // clamped, so 32767.0 times 2.0 gives INT32_MAX.
    const int64_t r = (p >= 0 ? p + 0x8000 : p - 0x8000) / 0x10000;
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(r);
}

void MakeMeasureValue(TValue* out, uint32_t absoluteType) {
    TMeasureValue record;
    record.absoluteType = absoluteType;
    // A new value departs from the struct's defaults, which are 100 % and only two modes: it
    // starts at 0 % with automatic allowed as well.
    record.relative = 0;
    record.kind = kMeasureAllowsAll;
    WriteMeasure(out, record);
}

bool ReadMeasureValue(const TSimpleValue& value, TMeasureValue* out) {
    // A block shorter than the record is refused before the copy reads from it. On failure the
    // output keeps what it held, so callers must test the answer first.
    if (value.typeId != kTypeMeasureValue || !value.payload ||
        value.size < static_cast<int16_t>(sizeof(TMeasureValue)))
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), sizeof *out);
    return true;
}
