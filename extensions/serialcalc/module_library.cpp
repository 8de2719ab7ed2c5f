// The loadable serial-number extension: the library made of the extension's object files and
// its entry points. Once every module is loaded its functions join the program's function
// groups; they leave again when the extension ends, while its code is still there.
#include "extensions/serialcalc/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetSerialcalcModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetSerialcalcModuleDomain(nullptr);
}

void ExtensionInitialize() {
    InstallSerialNumberFunctions();
}

void ExtensionTerminate() {
    UninstallSerialNumberFunctions();
}
