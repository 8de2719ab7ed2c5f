// Thin pens and the lines drawn with them on a device context, with the mixing rules that
// draw over any background: what a text caret and other inverted marks need.
#pragma once

#include <cstdint>

#include "host/window/window_types.h"

namespace HostGraphics {
struct TLinePen;
}
using HPEN = HostGraphics::TLinePen*;

// Pen styles and mixing rules.
constexpr int32_t kPSSolid = 0;
constexpr int32_t kR2CopyPen = 13;
constexpr int32_t kR2NotXorPen = 10;

// A pen of the style, width (0 and 1 draw one pixel wide) and COLORREF colour (0x00BBGGRR);
// only solid pens.
HPEN CreatePen(int32_t style, int32_t width, uint32_t colour);
BOOL DeleteObject(HPEN pen);
// Selects a pen (null: the context's plain black one); answers the one it replaced.
HPEN SelectObject(HDC context, HPEN pen);
// Sets the mixing rule; answers the one before (0 for a null context).
int32_t SetROP2(HDC context, int32_t rule);
BOOL MoveToEx(HDC context, int32_t x, int32_t y, POINT* before);
// Draws from the current position to (x, y), leaving out the last pixel, and moves there.
BOOL LineTo(HDC context, int32_t x, int32_t y);
// A context ends: what it had selected is forgotten.
void HostForgetLineState(HDC context);
