#include "calc/functions/function_group.h"

#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"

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

void CFunctionGroup::StdFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, CObject*,
                                     uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}

void CFunctionGroup::ExtFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, int,
                                     TExtFunctionCallPB*, CObject*, uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}
