#include "desktop/window_behaviors/frame_hooks.h"

namespace Sorvex::Win {

void (*gFrameAdjustNestingCounts)(int32_t code) = nullptr;
IVLUnknown* (*gFrameHoldMouseReference)() = nullptr;
void (*gFrameReleaseMouseReference)(IVLUnknown* hold) = nullptr;
bool (*gFrameRememberFocusWindow)(HWND field) = nullptr;

} // namespace Sorvex::Win
