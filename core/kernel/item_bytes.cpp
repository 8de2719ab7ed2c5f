/*
 * Copies a storage item's bytes out under a lock, so the result stays usable after Unlock.
 */
#include "core/kernel/item_bytes.h"

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

std::vector<uint8_t> ItemBytes(const RItem& item) {
    std::vector<uint8_t> bytes;
    if (item.IsEmpty()) return bytes;
    const int32_t size = item.Size();
    if (size <= 0) return bytes;
    THandle handle;
    item.Lock(&handle, false);
    // Lock reads through the master pointer, so a null one is ruled out first.
    if (const uint8_t* p = handle.handle ? handle.Lock() : nullptr) bytes.assign(p, p + size);
    item.Unlock(&handle, false);
    return bytes;
}
