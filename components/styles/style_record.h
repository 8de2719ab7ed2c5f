// Single properties of a style's own record (the differences from its base), read and written
// the same way by every kind of style.
#pragma once

#include "components/styles/style.h"
#include "core/dictionaries/tagged_access.h"

#include <cstdint>
#include <cstring>

// The property under `tag` when the record holds it with exactly the type and size of `T`;
// false, leaving `out` as it was, otherwise.
template <class T>
bool ReadOwn(Sorvex::ITaggedAccess* own, uint32_t tag, uint32_t type, T* out) {
    T v{};
    if (!own || own->GetTypedData(tag, type, &v, sizeof v) != static_cast<int32_t>(sizeof v))
        return false;
    *out = v;
    return true;
}

// Writes `n` bytes under the tag, or removes the element when they equal `baseBytes` (null:
// always written). kStatusPropertyRefused without a record.
inline int32_t StoreOrRemove(Sorvex::ITaggedAccess* record, uint32_t tag, uint32_t type,
                             const void* bytes, uint32_t n, const void* baseBytes) {
    if (!record) return kStatusPropertyRefused;
    if (baseBytes && std::memcmp(bytes, baseBytes, n) == 0)
        return record->Remove(tag) ? kStatusStyleChanged : 0;
    return record->SetTypedData(tag, type, bytes, n);
}

// The list may move its storage while entries come and go: the record lets go of its element
// for the scope and takes it again afterwards.
class TRecordDetached {
public:
    explicit TRecordDetached(Sorvex::ITaggedAccess* record) : record(record) {
        if (record) record->Detach(true);
    }
    ~TRecordDetached() {
        if (record) record->Detach(false);
    }
    TRecordDetached(const TRecordDetached&) = delete;
    TRecordDetached& operator=(const TRecordDetached&) = delete;

private:
    Sorvex::ITaggedAccess* record;
};
