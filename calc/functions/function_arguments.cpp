// The services with which function groups read their arguments from the interpreter's value
// stack and write their results.
#include "calc/functions/function_group.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_call.h"
#include "core/kernel/exception.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"

namespace {

constexpr double kDayPerSecond = 1.0 / 86400.0;

} // namespace

TScanValueInfo* CFunctionGroup::ScanSettings(CObject* object) {
    return CInterpreter::ScanSettings(object);
}

// Works on the stack element in place: the readers below call this first and only then look at
// `element->value`.
void CFunctionGroup::ForceValue(TVStackElement* element, CObject* object, uint32_t part) {
    CInterpreter::ProjectValue(object, part, element);
}

double CFunctionGroup::ReadTNum(TVStackElement* element, CObject* object, uint32_t part,
                                TScanValueInfo* settings) {
    ForceValue(element, object, part);
    return TArithmetic::ReadTNum(&element->value, settings);
}

int32_t CFunctionGroup::ReadIntNumber(TVStackElement* element, CObject* object, uint32_t part,
                                      TScanValueInfo* settings) {
    ForceValue(element, object, part);
    return TArithmetic::ReadIntNumber(&element->value, settings);
}

int32_t CFunctionGroup::IntOnlyNumber(TVStackElement* element, CObject* object, uint32_t part,
                                      TScanValueInfo* settings) {
    ForceValue(element, object, part);
    return TArithmetic::IntOnlyNumber(&element->value, settings);
}

bool CFunctionGroup::ReadBoolean(TVStackElement* element, CObject* object, uint32_t part,
                                 TScanValueInfo* settings) {
    ForceValue(element, object, part);
    return TArithmetic::ReadBoolean(&element->value, settings);
}

// Answers days. A value already of the date type is read directly; another is converted into a
// separate value, which is released here on the failing path as well as the good one, and the
// element keeps its own.
double CFunctionGroup::GetDateValue(TVStackElement* element, CObject* object, uint32_t part) {
    ForceValue(element, object, part);
    const TValue& v = element->value;
    if (v.Type() == kTypeDateTime) return DaysOf(v);
    TValue* converted = v.Convert(kTypeDateTime, object);
    if (!converted || converted->Type() != kTypeDateTime) {
        // Released before the throw, since nothing after ThrowError is reached.
        if (converted) converted->Release();
        ThrowError(kStatusCalcBadDateTime);
    }
    const double days = DaysOf(*converted);
    converted->Release();
    return days;
}

// Replaces a token in place by the calculated value of the object and part it names. Null and
// values of other types are left as they are; a token without an object, a calculation interface
// or a 32-bit part code becomes empty.
void CFunctionGroup::GetValueFromToken(TValue* value) {
    if (!value || value->Type() != kTypeToken) return;
    auto* token = static_cast<TToken*>(value);
    CObject* object = **token;
    TValue* code = token->PartCode();
    CCalcInterface* calc = object ? CCalculator::CalcInterface(object) : nullptr;
    if (!calc || !code || code->Type() != kTypeUInt32) {
        value->Set(kTypeEmpty, uintptr_t{0});
        return;
    }
    const auto part = static_cast<uint32_t>(code->payload);
    // The result goes to a local first, because `value` is still the token from which the object
    // and the part code were taken.
    TValue calculated;
    calc->GetCalcValue(part, &calculated, nullptr, 0);
    value->Set(&calculated, true);
}

// The check comes before the store, so if it throws, `value` keeps what it held.
void CFunctionGroup::SetTNumValue(TValue* value, double number) {
    TArithmetic::CheckMathErr(number);
    value->Set(kTypeDouble, &number, sizeof number, false);
}

// Integers are stored as doubles, so numeric results have one type whichever of the two setters
// wrote them.
void CFunctionGroup::SetIntValue(TValue* value, int32_t number) {
    const double d = number;
    value->Set(kTypeDouble, &d, sizeof d, false);
}

void CFunctionGroup::SetTimePointValue(TValue* value, double days) {
    value->Set(kTypeDateTime, &days, sizeof days, false);
}

// Holds days just as a time point does; the value type alone tells a span from a point.
void CFunctionGroup::SetTimeSpanValue(TValue* value, double days) {
    value->Set(kTypeDuration, &days, sizeof days, false);
}

// Seconds are scaled to days: 21600 seconds become a quarter of a day, 0.25.
void CFunctionGroup::SetTimePointSeconds(TValue* value, uint32_t seconds) {
    SetTimePointValue(value, seconds * kDayPerSecond);
}
