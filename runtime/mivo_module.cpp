#include "runtime/mivo_module.h"

TClass CMivoModule::sClass(kCMivoModuleClassTag, kCObjectClassTag, 0, &CMivoModule::RegisterClass);

bool CMivoModule::SupportsDescriptorKind(uint32_t) {
    return false;
}

TReferenceDesc* CMivoModule::AnalyzeText(TStream*, const TAddress*, uint16_t, uint16_t, int32_t*) {
    return nullptr;
}
