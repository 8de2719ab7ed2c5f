/*
 * Keeps the module's domain pointer and reads resources through it; the terminated marker is no
 * real address, so LegacyModuleDomain turns it into null before anyone can use it.
 */
#include "extensions/legacyio/module_entry.h"

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <algorithm>

namespace {

CDomain* gLegacyDomain = nullptr;

} // namespace

CDomain* LegacyModuleDomain() {
    return gLegacyDomain == kLegacyDomainTerminated ? nullptr : gLegacyDomain;
}

bool LegacyModuleEnded() {
    return gLegacyDomain == kLegacyDomainTerminated;
}

void SetLegacyModuleDomain(CDomain* domain) {
    gLegacyDomain = domain;
}

std::vector<uint8_t> ModuleResource(uint32_t type, int16_t id) {
    std::vector<uint8_t> bytes;
    CDomain* domain = LegacyModuleDomain();
    if (!domain) return bytes;
    RItem item(type, id, domain);
    if (item.IsEmpty()) return bytes;
    THandle h;
    item.Lock(&h, false);
    const auto* data = static_cast<const uint8_t*>(h.Lock());
    // Copied while the handle is locked, so the result doesn't depend on the item afterwards.
    if (data) bytes.assign(data, data + std::max(item.Size(), 0));
    item.Unlock(&h, false);
    return bytes;
}
