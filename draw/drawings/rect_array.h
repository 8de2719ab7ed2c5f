// CRectArray: the rectangles a change of a drawing has to redraw, collected while the change
// runs and invalidated once at its end. Past a hundred rectangles it collapses into their union,
// so that a change of many objects redraws one area instead of a long list.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

// More rectangles than this collapse into one; a full array grows by this many.
constexpr int32_t kRectArrayMostRects = 100;
constexpr int32_t kRectArrayGrowth = 5;

class CRectArray {
public:
    CRectArray() = default;
    ~CRectArray();
    CRectArray(const CRectArray&) = delete;
    CRectArray& operator=(const CRectArray&) = delete;

    // Appends the rectangle; a collapsed array widens its one rectangle to take it in.
    void Add(const TRect& rect);
    int32_t Count() const { return count; }
    const TRect* Rects() const { return rects; }
    const TRect& operator[](int32_t index) const { return rects[index]; }
    bool Collapsed() const { return collapsed; }

private:
    void Collapse();

    int32_t count = 0;
    int32_t capacity = 0;
    TRect* rects = nullptr;
    bool collapsed = false;
};
