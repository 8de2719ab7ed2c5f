// The check the picture fuzz targets run on a bitmap's pixel stream: read whole, then again from
// the start in pieces of a size the input picks; both readings must give the same bytes.
#pragma once

#include "core/kernel/stream.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>
#include <vector>

// Pictures whose rows take more than `maxBytes` are not read.
inline void CheckPixelStream(Sorvex::IBitmap* bitmap, uint8_t pick, int64_t maxBytes) {
    if (int64_t(bitmap->RowBytes()) * bitmap->Height() > maxBytes) return;
    TStream* pixels = bitmap->AcquirePixelStream();
    if (!pixels) return;
    try {
        // The rows, as many as there are: converter streams know no length of their own.
        std::vector<uint8_t> whole(static_cast<size_t>(int64_t(bitmap->RowBytes()) *
                                                        bitmap->Height()));
        whole.resize(static_cast<size_t>(
            pixels->ReadMax(static_cast<int32_t>(whole.size()), whole.data())));
        // Straight at the stream's medium: from position 0 it decodes again, in pieces that
        // end inside rows.
        std::vector<uint8_t> pieces(whole.size());
        const int32_t piece = 1 + pick % 61;
        for (int32_t at = 0; at < int32_t(pieces.size());) {
            const int32_t n = pixels->BSRead(piece, at, pieces.data() + at);
            if (n <= 0) __builtin_trap();
            at += n;
        }
        if (whole != pieces) __builtin_trap();
    } catch (...) {
        pixels->Release();
        throw;
    }
    pixels->Release();
}
