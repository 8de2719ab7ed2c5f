// The dotted outline a pull-down being torn off drags along under the pointer. Our windows are
// drawn each on their own, so the outline cannot be drawn over the screen: it is four thin
// windows of the frame, one per edge, dotted, that take no clicks and no activation, kept
// above the program's other windows while the outline is shown.
#pragma once

#include "host/window/window_types.h"

inline constexpr char16_t kTearOffOutlineClassName[] = u"VorlanoTearOffOutline";
// The width of each edge, in pixels.
constexpr int32_t kTearOffOutlineEdge = 1;

namespace TearOffOutline {

// Shows the outline at the rectangle (screen pixels), or moves it there.
void Show(RECT where, HWND owner);
// Takes the outline away (nothing when none is shown).
void Hide();
bool Shown();
// The edge windows (top, bottom, left, right) while shown, else null.
HWND Edge(int32_t index);
// The outline's rectangle while shown.
RECT Where();

} // namespace TearOffOutline
