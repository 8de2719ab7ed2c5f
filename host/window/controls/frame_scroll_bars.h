// A window's own scroll bars in its frame (WS_VSCROLL, WS_HSCROLL), beside its client area: their
// range, page and position kept per window, drawn with the frame, set and read through
// SetScrollInfo and GetScrollInfo (kSBVert, kSBHorz). The pointer held on them is taken by our
// control classes; each step sends the window itself WM_VSCROLL or WM_HSCROLL (lParam 0), and the
// thumb's 32-bit place is in the bar's track position.
#pragma once

#include "host/window/controls/control_messages.h"

namespace HostControls {

// Sets a bar of a window whose style has it (false otherwise, and the bar's position is left);
// when asked and it changed, the window is invalidated and the bar drawn with its next paint (our
// controls draw their bars after their client; other windows with their frame).
bool SetFrameScrollInfo(HWND window, bool vertical, const SCROLLINFO& info, bool redraw,
                        int32_t* position);
BOOL GetFrameScrollInfo(HWND window, bool vertical, SCROLLINFO* info);
// The thumb's place in a request of a frame's bar: the bar's 32-bit track position when its low
// 16 bits are the message's, the message's own otherwise (a request sent from elsewhere).
int32_t FrameThumbPosition(HWND window, bool vertical, int32_t position);
// Draws the bars the window's style gives it, in its frame, after the frame itself.
void PaintFrameScrollBars(HWND window);
// Forgets a window's bars as it goes.
void ForgetFrameScrollBars(HWND window);
// The pointer on a control's bars: a press in the frame, or inside the client while the control
// holds the capture, then its moves, release and repeat. True when the message was the bars'.
bool FrameScrollBarMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* answer);

} // namespace HostControls
