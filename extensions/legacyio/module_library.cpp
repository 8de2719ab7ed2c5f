// The loadable version-3 import module: the library made of the module's object files, with its
// entry points (`__QuibExtInit`, `__QuibExtTerm`). It exports no `ExtensionInitialize` and no
// `ExtensionTerminate`, which the extension manager treats as absent.
#include "extensions/legacyio/module_entry.h"

CDomain* __QuibExtInit(CDomain* domain) {
    SetLegacyModuleDomain(domain);
    return domain;
}

VL_EXTENSION_ENTRY void __QuibExtTerm();
void __QuibExtTerm() {
    SetLegacyModuleDomain(kLegacyDomainTerminated);
}
