// The scale between document points and screen pixels, horizontally and vertically: views whose
// coordinate units differ convert between each other by these factors. 1.0 each until the
// display layer sets the screen's own at start-up.
#pragma once

#include "core/numeric/fixed_geometry.h"

// Two 16.16 factors: x pixels per point horizontally, y vertically.
struct TCPoint : TPoint {
    using TPoint::TPoint;
};

extern TCPoint gPointToPixel;
