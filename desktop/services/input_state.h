// The keyboard and mouse state as the program asks for it, the count of a multi-click, the
// preparation of window classes, and two small helpers for texts and arcs.
#pragma once

#include "host/window/window_types.h"
#include "desktop/services/module_file.h"

#include <cstdint>

class CStr;

// True while the key is pressed now: the left Alt key, the right Alt key, Shift, Control.
bool IsCommandKeyDown();
bool IsOptionKeyDown();
bool IsShiftKeyDown();
bool IsControlKeyDown();
// Caps Lock is down or on.
bool IsAlphaLockKeyDown();
// The button of a button-down message is down (false for every other message).
bool IsButtonDown(uint32_t message);

// Counts the presses of a multi-click: the same button on the same window within the
// double-click time and within 3 pixels of the series' first press counts on; a double-click
// message makes at least 2 of a recorded press. Other messages answer the count unchanged. The
// state is the program's, one set for every window, used on the main thread only.
int32_t CountMouseClicks(uint32_t message, POINT point, uint32_t time, HWND window);
// The current count.
int32_t CurrentClickCount();
// The next press starts a new series.
void ResetMultiClick();

// The record of a window class, cleared, with its size set.
using TWndClassPB = WNDCLASSEXW;
// With the name of a class that exists for `instance`: that class's description with the
// instance replaced by gActInstance; otherwise gActInstance, the default procedure and the arrow
// cursor, everything else 0.
void PrepareWNDCLASS(TWndClassPB* record, const char16_t* className, HINSTANCE instance);
// The window class `name` of the program with WinWindowProc as its procedure and, when not 0,
// the system colour `background` + 1 as its brush; registered on first use and kept in *kept.
// 0 when it could not be registered.
ATOM RegisterFrameworkWindowClass(const char16_t* name, ATOM* kept, uint32_t background = 0);

// The text without a closing ellipsis ("…" or "..."), as a new string; the text itself, with a
// new reference, when nothing is cut or nothing would be left.
CStr* StripEllipsis(CStr* text);

// The angle of the point around the rectangle's centre in degrees, 0 to the right and 90 up on
// the screen, from -270 to 90 (the caller adds 360 to a negative one).
int16_t ArcAngleOfPoint(const RECT& rect, int32_t x, int32_t y);
