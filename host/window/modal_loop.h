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
    // A dialog's wait: a request to end the session (SIGTERM) ends it unanswered, as Cancel
    // would, and is posted again for the loop beneath, which asks it once the dialog is gone.
    // Asked inside the wait, the quit's questions would stand under the dialog, which holds
    // the input, and the dialog would stay. While the session's end is being asked already,
    // or a quit is under way (a quit's saving question stands), the request is left to it.
    bool endsForSessionEnd = false;
};

// Whether a dialog that stands now gives way to the message, a request to end the session:
// then the request is posted again for the loop beneath, and the dialog is to end unanswered,
// as Cancel would end it. Each dialog's wait asks this, a dialog's own loop and the main loop
// that shows a dialog another thread waits for.
bool DialogYieldsToSessionEnd(const MSG& message);

// Runs the loop until it ends, its capture is lost, the thread's queue is quit (the quit
// message is posted again for the outer loop) or, for a dialog's wait, the session is to end.
// Answers false when it ended by losing the capture, by the quit message or by the session's
// end.
bool RunHostModalLoop(const THostModalLoop& loop);
