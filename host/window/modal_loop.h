// The one modal loop that the move and size loops, dialogs, menus and drags run in. It takes
// the thread's messages itself: each goes first to the message-filter hooks with the loop's
// code (a hook that answers non-zero swallows it), then to the loop's own handler, and what
// neither took is dispatched. When the queue is empty the owner hears WM_ENTERIDLE once; the
// wait is the kernel layer's, and sent requests are served while it waits. The wait is short:
// an end that no message brings is seen all the same.
#pragma once

#include <functional>

#include "host/window/window_types.h"

struct THostModalLoop {
    int32_t filterCode = 0;   // the hooks' code and WM_ENTERIDLE's wParam
    HWND idleOwner = nullptr; // hears WM_ENTERIDLE (null: nobody)
    HWND source = nullptr;    // WM_ENTERIDLE's lParam: the dialog or menu window
    // The loop also ends when this window loses the capture (null: capture is not watched).
    HWND capture = nullptr;
    // Takes a message the hooks left; true when it dealt with it (nothing is dispatched).
    std::function<bool(const MSG&)> take;
    // Whether the loop is over; asked before each message.
    std::function<bool()> ended;
};

// Runs the loop until it ends, its capture is lost or the thread's queue is quit (the quit
// message is posted again for the outer loop). Answers false when it ended by losing the
// capture or by the quit message.
bool RunHostModalLoop(const THostModalLoop& loop);
