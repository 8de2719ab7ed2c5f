/*
 * Reads a face's vertical and width measures from its sfnt tables in font units, then scales them
 * to whole pixels for a given em height. ReadSfntMetrics needs the font file; LineMetricsAt works
 * from the TFaceMetrics alone, so one reading serves many pixel sizes. Each table's length is
 * checked before fields are read at fixed offsets.
 */
#include "host/fonts/face_metrics.h"

#include <algorithm>

#include "host/fonts/font_file.h"
#include "host/fonts/sfnt_directory.h"

namespace HostFonts {
namespace {

int16_t ReadSigned16(const uint8_t* p) {
    return static_cast<int16_t>(ReadBig16(p));
}

// Field offsets and the least lengths that hold them.
constexpr size_t kHeadUnitsPerEm = 18;
constexpr size_t kHeadLeast = 54;
constexpr size_t kHheaAscender = 4;
constexpr size_t kHheaDescender = 6;
constexpr size_t kHheaLineGap = 8;
constexpr size_t kHheaLeast = 36;
constexpr size_t kOs2AverageWidth = 2;
constexpr size_t kOs2WeightClass = 4;
constexpr size_t kOs2Panose = 32;
constexpr size_t kOs2Selection = 62;
constexpr size_t kOs2WinAscent = 74;
constexpr size_t kOs2WinDescent = 76;
constexpr size_t kOs2Least = 78; // version 0 with the win values
constexpr size_t kCmapHeader = 4;
constexpr size_t kCmapRecord = 8;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kEncodingSymbol = 0;

// Whether the character map has a Windows symbol subtable.
bool HasSymbolMap(const TFontFile& file) {
    TFontBytes cmap;
    if (!file.Table(FontTag('c', 'm', 'a', 'p'), &cmap) || cmap.size < kCmapHeader) return false;
    // The stated count is limited to the records that fit: a table of 20 bytes that claims 5 holds
    // (20 - 4) / 8 = 2.
    const size_t count =
        std::min<size_t>(ReadBig16(cmap.data + 2), (cmap.size - kCmapHeader) / kCmapRecord);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = cmap.data + kCmapHeader + kCmapRecord * i;
        if (ReadBig16(record) == kPlatformWindows && ReadBig16(record + 2) == kEncodingSymbol)
            return true;
    }
    return false;
}

// 16.16 fixed-point helpers that round as FreeType's FT_MulFix and FT_DivFix do.
int64_t MulFix(int64_t a, int64_t b) {
    const int64_t product = a * b;
    // A right shift of a negative number rounds down, so the sign is taken off first; halves then
    // go away from zero, -1.5 becoming -2.
    return product >= 0 ? (product + 0x8000) >> 16 : -((-product + 0x8000) >> 16);
}

int64_t DivFix(int64_t a, int64_t b) {
    return b == 0 ? 0x7FFFFFFF : ((a << 16) + b / 2) / b;
}

// A value in font units at the scale, in whole pixels (26.6 rounded).
int32_t Scaled(int64_t units, int64_t scale) {
    // The scaled product is in 1/64 pixels, so adding 32, half a pixel, before the shift rounds to
    // the nearest.
    return static_cast<int32_t>((MulFix(units, scale) + 32) >> 6);
}

} // namespace

TFontStatus ReadSfntMetrics(const TFontFile& file, TFaceMetrics* metrics) {
    *metrics = {};
    TFontBytes head;
    TFontBytes hhea;
    if (!file.Table(FontTag('h', 'e', 'a', 'd'), &head) ||
        !file.Table(FontTag('h', 'h', 'e', 'a'), &hhea)) {
        return TFontStatus::kNotFound;
    }
    if (head.size < kHeadLeast || hhea.size < kHheaLeast) return TFontStatus::kTruncated;
    metrics->unitsPerEm = ReadBig16(head.data + kHeadUnitsPerEm);
    const int32_t hheaAscent = ReadSigned16(hhea.data + kHheaAscender);
    // hhea gives depths below the baseline as negative numbers; the sign is turned so that descent
    // is positive.
    const int32_t hheaDescent = -ReadSigned16(hhea.data + kHheaDescender);
    metrics->lineGap = ReadSigned16(hhea.data + kHheaLineGap);
    metrics->ascent = hheaAscent;
    metrics->descent = hheaDescent;
    TFontBytes os2;
    if (file.Table(FontTag('O', 'S', '/', '2'), &os2) && os2.size >= kOs2Least) {
        metrics->hasOs2 = true;
        metrics->averageWidth = ReadSigned16(os2.data + kOs2AverageWidth);
        metrics->weightClass = ReadBig16(os2.data + kOs2WeightClass);
        metrics->selection = ReadBig16(os2.data + kOs2Selection);
        std::copy(os2.data + kOs2Panose, os2.data + kOs2Panose + sizeof metrics->panose,
                  metrics->panose);
        const int32_t winAscent = ReadBig16(os2.data + kOs2WinAscent);
        const int32_t winDescent = ReadBig16(os2.data + kOs2WinDescent);
        // When both are 0 the hhea ascent and descent stay in place.
        if (winAscent + winDescent != 0) {
            metrics->ascent = winAscent;
            metrics->descent = winDescent;
        }
    }
    metrics->symbolEncoding = HasSymbolMap(file);
    // What the win values add to the line comes off the gap. hhea 1800 + 400 with gap 200 and win
    // 1900 + 450 give 200 - (2350 - 2200) = 50.
    metrics->externalLeading = std::max(
        0, metrics->lineGap - ((metrics->ascent + metrics->descent) - (hheaAscent + hheaDescent)));
    return TFontStatus::kOk;
}

TLineMetrics LineMetricsAt(const TFaceMetrics& metrics, int32_t pixels) {
    TLineMetrics line;
    if (metrics.unitsPerEm == 0 || pixels <= 0) return line;
    // The em in 1/64 pixels over the units per em: 16 pixels at 2048 units give 1024 / 2048 = 0.5,
    // held as 32768. An ascent of 1854 then becomes 927, and (927 + 32) >> 6 = 14 pixels.
    const int64_t scale = DivFix(static_cast<int64_t>(pixels) * 64, metrics.unitsPerEm);
    line.ascent = Scaled(metrics.ascent, scale);
    line.descent = Scaled(metrics.descent, scale);
    // Adds the rounded parts so that height agrees with them; rounding the unscaled sum instead
    // could differ by a pixel.
    line.height = line.ascent + line.descent;
    line.internalLeading = line.height - pixels;
    line.externalLeading = Scaled(metrics.externalLeading, scale);
    line.averageWidth = Scaled(metrics.averageWidth, scale);
    return line;
}

} // namespace HostFonts
