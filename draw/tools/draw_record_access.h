// Reading and writing the fields of a held object record. The record is a byte block: fields
// are copied, never reached through a cast.
#pragma once

#include "core/kernel/handle.h"
#include "draw/tools/draw_object.h"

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
