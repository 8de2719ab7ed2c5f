// Helpers of the TIFF tests: streams from and to byte vectors, and the error a call throws.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "pictures/tiff/tiff_directory.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tiff_test {

using Bytes = std::vector<uint8_t>;

// The whole stream's bytes; the position is kept.
inline Bytes Contents(TStream* s) {
    const int32_t position = s->GetPos();
    Bytes out(size_t(s->EoF()));
    s->SetPos(0);
    s->Read(int32_t(out.size()), out.data());
    s->SetPos(position);
    return out;
}

// A read-only stream over the bytes (which must outlive it).
inline TStream* Over(const Bytes& bytes) {
    return new TPtrStream(static_cast<const void*>(bytes.data()), int32_t(bytes.size()));
}

struct Thrown {
    int32_t code = 0; // 0: nothing thrown
    int tag = -1;     // the tag of a directory error, -1 for other errors
};

// Runs the call and answers the status it threw (a CErrorException's or CTIFFDirException's).
inline Thrown ThrownBy(const std::function<void()>& call) {
    Thrown t;
    try {
        call();
    } catch (CException* e) {
        if (e->IsA(kCTIFFDirExceptionClassTag)) {
            auto* d = static_cast<CTIFFDirException*>(e);
            t.code = d->ErrorCode();
            t.tag = d->Tag();
        } else if (e->IsA(kCErrorExceptionClassTag)) {
            t.code = static_cast<CErrorException*>(e)->ErrorCode();
        } else {
            t.code = -1;
        }
        e->Release();
    }
    return t;
}

// Builders of hand-made files, in either byte order.
struct FileBuilder {
    bool big = false;
    Bytes bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        if (big) {
            U8(uint8_t(v >> 8));
            U8(uint8_t(v));
        } else {
            U8(uint8_t(v));
            U8(uint8_t(v >> 8));
        }
    }
    void U32(uint32_t v) {
        if (big) {
            U16(uint16_t(v >> 16));
            U16(uint16_t(v));
        } else {
            U16(uint16_t(v));
            U16(uint16_t(v >> 16));
        }
    }
    void Header(uint32_t firstDirectory) {
        U16(big ? 0x4D4D : 0x4949);
        U16(42);
        U32(firstDirectory);
    }
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        U16(tag);
        U16(type);
        U32(count);
        U32(value);
    }
};

} // namespace tiff_test
