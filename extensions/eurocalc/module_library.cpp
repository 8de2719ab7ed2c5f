// The loadable euro extension: the library made of the extension's object files and its entry
// points. Once every module is loaded its functions join the program's function groups; they
// leave again when the extension ends, while its code is still there. It has no resources of
// its own to look up beyond its module descriptor.
#include "extensions/eurocalc/euro_group.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    return domain;
}

void __QuibExtTerm() {}

void ExtensionInitialize() {
    InstallEuroFunctions();
}

void ExtensionTerminate() {
    UninstallEuroFunctions();
}
