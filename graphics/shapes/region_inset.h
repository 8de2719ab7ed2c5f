// Growing and shrinking region shapes by whole pixels, and the rounded-rectangle region that box
// drawing clips with.
#pragma once

#include "graphics/shapes/shape.h"

#include <cstdint>
#include <memory>

// Distances beyond this many pixels are taken as this many: no device is that large, and the
// doubling of the vertical step stays within 32-bit offsets.
constexpr int32_t kLargestRegionInset = 1 << 24;

// Replaces the region by itself shrunk (positive) or grown (negative) by dx pixels on the left and
// right and dy pixels on the top and bottom; 0 leaves that direction alone. Horizontally the
// rectangles are edited (those that vanish are dropped, those that meet in a band are joined);
// vertically the region is combined with copies of itself moved by every offset from -dy to +dy,
// in about 2 log2(2|dy|) combinations.
void InsetRegion(TRegionHandle region, int32_t dx, int32_t dy);

// One region, owned: the rectangle (left, top, right, bottom; right and bottom exclusive) with its
// corners rounded by an ellipse of the given width and height.
class RegionHolder {
public:
    RegionHolder(int32_t unused, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t ellipseWidth, int32_t ellipseHeight);
    ~RegionHolder();
    RegionHolder(const RegionHolder&) = delete;
    RegionHolder& operator=(const RegionHolder&) = delete;

    TRegionHandle Region() const { return region.get(); }

private:
    std::unique_ptr<HostGraphics::TRegion> region;
};
