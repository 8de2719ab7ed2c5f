// The TIFF writer stage: the last stage of a conversion chain that writes its rows as an
// uncompressed TIFF into the process's destination stream through the main program's TIFF
// writer, which the process owns from the first band on.
#pragma once

#include "extensions/Picture/conversion/conv_process.h"

#include <cstdint>

// The private entry that says whether the colours were matched (2) or not (1).
constexpr uint16_t kTIFFTagColorsMatched = 33386;

struct VL_PICT_EXPORT TTIFFWriterConvInfo : TBitmapConvProcInfo {
    TTIFFWriterConvInfo(int16_t photometricHint, bool matched);
    int16_t photometricHint;
    uint8_t matched;
};

VL_PICT_EXPORT int32_t WriteToTIFFStream(int message, TBitmapConvProcInfo* info,
                                         TConvProcess* process);
