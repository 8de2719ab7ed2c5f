// A memory storage item holding the bytes, for layouts and readers that take their resource as
// an item (tests, benchmarks, fuzz targets).
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <cstring>

inline RItem MemoryItemOf(const uint8_t* bytes, size_t size) {
    RItem item;
    item.New(static_cast<int32_t>(size), 0);
    if (size) {
        THandle at;
        item.Lock(&at, true);
        std::memcpy(at.Lock(), bytes, size);
        item.Unlock(&at, true);
    }
    return item;
}
