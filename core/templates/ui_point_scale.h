// The desktop's factors from user-interface points to screen pixels, 16.16 fixed each (one is
// 0x10000), by which templates scale their dimensions. The desktop keeps them and installs the
// function that answers them when the program starts; without one both factors are 1.0.
#pragma once

#include "core/numeric/pp_point.h"

#include <cstdint>

using TUIPointToPixelHook = void (*)(Sorvex::TPoint<int32_t>* factors);
extern TUIPointToPixelHook gUIPointToPixel;
