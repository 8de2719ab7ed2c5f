/*
 * Keeps the module's domain in one static pointer that __QuibExtInit sets and __QuibExtTerm
 * replaces with a marker; SndModuleDomain turns the marker into null, so callers never receive it
 * as a pointer.
 */
#include "extensions/Sound/module_entry.h"

#include "extensions/Sound/view/sound_view.h"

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
    // The icon's pictures go with the module's resources.
    CSoundView::ForgetIconModel();
    gSndDomain = kSndDomainTerminated;
}
