// The stages of a conversion process that change the number of pixels and rows or reduce the
// colours. The resolution stage resamples to the destination size that the set-up computes its
// scales for (both scales start as -1): rows and pixels are replicated when enlarged and sampled
// or averaged when reduced, stepping with two integer counters over the whole image's sizes;
// pixels of 1, 8, 16, 24 and 32 bits are resampled. The area reduction turns 1-bit rows
// (1 = black) into 8-bit grey densities by the share of black each destination pixel covers;
// the halftone turns 2, 4 or 8-bit rows into 1-bit ones through the patterns of the module's
// resources; the error dither turns 24-bit RGB into indices of the process's 8-bit palette.
#pragma once

#include "extensions/Picture/conversion/conv_process.h"

#include <cstdint>
#include <vector>

struct TChangeResolutionInfo;

// Scales one row: source pixels into the destination row (or, for the averaging scalers that
// sum, into the accumulators), with the colour table's entries and its inverse table for
// colour-mapped pixels.
using TRowScaler = void (*)(TChangeResolutionInfo* info, unsigned char* source, void* destination,
                            TSetColor* colours, unsigned char* inverse);

struct VL_PICT_EXPORT TChangeResolutionInfo : TBitmapConvProcInfo {
    explicit TChangeResolutionInfo(uint16_t depth);

    // Rows of the stage's input and output over the whole image, and the destination width.
    int32_t sourceRows = 0;
    int32_t destRows = 0;
    int32_t destWidth = 0;
    // Source rows still to come and destination rows still to write.
    int32_t sourceLeft = 0;
    int32_t destLeft = 0;
    // The row counters of the stepping.
    int64_t stepA = 0;
    int64_t stepB = 0;
    // Source rows summed into the accumulators since the last destination row.
    int32_t rowsSummed = 0;
    uint8_t averaging = 0;
    uint8_t colorTable = 0;
    // The entries of the colour table that colour-mapped pixels are averaged with.
    int32_t colourEntries = 0;
    TRowScaler scaler = nullptr;
    // 32-bit sums, one per destination pixel and channel (three for colour-mapped pixels).
    std::vector<uint32_t> accumulators;
    // Destination rows that did not fit into the band, waiting for the next call.
    std::vector<uint8_t> overflow;
    int32_t overflowRows = 0;
    // The last destination row, repeated while rows are enlarged.
    std::vector<uint8_t> lastRow;
    bool haveLastRow = false;
};

// The area reduction's record: the reduction state in floating point.
struct VL_PICT_EXPORT TAreaReductionInfo : TBitmapConvProcInfo {
    TAreaReductionInfo();
    double ratioX = 1; // source pixels per destination pixel
    double ratioY = 1; // source rows per destination row
    double firstWeight = 1;
    double lastWeight = 1;
    int32_t sourceRow = 0;     // the index of the next source row
    int32_t lastSourceRow = 0; // the last source row of the current destination row
    int32_t rowsWritten = 0;
    int32_t destRows = 0;
    int32_t destWidth = 0;
    int32_t inputRows = 0;
    std::vector<double> sums;
};

// The halftone's record: the patterns and the level of every colour-table entry.
struct VL_PICT_EXPORT THalftoneInfo : TBitmapConvProcInfo {
    explicit THalftoneInfo(uint16_t depth);
    std::vector<uint8_t> patterns;
    uint8_t levels[256] = {};
    int32_t rowPhase = 0;
};

// The error dither's record: the errors carried to the next row.
struct VL_PICT_EXPORT TErrorDitherInfo : TBitmapConvProcInfo {
    TErrorDitherInfo();
    std::vector<int32_t> errors;
};

// The halftone patterns: a resource of the module's resource dictionary, 2 bytes, then 8 pattern
// rows for each of the 65 levels (0 no black, 64 all black); the second set when the process has
// kConvSecondHalftone.
constexpr uint32_t kResHalftonePatterns = 0x0170C027;
constexpr uint32_t kResHalftonePatternsSecond = 0x0170C037;
constexpr int32_t kHalftoneHeaderBytes = 2;
constexpr int32_t kHalftoneLevels = 65;
constexpr int32_t kHalftonePatternBytes = kHalftoneHeaderBytes + kHalftoneLevels * 8;
// Horizontal scales at which reduced rows are averaged (16.16, about 1/32 to just below 1).
constexpr int32_t kScaleLeastAveraged = 2049;
constexpr int32_t kScaleMostAveraged = 65535;

// A new record for a stage function: the record of its own for the stages here, else the base.
VL_PICT_EXPORT TBitmapConvProcInfo* MakeStageRecord(TConvStageFunction function, uint16_t depth);

VL_PICT_EXPORT int32_t ScaleAny(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t ScaleUp(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t ScaleDownAvg(int message, TBitmapConvProcInfo* info, TConvProcess* process);
// Copies the band's source rows aside (first and end point at the copy) and answers how many
// destination rows this call may write.
VL_PICT_EXPORT int PrepareScaling(TChangeResolutionInfo* info, TConvProcess* process,
                                  unsigned char** first, unsigned char** end);
VL_PICT_EXPORT int32_t HalftoneSingle248ToSingle1(int message, TBitmapConvProcInfo* info,
                                                  TConvProcess* process);
VL_PICT_EXPORT int32_t ErrorDitherDirectRGB8ToColor8(int message, TBitmapConvProcInfo* info,
                                                     TConvProcess* process);
VL_PICT_EXPORT int32_t ScaleDownSingle1ToSingle8(int message, TBitmapConvProcInfo* info,
                                                 TConvProcess* process);

// The row scalers.
VL_PICT_EXPORT void ScaleUpRowSingle1(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                      unsigned char*);
VL_PICT_EXPORT void ScaleDownRowSingle1(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                        unsigned char*);
VL_PICT_EXPORT void ScaleUpRowSingle8(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                      unsigned char*);
VL_PICT_EXPORT void ScaleDownRowSingle8(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                        unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowSingle8ToUInt32(TChangeResolutionInfo*, unsigned char*, void*,
                                                   TSetColor*, unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowSingle8ToUInt8(TChangeResolutionInfo*, unsigned char*, void*,
                                                  TSetColor*, unsigned char*);
VL_PICT_EXPORT void ScaleUpRowRGB8(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                   unsigned char*);
VL_PICT_EXPORT void ScaleDownRowRGB8(TChangeResolutionInfo*, unsigned char*, void*, TSetColor*,
                                     unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowRGB8ToUInt32(TChangeResolutionInfo*, unsigned char*, void*,
                                                TSetColor*, unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowRGB8ToUInt8(TChangeResolutionInfo*, unsigned char*, void*,
                                               TSetColor*, unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowColor8ToUInt32(TChangeResolutionInfo*, unsigned char*, void*,
                                                  TSetColor*, unsigned char*);
VL_PICT_EXPORT void ScaleDownAvgRowColor8ToUInt8(TChangeResolutionInfo*, unsigned char*, void*,
                                                 TSetColor*, unsigned char*);
