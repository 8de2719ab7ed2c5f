// The texts of the arithmetic errors, and error values written as text.
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

namespace {

constexpr uint32_t kArithErrorBase = 0x800B8808;
constexpr uint32_t kErrorIndexMask = 0x7F;
constexpr int32_t kGeneralErrorEntry = 1;

// An error value's text: the text of its error code.
void ErrorValueToStr(const TValue* source, TValue* destination, uint32_t) {
    CStr* text = TArithmetic::ErrorToText(
        static_cast<int32_t>(static_cast<uint32_t>(source->payload)), nullptr);
    destination->Set(text, 0);
    text->Release();
}

TConverterRegistrator sErrorValueToStr(kKindError, kTypeCStr, &ErrorValueToStr);

} // namespace

// The list is read on each call: error texts are asked for rarely, and a list kept across
// calls would outlive the resources of an extension or a language that was unloaded.
CStr* TArithmetic::ErrorToText(int32_t code, CStr* into) {
    CStr* text = into ? into : new CStr;
    try {
        TStringList list(kStrListArithmeticErrors, nullptr);
        const uint32_t n = (static_cast<uint32_t>(code) >> 4) & kErrorIndexMask;
        int32_t entry = kGeneralErrorEntry;
        if (n >= 1 && static_cast<int32_t>(n) < list.Count() &&
            static_cast<uint32_t>(code) == (kArithErrorBase | (n << 4)))
            entry = static_cast<int32_t>(n) + 1;
        list.GetString(entry, text);
    } catch (...) {
        if (!into) text->Release();
        throw;
    }
    return text;
}
