#include "product/kernel_module.h"

#include "core/kernel/constructor_list.h"

CKernelModule* gKernelModule = nullptr;

TClass CKernelModule::sClass(kCKernelModuleClassTag, kCMivoModuleClassTag, 0,
                             &CKernelModule::RegisterClass);

namespace {

CObject* MakeKernelModule() {
    return new CKernelModule;
}

} // namespace

void CKernelModule::RegisterClass() {
    RegisterMaker(kKernelModuleConstructor, &MakeKernelModule);
}

CKernelModule::CKernelModule() : CMivoModule(0) {
    gKernelModule = this;
}

CKernelModule::~CKernelModule() {
    if (gKernelModule == this) gKernelModule = nullptr;
}
