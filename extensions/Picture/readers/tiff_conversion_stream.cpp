#include "extensions/Picture/readers/tiff_conversion_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/readers/tiff_reader.h"

#include <cstdint>
#include <cstring>

namespace {

// The reader's row stream, evaluated first (its access held by the caller).
TStream* RowsOf(CCPTIFFReader* reader) {
    if (!reader) ThrowError(kStatusMissing);
    return reader->SetupUnpacker();
}

} // namespace

TTiffConversionStream::TTiffConversionStream(CCPTIFFReader* r, const TTiffRowFormat& f)
    : TDecodedRowsStream(TempRef<TStream>(RowsOf(r)).Get(), f.RowBytes(), f.height,
                         kTiffConversionBandBytes),
      reader(r), format(f), sourceRowBytes(r->Layout().RowBytes()) {
    if (format.width < 0 || format.left < 0 || format.top < 0 ||
        int64_t(format.left) + format.width > reader->Layout().width ||
        int64_t(format.top) + format.height > reader->Layout().height ||
        // The row stream's positions are 32-bit: rows past them cannot be reached.
        (int64_t(format.top) + format.height) * sourceRowBytes > INT32_MAX)
        ThrowError(kStatusBadParameter);
    reader->AcquireAccess();
}

TTiffConversionStream::~TTiffConversionStream() {
    reader->ReleaseAccess();
}

void TTiffConversionStream::MakeDecoder() {
    if (sourceRow.size() != size_t(sourceRowBytes)) sourceRow.assign(size_t(sourceRowBytes), 0);
    // Rows above the crop are decoded and passed over by the row stream.
    source->SetPos(int32_t(int64_t(format.top) * sourceRowBytes));
    started = true;
}

void TTiffConversionStream::DecodeRows(int64_t count, uint8_t* destination) {
    const int32_t channels = format.Channels();
    const int32_t packed = format.PackedRowBytes();
    for (int64_t done = 0; done + rowBytes <= count; done += rowBytes) {
        source->Read(sourceRowBytes, sourceRow.data());
        uint8_t* out = destination + done;
        reader->ConvertRow(sourceRow.data(), out, channels, format.alpha, format.left,
                           format.width);
        if (rowBytes > packed) std::memset(out + packed, 0, size_t(rowBytes - packed));
    }
}
