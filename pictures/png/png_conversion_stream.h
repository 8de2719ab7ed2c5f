// TPNGConversionStream: the converted pixel rows of a PNG picture as a sequential stream, decoded
// on demand by a conversion of its own with the transformation flags it was given. Its buffer
// holds the whole picture when that is at most kPNGPixelBufferLimit bytes (so that the rows are
// asked for in one read, and an interlaced picture is decoded in one pass over all its rows),
// else one row. Rows and bytes are counted in 64 bits, so pictures of any height libpng accepts
// are delivered whole; a picture of more bytes than a stream can address is refused. Reading at
// position 0 again starts the decoding over and delivers the picture again.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

namespace Sorvex {

class XPNGBitmapConversion;

// The largest picture whose rows the stream's buffer holds whole; beyond it, one row.
constexpr int64_t kPNGPixelBufferLimit = int64_t(64) << 20;

class TPNGConversionStream final : public TStream {
public:
    // Over the PNG data in `png` (held; set to position 0). A null stream throws 0x80041018, a
    // negative size or more bytes than a stream can address 0x8003B018.
    TPNGConversionStream(TStream* png, uint16_t flags, uint8_t creationFlag, int32_t rowBytes,
                         int32_t height);
    ~TPNGConversionStream() override;
    TPNGConversionStream(const TPNGConversionStream&) = delete;
    TPNGConversionStream& operator=(const TPNGConversionStream&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return static_cast<int32_t>(total); }

    int64_t Delivered() const { return delivered; }

private:
    // Drops the decoder and what it decoded: the next read starts at the first row.
    void Restart();
    void EnsureConverter();
    // Decodes the next whole rows into the destination (count a multiple of the row bytes).
    void DecodeRows(int64_t count, uint8_t* destination);
    // Bytes of the current partial row, or of the whole decoded interlaced picture, from the
    // delivered position on.
    const uint8_t* Held(int64_t* available);

    TStream* source;
    XPNGBitmapConversion* converter = nullptr;
    uint16_t transformations;
    uint8_t creationFlag;
    int32_t rowBytes;
    int64_t rows;
    int64_t total;
    int64_t delivered = 0;
    bool interlaced = false;
    // A decoded row that was delivered only in part (the rows in flight), or the whole decoded
    // picture of an interlaced picture read in pieces; `heldStart` is its stream position.
    uint8_t* held = nullptr;
    int64_t heldSize = 0;
    int64_t heldStart = 0;
};

} // namespace Sorvex
