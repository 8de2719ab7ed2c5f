// TJPEGConversionStream: the decompressed rows of a JPEG picture as a sequential stream (the
// decoded-rows stream), decoded on demand by a conversion of its own. The whole picture is
// buffered when it is at most kJPEGPixelBufferLimit bytes, else one row. The height is taken
// unsigned and sizes are counted in 64 bits, so pictures of any height libjpeg accepts are
// delivered whole.
#pragma once

#include "pictures/rows/decoded_rows_stream.h"

#include <cstdint>

namespace Sorvex {

class XJPEGBitmapConversion;

// The largest picture whose rows the stream's buffer holds whole; beyond it, one row.
constexpr int64_t kJPEGPixelBufferLimit = int64_t(64) << 20;

class TJPEGConversionStream final : public TDecodedRowsStream {
public:
    // Over the JPEG data in `jpeg` (held; set to position 0). A null stream throws 0x80041018, a
    // negative row size or more bytes than a stream can address 0x8003B018.
    TJPEGConversionStream(TStream* jpeg, int32_t kind, uint8_t creationFlag, int32_t rowBytes,
                          uint32_t height);
    ~TJPEGConversionStream() override;

private:
    bool HasDecoder() const override { return converter != nullptr; }
    void MakeDecoder() override;
    void DropDecoder() override;
    void DecodeRows(int64_t count, uint8_t* destination) override;

    XJPEGBitmapConversion* converter = nullptr;
    int32_t kind;
    uint8_t creationFlag;
};

} // namespace Sorvex
