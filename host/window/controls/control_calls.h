// The calls of our control classes: their registration, which the window layer makes before it
// makes its first window, and the scroll bar's calls. The classes' numbers are in
// control_messages.h, their fonts in control_font.h, the check-box bitmap in check_marks.h.
#pragma once

#include "host/window/controls/control_messages.h"

// Registers "Button", "Static", "ScrollBar", "msctls_progress32", "msctls_trackbar32", "Edit",
// "ListBox", "ComboBox", the pop-up menu class "#32768" and "MDICLIENT" as global classes, and
// installs the pop-up menu loop as the system menu's; true when all of them are there.
bool RegisterHostControlClasses();

// A scroll bar control's range, page, position and track position (bar kSBCtl only; the
// control's own messages do the work). SetScrollInfo keeps the page within the range and the
// position within max - page + 1, turns the bar off while all of its range is in the page when
// asked (kSIFDisableNoScroll) and on again when it scrolls; answers the position.
int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info);
// Shows or hides a window's own bar (kSBVert, kSBHorz): its style bit, the frame made again.
BOOL ShowScrollBar(HWND window, int32_t bar, BOOL show);
// Turns arrows of the bar off (kESBDisableLtUp, kESBDisableRtDn, both) or on (kESBEnableBoth).
BOOL EnableScrollBar(HWND window, uint32_t bar, uint32_t arrows);
// The parts of a combo box: its selection field and button, its edit (a drop-down combo's) and
// its drop-down list. False for a window that is no combo box.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);
