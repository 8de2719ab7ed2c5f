/*
 * Keeps the domain given at initialisation for lookups such as string lists, and swaps in an end
 * marker at termination.
 */
#include "extensions/Picture/module_entry.h"

namespace {

CDomain* gPictDomain = nullptr;

} // namespace

CDomain* PictModuleDomain() {
    return gPictDomain;
}

bool PictModuleEnded() {
    return gPictDomain == kPictDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gPictDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gPictDomain = kPictDomainTerminated;
}
