// The marks of check boxes and radio buttons in the classic look, and the system bitmap that
// holds them all (4 columns and 3 rows of marks), by which callers size their buttons.
#pragma once

#include <memory>

#include "host/window/window_types.h"

namespace HostGraphics {
class TBitmap;
}

// The system bitmaps by number; the check-box bitmap's rows are the check box, the radio button
// and the three-state box, its columns off, on (indeterminate on the third row), off pressed and
// on pressed.
constexpr int32_t kOBMCheckBoxes = 32759;
// The bitmap (shared, not to be changed), or null for a number not kept.
std::shared_ptr<const HostGraphics::TBitmap> HostSystemBitmap(int32_t id);

namespace HostControls {

// A mark's width and height in pixels.
constexpr int32_t kMarkSize = 13;

// Draws a mark with its top-left at `at`: a radio button's or a check box's, in a state
// (unchecked, checked, indeterminate), pressed or disabled (both on the button face).
void DrawMark(HDC context, POINT at, bool radio, uintptr_t check, bool pressed, bool disabled);

} // namespace HostControls
