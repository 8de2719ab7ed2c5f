// TJPEGConversionStream: the decompressed rows of a JPEG picture as a sequential stream, decoded
// on demand by a conversion of its own. Its buffer holds the whole picture when that is at most
// kJPEGPixelBufferLimit bytes (so that the rows are asked for in one read), else one row. Rows
// and bytes are counted in 64 bits and the height taken unsigned, so pictures of any height
// libjpeg accepts are delivered whole; a picture of more bytes than a stream can address is
// refused. Reading at position 0 again starts the decoding over.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

namespace Sorvex {

class XJPEGBitmapConversion;

// The largest picture whose rows the stream's buffer holds whole; beyond it, one row.
constexpr int64_t kJPEGPixelBufferLimit = int64_t(64) << 20;

class TJPEGConversionStream final : public TStream {
public:
    // Over the JPEG data in `jpeg` (held; set to position 0). A null stream throws 0x80041018, a
    // negative row size or more bytes than a stream can address 0x8003B018.
    TJPEGConversionStream(TStream* jpeg, int32_t kind, uint8_t creationFlag, int32_t rowBytes,
                          uint32_t height);
    ~TJPEGConversionStream() override;
    TJPEGConversionStream(const TJPEGConversionStream&) = delete;
    TJPEGConversionStream& operator=(const TJPEGConversionStream&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return static_cast<int32_t>(total); }

    int64_t Delivered() const { return delivered; }

private:
    // Drops the decoder: the next read starts at the first row.
    void Restart();
    void EnsureConverter();

    TStream* source;
    XJPEGBitmapConversion* converter = nullptr;
    int32_t kind;
    uint8_t creationFlag;
    int32_t rowBytes;
    int64_t rows;
    int64_t total;
    int64_t delivered = 0;
    // A decoded row delivered only in part; `heldStart` is its stream position.
    uint8_t* held = nullptr;
    int64_t heldSize = 0;
    int64_t heldStart = 0;
};

} // namespace Sorvex
