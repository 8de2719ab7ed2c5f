// TConvProcess: turns the rows of a decoded bitmap into the rows a consumer wants. Source rows
// are read band by band into one band buffer and pass, in place, through an ordered chain of at
// most twelve stages (a stage function with its record): row converters, the resolution stage,
// colour matching and the writers at the end. Readers make one process per screen or TIFF
// representation, native drawing and PostScript image; the picture module gives the band budget.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/conversion/pict_export.h"
#include "extensions/Picture/readers/pixel_type.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"

#include <cstdint>

class CCPColorMap;
class CColorWorld;
class CTIFFWriter;
class IFocus;
class TBufferStream;
class TConvProcess;
class TStream;
namespace Sorvex {
class ICLUT;
}

// Stage messages.
constexpr int kConvAttach = 0;
constexpr int kConvBegin = 1;
constexpr int kConvConvert = 2;
constexpr int kConvEnd = 3;

// A depth not yet known: taken from the stage before (or the source) at set-up.
constexpr uint16_t kConvDepthUnknown = 0xFFFF;
// The vertical scale of the resolution stage, whose scales the set-up computes.
constexpr int32_t kConvScaleByResolution = -1;
constexpr int32_t kConvScaleOne = 0x10000;

// Process flags: the source stream still has to be cropped horizontally, vertically; the
// second halftone pattern set.
constexpr uint32_t kConvCropHorizontal = 0x200;
constexpr uint32_t kConvCropVertical = 0x400;
constexpr uint32_t kConvSecondHalftone = 0x100;

// Limits of a process made from outside data.
constexpr int kConvMaxStages = 12;
constexpr int32_t kConvDefaultBandBudget = 32768;
// The widest pixel a chain may carry (source bits plus extra bits, or a stage's depth).
constexpr int32_t kConvMaxBitsPerPixel = 64;
// The largest band buffer and the largest row a stage may produce.
constexpr int64_t kConvMaxBandBytes = int64_t(256) << 20;
constexpr int64_t kConvMaxRowBytes = int64_t(64) << 20;
// Scratch requests below this size use the small block.
constexpr int32_t kConvSmallTempLimit = 1024;
// The inverse colour table: a 32-bit 8, a 16-bit 4, then one index per 16 × 16 × 16 cube colour.
constexpr int32_t kConvInverseTableBytes = 4102;
constexpr int32_t kConvInverseHeaderBytes = 6;

// Destination colour-space codes (the readers' colour-space codes).
constexpr int16_t kConvSpaceRGB = 1;
constexpr int16_t kConvSpaceCMYK = 2;
constexpr int16_t kConvSpaceGrey = 10;
constexpr int16_t kConvSpaceLab = 5;
constexpr int16_t kConvSpaceLabICC = 0x105;
constexpr int16_t kConvSpaceLabCIE = 0x205;
constexpr int16_t kConvSpaceLabCIE2 = 0x305;

// The framework's bad-request code, which every refusal of a process throws.
constexpr int32_t kStatusConvBadRequest = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusConvNoTarget = static_cast<int32_t>(0x80041018);

struct TBitmapConvProcInfo;
using TConvStageFunction = int32_t (*)(int message, TBitmapConvProcInfo* info,
                                       TConvProcess* process);

// The record of one stage. Records that need more extend it at its end; the process deletes
// them through the virtual destructor.
struct VL_PICT_EXPORT TBitmapConvProcInfo {
    TBitmapConvProcInfo() = default;
    TBitmapConvProcInfo(TConvStageFunction function, uint16_t depth)
        : srcDepth(depth), dstDepth(depth), function(function) {}
    virtual ~TBitmapConvProcInfo() = default;
    TBitmapConvProcInfo(const TBitmapConvProcInfo&) = delete;
    TBitmapConvProcInfo& operator=(const TBitmapConvProcInfo&) = delete;

    // Stores the width and source row bytes and works out the destination row bytes; true.
    bool SetWidth(int32_t width, int32_t sourceRowBytes);

    uint16_t srcDepth = kConvDepthUnknown;
    uint16_t dstDepth = kConvDepthUnknown;
    int32_t hScale = kConvScaleOne;
    int32_t vScale = kConvScaleOne;
    TConvStageFunction function = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t srcRowBytes = 0;
    int32_t dstRowBytes = 0;
    uint8_t* srcRow = nullptr;
    uint8_t* dstRow = nullptr;
    int8_t rowAlignment = 0;
    uint8_t bandWise = 0;
    uint8_t zeroRows = 0;
};

// The cropping record: left and right as 16.16 fractions of the width.
struct VL_PICT_EXPORT TCropConvInfo : TBitmapConvProcInfo {
    TCropConvInfo(TConvStageFunction f, uint16_t depth, int32_t left, int32_t right)
        : TBitmapConvProcInfo(f, depth), left(left), right(right) {}
    int32_t left;
    int32_t right;
};

// The component record: which byte of a pixel is taken.
struct VL_PICT_EXPORT TComponentConvInfo : TBitmapConvProcInfo {
    TComponentConvInfo(TConvStageFunction f, uint16_t depth, int16_t component)
        : TBitmapConvProcInfo(f, depth), component(component) {}
    int16_t component;
};

// The channel record: samples per pixel, the depth being bits per sample × samples.
struct VL_PICT_EXPORT TChannelConvInfo : TBitmapConvProcInfo {
    TChannelConvInfo(TConvStageFunction f, uint16_t bitsPerSample, uint16_t samples)
        : TBitmapConvProcInfo(f, uint16_t(bitsPerSample * samples)), samples(samples) {}
    uint16_t samples;
};

// The colourisation records: 256 entries of one, three or four bytes.
struct VL_PICT_EXPORT TGrayTableConvInfo : TBitmapConvProcInfo {
    using TBitmapConvProcInfo::TBitmapConvProcInfo;
    uint8_t table[256] = {};
};
struct VL_PICT_EXPORT TRGBTableConvInfo : TBitmapConvProcInfo {
    using TBitmapConvProcInfo::TBitmapConvProcInfo;
    uint8_t table[256][3] = {};
};
struct VL_PICT_EXPORT TCMYKTableConvInfo : TBitmapConvProcInfo {
    using TBitmapConvProcInfo::TBitmapConvProcInfo;
    uint8_t table[256][4] = {};
};

// The colour-matching record: the colour world (one reference while attached), the destination
// depth (24 or 32), the source colour-space code and whether alpha comes first.
struct VL_PICT_EXPORT TColorMatchBitmapInfo : TBitmapConvProcInfo {
    TColorMatchBitmapInfo(CColorWorld* world, uint16_t destinationDepth, int16_t sourceSpace,
                          bool alphaFirst);
    ~TColorMatchBitmapInfo() override;
    CColorWorld* world;
    uint16_t matchDepth;
    int16_t sourceSpace;
    uint8_t alphaFirst;
    uint8_t holdsWorld = 0;
    // The colour-space code of the matched rows, for a chain whose later stages give another
    // output (grey, a plate); 0: the process's output code.
    int16_t destinationSpace = 0;
};

class VL_PICT_EXPORT TConvProcess {
public:
    TConvProcess();
    // The source geometry; a crop (fractions of the source) is cut to (0, 0, 1, 1), and sets the
    // crop flags of the edges it really moves.
    TConvProcess(uint16_t width, uint16_t height, int32_t rowBytes, const TPixelType& pixelType,
                 uint16_t extraBits, const TRect* crop);
    virtual ~TConvProcess();
    // From the memory manager, so that a process the memory cannot hold fails as memory does.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    TConvProcess(const TConvProcess&) = delete;
    TConvProcess& operator=(const TConvProcess&) = delete;

    // ---- the chain ----
    // Attaches a base record of the function at `depth`; answers whether the stage was taken.
    bool AddConversion(TConvStageFunction function, uint16_t depth);
    // Attaches a prepared record (owned from now on, deleted when refused). A thirteenth stage
    // throws kStatusConvBadRequest.
    bool AddConversion(TBitmapConvProcInfo* info);
    void RemoveConversion(TConvStageFunction function);
    void AddRemoveExtraSamples(uint16_t keepBits, uint16_t extraBits);
    void AddAlignRowBytes(int alignment);
    void AddCropHorizontal(int32_t left, int32_t right, uint16_t depth);
    void AddUndoHorDifferencing(TConvStageFunction function, uint16_t depth);
    void AddChangeResolution(uint16_t depth);
    void AddDirectToScreenRep(int sourceKind, TColorMatchBitmapInfo* matching, bool invert,
                              int target);

    // ---- set-up and running ----
    void FinishSetup(const TPoint* sourceResolution, const TPoint* destinationResolution);
    void CalcDestSize(int16_t width, int16_t height, int16_t destWidth, int16_t destHeight,
                      uint32_t rowBytes, const TPoint* destinationResolution);
    void PrepareConversion();
    void InitializeBand(IFocus* focus);
    int32_t ConvertABand();
    void DoBitmapConversion();
    void CallAllConversions(int message);
    void Dispose();

    // ---- results and services ----
    int32_t DestWidth() const;
    int32_t DestHeight() const;
    int32_t DestRowBytes() const;
    int32_t DestTotalByteSize() const;
    CCPColorMap* GetColorMap() const { return colorMap; }
    CCPColorMap* GetColorMapForDepth(uint16_t depth);
    void SetColorMap(CCPColorMap* map, TColorMatchBitmapInfo* matching);
    RColorSet* GetColorTable(bool preferGrey, int kind, uint16_t depth);
    RItem* GetInverseTable(RColorSet* table);
    Sorvex::ICLUT* AcquireCLUT() const;
    void SetCLUT(Sorvex::ICLUT* clut);
    void* GetTempBuffer(int32_t size);
    // Lets go of the lock of the temporary memory item (after each stage call).
    void UnlockTempBuffer();

    // ---- fields the stages and the builders of a chain read and set ----
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t f) { flags = f; }
    int StageCount() const { return stageCount; }
    TBitmapConvProcInfo* Stage(int index) const { return stages[index]; }
    const TPixelType& SourcePixelType() const { return srcPixelType; }
    const TPixelType& DestPixelType() const { return dstPixelType; }
    void SetDestPixelType(const TPixelType& t) { dstPixelType = t; }
    int16_t DestColorSpace() const { return dstColorSpace; }
    void SetDestColorSpace(int16_t code) { dstColorSpace = code; }
    int32_t BandBufferSize() const { return bandBufferSize; }
    int32_t SourceRowBytes() const { return srcRowBytes; }
    uint16_t SourceHeight() const { return srcHeight; }
    uint16_t SourceWidth() const { return srcWidth; }
    // The source's bits per pixel: the pixel type's plus the extra bits.
    int32_t SourceBitsPerPixel() const { return int32_t(srcPixelType.bitsPerPixel) + extraBits; }
    uint16_t RowsRead() const { return rowsRead; }
    uint16_t RowsDelivered() const { return rowsDelivered; }
    uint16_t RowsPerBand() const { return rowsPerBand; }
    bool BigEndianSamples() const { return bigEndian != 0; }
    void SetBigEndianSamples(bool on) { bigEndian = on ? 1 : 0; }
    bool Failed() const { return failed != 0; }
    const TRect& CropRect() const { return cropRect; }
    int16_t CropLeft() const { return cropLeft; }
    int16_t CropTop() const { return cropTop; }
    int16_t CropRight() const { return cropRight; }
    int16_t CropBottom() const { return cropBottom; }
    uint8_t* BandBuffer() const { return band; }
    IFocus* Focus() const { return focus; }
    TStream* SourceStream() const { return srcStream; }
    // Takes a reference to the new stream, releasing the old one.
    void SetSourceStream(TStream* stream);
    TStream* DestStream() const { return dstStream; }
    // Not counted: the creator of the process sets and releases it.
    void SetDestStream(TStream* stream) { dstStream = stream; }
    CTIFFWriter* TIFFWriter() const { return tiffWriter; }
    void SetTIFFWriter(CTIFFWriter* writer);
    const TPoint& DestResolution() const { return dstResolution; }
    const TDirectColor& Colorization() const { return colorization; }
    void SetColorization(const TDirectColor& c) { colorization = c; }
    // The band budget in bytes: the picture module's, unless set for this process.
    int32_t BandBudget() const;
    void SetBandBudget(int32_t bytes) { budget = bytes; }
    // Whether the inverse table was built (once per process).
    int32_t InverseTableBuilds() const { return inverseBuilds; }
    // Whether the temporary memory item exists, and its size.
    int32_t TempItemSize() const;
    bool TempIsSmallBlock() const { return tempBuffer && tempBuffer != kTempLocked; }

private:
    static inline void* const kTempLocked = reinterpret_cast<void*>(1);
    void Init();
    void CheckStageFits(const TBitmapConvProcInfo* s) const;

    uint32_t flags = 0;
    TBitmapConvProcInfo* stages[kConvMaxStages] = {};
    int16_t stageCount = 0;
    TPixelType srcPixelType;
    TPixelType dstPixelType;
    int16_t dstColorSpace = kConvSpaceRGB;
    int32_t bandBufferSize = 0;
    int32_t srcRowBytes = 0;
    uint16_t srcHeight = 0;
    uint16_t srcWidth = 0;
    uint16_t extraBits = 0;
    uint16_t rowsRead = 0;
    uint16_t dstHeight = 0;
    uint16_t rowsDelivered = 0;
    uint16_t rowsPerBand = 0;
    uint8_t bigEndian = 0;
    uint8_t failed = 0;
    TRect cropRect;
    int16_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
    uint16_t uncroppedHeight = 0, uncroppedWidth = 0;
    int32_t uncroppedRowBytes = 0;
    RItem bandReservoir;
    TBufferStream* bandStream = nullptr;
    uint8_t* band = nullptr;
    RColorSet colorTable;
    bool hasColorTable = false;
    RItem inverseTable;
    CCPColorMap* colorMap = nullptr;
    CCPColorMap* depthMap = nullptr;
    Sorvex::ICLUT* clut = nullptr;
    IFocus* focus = nullptr;
    TStream* srcStream = nullptr;
    TStream* dstStream = nullptr;
    CTIFFWriter* tiffWriter = nullptr;
    void* tempBuffer = nullptr;
    int32_t tempSmallSize = 0;
    RItem tempItem;
    TPoint dstResolution;
    TDirectColor colorization;
    int32_t budget = 0;
    int32_t inverseBuilds = 0;
};
