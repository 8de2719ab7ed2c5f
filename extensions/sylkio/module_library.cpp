// The loadable SYLK module: the library made of the module's object files and its two entry
// points. It exports no `ExtensionInitialize` and no `ExtensionTerminate`, which the extension
// manager treats as absent.
#include "extensions/sylkio/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetSylkModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetSylkModuleDomain(kSylkDomainTerminated);
}
