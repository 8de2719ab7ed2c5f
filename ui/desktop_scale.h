// The desktop's factors from user-interface points to screen pixels, 16.16 fixed each (one is
// 0x10000). Templates scale their dimensions by them. The desktop view keeps them once it
// exists; until then they stand here, 1.0 each unless the display layer sets others.
#pragma once

#include "core/numeric/pp_point.h"

#include <cstdint>

namespace CDesktop {
// The horizontal (x) and vertical (y) factors.
void GetUIPointToPixel(Sorvex::TPoint<int32_t>* factors);
// Sets them (the display layer, and tests); factors of 0 or less are refused and leave 1.0.
void SetUIPointToPixel(int32_t x, int32_t y);
} // namespace CDesktop
