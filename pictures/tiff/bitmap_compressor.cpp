/*
 * Packs the bytes of an image strip onto a stream as PackBits or as LZW. Begin takes a reference
 * to the destination, Compress may then be called with pieces of any length, and End writes what
 * is left, returns the number of bytes written and drops the reference. PackBits writes as the
 * data arrives and starts afresh at each row, while LZW gathers the strip and codes it in End.
 * Nothing else may move the destination in between, as the size is a difference of positions.
 */
#include "pictures/tiff/bitmap_compressor.h"

#include "core/kernel/stream.h"
#include "pictures/lzw/lzw_codec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kLiteralMax = 128;
constexpr int32_t kRunPieceMax = 128;
// With this many literals pending a pair is written as a run rather than held.
constexpr int32_t kPairHoldLimit = 126;
constexpr int32_t kStreamPiece = 0x10000;

void ReleaseDestination(TStream** destination) {
    // Accepts a null destination, so End followed by the destructor releases only once.
    if (TStream* d = *destination) {
        *destination = nullptr;
        d->Release();
    }
}

} // namespace

void TBitmapCompressor::CompressStream(TStream* source) {
    std::vector<uint8_t> piece(kStreamPiece);
    for (;;) {
        const int32_t got = source->ReadMax(kStreamPiece, piece.data());
        // A short read is not the end; only a read that gives nothing stops the loop.
        if (got <= 0) return;
        Compress(piece.data(), got);
    }
}

// ---- PackBits ----

TPackBitsCompressor::~TPackBitsCompressor() {
    ReleaseDestination(&destination);
}

void TPackBitsCompressor::Begin(TStream* d, int32_t, int32_t rowBytes, int16_t, int16_t) {
    // The new stream is referenced before the old one is released, so passing the same stream
    // again cannot destroy it.
    d->AddRef();
    ReleaseDestination(&destination);
    destination = d;
    start = d->GetPos();
    // A row of 0 bytes would keep the loop in Compress from ever advancing.
    bytesPerRow = std::max(rowBytes, 1);
    rowPosition = 0;
    pairPending = false;
    runLength = 0;
    literalCount = 0;
}

void TPackBitsCompressor::Compress(const void* data, int32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t i = 0;
    while (i < length) {
        // The part of the data that lies in the current row, read as runs of equal bytes.
        const int32_t end = i + std::min(length - i, bytesPerRow - rowPosition);
        rowPosition += end - i;
        while (i < end) {
            const uint8_t b = bytes[i];
            // The open run may come from the previous call, so a run split between two pieces of a
            // row is still written as one: "a" then "ab" gives a run of two.
            if (runLength > 0 && b != runByte) {
                Run(runLength, runByte);
                runLength = 0;
            }
            int32_t j = i + 1;
            while (j < end && bytes[j] == b)
                ++j;
            runByte = b;
            runLength += j - i;
            i = j;
        }
        // TIFF wants rows packed separately, so no run or literal may cross a row's end.
        if (rowPosition == bytesPerRow) {
            FlushAll();
            rowPosition = 0;
        }
    }
}

int32_t TPackBitsCompressor::End() {
    FlushAll();
    const int32_t size = destination->GetPos() - start;
    ReleaseDestination(&destination);
    return size;
}

// A pair between literals is held back, since breaking the literals costs more. For A B B C, one
// literal record takes 5 bytes; a literal, a run and a literal take 6.
void TPackBitsCompressor::Run(int32_t n, uint8_t byte) {
    if (n == 1) {
        if (pairPending) {
            pairPending = false;
            AddLiteral(pairByte);
            AddLiteral(pairByte);
        }
        AddLiteral(byte);
    } else if (n == 2) {
        if (pairPending) {
            // The literals came before the held pair, so they must be written first.
            FlushLiterals();
            FlushPair();
            WriteRun(2, byte);
        } else if (literalCount >= kPairHoldLimit) {
            // At 125 literals a held pair and one more byte just fill a record, 125 + 2 + 1 = 128;
            // from 126 on, the pair goes out as a run.
            FlushLiterals();
            WriteRun(2, byte);
        } else if (literalCount > 0) {
            pairPending = true;
            pairByte = byte;
        } else {
            WriteRun(2, byte);
        }
    } else {
        FlushLiterals();
        FlushPair();
        WriteRun(n, byte);
    }
}

void TPackBitsCompressor::AddLiteral(uint8_t byte) {
    literals[literalCount++] = byte;
    // Flushing at 128 keeps the count byte, one less than the count, within 0 to 127.
    if (literalCount == kLiteralMax) FlushLiterals();
}

void TPackBitsCompressor::FlushLiterals() {
    if (literalCount == 0) return;
    destination->WriteByte(static_cast<uint8_t>(literalCount - 1));
    destination->Write(literalCount, literals);
    literalCount = 0;
}

void TPackBitsCompressor::FlushPair() {
    if (!pairPending) return;
    pairPending = false;
    WriteRun(2, pairByte);
}

void TPackBitsCompressor::WriteRun(int32_t n, uint8_t byte) {
    if (n == 1) {
        destination->WriteByte(0);
        destination->WriteByte(byte);
        return;
    }
    while (n > 0) {
        int32_t piece = std::min(n, kRunPieceMax);
        if (n - piece == 1) --piece; // 129 is 127 + 2: no piece of one
        // A run's count byte is 1 - n: 2 gives 0xFF and 128 gives 0x81, so 0x80, which PackBits
        // readers skip, never arises.
        destination->WriteByte(static_cast<uint8_t>(1 - piece));
        destination->WriteByte(byte);
        n -= piece;
    }
}

void TPackBitsCompressor::FlushAll() {
    if (runLength > 0) {
        // This may itself leave literals or a held pair, so it comes before the two flushes.
        Run(runLength, runByte);
        runLength = 0;
    }
    FlushLiterals();
    FlushPair();
}

// ---- LZW ----

namespace {

void WriteCoded(const char* buffer, int count, void* context) {
    static_cast<TStream*>(context)->Write(count, buffer);
}

} // namespace

TDLZWCompressor::~TDLZWCompressor() {
    ReleaseDestination(&destination);
}

void TDLZWCompressor::Begin(TStream* d, int32_t stripBytes, int32_t rowBytes, int16_t samples,
                            int16_t bits) {
    d->AddRef();
    ReleaseDestination(&destination);
    destination = d;
    buffer.resize(size_t(std::max(stripBytes, 0)));
    filled = 0;
    bytesPerRow = rowBytes;
    samplesPerPixel = samples;
    bitsPerSample = bits;
}

void TDLZWCompressor::Compress(const void* data, int32_t length) {
    // Bytes beyond the strip size given to Begin are dropped: with 90 of 100 filled, a piece of 20
    // adds 10.
    const int32_t take = std::min(length, int32_t(buffer.size()) - filled);
    if (take <= 0) return;
    std::memcpy(buffer.data() + filled, data, size_t(take));
    filled += take;
}

int32_t TDLZWCompressor::End() {
    if (Predictor() == kTIFFPredictorHorizontal && bitsPerSample == 8 && bytesPerRow > 0) {
        const int32_t distance = samplesPerPixel;
        const int32_t rows = int32_t(buffer.size()) / bytesPerRow;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = buffer.data() + int64_t{r} * bytesPerRow;
            // Goes from right to left so that the byte subtracted is still the original. With one
            // sample, 10 12 15 becomes 10 2 3; from the left, the 15 would lose the already
            // changed 2. Differences wrap modulo 256.
            for (int32_t k = bytesPerRow - 1; k >= distance; --k)
                row[k] = static_cast<uint8_t>(row[k] - row[k - distance]);
        }
    }
    const int32_t before = destination->GetPos();
    TLZWCodec codec;
    codec.Init(buffer.data(), filled, &WriteCoded, destination);
    codec.Free();
    // Measured after Free, so it covers whatever the codec has written by then.
    const int32_t size = destination->GetPos() - before;
    ReleaseDestination(&destination);
    return size;
}
