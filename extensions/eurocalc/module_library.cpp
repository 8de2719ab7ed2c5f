// The loadable euro extension: the library made of the extension's object files and its entry
// points. Once every module is loaded its functions join the program's function groups (under
// the category its resources name); they leave again when the extension ends, while its code is
// still there.
#include "extensions/eurocalc/euro_group.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetEurocalcModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetEurocalcModuleDomain(nullptr);
}

void ExtensionInitialize() {
    InstallEuroFunctions();
}

void ExtensionTerminate() {
    UninstallEuroFunctions();
}
