// The geometry of a drawing written as boxes: the area, offset and transformation that the
// translate message gives (outside data, checked before use), rectangles brought through the
// export transformation into the exported area, whole pixels clamped to the signed 16-bit range
// of a `TPixelRect`, and dash lengths scaled into pixels.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/ZHQ/regions/pixel_rect.h"
#include "graphics/values/matrix.h"

#include <cstdint>
#include <vector>

class TMessage;

// The most dashes of a pattern that is kept; a longer stored list is cut to this.
constexpr int32_t kZHQMostDashes = 256;

struct TDrawExportArea {
    // The visible area in pixels: left, top, right, bottom.
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0x7FFF;
    int16_t bottom = 0x7FFF;
    // The offset of the content in pixels.
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    TSMatrix transformation;

    // The three elements of the message; an element that is missing, too short, of another
    // type, an area with right below left or bottom above top, or a transformation whose
    // complexity is outside 0..5 or that cannot be inverted keeps its default.
    void Read(const TMessage* message);
    // The same from the elements' bytes (null: missing).
    void ReadArea(const void* bytes, int32_t size);
    void ReadOffset(const void* bytes, int32_t size);
    void ReadTransformation(const void* bytes, int32_t size);

    // The visible area in 16.16 inset by the absolute offset on each side.
    TRect ReferenceArea() const;
    // The rectangle mapped into the exported area; as it is with complexity 0.
    TRect Map(const TRect& r) const;
};

// Whether the matrix has an inverse and a complexity class of 0..5.
bool IsUsableTransformation(const TSMatrix& m);
// The rectangle's two corners mapped relative to `about` and normalised.
TRect MapAbout(const TSMatrix& m, const TRect& r, const TPoint& about);
// A 16.16 value rounded to whole pixels, clamped to -32768..32767.
int16_t PixelOf(Fixed v);
// Each coordinate rounded; outward: left and top down, right and bottom up.
TPixelRect PixelRectOf(const TRect& r);
TPixelRect PixelRectOutward(const TRect& r);
// The 16.16 dash lengths scaled by the 16.16 factor and rounded to pixels; a pattern with a
// length of 0 or below, or more than kZHQMostDashes entries, gives no pattern (a solid line).
std::vector<int16_t> DashPixels(const std::vector<Fixed>& lengths, Fixed factor);
