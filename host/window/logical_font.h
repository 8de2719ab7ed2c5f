// A logical font: the record that names a font by its face, height, weight and slant, as the
// callers that make fonts and the system parameters hand it over.
#pragma once

#include <cstdint>

constexpr uint32_t kLFFaceSize = 32;
struct LOGFONTW {
    int32_t lfHeight = 0; // below 0: the character height in pixels; above: the cell height
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[kLFFaceSize] = {};
};
static_assert(sizeof(LOGFONTW) == 92, "callers pass the record by its size");

constexpr int32_t kFWNormal = 400;
constexpr int32_t kFWBold = 700;
constexpr uint8_t kDefaultCharset = 1;
