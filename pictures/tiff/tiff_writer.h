// CTIFFWriter: writes one single-image TIFF file to a stream. A set-up operation chooses the kind
// of image (bi-level, grey, palette, three-channel, CMYK) and its compression; PrepareWriting
// writes the header; the rows arrive through WriteData (in any pieces), as pre-packed strips, or
// through a stream handed out by AcquireBitmapDest; FinishWriting writes the directory.
//
// Layout: the 8-byte header, the strips one after another from offset 8, a zero byte when
// they end on an odd offset, the directory and its value area. With separate planes every
// plane has its own strips, all of the first plane first.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "pictures/tiff/bitmap_compressor.h"
#include "pictures/tiff/tiff_directory.h"

#include <cstdint>
#include <vector>

class RColorSet;
class TStream;

constexpr uint32_t kCTIFFWriterClassTag = ClassId(0x22E);

// Misuse of the writer.
constexpr int32_t kTIFFWriterMisuse = static_cast<int32_t>(0x80117018);
constexpr int32_t kTIFFWriterNoHeight = static_cast<int32_t>(0x80117038);
constexpr int32_t kTIFFWriterNoWidth = static_cast<int32_t>(0x80117048);
constexpr int32_t kTIFFWriterBadDepth = static_cast<int32_t>(0x80117058);
constexpr int32_t kTIFFWriterBadExtraCount = static_cast<int32_t>(0x80117068);
constexpr int32_t kTIFFWriterBadRowsPerStrip = static_cast<int32_t>(0x80117078);
constexpr int32_t kTIFFWriterBadStripSize = static_cast<int32_t>(0x80117088);
constexpr int32_t kTIFFWriterBadStripOffset = static_cast<int32_t>(0x80117098);
constexpr int32_t kTIFFWriterBadStripIndex = static_cast<int32_t>(0x801170A8);
constexpr int32_t kTIFFWriterBadResolution = static_cast<int32_t>(0x801170B8);
constexpr int32_t kTIFFWriterTooMuchData = static_cast<int32_t>(0x801170C8);
constexpr int32_t kTIFFWriterRowsMissing = static_cast<int32_t>(0x801170E8);
constexpr int32_t kTIFFWriterNoColorMap = static_cast<int32_t>(0x801170F8);
constexpr int32_t kTIFFWriterPlanesSet = static_cast<int32_t>(0x80117108);
constexpr int32_t kTIFFWriterBadCompression = static_cast<int32_t>(0x80117118);
constexpr int32_t kTIFFWriterBadPhotometric = static_cast<int32_t>(0x80117128);

// Tags the writer sets.
constexpr uint16_t kTIFFTagNewSubfileType = 254;
constexpr uint16_t kTIFFTagImageWidth = 256;
constexpr uint16_t kTIFFTagImageLength = 257;
constexpr uint16_t kTIFFTagBitsPerSample = 258;
constexpr uint16_t kTIFFTagCompression = 259;
constexpr uint16_t kTIFFTagPhotometric = 262;
constexpr uint16_t kTIFFTagStripOffsets = 273;
constexpr uint16_t kTIFFTagSamplesPerPixel = 277;
constexpr uint16_t kTIFFTagRowsPerStrip = 278;
constexpr uint16_t kTIFFTagStripByteCounts = 279;
constexpr uint16_t kTIFFTagXResolution = 282;
constexpr uint16_t kTIFFTagYResolution = 283;
constexpr uint16_t kTIFFTagPlanarConfiguration = 284;
constexpr uint16_t kTIFFTagResolutionUnit = 296;
constexpr uint16_t kTIFFTagPredictor = 317;
constexpr uint16_t kTIFFTagColorMap = 320;
constexpr uint16_t kTIFFTagExtraSamples = 338;

// Extra samples: alpha not multiplied into the colours.
constexpr int32_t kTIFFUnassociatedAlpha = 2;
// Resolution units.
constexpr int32_t kTIFFUnitNone = 1;
constexpr int32_t kTIFFUnitInch = 2;
constexpr int32_t kTIFFUnitCentimetre = 3;

// Photometric interpretations.
constexpr int32_t kTIFFWhiteIsZero = 0;
constexpr int32_t kTIFFBlackIsZero = 1;
constexpr int32_t kTIFFRGB = 2;
constexpr int32_t kTIFFPalette = 3;
constexpr int32_t kTIFFSeparated = 5;
constexpr int32_t kTIFFCIELab = 8;
constexpr int32_t kTIFFICCLab = 9;

class CTIFFWriter : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTIFFWriter(const CObject* owner, TStream* output);
    ~CTIFFWriter() override;

    // Set-up.
    void InitForBilevel(int32_t width, int32_t height, bool whiteIsZero);
    void InitForGrayscale(int32_t width, int32_t height, int16_t bitsPerSample, bool blackIsZero);
    void InitForPaletteColor(int32_t width, int32_t height, int16_t bitsPerSample,
                             const RColorSet& colors);
    void InitForThreeChannel(int32_t photometric, int32_t width, int32_t height,
                             int16_t bitsPerSample, bool separatePlanes);
    void InitForCMYK(int32_t width, int32_t height, int16_t bitsPerSample, bool separatePlanes);

    // Optional setters.
    void SetSex(bool bigEndian);
    void SetExtraSamples(int32_t count, const int32_t* values);
    void SetResolution(const TIFFRational& x, const TIFFRational& y, int32_t unit);
    void SetRowsPerStrip(int32_t rows);
    void SetCompression(int32_t scheme, int32_t predictor);
    // Takes the compressor (owned from now on) with its scheme and predictor.
    void SetCompression(TBitmapCompressor* compressor);
    void SetColorMap(const RColorSet& colors);
    void SetEntry(uint16_t tag, int type, int32_t count, const void* data);
    void* AllocateEntry(uint16_t tag, int type, int32_t count);

    // Writing.
    void PrepareWriting();
    void WriteData(const void* data, int32_t length);
    void WriteData(TStream* source);
    void WritePackedStrip(const void* data, int32_t length, int32_t compression, int32_t firstRow,
                          int32_t rows);
    void WritePackedStrip(TStream* source, int32_t compression, int32_t firstRow, int32_t rows);
    // A stream (one reference for the caller) into which the caller writes all remaining image
    // bytes: a window straight into an uncompressed, seekable output, else a temporary stream
    // compressed at FinishWriting.
    TStream* AcquireBitmapDest();
    void FinishWriting(bool padMissingRows);

    int32_t BytesPerRow() const;
    int32_t RemainingBitmapBytes() const;
    CTIFFDirectory* Directory() const { return directory; }

private:
    void SetCommonEntries(int32_t width, int32_t height, int16_t samples, int16_t bits,
                          int32_t photometric);
    void SetShorts(uint16_t tag, const std::vector<uint16_t>& values);
    int32_t Planes() const;
    int32_t RowsPerStrip() const;
    int32_t StripsPerPlane() const;
    int32_t StripRows(int32_t strip) const;
    int32_t StripBytes(int32_t strip) const;
    int64_t ImageBytes() const;
    void SetStripOffset(int32_t strip, int32_t offset);
    void SetStripSize(int32_t strip, int32_t size);
    void SetStripValue(uint16_t tag, uint32_t** table, int32_t strip, uint32_t value);
    TBitmapCompressor* Compressor();
    void DropCompressor();
    void RequirePrepared() const;

    TStream* output;
    CTIFFDirectory* directory;
    TStream* bitmapDest = nullptr;
    bool destIsWindow = false;
    int32_t windowStart = 0;
    int32_t width = 0;
    int32_t height = 0;
    int16_t samplesPerPixel = 0;
    std::vector<uint16_t> extraSamples;
    int16_t bitsPerSample = 0;
    int32_t rowsPerStrip = 0; // as set: 0 not set, -1 the whole image
    int32_t photometric = -1;
    void* colorMap = nullptr;
    bool resolutionSet = false;
    bool separatePlanes = false;
    uint16_t compression = kTIFFCompressionNone;
    int16_t predictor = kTIFFPredictorNone;
    TBitmapCompressor* compressor = nullptr;
    int64_t written = 0;
    int32_t stripFilled = 0; // bytes of the current strip given so far
    uint32_t* stripOffsets = nullptr;
    uint32_t* stripSizes = nullptr;
    int32_t strips = -1;
    int32_t currentStrip = -1;
    int32_t predictedDirectory = 0;
};
