/*
 * Holds one domain pointer for the whole module, going from null to the started domain to the
 * terminated mark, and looks the module's strings up in it. Nothing here locks or counts the
 * pointer.
 */
#include "extensions/Chartwork/module_entry.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"

namespace {

CDomain* gCgDomain = nullptr;

} // namespace

CDomain* CgModuleDomain() {
    return gCgDomain;
}

bool CgModuleEnded() {
    return gCgDomain == kCgDomainTerminated;
}

CStr* CgNewModuleString(int16_t list, int32_t item) {
    try {
        // Once the module has ended the pointer is the mark 1, not an object, so null goes to the
        // lookup instead.
        return NewResGetConstString(list, item, CgModuleEnded() ? nullptr : CgModuleDomain());
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

CDomain* CgStartModule(CDomain* domain) {
    gCgDomain = domain;
    return domain;
}

void CgEndModule() {
    gCgDomain = kCgDomainTerminated;
}
