// The resources of the Word 97 module's resource file as the build compiled it, for the tests
// that read the module's tables and string lists without loading the module.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "desktop/resources/resource_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Word97Fixture {

// The bytes of a resource; empty when the file or the resource is missing.
inline std::vector<uint8_t> BuiltResource(uint32_t type, int16_t id) {
    auto file = std::make_shared<TResFile>();
    if (!file->Open(VORLANO_WORD97_RESOURCE_FILE)) return {};
    TResFileEntry entry(0, nullptr, file);
    try {
        entry.ReadHeader();
        const TResEntry* found = entry.Find(type, id);
        if (!found) return {};
        const uint8_t* bytes = file->At(found->offset);
        return std::vector<uint8_t>(bytes, bytes + found->size);
    } catch (CException* e) {
        e->Release();
        return {};
    }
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
