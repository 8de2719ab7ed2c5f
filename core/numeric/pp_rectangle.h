// The framework's rectangle over a coordinate type: (x0, y0) the top-left corner, (x1, y1) the
// bottom-right one, which lies just outside the rectangle.
#pragma once

namespace Sorvex {

template <class T>
struct TPPRectangle {
    T x0, y0, x1, y1;
};

} // namespace Sorvex
