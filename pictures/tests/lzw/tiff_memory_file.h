// A TIFF file in memory for libtiff's client interface, so that tests and benchmarks exchange
// strips with libtiff without touching the disk.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tiff_memory {

struct MemoryFile {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;
};

inline tsize_t Read(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const toff_t left = f->bytes.size() - std::min<toff_t>(f->pos, f->bytes.size());
    const toff_t n = std::min<toff_t>(toff_t(size), left);
    std::memcpy(buffer, f->bytes.data() + f->pos, size_t(n));
    f->pos += n;
    return tsize_t(n);
}

inline tsize_t Write(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos + toff_t(size) > f->bytes.size()) f->bytes.resize(size_t(f->pos + toff_t(size)));
    std::memcpy(f->bytes.data() + f->pos, buffer, size_t(size));
    f->pos += toff_t(size);
    return size;
}

inline toff_t Seek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    f->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size()) + offset;
    return f->pos;
}

inline int Close(thandle_t) {
    return 0;
}

inline toff_t Size(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}

inline int Map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

inline void Unmap(thandle_t, tdata_t, toff_t) {}

// Opens the file from its start with libtiff ("r" or "w").
inline TIFF* Open(MemoryFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("memory", mode, &f, &Read, &Write, &Seek, &Close, &Size, &Map, &Unmap);
}

// Sets the fields of a one-strip, 8-bit grey picture coded with LZW.
inline void SetGreyLZWFields(TIFF* t, uint32_t width, uint32_t height) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
}

} // namespace tiff_memory
