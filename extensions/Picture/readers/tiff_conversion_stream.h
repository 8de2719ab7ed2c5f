// TTiffConversionStream: the rows of a TIFF bitmap as a sequential stream, each row decoded from
// the strips or tiles and converted to 8-bit gray or RGB samples (cropped, padded) as it is
// read. At most a band of rows is buffered, so that a large picture is never held whole; a read
// from position 0 starts the decoding over.
#pragma once

#include "extensions/Picture/readers/tiff_bitmap.h"
#include "pictures/rows/decoded_rows_stream.h"

#include <cstdint>
#include <vector>

class CCPTIFFReader;

// The most converted bytes the stream buffers.
constexpr int64_t kTiffConversionBandBytes = 256 * 1024;

class TTiffConversionStream final : public TDecodedRowsStream {
public:
    // Over the reader (evaluated here), whose access it holds while it lives. A format outside
    // the picture throws 0x8003B018.
    TTiffConversionStream(CCPTIFFReader* reader, const TTiffRowFormat& format);
    ~TTiffConversionStream() override;

private:
    bool HasDecoder() const override { return started; }
    void MakeDecoder() override;
    void DropDecoder() override { started = false; }
    void DecodeRows(int64_t count, uint8_t* destination) override;

    CCPTIFFReader* reader;
    TTiffRowFormat format;
    bool started = false;
    int32_t sourceRowBytes;
    std::vector<uint8_t> sourceRow;
};
