// TDecodedRowsStream: the decoded rows of a picture as a sequential stream, decoded on demand by
// a decoder that a subclass makes, feeds rows from and drops. Its buffer holds the whole picture
// when that is at most the limit the subclass gives (so that the rows are asked for in one read),
// else one row. Rows and bytes are counted in 64 bits; a picture of more bytes than a stream can
// address is refused. Reading at position 0 again, or behind what was delivered, starts the
// decoding over; bytes before a position asked for are decoded and passed over.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

class TDecodedRowsStream : public TStream {
public:
    TDecodedRowsStream(const TDecodedRowsStream&) = delete;
    TDecodedRowsStream& operator=(const TDecodedRowsStream&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return static_cast<int32_t>(total); }

    int64_t Delivered() const { return delivered; }

protected:
    // Over the picture data in `source` (held; set to position 0). A null source throws
    // 0x80041018, a negative size or more bytes than a stream can address 0x8003B018.
    TDecodedRowsStream(TStream* source, int32_t rowBytes, int64_t rows, int64_t bufferLimit);
    // Subclasses drop their decoder in their own destructors.
    ~TDecodedRowsStream() override;

    virtual bool HasDecoder() const = 0;
    // Makes the decoder that delivers the rows from the first one on.
    virtual void MakeDecoder() = 0;
    virtual void DropDecoder() = 0;
    // Decodes the next whole rows (count a multiple of the row bytes) into the destination.
    virtual void DecodeRows(int64_t count, uint8_t* destination) = 0;
    // Whether the decoder gives the rows only all at once (an interlaced picture's passes run
    // over all of them).
    virtual bool DecodesWholePicture() const { return false; }

    TStream* source;
    int32_t rowBytes;
    int64_t rows;
    int64_t total;

private:
    // Drops the decoder and what it decoded: the next read starts at the first row.
    void Restart();
    // Bytes of the current partial row, or of the whole decoded picture, from the delivered
    // position on.
    const uint8_t* Held(int64_t* available);

    int64_t delivered = 0;
    // A decoded row that was delivered only in part, or the whole picture of a decoder that
    // gives it only all at once; `heldStart` is its stream position.
    uint8_t* held = nullptr;
    int64_t heldSize = 0;
    int64_t heldStart = 0;
};
