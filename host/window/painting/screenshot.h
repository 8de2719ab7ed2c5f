// A picture of the screens as the windows show them: the visible top-level windows composed in
// z-order (bottom first) over a black desktop, over the rectangle round every screen.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/window_types.h"

// A PNG of the screens, or of `area` (screen points) when given; false when it cannot be made.
bool HostScreenshotPng(std::vector<uint8_t>* png, const RECT* area = nullptr);
