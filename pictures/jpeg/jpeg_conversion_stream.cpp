#include "pictures/jpeg/jpeg_conversion_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_conversion.h"

#include <algorithm>
#include <cstring>

namespace Sorvex {

TJPEGConversionStream::TJPEGConversionStream(TStream* jpeg, int32_t pictureKind, uint8_t flag,
                                             int32_t bytesPerRow, uint32_t height)
    : TStream(TNoBuffer{}), source(jpeg), kind(pictureKind), creationFlag(flag),
      rowBytes(bytesPerRow), rows(height) {
    if (!source) ThrowError(kStatusMissing);
    if (rowBytes < 0) ThrowError(kStatusBadParameter);
    total = int64_t(rowBytes) * rows;
    if (total > kStreamNoLimit) ThrowError(kStatusBadParameter);
    source->SetPos(0);
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    // The whole picture in the buffer when it is not too large and the memory is there; else
    // one row.
    const int32_t oneRow = std::max(rowBytes, 1);
    if (total <= kJPEGPixelBufferLimit) {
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

TJPEGConversionStream::~TJPEGConversionStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    if (converter) converter->Release();
    Free(held);
    source->Release();
}

void TJPEGConversionStream::Restart() {
    if (converter) converter->Release();
    converter = nullptr;
    delivered = 0;
    heldSize = 0;
    heldStart = 0;
}

void TJPEGConversionStream::EnsureConverter() {
    if (converter) return;
    auto* made = new XJPEGBitmapConversion(source, nullptr, creationFlag);
    try {
        made->SetColorModel(kind, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        // The rows must be the ones the stream was sized for.
        XJPEGBitmap* bitmap = made->Bitmap();
        if (bitmap->RowBytes() != rowBytes || uint32_t(bitmap->Height()) != uint64_t(rows))
            ThrowError(kJPEGError);
    } catch (...) {
        made->Release();
        throw;
    }
    converter = made;
}

int32_t TJPEGConversionStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0 || position >= total) return 0;
    // A read at the start, or behind what was delivered, decodes the picture again.
    if (position < delivered || (position == 0 && delivered > 0)) Restart();
    auto* out = static_cast<uint8_t*>(destination);
    const int64_t end = std::min<int64_t>(int64_t(position) + count, total);
    try {
        EnsureConverter();
        XJPEGBitmap* bitmap = converter->Bitmap();
        while (delivered < end) {
            // Bytes before the position asked for are decoded and passed over.
            const bool skipping = delivered < position;
            const int64_t want = (skipping ? position : end) - delivered;
            uint8_t* to = skipping ? nullptr : out + (delivered - position);
            if (heldSize > 0 && delivered >= heldStart && delivered < heldStart + heldSize) {
                const int64_t n = std::min(want, heldStart + heldSize - delivered);
                if (to) std::memcpy(to, held + (delivered - heldStart), size_t(n));
                delivered += n;
                continue;
            }
            const int64_t wholeRows = want / rowBytes;
            if (to && wholeRows > 0) {
                bitmap->ReadRows(wholeRows * rowBytes, to);
                delivered += wholeRows * rowBytes;
                continue;
            }
            // A row delivered in part, or passed over.
            if (!held) held = static_cast<uint8_t*>(Malloc(uint32_t(rowBytes), kAllocThrow));
            bitmap->ReadRows(rowBytes, held);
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
