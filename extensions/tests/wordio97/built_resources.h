// The resources of the Word 97 module's resource file as the build compiled it, for the tests
// that read the module's tables and string lists without loading the module.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "extensions/tests/resource_file_bytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Word97Fixture {

// The bytes of a resource; empty when the file or the resource is missing.
inline std::vector<uint8_t> BuiltResource(uint32_t type, int16_t id) {
    return ResourceFileBytes(VORLANO_WORD97_RESOURCE_FILE, type, id);
}

// The same resource in a memory item (empty when missing), as a string list reads it.
inline RItem BuiltResourceItem(uint32_t type, int16_t id) {
    RItem item;
    const std::vector<uint8_t> bytes = BuiltResource(type, id);
    if (bytes.empty()) return item;
    item.New(int32_t(bytes.size()), 0);
    THandle h;
    item.Lock(&h, true);
    std::memcpy(h.Lock(), bytes.data(), bytes.size());
    item.Unlock(&h, true);
    return item;
}

} // namespace Word97Fixture
