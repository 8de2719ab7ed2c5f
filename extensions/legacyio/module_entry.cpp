#include "extensions/legacyio/module_entry.h"

namespace {

CDomain* gLegacyDomain = nullptr;

} // namespace

CDomain* LegacyModuleDomain() {
    return gLegacyDomain == kLegacyDomainTerminated ? nullptr : gLegacyDomain;
}

bool LegacyModuleEnded() {
    return gLegacyDomain == kLegacyDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gLegacyDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gLegacyDomain = kLegacyDomainTerminated;
}
