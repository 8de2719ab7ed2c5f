// TPNGConversionStream: the converted pixel rows of a PNG picture as a sequential stream (the
// decoded-rows stream), decoded on demand by a conversion of its own with the transformation
// flags it was given. The whole picture is buffered when it is at most kPNGPixelBufferLimit
// bytes (so that an interlaced picture is decoded in one pass over all its rows), else one row;
// pictures of any height libpng accepts are delivered whole.
#pragma once

#include "pictures/rows/decoded_rows_stream.h"

#include <cstdint>

namespace Sorvex {

class XPNGBitmapConversion;

// The largest picture whose rows the stream's buffer holds whole; beyond it, one row.
constexpr int64_t kPNGPixelBufferLimit = int64_t(64) << 20;

class TPNGConversionStream final : public TDecodedRowsStream {
public:
    // Over the PNG data in `png` (held; set to position 0). A null stream throws 0x80041018, a
    // negative size or more bytes than a stream can address 0x8003B018.
    TPNGConversionStream(TStream* png, uint16_t flags, uint8_t creationFlag, int32_t rowBytes,
                         int32_t height);
    ~TPNGConversionStream() override;

private:
    bool HasDecoder() const override { return converter != nullptr; }
    void MakeDecoder() override;
    void DropDecoder() override;
    void DecodeRows(int64_t count, uint8_t* destination) override;
    bool DecodesWholePicture() const override { return interlaced; }

    XPNGBitmapConversion* converter = nullptr;
    uint16_t transformations;
    uint8_t creationFlag;
    bool interlaced = false;
};

} // namespace Sorvex
