/*
 * Keeps one shared domain pointer, in which the value 1 marks an ended module and reads as null.
 */
#include "extensions/wordio97/module_entry.h"

namespace {

CDomain* gWord97Domain = nullptr;

} // namespace

CDomain* Word97ModuleDomain() {
    return gWord97Domain == kWord97DomainTerminated ? nullptr : gWord97Domain;
}

bool Word97ModuleEnded() {
    return gWord97Domain == kWord97DomainTerminated;
}

void SetWord97ModuleDomain(CDomain* domain) {
    gWord97Domain = domain;
}
