// The bytes of one resource of a module's resource file as the build compiled it, for tests
// that read a module's tables without loading the module.
#pragma once

#include "core/kernel/exception.h"
#include "desktop/resources/resource_file.h"

#include <cstdint>
#include <memory>
#include <vector>

// Empty when the file or the resource is missing, or the file cannot be read.
inline std::vector<uint8_t> ResourceFileBytes(const char* path, uint32_t type, int16_t id) {
    auto file = std::make_shared<TResFile>();
    if (!file->Open(path)) return {};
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
