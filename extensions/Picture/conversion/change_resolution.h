// The resolution stage of a conversion process: resamples rows and pixels to the destination
// size that the set-up computes its scales for (both scales start as -1). Rows and pixels are
// replicated when enlarged and sampled when reduced, stepping with two counters over the whole
// image's sizes; pixels of 1, 8, 16, 24 and 32 bits are resampled. The reduction stages to
// fewer colours (halftone, error dither, area coverage) refuse to attach: a chain built with
// them keeps its rows at the depth before them.
#pragma once

#include "extensions/Picture/conversion/conv_process.h"

#include <cstdint>
#include <vector>

struct VL_PICT_EXPORT TChangeResolutionInfo : TBitmapConvProcInfo {
    explicit TChangeResolutionInfo(uint16_t depth);

    // Rows of the stage's input and output over the whole image.
    int32_t sourceRows = 0;
    int32_t destRows = 0;
    int32_t destWidth = 0;
    // The row counters of the stepping, and the destination rows written so far.
    int64_t stepA = 0;
    int64_t stepB = 0;
    int32_t rowsWritten = 0;
    int32_t rowsTaken = 0;
    // The last destination row, repeated while rows are enlarged.
    std::vector<uint8_t> lastRow;
    bool haveLastRow = false;
};

VL_PICT_EXPORT int32_t ScaleAny(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t HalftoneSingle248ToSingle1(int message, TBitmapConvProcInfo* info,
                                                  TConvProcess* process);
VL_PICT_EXPORT int32_t ErrorDitherDirectRGB8ToColor8(int message, TBitmapConvProcInfo* info,
                                                     TConvProcess* process);
VL_PICT_EXPORT int32_t ScaleDownSingle1ToSingle8(int message, TBitmapConvProcInfo* info,
                                                 TConvProcess* process);
