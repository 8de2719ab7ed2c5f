#include "host/kernel/run_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is a plain 32-bit word");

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
    const std::thread::id me = std::this_thread::get_id();
    TWaiter self;
    self.thread = me;
    self.priority = priority;
    self.fixed = fixed;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (held && holder == me) {
            ++depth;
            return;
        }
        if (!held && !first) {
            held = true;
            holder = me;
            depth = 1;
            return;
        }
        TWaiter** end = &first;
        while (*end)
            end = &(*end)->next;
        *end = &self;
        ++waiting;
    }
    while (self.granted.load(std::memory_order_acquire) == 0)
        ::syscall(SYS_futex, &self.granted, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

bool THostRunLock::TryAcquire() {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(lock);
    if (held && holder == me) {
        ++depth;
        return true;
    }
    if (held || first) return false;
    held = true;
    holder = me;
    depth = 1;
    return true;
}

bool THostRunLock::HeldByCurrentThread() const {
    std::lock_guard<std::mutex> hold(lock);
    return held && holder == std::this_thread::get_id();
}

void THostRunLock::Release() {
    std::unique_lock<std::mutex> hold(lock);
    // A release by a thread that does not hold the lock is a fault of the caller: ignored.
    if (!held || holder != std::this_thread::get_id()) return;
    if (--depth > 0) return;
    if (!first) {
        held = false;
        holder = std::thread::id();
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
    holder = chosen->thread;
    depth = 1;
    // The lock stays held: it passes to the chosen waiter, woken once the mutex is free. Its
    // record may end as soon as it sees the grant; the wake-up only names the word's address.
    hold.unlock();
    std::atomic<uint32_t>* word = &chosen->granted;
    word->store(1, std::memory_order_release);
    ::syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

int THostRunLock::Waiters() const {
    return waiting.load(std::memory_order_acquire);
}

bool THostRunLock::Waits(const THostPriority* priority) const {
    std::lock_guard<std::mutex> hold(lock);
    for (const TWaiter* w = first; w; w = w->next)
        if (priority && w->priority == priority) return true;
    return false;
}
