#include "extensions/Chartwork/module_entry.h"

namespace {

CDomain* gCgDomain = nullptr;

} // namespace

CDomain* CgModuleDomain() {
    return gCgDomain;
}

bool CgModuleEnded() {
    return gCgDomain == kCgDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gCgDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gCgDomain = kCgDomainTerminated;
}
