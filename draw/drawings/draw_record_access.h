// Reading and writing the fields of a held object record. The record is a byte block: fields
// are copied, never reached through a cast.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"

#include <cstddef>
#include <cstring>

namespace drawrec {

inline TDrawObjHeader Header(THandle* handle) {
    TDrawObjHeader h;
    std::memcpy(&h, handle->Lock(), sizeof h);
    return h;
}

inline uint32_t Flags(THandle* handle) {
    uint32_t flags;
    std::memcpy(&flags, handle->Lock(), 4);
    return flags;
}

inline void PutFlags(THandle* handle, uint32_t flags) {
    std::memcpy(handle->Lock(), &flags, 4);
}

template <typename T>
T FieldAt(THandle* handle, size_t offset) {
    T v;
    std::memcpy(&v, handle->Lock() + offset, sizeof v);
    return v;
}

template <typename T>
void PutFieldAt(THandle* handle, size_t offset, const T& v) {
    std::memcpy(handle->Lock() + offset, &v, sizeof v);
}

} // namespace drawrec

// Holds the record of a drawing's object for a scope. A record shorter than `leastBytes` is
// refused (kStatusBadDrawRecord) and not held.
class THeldDrawRecord {
public:
    THeldDrawRecord(CDrawContents* contents, int32_t index, bool forChange, uint32_t leastBytes = 0)
        : contents(contents), index(index), forChange(forChange) {
        contents->GetObjectData(index, &handle, &size, forChange);
        if (size < leastBytes) {
            contents->ReleaseObjectData(index, &handle, forChange);
            ThrowError(kStatusBadDrawRecord);
        }
    }
    ~THeldDrawRecord() { contents->ReleaseObjectData(index, &handle, forChange); }
    THeldDrawRecord(const THeldDrawRecord&) = delete;
    THeldDrawRecord& operator=(const THeldDrawRecord&) = delete;

    THandle handle;
    uint32_t size = 0;

private:
    CDrawContents* contents;
    int32_t index;
    bool forChange;
};
