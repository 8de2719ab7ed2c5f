/*
 * Keeps the module's domain pointer, with a special value for an ended module that XlsModuleDomain
 * reports as null.
 */
#include "extensions/xlsio/module_entry.h"

namespace {

CDomain* gXlsDomain = nullptr;

} // namespace

CDomain* XlsModuleDomain() {
    return gXlsDomain == kXlsDomainTerminated ? nullptr : gXlsDomain;
}

bool XlsModuleEnded() {
    return gXlsDomain == kXlsDomainTerminated;
}

void SetXlsModuleDomain(CDomain* domain) {
    gXlsDomain = domain;
}
