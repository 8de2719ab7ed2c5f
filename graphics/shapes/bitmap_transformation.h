// Drawing a bitmap through any transformation matrix in software: TransformPixelMap maps the
// pixels of a source pixel map into a destination through the inverse matrix, sampling the
// nearest source pixel with integer stepping only, and reports the destination pixels it wrote
// as a region; DrawTransformedDIB uses it to draw a device-independent bitmap through a matrix
// onto a device context in horizontal bands of about 256000 bytes, each clipped to the pixels
// it covers. The CMYK back buffer places its bitmaps through the first.
#pragma once

#include "core/numeric/fixed_point.h"

#include <cstdint>

class TSMatrix;
struct TIntRect;

namespace HostGraphics {
class TRegion;
struct TDeviceContext;
} // namespace HostGraphics

// A pixel map read or written by the transformation: pixel (x, y) of a top-down map lies at
// base + (y - originY) * rowBytes + (x - originX) * pixel size; a bottom-up map (the rows of a
// DIB with positive height) holds its row of y = top at base + (bottom - top - 1) * rowBytes and
// each following row one step lower. The bounds are the valid pixels, bottom and right
// exclusive.
struct TPixelMapDesc {
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    int32_t originY = 0;
    int32_t originX = 0;
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// The 40-byte header of a device-independent bitmap; its colour table (4 bytes an entry: blue,
// green, red, 0) follows it in memory.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: rows stored top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// The rectangle of a DIB drawing, in whole pixels (right and bottom exclusive).
struct TDIBRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The band memory of DrawTransformedDIB stays near this many bytes.
constexpr int32_t kTransformBandBytes = 256000;

// floor(log2 |value|) - 16 of a 16.16 value, at most 15; -99 for 0.
int32_t FxExponent(Fixed value);
// value * 2^shift; for a negative shift |value| / 2^-shift with the sign of value.
Fixed FxShift(Fixed value, int32_t shift);

// Writes every destination pixel, within the destination's bounds, whose nearest source pixel
// lies within the source's bounds. Depths 1, 2, 4 (ORed into a cleared destination), 8, 16,
// 24, 32 and 40; any other depth writes nothing. `region`, when given, receives a new region of
// the pixels written (owned by the caller), or null when none was written; a singular matrix
// writes nothing.
void TransformPixelMap(const TPixelMapDesc& source, const TPixelMapDesc& destination,
                       const TSMatrix& matrix, int32_t depth, int32_t planes,
                       HostGraphics::TRegion** region, bool topDown);

// Draws the DIB through the matrix into the context, limited to the destination rectangle;
// `source` places the DIB's pixels in the space the matrix transforms (its top-left is the
// DIB's first pixel). Only the copy operation is known; an empty destination draws nothing.
void DrawTransformedDIB(const BITMAPINFOHEADER* header, const void* bits,
                        HostGraphics::TDeviceContext* context, const TDIBRect& source,
                        const TDIBRect& destination, const TSMatrix& matrix, uint32_t operation);
