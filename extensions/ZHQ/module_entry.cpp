/*
 * Keeps the module's domain as a plain pointer, taking no ownership.
 */
#include "extensions/ZHQ/module_entry.h"

namespace {

CDomain* gDomain = nullptr;

} // namespace

CDomain* ZHQModuleDomain() {
    return gDomain;
}

void SetZHQModuleDomain(CDomain* domain) {
    gDomain = domain;
}
