// The loadable RTF module: the library made of the module's object files and its two entry
// points, kept out of those files so that programs linking them beside another module's files
// get one pair. It exports no `ExtensionInitialize` and no `ExtensionTerminate`, which the
// extension manager treats as absent.
#include "extensions/rtfio/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetRtfModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetRtfModuleDomain(kRtfDomainTerminated);
}
