// The run permission of the program threads: a lock that one thread holds at a time and that
// admits its waiters by priority class, then by arrival. A release with waiters hands the lock
// straight to the chosen one, so a thread that releases and requests again at once queues
// behind the others instead of taking it back. A waiter sleeps on a futex word of its
// own, so the chosen one wakes holding the lock, without taking a mutex again. Threads have no
// operating-system priorities here: a thread's priority class only orders it among the lock's
// waiters.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

enum class THostPriorityClass : uint8_t {
    kLowest = 0,
    kNormal = 1,
    kAboveNormal = 2,
    kHighest = 3
};

// The class of a program thread's priority: below 0 lowest, 0 normal, above 0 above normal.
constexpr THostPriorityClass PriorityClassOf(int8_t priority) {
    return priority < 0    ? THostPriorityClass::kLowest
           : priority == 0 ? THostPriorityClass::kNormal
                           : THostPriorityClass::kAboveNormal;
}

// One thread's priority class; the lock reads it each time it chooses a waiter, so a change
// made while the thread waits (by another thread too) counts.
struct THostPriority {
    std::atomic<THostPriorityClass> value{THostPriorityClass::kNormal};
};
// The calling thread's priority (a host thread's is the one of its thread object).
THostPriority& CurrentThreadPriority();
// Makes `priority` the calling thread's (null: its own again); called by the host threads.
void BindCurrentThreadPriority(THostPriority* priority);

class THostRunLock {
public:
    THostRunLock() = default;
    THostRunLock(const THostRunLock&) = delete;
    THostRunLock& operator=(const THostRunLock&) = delete;

    // Blocks until the calling thread holds the lock, ranked by its current priority class.
    // The holder may acquire again; it releases as often as it acquired.
    void Acquire();
    // The same ranked by a fixed class.
    void Acquire(THostPriorityClass priorityClass);
    // Takes the lock only when it is free and nobody waits.
    bool TryAcquire();
    // Hands the lock to the best waiter, or frees it (the holder's last release).
    void Release();
    bool HeldByCurrentThread() const;
    // The threads now waiting (for tests and the benchmarks); takes no lock.
    int Waiters() const;
    // Whether the thread ranked by `priority` (the one it was bound to) waits now, for tests
    // that must know that a given thread, not just some thread, has come to the lock.
    bool Waits(const THostPriority* priority) const;

private:
    struct TWaiter {
        std::thread::id thread;
        const THostPriority* priority = nullptr;
        THostPriorityClass fixed = THostPriorityClass::kNormal;
        std::atomic<uint32_t> granted{0};
        TWaiter* next = nullptr;
    };
    void Wait(const THostPriority* priority, THostPriorityClass fixed);

    mutable std::mutex lock;
    bool held = false;
    std::thread::id holder;
    int depth = 0;
    TWaiter* first = nullptr;
    // Changed under the mutex, read without it.
    std::atomic<int> waiting{0};
};
