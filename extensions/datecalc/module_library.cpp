// The loadable date extension: the library made of the extension's object files and its entry
// points. Once every module is loaded its calendar functions join the program's function
// groups; they leave again when the extension ends, while its code is still there.
#include "extensions/datecalc/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetDatecalcModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetDatecalcModuleDomain(nullptr);
}

void ExtensionInitialize() {
    InstallCalendarFunctions();
}

void ExtensionTerminate() {
    UninstallCalendarFunctions();
}
