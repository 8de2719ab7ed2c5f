// A face's measures in font units as the Windows text metrics take them (ascent and descent from
// the OS/2 table's win values, the external leading from the hhea line gap), read from an sfnt's
// tables, and those measures rounded at a pixel size the way the Windows text metrics round them.
#pragma once

#include <cstdint>

#include "host/fonts/font_status.h"

namespace HostFonts {

class TFontFile;

struct TFaceMetrics {
    uint16_t unitsPerEm = 0;
    int32_t ascent = 0;  // above the baseline
    int32_t descent = 0; // below it, positive
    int32_t lineGap =
        0; // the hhea line gap (for a Type 1 face: the line height beyond ascent and descent)
    int32_t externalLeading = 0; // what of the line gap lies outside ascent and descent
    int32_t averageWidth = 0;
    // The characters are in a symbol encoding: the face has a Windows symbol map (or, for a
    // Type 1 face, an encoding of its own).
    bool symbolEncoding = false;
    // From the OS/2 table, when the face has one.
    bool hasOs2 = false;
    uint16_t weightClass = 0;
    uint16_t selection = 0; // fsSelection
    uint8_t panose[10] = {};
};

// OS/2 selection bits and PANOSE fields that the enumeration reads.
constexpr uint16_t kSelectionItalic = 0x1;
constexpr uint16_t kSelectionBold = 0x20;
constexpr uint16_t kSelectionRegular = 0x40;

// Reads the measures from 'head', 'hhea' and 'OS/2' (the average width from OS/2 only: 0 without
// it) and whether 'cmap' has a symbol map. kNotFound when 'head' or 'hhea' is missing, kTruncated
// when one is too short.
TFontStatus ReadSfntMetrics(const TFontFile& file, TFaceMetrics* metrics);

// The measures at a pixel size (the em height in pixels), rounded as the Windows text metrics are.
struct TLineMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t height = 0; // ascent + descent
    int32_t internalLeading = 0;
    int32_t externalLeading = 0;
    int32_t averageWidth = 0;
};

TLineMetrics LineMetricsAt(const TFaceMetrics& metrics, int32_t pixels);

} // namespace HostFonts
