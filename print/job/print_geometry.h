// The points, rectangles and lengths that print properties answer as values.
#pragma once

#include "core/numeric/fixed_geometry.h"

class TValue;

// The point or the rectangle a value holds (converted to that type): false for an empty value
// or one that holds none.
bool ReadPointValue(const TValue& value, TPoint* out);
bool ReadRectValue(const TValue& value, TRect* out);
// The 16.16 points of a length: the horizontal and vertical lengths hold them inline; any other
// value is converted.
Fixed ReadLengthValue(const TValue* value);
