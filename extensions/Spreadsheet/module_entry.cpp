#include "extensions/Spreadsheet/module_entry.h"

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
    return domain;
}

void __QuibExtTerm() {
    gSpDomain = kSpDomainTerminated;
}
