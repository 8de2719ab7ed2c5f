/*
 * Decodes on demand. DecodeRows hands out finished rows from one buffered band and calls LoadBand
 * when the next row lies outside it. LoadBand works out which strips or tiles cover that row, and
 * DecodeChunk reads, decodes and un-differences each, either straight into the band or into a
 * scratch buffer that is then copied into place. The position and the band's limits carry over
 * between calls: MakeDecoder sets them back to the top and DropDecoder frees the buffers. The free
 * functions work on one chunk in memory and know nothing of the stream; damage is reported through
 * ThrowError.
 */
#include "extensions/Picture/readers/tiff_unpacker.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "pictures/lzw/lzw_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The rows stream holds the whole picture when it is no larger than this, else one row.
constexpr int64_t kRowsBufferLimit = 1 << 20;
// Codes are packed from the high bit down, so data that begin with a clear code start with the
// bytes 0x80 0x00 (or a second byte below 0x80): 0x8000 >> 7 is 256.
constexpr uint32_t kLZWClearCode = 256;
constexpr int kLZWCodeBits = 9;

int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// The bytes of `count` samples of `bits` bits.
int64_t SampleBytes(int64_t count, int32_t bits) {
    // Samples are packed without gaps and only the end is padded: 10 samples of 1 bit take 2
    // bytes, 3 samples of 4 bits also 2.
    return CeilDiv(count * bits, 8);
}

struct TLZWInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Callback through which the LZW decoder draws its input. `at` never passes `size`, so the
// subtraction cannot wrap. Asking for more than is left throws kStatusTIFFBadLZW, which
// TIFFDecodeLZW catches and may still forgive.
int ReadLZWInput(void* buffer, int count, void* context) {
    auto* in = static_cast<TLZWInput*>(context);
    if (count < 0 || size_t(count) > in->size - in->at) ThrowError(kStatusTIFFBadLZW);
    std::memcpy(buffer, in->data + in->at, size_t(count));
    in->at += size_t(count);
    return count;
}

} // namespace

int32_t TTIFFLayout::RowBytes() const {
    return int32_t(SampleBytes(int64_t(width) * samples, bits));
}

// For a 100 x 50 image, tiles of 64 x 32 give 2 * 2 = 4 chunks; strips of 16 rows give 4, or 12
// with three separate planes. `planar` is not looked at for tiles.
int64_t TTIFFLayout::ChunkCount() const {
    if (tiled) return CeilDiv(width, tileWidth) * CeilDiv(height, tileLength);
    return CeilDiv(height, rowsPerStrip) * (planar ? samples : 1);
}

// Each row is coded on its own, so a run that would cross the end of its row is an error and not
// carried on into the next. Input that ends early is no error: the loops stop and the rest of
// `out` stays untouched.
void TIFFUnpackBits(const uint8_t* in, size_t size, uint8_t* out, int32_t rowBytes, int32_t rows) {
    size_t at = 0;
    for (int32_t row = 0; row < rows && at < size; ++row) {
        uint8_t* to = out + int64_t(row) * rowBytes;
        int32_t filled = 0;
        while (filled < rowBytes && at < size) {
            // The count byte is signed: 2 copies the next 3 bytes, 0xFE (-2) repeats the next byte
            // 3 times, and -128 does nothing.
            const auto n = int8_t(in[at++]);
            if (n == -128) continue;
            if (n >= 0) {
                const int32_t copy = n + 1;
                if (copy > rowBytes - filled) ThrowError(kStatusTIFFPackBitsOverrun);
                // A literal run cut off by the end of the input copies what is there; `at` then
                // equals `size`, which ends both loops.
                const int32_t have = int32_t(std::min<size_t>(size_t(copy), size - at));
                std::memcpy(to + filled, in + at, size_t(have));
                at += size_t(have);
                filled += copy;
            } else {
                const int32_t repeat = 1 - n;
                if (repeat > rowBytes - filled) ThrowError(kStatusTIFFPackBitsOverrun);
                if (at >= size) break;
                std::memset(to + filled, in[at++], size_t(repeat));
                filled += repeat;
            }
        }
    }
}

void TIFFDecodeLZW(const uint8_t* in, size_t size, uint8_t* out, int64_t outSize) {
    // The first code must clear the table.
    if (size < 2 || ((uint32_t(in[0]) << 8 | in[1]) >> (16 - kLZWCodeBits)) != kLZWClearCode)
        ThrowError(kStatusTIFFBadLZW);
    // The decoder takes its sizes as int32_t, so larger ones are refused before the casts.
    if (size > size_t(INT32_MAX) || outSize > INT32_MAX) ThrowError(kStatusTIFFDamaged);
    TLZWInput input{in, size};
    TLZWDecoder decoder;
    try {
        decoder.Init(int32_t(size), &ReadLZWInput, &input, out, int32_t(outSize));
    } catch (CException* e) {
        // The error is sorted out before Release, since `error` points into the same object. A
        // failure that is not about the LZW data is thrown on unreleased; one that is gets
        // released here and counts only if the output is not yet full.
        auto* error = dynamic_cast<CErrorException*>(e);
        const bool lzw = error && (uint32_t(error->ErrorCode()) == kLZWCorruptData ||
                                   error->ErrorCode() == kStatusTIFFBadLZW);
        // Data that go on after every row was had are passed over.
        const bool full = lzw && decoder.Written() == outSize;
        if (!lzw) throw;
        e->Release();
        if (!full) ThrowError(kStatusTIFFBadLZW);
    }
}

void TIFFInflate(const uint8_t* in, size_t size, uint8_t* out, int64_t outSize) {
    if (size > UINT_MAX || outSize > UINT_MAX) ThrowError(kStatusTIFFDamaged);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) ThrowError(kStatusTIFFDamaged);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(size);
    z.next_out = out;
    z.avail_out = uInt(outSize);
    // One call must do everything. With Z_FINISH zlib answers Z_STREAM_END for a complete stream
    // and Z_BUF_ERROR when input or output room runs out first; corrupt data give other codes,
    // which fail below.
    const int status = inflate(&z, Z_FINISH);
    // Ended before the status is judged, so that the throw does not leak zlib's state.
    inflateEnd(&z);
    // A stream that stops early leaves the rows it did not reach; one that fills every row may
    // go on.
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && !(status == Z_OK && z.avail_out == 0))
        ThrowError(kStatusTIFFDamaged);
}

// Works from left to right in place, because each sample adds its already restored left neighbour,
// `samples` positions back. Sums wrap: the 8-bit grey row 10, 5, 250 becomes 10, 15, 9. The first
// pixel is stored whole, so rows of one pixel need nothing. Depths other than 4, 8 and 16 are left
// as they are.
void TIFFUndoPredictor(uint8_t* row, int32_t width, int32_t samples, int32_t bits, bool bigEndian) {
    if (width < 2 || samples < 1) return;
    const int64_t count = int64_t(width) * samples;
    if (bits == 8) {
        for (int64_t i = samples; i < count; ++i)
            row[i] = uint8_t(row[i] + row[i - samples]);
    } else if (bits == 16) {
        // The sum needs the real 16-bit value, but the result goes back in the file's own byte
        // order, so callers still have to mind `bigEndian`.
        auto get = [&](int64_t i) {
            const uint8_t* p = row + 2 * i;
            return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
        };
        for (int64_t i = samples; i < count; ++i) {
            const auto v = uint16_t(get(i) + get(i - samples));
            uint8_t* p = row + 2 * i;
            p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
            p[bigEndian ? 1 : 0] = uint8_t(v);
        }
    } else if (bits == 4) {
        // Even samples sit in the high half of the byte; writing one must keep the other half,
        // which still holds its difference or its finished value.
        auto get = [&](int64_t i) { return (row[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F; };
        for (int64_t i = samples; i < count; ++i) {
            const int v = (get(i) + get(i - samples)) & 0x0F;
            uint8_t& byte = row[i / 2];
            byte = (i & 1) ? uint8_t((byte & 0xF0) | v) : uint8_t((byte & 0x0F) | (v << 4));
        }
    }
}

// The base class is built before the member `layout`, so its arguments have to come from the
// parameter `l`.
TTIFFRowsStream::TTIFFRowsStream(TStream* source, const TTIFFLayout& l)
    : TDecodedRowsStream(source, l.RowBytes(), l.height, kRowsBufferLimit), layout(l) {}

TTIFFRowsStream::~TTIFFRowsStream() {
    // Called here because the base destructor can no longer reach this class's override.
    DropDecoder();
}

void TTIFFRowsStream::MakeDecoder() {
    started = true;
    nextRow = 0;
    bandFirst = 0;
    // An empty band makes the next DecodeRows load one, whatever row it wants.
    bandRows = 0;
}

void TTIFFRowsStream::DropDecoder() {
    started = false;
    bandRows = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(band);
    std::vector<uint8_t>().swap(chunk);
}

// `rows` may be fewer than a full strip at the bottom of the image. A missing or zero byte count
// means that the data may run to the file's end, and a count reaching past the end is cut back to
// it.
void TTIFFRowsStream::DecodeChunk(int64_t index, int32_t chunkRowBytes, int32_t rows,
                                  std::vector<uint8_t>& out) {
    if (index < 0 || size_t(index) >= layout.offsets.size()) ThrowError(kStatusTIFFDamaged);
    const int64_t length = source->EoF();
    const int64_t offset = layout.offsets[size_t(index)];
    if (offset > length) ThrowError(kStatusTIFFDamaged);
    int64_t available = length - offset;
    if (size_t(index) < layout.counts.size() && layout.counts[size_t(index)] > 0)
        available = std::min<int64_t>(available, layout.counts[size_t(index)]);
    const int64_t expected = int64_t(chunkRowBytes) * rows;
    if (expected > kTIFFMaxChunkBytes) ThrowError(kStatusTIFFDamaged);
    if (layout.compression == kTIFFCompressNone) {
        // Uncompressed data must all be there.
        if (expected > length - offset) ThrowError(kStatusTIFFDamaged);
        out.assign(size_t(expected), 0);
        source->SetPos(int32_t(offset));
        source->Read(int32_t(expected), out.data());
    } else {
        // With no coded bytes left the limit is reckoned as for one byte, 4096 bytes of output.
        if (expected > std::max<int64_t>(available, 1) * kTIFFMaxExpansion)
            ThrowError(kStatusTIFFDamaged);
        std::vector<uint8_t> coded(static_cast<size_t>(available));
        source->SetPos(int32_t(offset));
        if (available > 0) source->Read(int32_t(available), coded.data());
        // Zeroed first, because the decoders leave rows alone that their data do not reach.
        out.assign(size_t(expected), 0);
        switch (layout.compression) {
        case kTIFFCompressPackBits:
            TIFFUnpackBits(coded.data(), coded.size(), out.data(), chunkRowBytes, rows);
            break;
        case kTIFFCompressLZW:
            TIFFDecodeLZW(coded.data(), coded.size(), out.data(), expected);
            break;
        case kTIFFCompressDeflate:
        case kTIFFCompressDeflateOld:
            TIFFInflate(coded.data(), coded.size(), out.data(), expected);
            break;
        case kTIFFCompressCCITT:
            TIFFDecodeCCITT(coded.data(), coded.size(), out.data(),
                            layout.tiled ? layout.tileWidth : layout.width, chunkRowBytes, rows);
            break;
        default:
            ThrowError(kStatusTIFFUnsupportedCompression);
        }
    }
    // Done per chunk, since differencing starts afresh at the left edge of each tile. A separate
    // plane holds one sample per pixel, so its neighbour is one sample back, not `samples`.
    if (layout.predictor == kTIFFPredictHorizontal) {
        const int32_t pixels = layout.tiled ? layout.tileWidth : layout.width;
        const int32_t samples = layout.planar ? 1 : layout.samples;
        for (int32_t r = 0; r < rows; ++r)
            TIFFUndoPredictor(out.data() + int64_t(r) * chunkRowBytes, pixels, samples, layout.bits,
                              layout.bigEndian);
    }
}

void TTIFFRowsStream::LoadBand(int32_t row) {
    const int32_t rowBytes = layout.RowBytes();
    if (layout.tiled) {
        // With tiles 32 rows high and an image of 80 rows, row 70 lies in tile row 2: the band
        // starts at row 64 and holds 16 rows.
        const int32_t tileRow = row / layout.tileLength;
        bandFirst = tileRow * layout.tileLength;
        bandRows = std::min(layout.tileLength, layout.height - bandFirst);
        const int64_t tileRowBytes =
            SampleBytes(int64_t(layout.tileWidth) * layout.samples, layout.bits);
        if (int64_t(rowBytes) * bandRows > kTIFFMaxChunkBytes) ThrowError(kStatusTIFFDamaged);
        band.assign(size_t(rowBytes) * size_t(bandRows), 0);
        const int64_t across = CeilDiv(layout.width, layout.tileWidth);
        for (int64_t tx = 0; tx < across; ++tx) {
            // Tiles always hold all their rows, also below the image.
            DecodeChunk(tileRow * across + tx, int32_t(tileRowBytes), layout.tileLength, chunk);
            // A byte position, which is why tile rows must be whole bytes. The last tile may reach
            // beyond the right edge: at width 100 with 8-bit grey tiles of 64, the second gives
            // only 36 bytes a row.
            const int64_t at = tx * tileRowBytes;
            const int64_t take = std::min<int64_t>(tileRowBytes, rowBytes - at);
            for (int32_t r = 0; r < bandRows; ++r)
                std::memcpy(band.data() + int64_t(r) * rowBytes + at,
                            chunk.data() + int64_t(r) * tileRowBytes, size_t(take));
        }
        return;
    }
    const int32_t strip = row / layout.rowsPerStrip;
    bandFirst = strip * layout.rowsPerStrip;
    bandRows = std::min(layout.rowsPerStrip, layout.height - bandFirst);
    if (!layout.planar) {
        DecodeChunk(strip, rowBytes, bandRows, band);
        return;
    }
    // Separate planes: the strip of every plane, interleaved sample by sample.
    if (int64_t(rowBytes) * bandRows > kTIFFMaxChunkBytes) ThrowError(kStatusTIFFDamaged);
    band.assign(size_t(rowBytes) * size_t(bandRows), 0);
    // All strips of one plane come before those of the next: with 4 strips per plane, strip 2 of
    // plane 1 is chunk 6.
    const int64_t stripsPerPlane = CeilDiv(layout.height, layout.rowsPerStrip);
    const int32_t planeRowBytes = int32_t(SampleBytes(layout.width, layout.bits));
    const int32_t sampleBytes = layout.bits / 8;
    for (int32_t plane = 0; plane < layout.samples; ++plane) {
        DecodeChunk(plane * stripsPerPlane + strip, planeRowBytes, bandRows, chunk);
        for (int32_t r = 0; r < bandRows; ++r) {
            const uint8_t* from = chunk.data() + int64_t(r) * planeRowBytes;
            // With three 8-bit samples, plane 1 fills bytes 1, 4, 7 and so on. Depths below 8
            // would make `sampleBytes` 0 and copy nothing.
            uint8_t* to = band.data() + int64_t(r) * rowBytes + plane * sampleBytes;
            for (int32_t x = 0; x < layout.width; ++x)
                std::memcpy(to + int64_t(x) * layout.samples * sampleBytes,
                            from + int64_t(x) * sampleBytes, size_t(sampleBytes));
        }
    }
}

// `count` is in bytes and has to be a whole number of rows; a remainder smaller than a row gives
// `rows` 0 and throws, as does reading past the last row. A band left over from the previous call
// is used up before another is loaded.
void TTIFFRowsStream::DecodeRows(int64_t count, uint8_t* destination) {
    const int32_t rowBytes = layout.RowBytes();
    while (count > 0) {
        if (nextRow >= layout.height) ThrowError(kStatusTIFFDamaged);
        if (bandRows == 0 || nextRow < bandFirst || nextRow >= bandFirst + bandRows)
            LoadBand(nextRow);
        const int64_t rows = std::min<int64_t>(bandFirst + bandRows - nextRow, count / rowBytes);
        if (rows <= 0) ThrowError(kStatusTIFFDamaged);
        std::memcpy(destination, band.data() + int64_t(nextRow - bandFirst) * rowBytes,
                    size_t(rows * rowBytes));
        destination += rows * rowBytes;
        count -= rows * rowBytes;
        nextRow += int32_t(rows);
    }
}
