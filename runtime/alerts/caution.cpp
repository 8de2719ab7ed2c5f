/*
 * Reads one numbered caution out of a resource by stepping over size-prefixed entries to the one
 * asked for. Load keeps the resource's data locked while Read walks the raw bytes, so Read fills
 * the caution's own members before the lock ends.
 */
#include "runtime/alerts/caution.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstring>

namespace {

int16_t Int16At(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint16_t UInt16At(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

bool TCaution::Read(const uint8_t* bytes, int32_t size, int32_t n) {
    if (!bytes || size < 2 || n < 1) return false;
    const int16_t count = Int16At(bytes);
    if (n > count) return false;
    int32_t at = 2;
    // Entries start after the two-byte count: with sizes 20 and 30 the second lies at 22. Each
    // size is checked before `at` moves by it, so the walk goes forward and never passes the end.
    for (int32_t i = 1;; ++i) {
        if (size - at < kCautionEntryHeader) ThrowError(kStatusDamagedCaution);
        const int16_t entrySize = Int16At(bytes + at);
        if (entrySize < kCautionEntryHeader || entrySize > size - at)
            ThrowError(kStatusDamagedCaution);
        if (i < n) {
            at += entrySize;
            continue;
        }
        flags = UInt16At(bytes + at + 2);
        const auto encoding = static_cast<int16_t>(UInt16At(bytes + at + 4));
        // The three texts lie inside the entry: each is read against what is left of it.
        const int32_t end = at + entrySize;
        THandle cursor(const_cast<uint8_t*>(bytes));
        cursor.offset = at + kCautionEntryHeader;
        for (CStr* s : {&text, &firstButton, &secondButton})
            s->Unflatten(&cursor, end - cursor.offset, encoding, 0);
        return true;
    }
}

bool TCaution::Load(int16_t list, int32_t n, CDomain* domain) {
    RItem item(kResTypeCaution, list, domain);
    if (item.IsEmpty()) return false;
    const int32_t size = item.Size();
    THandle data;
    item.Lock(&data, false);
    bool found = false;
    try {
        found = Read(data.Lock(), size, n);
    } catch (...) {
        // The lock is given back on a throw too, a damaged entry included.
        item.Unlock(&data, false);
        throw;
    }
    item.Unlock(&data, false);
    return found;
}
