/*
 * Keeps a list of periodic timers and works only from the tick values its callers pass in, without
 * reading a clock itself. Overdue is the shared test behind TakeDue, NewlyDue and AnyDue. Set and
 * a restarting TakeDue both move start forward and clear reported, which is what lets NewlyDue
 * tell of the same timer again.
 */
#include "host/messages/timer.h"

#include "host/kernel/tick_count.h"

#include <algorithm>

namespace {

// Zero means not due, and the added 1 keeps a timer that falls due on this very tick apart from
// that. With a period of 50, 49 elapsed ticks give 0, 50 give 1 and 60 give 11.
uint32_t Overdue(const THostTimer& timer, uint32_t now) {
    const uint32_t elapsed = TicksElapsed(timer.start, now);
    return elapsed >= timer.period ? elapsed - timer.period + 1 : 0;
}

} // namespace

THostTimer* THostTimerList::Find(uintptr_t window, uintptr_t id) {
    for (auto& timer : timers)
        if (timer.window == window && timer.id == id) return &timer;
    return nullptr;
}

uintptr_t THostTimerList::Set(uintptr_t window, uintptr_t id, uint32_t periodMs,
                              uintptr_t procedure, uint32_t now) {
    const uint32_t period = std::clamp(periodMs, kHostTimerMinimumMs, kHostTimerMaximumMs);
    if (THostTimer* running = Find(window, id)) {
        running->period = period;
        running->procedure = procedure;
        running->start = now;
        running->reported = false;
        return id;
    }
    if (timers.size() >= kHostMaxTimers) return 0;
    // Id 0 is skipped because it is also the answer for a full list, and ids still in use are
    // skipped in case the counter comes round again.
    if (window == 0) {
        do
            id = nextThreadTimerId++;
        while (id == 0 || Find(0, id));
    }
    timers.push_back({window, id, period, procedure, now, false});
    return id;
}

bool THostTimerList::Kill(uintptr_t window, uintptr_t id) {
    const auto at = std::find_if(timers.begin(), timers.end(), [&](const THostTimer& timer) {
        return timer.window == window && timer.id == id;
    });
    if (at == timers.end()) return false;
    timers.erase(at);
    return true;
}

const THostTimer* THostTimerList::TakeDue(uintptr_t window, bool anyWindow, uint32_t now,
                                          bool restart) {
    THostTimer* best = nullptr;
    uint32_t bestOverdue = 0;
    for (auto& timer : timers) {
        if (!anyWindow && timer.window != window) continue;
        const uint32_t overdue = Overdue(timer, now);
        // Strictly greater, so among equally late timers the one earlier in the list wins.
        if (overdue > bestOverdue) {
            best = &timer;
            bestOverdue = overdue;
        }
    }
    if (!best) return nullptr;
    // The answer points to this copy, so a later Kill or a growing vector does not disturb it; the
    // next successful TakeDue overwrites it.
    taken = *best;
    if (restart) {
        best->start = now;
        best->reported = false;
    }
    return &taken;
}

bool THostTimerList::NewlyDue(uint32_t now) {
    bool any = false;
    for (auto& timer : timers) {
        if (timer.reported || Overdue(timer, now) == 0) continue;
        timer.reported = true;
        any = true;
    }
    return any;
}

bool THostTimerList::AnyDue(uint32_t now) const {
    return std::any_of(timers.begin(), timers.end(),
                       [now](const THostTimer& timer) { return Overdue(timer, now) > 0; });
}

uint32_t THostTimerList::NextDueIn(uint32_t now) const {
    uint32_t next = 0xFFFFFFFF;
    for (const auto& timer : timers) {
        // A due timer waits to be taken and is no reason to wake again.
        const uint32_t elapsed = TicksElapsed(timer.start, now);
        if (elapsed < timer.period) next = std::min(next, timer.period - elapsed);
    }
    return next;
}
