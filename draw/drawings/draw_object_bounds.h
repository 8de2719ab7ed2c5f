// The union of the bounds of a drawing's objects, as sizes, zoom limits and free views of the
// whole drawing need it.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDrawContents;

// The top-left and bottom-right corners of the union of the bounds of the objects that are not
// hidden and whose object flags have no bit of `skipMask`; both (0, 0) when there is none.
void GetDrawObjectsBounds(CDrawContents* contents, TPoint* topLeft, TPoint* bottomRight,
                          uint32_t skipMask);
