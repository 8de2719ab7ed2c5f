/*
 * Keeps the module's domain in one pointer that also tells its state: not started, running or
 * ended.
 */
#include "extensions/rtfio/module_entry.h"

namespace {

CDomain* gRtfDomain = nullptr;

} // namespace

CDomain* RtfModuleDomain() {
    // The terminated mark is no real address, so callers get null; RtfModuleEnded tells that case
    // apart.
    return gRtfDomain == kRtfDomainTerminated ? nullptr : gRtfDomain;
}

bool RtfModuleEnded() {
    return gRtfDomain == kRtfDomainTerminated;
}

void SetRtfModuleDomain(CDomain* domain) {
    gRtfDomain = domain;
}
