/*
 * Supplies the decoded-rows stream with rows from a conversion that it makes, reads and releases
 * on the base class's request. The conversion is made without a crop, so rows arrive whole.
 */
#include "pictures/jpeg/jpeg_conversion_stream.h"

#include "core/kernel/exception.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_conversion.h"

namespace Sorvex {

TJPEGConversionStream::TJPEGConversionStream(TStream* jpeg, int32_t pictureKind, uint8_t flag,
                                             int32_t bytesPerRow, uint32_t height)
    : TDecodedRowsStream(jpeg, bytesPerRow, height, kJPEGPixelBufferLimit), kind(pictureKind),
      creationFlag(flag) {}

TJPEGConversionStream::~TJPEGConversionStream() {
    // Called here because the base destructor can no longer reach this class's override.
    DropDecoder();
}

void TJPEGConversionStream::DropDecoder() {
    if (converter) converter->Release();
    converter = nullptr;
}

void TJPEGConversionStream::MakeDecoder() {
    auto* made = new XJPEGBitmapConversion(source, nullptr, creationFlag);
    try {
        made->ConvertFormat(kind, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        // The rows must be the ones the stream was sized for.
        XJPEGBitmap* bitmap = made->Bitmap();
        if (bitmap->RowBytes() != rowBytes || uint32_t(bitmap->Height()) != uint64_t(rows))
            ThrowError(kJPEGError);
    } catch (...) {
        made->Release();
        throw;
    }
    // Set only after the size check, so HasDecoder never answers true for a decoder whose rows
    // would not fit the buffer.
    converter = made;
}

void TJPEGConversionStream::DecodeRows(int64_t count, uint8_t* destination) {
    converter->Bitmap()->ReadRows(count, destination);
}

} // namespace Sorvex
