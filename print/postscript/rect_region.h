// A region of rectangles (16.16 points) that never overlap one another. The transparency
// tracker collects the page areas that transparent drawing covers in it; the order of the
// rectangles is the order in which their bitmaps are made and written.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

namespace Sorvex {

class TRectRegion {
public:
    // A rectangle is empty unless left < right and top < bottom (right and bottom exclusive).
    static bool IsEmptyRect(const ::TRect& r) { return !(r.left < r.right && r.top < r.bottom); }

    // Adds the part of the rectangle not yet covered; the pieces go at the end.
    void Add(const ::TRect& rect);
    // Removes the cut from every rectangle, the pieces left taking its place in the list.
    void Subtract(const ::TRect& cut);
    // Joins neighbours of the same height or width that touch, until none is left.
    void Merge();
    ::TRect Bounds() const;
    bool IsEmpty() const;
    // Every rectangle cut to the one given; the empty ones go.
    void ClipTo(const ::TRect& rect);
    // Cuts rectangles larger than `maxArea` square points into stripes.
    void Subdivide(double maxArea);
    void Clear() { rects.clear(); }

    bool HasRects() const { return !rects.empty(); }
    const std::vector<::TRect>& Rects() const { return rects; }

private:
    void SubtractNoMerge(const ::TRect& cut);

    std::vector<::TRect> rects;
};

} // namespace Sorvex
