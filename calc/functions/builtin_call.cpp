/*
 * Gives the function families one way to read arguments and write results. The readers of
 * TBuiltinCall hand the argument to CFunctionGroup together with the formula's object and part,
 * and the setters store into the call's result element. The free functions work on plain values,
 * for families that walk lists or look at a value's type themselves.
 */
#include "calc/functions/builtin_call.h"

#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

namespace {

// Lists inside lists are walked this deep; deeper ones are not a formula's.
constexpr int kMaxListDepth = 16;

// A token is resolved into a local copy, and the walk goes on with that at the same depth. The
// visitor may therefore get a pointer to a value that is gone after the walk, and must not keep
// it. Empty values are visited too; a null pointer is skipped.
void Walk(const TValue* value, const std::function<void(const TValue*)>& visit, int depth) {
    if (!value) return;
    if (value->Type() == kTypeToken) {
        TValue resolved(*value);
        CFunctionGroup::GetValueFromToken(&resolved);
        return Walk(&resolved, visit, depth);
    }
    if (value->IsEmpty() || value->Kind() != kKindList) return visit(value);
    // The outermost list has depth 0, so 16 levels of lists are walked and a list at the
    // seventeenth raises the error.
    if (depth >= kMaxListDepth) ThrowError(kStatusCalcWrongValue);
    TValueListIterator it(value, false);
    TValue* element = nullptr;
    while (it.PlusPlus(&element))
        Walk(element, visit, depth + 1);
}

} // namespace

void ForEachValue(const TValue* value, const std::function<void(const TValue*)>& visit) {
    Walk(value, visit, 0);
}

CMivoDocument* MivoDocumentOf(CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    return document && document->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                             : nullptr;
}

// The payload is used as the address of an eight-byte double. A missing payload or a smaller size
// gives 0, not an error.
double DaysOf(const TValue& value) {
    double days = 0;
    if (value.payload && value.size >= static_cast<int16_t>(sizeof days))
        std::memcpy(&days, reinterpret_cast<const void*>(value.payload), sizeof days);
    return days;
}

bool AsNumber(const TValue* value, TScanValueInfo* scan, double* number) {
    if (!value || value->IsEmpty()) return false;
    return TArithmetic::WantNumber(value, number, scan);
}

std::u16string TextOf(const TValue* value, TScanValueInfo* scan) {
    if (!value || value->IsEmpty()) return {};
    return CInterpreter::TextOfValue(value, scan);
}

// Tests the argument as it stands, without forcing it, so a token counts as present even if its
// value should turn out empty.
bool TBuiltinCall::Has(int i) const {
    return i < count && !args[i].value.IsEmpty();
}

// Like the other readers except Text, it raises an error for an argument the call does not have,
// so optional arguments are to be tested with Has first.
double TBuiltinCall::Number(int i) const {
    if (i >= count) ThrowError(kStatusCalcWrongValue);
    return CFunctionGroup::ReadTNum(&args[i], object, part, scan);
}

int32_t TBuiltinCall::Integer(int i) const {
    if (i >= count) ThrowError(kStatusCalcWrongValue);
    return CFunctionGroup::ReadIntNumber(&args[i], object, part, scan);
}

int32_t TBuiltinCall::WholeNumber(int i) const {
    if (i >= count) ThrowError(kStatusCalcWrongValue);
    return CFunctionGroup::IntOnlyNumber(&args[i], object, part, scan);
}

bool TBuiltinCall::Boolean(int i) const {
    if (i >= count) ThrowError(kStatusCalcWrongValue);
    return CFunctionGroup::ReadBoolean(&args[i], object, part, scan);
}

double TBuiltinCall::Date(int i) const {
    if (i >= count) ThrowError(kStatusCalcWrongValue);
    return CFunctionGroup::GetDateValue(&args[i], object, part);
}

std::u16string TBuiltinCall::Text(int i) const {
    if (i >= count) return {};
    CFunctionGroup::ForceValue(&args[i], object, part);
    // An error value carries its status code in the payload. It is raised again here, so that the
    // error is not turned into text.
    if (args[i].value.Type() == kKindError)
        ThrowError(static_cast<int32_t>(static_cast<uint32_t>(args[i].value.payload)));
    return TextOf(&args[i].value, scan);
}

void TBuiltinCall::SetNumber(double number) const {
    // The check comes before the store, so a number it rejects does not reach the result.
    TArithmetic::CheckMathErr(number);
    result->SetNumber(kTypeDouble, number);
}

void TBuiltinCall::SetTimePoint(double days) const {
    TArithmetic::CheckMathErr(days);
    result->SetNumber(kTypeDateTime, days);
}

void TBuiltinCall::SetTimeSpan(double days) const {
    TArithmetic::CheckMathErr(days);
    result->SetNumber(kTypeDuration, days);
}

void TBuiltinCall::SetText(const std::u16string& text) const {
    result->value.Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
}

void TBuiltinCall::SetString(const std::u16string& text) const {
    // Create takes the length in bytes, two for each UTF-16 unit.
    CStr* s = CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
    result->value.Set(s, kTypeCStr);
    s->Release();
}

void TBuiltinCall::SetEmpty() const {
    result->value.Set(kTypeEmpty, uintptr_t{0});
}
