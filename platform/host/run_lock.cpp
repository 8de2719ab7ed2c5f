#include "platform/host/run_lock.h"

namespace {

THostPriority& OwnPriority() {
    static thread_local THostPriority own;
    return own;
}
thread_local THostPriority* tBound = nullptr;

} // namespace

THostPriority& CurrentThreadPriority() {
    return tBound ? *tBound : OwnPriority();
}

void BindCurrentThreadPriority(THostPriority* priority) {
    tBound = priority;
}

void THostRunLock::Acquire() {
    Wait(&CurrentThreadPriority(), THostPriorityClass::kNormal);
}

void THostRunLock::Acquire(THostPriorityClass priorityClass) {
    Wait(nullptr, priorityClass);
}

void THostRunLock::Wait(const THostPriority* priority, THostPriorityClass fixed) {
    std::unique_lock<std::mutex> hold(lock);
    if (!held && !first) {
        held = true;
        return;
    }
    TWaiter self;
    self.priority = priority;
    self.fixed = fixed;
    TWaiter** end = &first;
    while (*end)
        end = &(*end)->next;
    *end = &self;
    ++waiting;
    self.wake.wait(hold, [&self] { return self.granted; });
}

bool THostRunLock::TryAcquire() {
    std::lock_guard<std::mutex> hold(lock);
    if (held || first) return false;
    held = true;
    return true;
}

void THostRunLock::Release() {
    std::lock_guard<std::mutex> hold(lock);
    if (!first) {
        held = false;
        return;
    }
    // The list is in arrival order: the first waiter of the highest class wins.
    TWaiter** best = &first;
    auto classOf = [](const TWaiter* w) {
        return w->priority ? w->priority->value.load(std::memory_order_acquire) : w->fixed;
    };
    for (TWaiter** at = &first; *at; at = &(*at)->next)
        if (classOf(*at) > classOf(*best)) best = at;
    TWaiter* chosen = *best;
    *best = chosen->next;
    --waiting;
    // The lock stays held: it passes to the chosen waiter. It is woken while the mutex is
    // held, since it may return and end its record as soon as the mutex is free.
    chosen->granted = true;
    chosen->wake.notify_one();
}

int THostRunLock::Waiters() const {
    return waiting.load(std::memory_order_acquire);
}
