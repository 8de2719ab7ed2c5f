// The strip compressors of the TIFF writer: PackBits (runs within each row) and LZW with or
// without horizontal differencing. A compressor codes one strip at a time: Begin, any number of
// pieces, End, which answers the strip's coded size.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

constexpr uint16_t kTIFFCompressionNone = 1;
constexpr uint16_t kTIFFCompressionLZW = 5;
constexpr uint16_t kTIFFCompressionPackBits = 32773;
constexpr int32_t kTIFFPredictorNone = 1;
constexpr int32_t kTIFFPredictorHorizontal = 2;

class TBitmapCompressor {
public:
    TBitmapCompressor(uint16_t scheme, int32_t predictor) : scheme(scheme), predictor(predictor) {}
    virtual ~TBitmapCompressor() = default;
    TBitmapCompressor(const TBitmapCompressor&) = delete;
    TBitmapCompressor& operator=(const TBitmapCompressor&) = delete;

    // Starts a strip of `stripBytes` bytes, coded onto the destination at its position.
    // `samplesPerPixel` is the distance in samples between neighbouring pixels of one row.
    virtual void Begin(TStream* destination, int32_t stripBytes, int32_t bytesPerRow,
                       int16_t samplesPerPixel, int16_t bitsPerSample) = 0;
    virtual void Compress(const void* data, int32_t length) = 0;
    // All bytes of the source from its position to its end.
    virtual void CompressStream(TStream* source);
    // Finishes the strip; answers its coded size.
    virtual int32_t End() = 0;

    uint16_t Scheme() const { return scheme; }
    int32_t Predictor() const { return predictor; }

private:
    uint16_t scheme;
    int32_t predictor;
};

// PackBits: runs of equal bytes become a control byte 1 - n and the byte, other bytes literal
// groups of at most 128 after a control byte n - 1; nothing crosses the end of a row.
class TPackBitsCompressor : public TBitmapCompressor {
public:
    TPackBitsCompressor() : TBitmapCompressor(kTIFFCompressionPackBits, kTIFFPredictorNone) {}
    ~TPackBitsCompressor() override;

    void Begin(TStream* destination, int32_t stripBytes, int32_t bytesPerRow,
               int16_t samplesPerPixel, int16_t bitsPerSample) override;
    void Compress(const void* data, int32_t length) override;
    int32_t End() override;

private:
    // A finished run of n equal bytes.
    void Run(int32_t n, uint8_t byte);
    void AddLiteral(uint8_t byte);
    void FlushLiterals();
    void FlushPair();
    void WriteRun(int32_t n, uint8_t byte);
    // Ends the run being read and flushes everything pending (at a row end and at the end).
    void FlushAll();

    TStream* destination = nullptr;
    int32_t start = 0;
    int32_t bytesPerRow = 0;
    int32_t rowPosition = 0; // bytes of the current row consumed
    bool pairPending = false;
    uint8_t pairByte = 0;
    int32_t runLength = 0; // the run being read
    uint8_t runByte = 0;
    uint8_t literals[128] = {};
    int32_t literalCount = 0;
};

// LZW: the strip is gathered, differenced when asked (8-bit samples only), and coded at End.
class TDLZWCompressor : public TBitmapCompressor {
public:
    explicit TDLZWCompressor(int32_t predictor)
        : TBitmapCompressor(kTIFFCompressionLZW, predictor) {}
    ~TDLZWCompressor() override;

    void Begin(TStream* destination, int32_t stripBytes, int32_t bytesPerRow,
               int16_t samplesPerPixel, int16_t bitsPerSample) override;
    void Compress(const void* data, int32_t length) override;
    int32_t End() override;

private:
    TStream* destination = nullptr;
    std::vector<uint8_t> buffer;
    int32_t filled = 0;
    int32_t bytesPerRow = 0;
    int16_t samplesPerPixel = 0;
    int16_t bitsPerSample = 0;
};
