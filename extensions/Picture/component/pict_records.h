// The records a picture's contents hold: the description of its data (`TPictDataInfo`) and
// its screening properties for printing (`TPSPrintProps`), with the rules read from them: the
// cropped size, the string of a colour space, and whether screening follows the document.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/readers/pixel_type.h"

#include <cstddef>
#include <cstdint>

struct TPictDataInfo {
    TPoint size;       // natural size, 16.16 points
    TPoint resolution; // 16.16 pixels per inch; 0 without pixels
    uint16_t infoFlags = 0;
    uint16_t contentFlags = 0;
    TPixelType pixelType;
    int16_t colorSpace = 0;
};
static_assert(offsetof(TPictDataInfo, infoFlags) == 16);
static_assert(offsetof(TPictDataInfo, pixelType) == 20);
static_assert(offsetof(TPictDataInfo, colorSpace) == 24);

// Bits of `contentFlags`: linked to its file, a change marks the link's section, the data are
// kept in the document, a substitute.
constexpr uint16_t kPictContentLinked = 0x0001;
constexpr uint16_t kPictContentMarksSection = 0x0002;
constexpr uint16_t kPictContentKeepsData = 0x0004;
constexpr uint16_t kPictContentColorized = 0x0010;
constexpr uint16_t kPictContentSubstitute = 0x0040;
// The position of the picture in its containers is locked.
constexpr uint16_t kPictContentPositionLocked = 0x0100;
// Bits of `infoFlags`: the picture is drawn in the colour of its draw style (one-bit and grey
// data).
constexpr uint16_t kPictInfoTakesStyles = 0x0010;
// The data of a linked file need not stay in the document.
constexpr uint16_t kPictInfoDataDroppable = 0x0800;
// The picture cannot be cropped; it is drawn whole.
constexpr uint16_t kPictInfoNotCroppable = 0x0200;
// The picture's link cannot be cancelled.
constexpr uint16_t kPictInfoLinkFixed = 0x8000;

struct TPSPrintProps {
    Fixed screen = 0;           // document property 0x170CA9A
    int16_t lower = 0;          // × 10000
    int16_t upper = 10000;      // × 10000, at least the lower value
    Fixed frequency = 0;        // document property 0x170CA8A × 2.54
    int8_t shape = 0;           // screen shape 0..3
    int8_t followsDocument = 1; // 1 follows the document, -1 own settings, 0 to be settled
};
static_assert(offsetof(TPSPrintProps, lower) == 4);
static_assert(offsetof(TPSPrintProps, frequency) == 8);
static_assert(offsetof(TPSPrintProps, shape) == 12);
static_assert(offsetof(TPSPrintProps, followsDocument) == 13);

// The crop rectangle of a picture that is not cropped.
constexpr TRect kPictNotCropped = {0, 0, 0x7FFF0000, 0x7FFF0000};

// The size of the picture, cropped: of the intersection of (0, 0, size) with the crop
// rectangle; EPS pictures (type 0x1718040) always answer their full size.
TPoint PictCroppedSize(const TPoint& size, const TRect& crop, uint32_t pictType);
// The string of list 6523 that names a colour space: -1 for code 0 (no string), 0 for a code
// without a name of its own.
int32_t PictColorSpaceString(int16_t colorSpace);
// Whether stored screening properties equal the document's current ones: shape equal and,
// unless the shape is 1, screen and frequency equal; lower and upper always compared.
bool PictPrintPropsMatch(const TPSPrintProps& stored, const TPSPrintProps& document);
