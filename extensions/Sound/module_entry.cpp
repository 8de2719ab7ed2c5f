#include "extensions/Sound/module_entry.h"

namespace {

CDomain* gSndDomain = nullptr;

} // namespace

CDomain* SndModuleDomain() {
    return gSndDomain == kSndDomainTerminated ? nullptr : gSndDomain;
}

bool SndModuleEnded() {
    return gSndDomain == kSndDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gSndDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gSndDomain = kSndDomainTerminated;
}
