// The framework's point over a coordinate type: a size or a position, x horizontal and y
// vertical. The layout service works on points of 32-bit floats.
#pragma once

namespace Sorvex {

template <class T>
struct TPoint {
    T x, y;

    friend bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
};

} // namespace Sorvex
