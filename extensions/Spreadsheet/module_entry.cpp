/*
 * Keeps the module's domain, storing it before the sheet windows are registered and replacing it
 * with the end marker after they are unregistered.
 */
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/open_sp_proxy.h"

namespace {

CDomain* gSpDomain = nullptr;

} // namespace

CDomain* SpModuleDomain() {
    return gSpDomain;
}

bool SpModuleEnded() {
    return gSpDomain == kSpDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gSpDomain = domain;
    RegisterSheetWindows();
    return domain;
}

void __QuibExtTerm() {
    UnregisterSheetWindows();
    gSpDomain = kSpDomainTerminated;
}
