// Writing bytes into a list's storage item in place, for the appends that skip the general
// way's locks: the one home of that write and of its change mark.
#pragma once

#include "core/kernel/storage_item.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes `n` bytes (zeros for null `bytes`) at `at` in the item's data: a memory item's bytes
// directly (neither a lock nor a change mark concerns them), any other under the pointer form
// of a lock for writing, marked written as the general way's unlock marks it. False when the
// record has no pointer form: nothing is written, and the caller goes the general way.
inline bool WriteItemBytes(Sorvex::IItemRecord* record, ptrdiff_t at, const void* bytes, size_t n) {
    auto put = [&](uint8_t* data) {
        if (bytes)
            std::memcpy(data + at, bytes, n);
        else
            std::memset(data + at, 0, n);
    };
    if (auto* in = static_cast<uint8_t*>(record->DataInPlace())) {
        put(in);
        return true;
    }
    auto* data = static_cast<uint8_t*>(record->LockPtr(true));
    if (!data) {
        record->UnlockPtr(false);
        return false;
    }
    put(data);
    record->Touch();
    record->UnlockPtr(true);
    return true;
}
