/*
 * Feeds the base stream's on-demand reading with rows from a converter made at the first read. The
 * base asks for the decoder again after each restart, so MakeDecoder must always yield rows of the
 * same size.
 */
#include "pictures/png/png_conversion_stream.h"

#include "core/kernel/exception.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/png/png_conversion.h"

namespace Sorvex {

TPNGConversionStream::TPNGConversionStream(TStream* png, uint16_t flags, uint8_t flag,
                                           int32_t bytesPerRow, int32_t height)
    : TDecodedRowsStream(png, bytesPerRow, height, kPNGPixelBufferLimit), transformations(flags),
      creationFlag(flag) {}

TPNGConversionStream::~TPNGConversionStream() {
    // The base destructor can no longer reach this class's override, so the converter is released
    // here.
    DropDecoder();
}

void TPNGConversionStream::DropDecoder() {
    if (converter) converter->Release();
    converter = nullptr;
}

void TPNGConversionStream::MakeDecoder() {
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
    // Stored only after the size check, so HasDecoder stays false when making fails.
    converter = made;
}

void TPNGConversionStream::DecodeRows(int64_t count, uint8_t* destination) {
    converter->Bitmap()->ReadRows(count, destination);
}

} // namespace Sorvex
