// Points and rectangles of the drawing layer, in 16.16 fixed point: x grows to the right and y
// downward; a rectangle's (x1, y1) corner lies just outside it.
#pragma once

#include "core/numeric/fixed_point.h"

struct TPoint {
    Fixed x = 0;
    Fixed y = 0;

    friend bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct TRect {
    Fixed x0 = 0;
    Fixed y0 = 0;
    Fixed x1 = 0;
    Fixed y1 = 0;
};

// A rectangle of whole pixels that includes its right and bottom edges.
struct TIntRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};
