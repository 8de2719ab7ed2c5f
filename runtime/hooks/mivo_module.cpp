/*
 * Supplies the answers a module gives when its class overrides nothing: no descriptor kind, no
 * parsed or converted reference, while comparison and text go through two installable functions,
 * null at first and shared by the modules.
 */
#include "runtime/hooks/mivo_module.h"

#include <cstring>

TClass CMivoModule::sClass(kCMivoModuleClassTag, kCObjectClassTag, 0, &CMivoModule::RegisterClass);

bool CMivoModule::SupportsDescriptorKind(uint32_t) {
    return false;
}

TReferenceDesc* CMivoModule::AnalyzeText(TStream*, const TAddress*, uint16_t, uint16_t, int32_t*) {
    return nullptr;
}

namespace {

TReferenceDescSize sDescSize = nullptr;

} // namespace

// Handing back the previous function lets a caller restore it later; null uninstalls.
TReferenceDescSize SetReferenceDescSize(TReferenceDescSize size) {
    const TReferenceDescSize was = sDescSize;
    sDescSize = size;
    return was;
}

bool CMivoModule::EqualDescriptors(const TReferenceDesc* a, const TReferenceDesc* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    if (!sDescSize) return false;
    // Two blocks that hold the same descriptor name the same thing.
    const int32_t size = sDescSize(a);
    // The size must be positive and the same on both sides before memcmp runs, so the comparison
    // stays within both blocks.
    return size > 0 && size == sDescSize(b) && std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

namespace {

TNullReferenceText sNullReferenceText = nullptr;

} // namespace

TNullReferenceText SetNullReferenceText(TNullReferenceText append) {
    const TNullReferenceText was = sNullReferenceText;
    sNullReferenceText = append;
    return was;
}

int32_t CMivoModule::CreateText(const TAddress*, TReferenceDesc*, uint16_t language, CStr* text) {
    if (!sNullReferenceText) return kStatusNotHandled;
    // A null text still answers 0, the same as when something was appended.
    if (text) sNullReferenceText(language, text);
    return 0;
}

TReferenceDesc* CMivoModule::ConvertToNewDescriptor(uint8_t, const void*, int32_t) {
    return nullptr;
}
