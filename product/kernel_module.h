// CKernelModule: the program's own module, made at start-up from the program's module list like
// the extensions' modules. The application holds it (and its one global) until quit-down.
#pragma once

#include "runtime/hooks/mivo_module.h"

#include <cstdint>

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
    // The standard draw-style service comes with the graphics area; nothing to make yet: 0.
    int32_t Initialize() override { return 0; }
};

// The program's module while it lives (not counted), or null.
extern CKernelModule* gKernelModule;
