#include "pictures/png/png_conversion_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/png/png_conversion.h"

#include <algorithm>
#include <cstring>

namespace Sorvex {

TPNGConversionStream::TPNGConversionStream(TStream* png, uint16_t flags, uint8_t flag,
                                           int32_t bytesPerRow, int32_t height)
    : TStream(TNoBuffer{}), source(png), transformations(flags), creationFlag(flag),
      rowBytes(bytesPerRow), rows(height) {
    if (!source) ThrowError(kStatusMissing);
    if (rowBytes < 0 || rows < 0) ThrowError(kStatusBadParameter);
    total = int64_t(rowBytes) * rows;
    if (total > kStreamNoLimit) ThrowError(kStatusBadParameter);
    source->SetPos(0);
    this->flags = static_cast<uint16_t>(this->flags | kStreamSequential | kStreamMayRewind);
    // The whole picture in the buffer when it is not too large and the memory is there; else
    // one row.
    const int32_t oneRow = std::max(rowBytes, 1);
    if (total <= kPNGPixelBufferLimit) {
        try {
            SetBufferSize(std::max(static_cast<int32_t>(total), oneRow));
        } catch (CException* e) {
            if (!e->IsA(kCMemoryExceptionClassTag)) throw;
            e->Release();
            SetBufferSize(oneRow);
        }
    } else {
        SetBufferSize(oneRow);
    }
    source->AddRef(); // last: a constructor that throws holds nothing
}

TPNGConversionStream::~TPNGConversionStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    if (converter) converter->Release();
    Free(held);
    source->Release();
}

void TPNGConversionStream::Restart() {
    if (converter) converter->Release();
    converter = nullptr;
    delivered = 0;
    heldSize = 0;
    heldStart = 0;
}

void TPNGConversionStream::EnsureConverter() {
    if (converter) return;
    auto* made = new XPNGBitmapConversion(source, nullptr, creationFlag);
    try {
        made->AddFlags(transformations);
        // The rows must be the ones the stream was sized for.
        XPNGBitmap* bitmap = made->Bitmap();
        if (bitmap->RowBytes() != rowBytes || bitmap->Height() != rows) ThrowError(kPNGError);
        interlaced = bitmap->Passes() > 1;
    } catch (...) {
        made->Release();
        throw;
    }
    converter = made;
}

void TPNGConversionStream::DecodeRows(int64_t count, uint8_t* destination) {
    converter->Bitmap()->ReadRows(count, destination);
}

const uint8_t* TPNGConversionStream::Held(int64_t* available) {
    if (heldSize <= 0 || delivered < heldStart || delivered >= heldStart + heldSize) return nullptr;
    *available = heldStart + heldSize - delivered;
    return held + (delivered - heldStart);
}

int32_t TPNGConversionStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0 || position >= total) return 0;
    // A read at the start, or behind what was delivered, decodes the picture again.
    if (position < delivered || (position == 0 && delivered > 0)) Restart();
    auto* out = static_cast<uint8_t*>(destination);
    const int64_t end = std::min<int64_t>(int64_t(position) + count, total);
    try {
        EnsureConverter();
        while (delivered < end) {
            // Bytes before the position asked for are decoded and passed over.
            const bool skipping = delivered < position;
            const int64_t want = (skipping ? position : end) - delivered;
            uint8_t* to = skipping ? nullptr : out + (delivered - position);
            int64_t available = 0;
            if (const uint8_t* from = Held(&available)) {
                const int64_t n = std::min(want, available);
                if (to) std::memcpy(to, from, size_t(n));
                delivered += n;
                continue;
            }
            if (interlaced) {
                // All passes run over all rows: the picture is decoded whole, into the
                // destination when that takes it whole.
                if (delivered == 0 && to && want == total) {
                    DecodeRows(total, to);
                    delivered = total;
                    continue;
                }
                if (!held) held = static_cast<uint8_t*>(Malloc(uint32_t(total), kAllocThrow));
                DecodeRows(total, held);
                heldStart = 0;
                heldSize = total;
                continue;
            }
            const int64_t wholeRows = want / rowBytes;
            if (to && wholeRows > 0) {
                DecodeRows(wholeRows * rowBytes, to);
                delivered += wholeRows * rowBytes;
                continue;
            }
            // A row delivered in part, or passed over.
            if (!held) held = static_cast<uint8_t*>(Malloc(uint32_t(rowBytes), kAllocThrow));
            DecodeRows(rowBytes, held);
            heldStart = delivered;
            heldSize = rowBytes;
        }
    } catch (...) {
        // The decoder is left somewhere inside the picture: the next read starts it over.
        Restart();
        throw;
    }
    return static_cast<int32_t>(end - position);
}

} // namespace Sorvex
