/*
 * Gives the base answers of a module that takes no part in reference descriptors: it supports no
 * kind and reads, converts or writes none.
 */
#include "runtime/mivo_module.h"

TClass CMivoModule::sClass(kCMivoModuleClassTag, kCObjectClassTag, 0, &CMivoModule::RegisterClass);

bool CMivoModule::SupportsDescriptorKind(uint32_t) {
    return false;
}

TReferenceDesc* CMivoModule::AnalyzeText(TStream*, const TAddress*, uint16_t, uint16_t, int32_t*) {
    return nullptr;
}

bool CMivoModule::EqualDescriptors(const TReferenceDesc* a, const TReferenceDesc* b) {
    // Identity alone counts: separate blocks with equal bytes differ, and two nulls are not equal.
    return a && a == b;
}

int32_t CMivoModule::CreateText(const TAddress*, TReferenceDesc*, uint16_t, CStr*) {
    return kStatusNotHandled;
}

TReferenceDesc* CMivoModule::ConvertToNewDescriptor(uint8_t, const void*, int32_t) {
    return nullptr;
}
