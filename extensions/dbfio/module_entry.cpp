#include "extensions/dbfio/module_entry.h"

namespace {

CDomain* gDbfDomain = nullptr;

} // namespace

CDomain* DbfModuleDomain() {
    return gDbfDomain == kDbfDomainTerminated ? nullptr : gDbfDomain;
}

bool DbfModuleEnded() {
    return gDbfDomain == kDbfDomainTerminated;
}

void SetDbfModuleDomain(CDomain* domain) {
    gDbfDomain = domain;
}
