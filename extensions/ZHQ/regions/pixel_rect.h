// A rectangle in whole pixels, the unit in which the web export places everything on a page.
// Right and bottom are exclusive. Arithmetic is done in 32 bits and the results are kept in the
// 16-bit fields, so values outside -32768..32767 wrap.
#pragma once

#include <cstdint>

#include "core/numeric/fixed_geometry.h"

struct TPixelRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    TPixelRect() = default;
    constexpr TPixelRect(int16_t l, int16_t t, int16_t r, int16_t b)
        : left(l), top(t), right(r), bottom(b) {}

    void Set(int32_t l, int32_t t, int32_t r, int32_t b);
    void Clear() { Set(0, 0, 0, 0); }
    // (0, 0, size.x, size.y).
    void SetSize(const TIntPoint& size) { Set(0, 0, size.x, size.y); }

    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool IsOrdered() const { return right >= left && bottom >= top; }
    int32_t Width() const { return int32_t{right} - left; }
    int32_t Height() const { return int32_t{bottom} - top; }

    // Edges count as inside.
    bool Contains(const TPixelRect& r) const {
        return left <= r.left && r.right <= right && top <= r.top && r.bottom <= bottom;
    }
    // Rectangles that only touch do not intersect.
    bool Intersects(const TPixelRect& r) const {
        return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
    }

    // The smallest rectangle holding both; an empty `r` changes nothing and an empty rectangle
    // takes `r`.
    void Union(const TPixelRect& r);
    TPixelRect Minus(const TIntPoint& p) const;
    // Moves every edge inward: left and top grow, right and bottom shrink.
    void Inset(int32_t dx, int32_t dy);
    void Inset(const TIntPoint& d) { Inset(d.x, d.y); }
    // Left and top grow by the rectangle's left and top, right and bottom shrink by its right
    // and bottom.
    void Inset(const TPixelRect& by);

    // From 16.16 points, every coordinate rounded to the nearest pixel, and back.
    void FromTRect(const TRect& r);
    TRect ToTRect() const;

    friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};
