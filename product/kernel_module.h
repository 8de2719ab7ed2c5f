// CKernelModule: the program's own module, made at start-up from the program's module list like
// the extensions' modules. The application holds it (and its one global) until quit-down.
#pragma once

#include "runtime/hooks/mivo_module.h"

#include <cstdint>

class CStdDrawStyleService;

constexpr uint32_t kCKernelModuleClassTag = 0x1457842;
// The constructor id the program's 'MoDe' resource names.
constexpr uint32_t kKernelModuleConstructor = 0x1457816;

class CKernelModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CKernelModule();
    ~CKernelModule() override;
    // Makes the standard draw-style service, which the module keeps while it lives: 0.
    int32_t Initialize() override;
    // The standard draw-style service (not counted for the caller), null before Initialize.
    CStdDrawStyleService* DrawStyleService() const { return drawStyleService; }

private:
    CStdDrawStyleService* drawStyleService = nullptr;
};

// The program's module while it lives (not counted), or null.
extern CKernelModule* gKernelModule;
