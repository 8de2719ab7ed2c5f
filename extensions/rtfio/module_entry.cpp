#include "extensions/rtfio/module_entry.h"

namespace {

CDomain* gRtfDomain = nullptr;

} // namespace

CDomain* RtfModuleDomain() {
    return gRtfDomain == kRtfDomainTerminated ? nullptr : gRtfDomain;
}

bool RtfModuleEnded() {
    return gRtfDomain == kRtfDomainTerminated;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gRtfDomain = domain;
    return domain;
}

void __QuibExtTerm() {
    gRtfDomain = kRtfDomainTerminated;
}
