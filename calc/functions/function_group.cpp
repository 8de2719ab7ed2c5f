#include "calc/functions/function_group.h"

TClass CFunctionGroup::sClass(kCFunctionGroupClassTag, kCObjectClassTag, 0,
                              &CFunctionGroup::RegisterClass);

bool CFunctionGroup::GetFunctionDesc(uint32_t, TRuntimeFunctionDesc*) {
    return false;
}

bool CFunctionGroup::CheckSpecial(uintptr_t, int32_t, uint32_t, TSpecialParameter**) {
    return false;
}

bool CFunctionGroup::ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess*) {
    TRuntimeFunctionDesc desc;
    return GetFunctionDesc(*functionId, &desc);
}
