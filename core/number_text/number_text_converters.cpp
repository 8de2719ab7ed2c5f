// The converters of numbers into text: fixed-point and double values written in the general
// number format.
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"

namespace {

void GeneralFormatString(const TValue* source, TValue* destination) {
    CStr* str = TDecimalRecord::NumberToGeneralFormat(source, nullptr, nullptr, 0);
    destination->Set(str, 0);
    str->Release();
}

void FixedToString(const TValue* source, TValue* destination, uint32_t) {
    GeneralFormatString(source, destination);
}

void DoubleToString(const TValue* source, TValue* destination, uint32_t) {
    GeneralFormatString(source, destination);
}

TConverterRegistrator sConverters[] = {
    {kTypeFixed, kTypeCStr, &FixedToString},
    {kTypeFixed, kKindText, &FixedToString},
    {kTypeDouble, kTypeCStr, &DoubleToString},
    {kTypeDouble, kKindText, &DoubleToString},
};

} // namespace
