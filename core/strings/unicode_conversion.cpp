#include "core/strings/unicode_conversion.h"

#include "platform/host/module_loader.h"

namespace {

constexpr const char* kUnicodeModuleName = "ICU";

TUnicodeConversionCreator sCreator = nullptr;
bool sLoadTried = false;

} // namespace

void RegisterUnicodeConversionCreator(TUnicodeConversionCreator creator) {
    sCreator = creator;
}

IUnicodeConversion* AcquireUnicodeConversion() {
    if (!sCreator && !sLoadTried) {
        sLoadTried = true;
        LoadExtensionModule(kUnicodeModuleName);
    }
    return sCreator ? sCreator() : nullptr;
}
