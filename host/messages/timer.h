// The timers of one message queue: each is named by its window and id, has a period in
// milliseconds on the tick counter and a procedure value that its timer message carries. A due
// timer does not queue messages: the queue makes one timer message from it when it is looked
// into, so at most one is ever waiting per timer and a killed timer sends nothing more. The
// list has no lock of its own: its queue holds it under the queue's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Periods are kept within these bounds (a period of 0 would flood the queue).
constexpr uint32_t kHostTimerMinimumMs = 10;
constexpr uint32_t kHostTimerMaximumMs = 0x7FFFFFFF;
// The most timers one list keeps.
constexpr size_t kHostMaxTimers = 10000;

struct THostTimer {
    uintptr_t window = 0;
    uintptr_t id = 0;
    uint32_t period = 0;
    uintptr_t procedure = 0;
    uint32_t start = 0;    // tick of the start or the last message
    bool reported = false; // its being due has been told as new input
};

class THostTimerList {
public:
    // Starts a timer, or gives the running one of the same window and id the new period and
    // procedure, counting from now. A timer of no window whose id names none of the list's
    // gets a new id. Answers the id, or 0 when the list is full.
    uintptr_t Set(uintptr_t window, uintptr_t id, uint32_t periodMs, uintptr_t procedure,
                  uint32_t now);
    // False when there is no such timer.
    bool Kill(uintptr_t window, uintptr_t id);
    // The longest-due timer of `window` (of any window with anyWindow) that is due now, or
    // null. With `restart` its period counts again from now.
    const THostTimer* TakeDue(uintptr_t window, bool anyWindow, uint32_t now, bool restart);
    // Whether a timer has fallen due since it was last reported; marks them reported.
    bool NewlyDue(uint32_t now);
    bool AnyDue(uint32_t now) const;
    // Milliseconds until the next timer that is not due yet falls due (none: 0xFFFFFFFF).
    uint32_t NextDueIn(uint32_t now) const;
    size_t Count() const { return timers.size(); }

private:
    THostTimer* Find(uintptr_t window, uintptr_t id);

    std::vector<THostTimer> timers;
    THostTimer taken;
    uintptr_t nextThreadTimerId = 1;
};
