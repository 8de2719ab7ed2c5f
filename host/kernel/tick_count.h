// A millisecond tick counter: monotonic (never set back with the wall clock), wrapping modulo
// 2^32 like the system tick count it stands for. Compare ticks only through TicksElapsed.
// Tests can pin the counter and move it by hand; waits and timers then run on that test clock
// and wake when it moves.
#pragma once

#include <cstdint>

uint32_t HostTickCount();
// Milliseconds from `earlier` to `later`, correct across a wrap of the counter for spans
// below about 49.7 days.
constexpr uint32_t TicksElapsed(uint32_t earlier, uint32_t later) {
    return later - earlier;
}

// Pins the counter at `ticks` (pinned false returns to the system's counter).
void PinHostTickCount(bool pinned, uint32_t ticks = 0);
bool HostTickCountPinned();
// Moves a pinned counter on by `ms` and wakes every wait that watches it; nothing when the
// counter is not pinned.
void AdvanceHostTickCount(uint32_t ms);

// Held by a wait while it blocks: its descriptor becomes readable when the pinned counter
// moves. Without a pinned counter it watches nothing and its descriptor is -1.
class THostTickWatch {
public:
    THostTickWatch();
    ~THostTickWatch();
    THostTickWatch(const THostTickWatch&) = delete;
    THostTickWatch& operator=(const THostTickWatch&) = delete;

    int Descriptor() const { return fd; }
    // Takes the wake-up out of the descriptor once the wait has seen it.
    void Drain();

private:
    int fd = -1;
};
// The waits now blocked on the pinned counter (so that a test moves it only once they wait).
int HostTickWatchCount();
