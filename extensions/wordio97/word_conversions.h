// The values that Word's character and paragraph properties become in the system's text
// styles: distances as 16.16 points, and the four-character codes of the style properties.
#pragma once

#include "text/styles/style_codes.h"

#include <cstdint>

namespace Word97 {

using TFixed = int32_t; // 16.16

constexpr TFixed kDefaultCharPoints = 10 << 16; // the size of a record with hps 0
constexpr TFixed kRaisedScale = 0xC000;         // 0.75: superscript and subscript
constexpr TFixed kFullScale = 0x10000;
constexpr TFixed kRaisedOffset = 0x8000; // ±0.5 of the line, relative
constexpr TFixed kMaxIndentPoints = 850 << 16;
constexpr int32_t kMaxIndentTwips = 17001; // from here the left indent is the largest

constexpr uint32_t FourChars(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}
using ::kCodeAllCaps;
using ::kCodeDoubleUnderline;
using ::kCodeNone;
using ::kCodeUnderline;
constexpr uint32_t kCodeLeft = FourChars("left");
constexpr uint32_t kCodeCentred = FourChars("cent");
constexpr uint32_t kCodeRight = FourChars("rght");
constexpr uint32_t kCodeJustified = FourChars("full");
constexpr uint32_t kCodeNextPage = FourChars("nxtP");
constexpr uint32_t kStyleBitWordUnderline = 0x20000;

// Twips and half points as points, halves rounded away from zero.
TFixed TwipsToPoints(int32_t twips);
TFixed HalfPointsToPoints(int32_t halfPoints);
// The character size: hps 0 stands for 10 points.
TFixed CharSizePoints(uint16_t hps);

// The underline of a kul code, and whether it underlines words only.
uint32_t UnderlineCode(int kul, bool* wordsOnly);
// The alignment of a paragraph's jc.
uint32_t AlignmentCode(int jc);

// The baseline of a run: the offset (relative when `relative`) and the raised-text scale.
struct TBaseline {
    bool relative;
    TFixed offset;
    TFixed scale;
};
TBaseline BaselineOf(int iss, int16_t hpsPos, bool fromPosition);

// The left indent in points from dxaLeft: 0 when not positive, at most 850 points.
TFixed LeftIndentPoints(int32_t dxaLeft);
// The first-line indent: the left indent plus dxaLeft1, limited to 0..850 points.
TFixed FirstLineIndentPoints(TFixed left, int32_t dxaLeft1);
// A line spacing: a factor of single spacing when proportional, else a distance in points.
struct TLineSpacing {
    bool proportional;
    TFixed value;
};
TLineSpacing LineSpacingOf(int16_t dyaLine, uint16_t fMultLinespace);
// A tab descriptor's alignment (1 left, 2 right, 3 centred, 4 decimal) and leader character.
int TabAlignment(uint8_t tbd);
char16_t TabLeader(uint8_t tbd);

} // namespace Word97
