/*
 * Keeps the domain pointer that setter and getter share.
 */
#include "extensions/wordio95/module_entry.h"

namespace {

CDomain* gWord6Domain = nullptr;

} // namespace

CDomain* Word6ModuleDomain() {
    // Callers must never dereference the end marker.
    return gWord6Domain == kWord6DomainTerminated ? nullptr : gWord6Domain;
}

void SetWord6ModuleDomain(CDomain* domain) {
    gWord6Domain = domain;
}
