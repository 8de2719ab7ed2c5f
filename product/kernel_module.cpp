/*
 * Registers a maker for the program's module, which publishes itself in gKernelModule while it
 * lives and owns the draw-style service.
 */
#include "product/kernel_module.h"

#include "components/styles/std_draw_style_service.h"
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
    if (drawStyleService) drawStyleService->Release();
    // Another module made since may have taken the global; it is then left alone.
    if (gKernelModule == this) gKernelModule = nullptr;
}

int32_t CKernelModule::Initialize() {
    // A repeated call keeps the existing service.
    if (!drawStyleService) drawStyleService = new CStdDrawStyleService;
    return 0;
}
