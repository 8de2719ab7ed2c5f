#include "extensions/sylkio/module_entry.h"

namespace {

CDomain* gSylkDomain = nullptr;

} // namespace

CDomain* SylkModuleDomain() {
    return gSylkDomain == kSylkDomainTerminated ? nullptr : gSylkDomain;
}

bool SylkModuleEnded() {
    return gSylkDomain == kSylkDomainTerminated;
}

void SetSylkModuleDomain(CDomain* domain) {
    gSylkDomain = domain;
}
