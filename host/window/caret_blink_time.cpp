/*
 * Answers the caret's blink time: a value set by the program as it is, otherwise half of GTK's
 * full blink cycle, kept within the shortest and longest limits.
 */
#include "host/window/caret_blink_time.h"

#include "host/window/gtk/gtk_desktop.h"

namespace {

// Zero means none was chosen, so setting 0 returns to the desktop's value.
uint32_t sChosen = 0;

} // namespace

uint32_t HostCaretBlinkMilliseconds() {
    if (sChosen) return sChosen;
    const uint32_t cycle = HostGtkCursorBlinkCycle();
    if (cycle == 0) return kDefaultCaretBlinkMilliseconds;
    const uint32_t half = cycle / 2;
    if (half < kShortestCaretBlinkMilliseconds) return kShortestCaretBlinkMilliseconds;
    if (half > kLongestCaretBlinkMilliseconds) return kLongestCaretBlinkMilliseconds;
    return half;
}

void HostSetCaretBlinkMilliseconds(uint32_t milliseconds) {
    sChosen = milliseconds;
}
