// The decoding of a TIFF's pixel data: the strips (or tiles) that the TIFF reader has found
// become one stream of uncompressed rows, top row first, each row the chunky samples of one
// image row. Uncompressed, PackBits, LZW, CCITT modified Huffman and deflate data are decoded;
// the horizontal predictor is undone on each decoded row; tiles are put together row by row and
// separate planes are interleaved into chunky samples.
//
// Every strip or tile is decoded on its own into a buffer of its uncompressed size. That size is
// checked before the buffer is had: uncompressed data must lie in the file, and compressed data
// may not claim more than kTIFFMaxExpansion bytes for each byte they hold, nor more than
// kTIFFMaxChunkBytes in all.
#pragma once

#include "pictures/rows/decoded_rows_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Compressions.
constexpr int32_t kTIFFCompressNone = 1;
constexpr int32_t kTIFFCompressCCITT = 2;
constexpr int32_t kTIFFCompressLZW = 5;
constexpr int32_t kTIFFCompressDeflate = 8;
constexpr int32_t kTIFFCompressPackBits = 32773;
constexpr int32_t kTIFFCompressDeflateOld = 32946;
// Predictors.
constexpr int32_t kTIFFPredictNone = 1;
constexpr int32_t kTIFFPredictHorizontal = 2;

// Failures of the decoding.
constexpr int32_t kStatusTIFFDamaged = static_cast<int32_t>(0x81721018);
constexpr int32_t kStatusTIFFBadCCITTCode = static_cast<int32_t>(0x817210E8);
constexpr int32_t kStatusTIFFBadLZW = static_cast<int32_t>(0x817210F8);
// A compression not read: the reader refuses such a file first, and the decoding refuses its
// data with the same code.
constexpr int32_t kStatusTIFFUnsupportedCompression = static_cast<int32_t>(0x81721128);
constexpr int32_t kStatusTIFFPackBitsOverrun = static_cast<int32_t>(0x81721108);

// The limits of one decoded strip or tile.
constexpr int64_t kTIFFMaxChunkBytes = int64_t(1) << 28;
constexpr int64_t kTIFFMaxExpansion = 4096;

// Where an image's data lie and how they are coded.
struct TTIFFLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1; // per pixel, colour channels and extra samples
    int32_t bits = 1;    // per sample
    bool planar = false; // one plane per sample, each with its own strips
    int32_t compression = kTIFFCompressNone;
    int32_t predictor = kTIFFPredictNone;
    bool bigEndian = false;
    bool tiled = false;
    int32_t rowsPerStrip = 0;
    int32_t tileWidth = 0;
    int32_t tileLength = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts; // may be empty: then the data run to the file's end

    // Bytes of one decoded row of chunky samples.
    int32_t RowBytes() const;
    // Strips or tiles the offsets must name.
    int64_t ChunkCount() const;
};

class TTIFFRowsStream : public TDecodedRowsStream {
public:
    // Over the TIFF file in `source` (held). The layout must have passed the reader's checks:
    // sizes above 0, enough offsets, whole-byte tile rows, separate planes only of whole bytes.
    TTIFFRowsStream(TStream* source, const TTIFFLayout& layout);
    ~TTIFFRowsStream() override;

protected:
    bool HasDecoder() const override { return started; }
    void MakeDecoder() override;
    void DropDecoder() override;
    void DecodeRows(int64_t count, uint8_t* destination) override;

private:
    // Decodes strip or tile `index` of `rows` rows of `rowBytes` bytes into `out`.
    void DecodeChunk(int64_t index, int32_t rowBytes, int32_t rows, std::vector<uint8_t>& out);
    // Loads the band (strip, strip of every plane, or row of tiles) holding the row.
    void LoadBand(int32_t row);

    TTIFFLayout layout;
    bool started = false;
    int32_t nextRow = 0;
    int32_t bandFirst = 0; // the band's first image row
    int32_t bandRows = 0;
    std::vector<uint8_t> band; // bandRows chunky rows
    std::vector<uint8_t> chunk;
};

// The decoders of one strip or tile, for the stream and the tests. Each fills `out` (of
// rows × rowBytes bytes) from `in`; rows that the data do not reach are left as they are.
void TIFFUnpackBits(const uint8_t* in, size_t size, uint8_t* out, int32_t rowBytes, int32_t rows);
void TIFFDecodeLZW(const uint8_t* in, size_t size, uint8_t* out, int64_t outSize);
void TIFFInflate(const uint8_t* in, size_t size, uint8_t* out, int64_t outSize);
// Modified Huffman rows of `width` one-bit pixels (0 white), each row starting at a byte.
void TIFFDecodeCCITT(const uint8_t* in, size_t size, uint8_t* out, int32_t width, int32_t rowBytes,
                     int32_t rows);
// Undoes horizontal differencing on one row of `width` pixels of `samples` samples.
void TIFFUndoPredictor(uint8_t* row, int32_t width, int32_t samples, int32_t bits, bool bigEndian);

// The modified Huffman code tables: each colour's codes with their run lengths, for the tests.
struct TCCITTCode {
    uint16_t code;
    uint8_t length;
    uint16_t run;
};
const std::vector<TCCITTCode>& CCITTCodes(bool black);
