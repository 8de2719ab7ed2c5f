/*
 * Holds the display count, the installed display and the last pointer position for the whole
 * process. Requests are passed to the display, or dropped while none is installed; the position
 * works without one.
 */
#include "host/input/cursor.h"

#include <atomic>

namespace {
int32_t sDisplayCount = 0;
std::atomic<IHostCursorDisplay*> sDisplay{nullptr};
// Both coordinates in one word, so that a reader never sees half a move.
std::atomic<uint64_t> sPosition{0};
} // namespace

void HostSetArrowCursor() {
    if (IHostCursorDisplay* display = sDisplay.load(std::memory_order_acquire))
        display->ArrowAsked();
}

// The display hears only of a crossing between -1 and 0: going from 0 to -1 reports hidden, going
// on to -2 reports nothing.
int32_t HostChangeCursorDisplayCount(int32_t delta) {
    const bool wasShown = sDisplayCount >= 0;
    sDisplayCount += delta;
    const bool shown = sDisplayCount >= 0;
    if (shown != wasShown)
        if (IHostCursorDisplay* display = sDisplay.load(std::memory_order_acquire))
            display->CursorShown(shown);
    return sDisplayCount;
}

void HostObscureCursor() {
    if (IHostCursorDisplay* display = sDisplay.load(std::memory_order_acquire))
        display->CursorObscured();
}

void SetHostCursorDisplay(IHostCursorDisplay* display) {
    sDisplay.store(display, std::memory_order_release);
}

THostPoint HostCursorPosition() {
    const uint64_t packed = sPosition.load(std::memory_order_acquire);
    return {static_cast<int32_t>(static_cast<uint32_t>(packed)),
            static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
}

void SetHostCursorPosition(THostPoint position) {
    // Going through uint32_t keeps the sign bits of a negative x out of the half that holds y.
    sPosition.store(static_cast<uint64_t>(static_cast<uint32_t>(position.x)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(position.y)) << 32,
                    std::memory_order_release);
}
