/*
 * One pointer holds the module's state: null before the start, then the given domain, then an end
 * marker that BtModuleDomain reports as null.
 */
#include "extensions/Button/module_entry.h"

namespace {

CDomain* gBtDomain = nullptr;

} // namespace

CDomain* BtModuleDomain() {
    return gBtDomain == kBtDomainTerminated ? nullptr : gBtDomain;
}

bool BtModuleEnded() {
    return gBtDomain == kBtDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gBtDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gBtDomain = kBtDomainTerminated;
}
