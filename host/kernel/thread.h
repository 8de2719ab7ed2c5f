// Operating-system threads for the program threads: started with an entry function, ended by
// returning from it (never by an exit call or a signal), with a waitable end. A thread object
// can be started again once its earlier thread has ended; it waits a bounded time for that end
// and starts anyway afterwards. Also the thread sleep and the calling thread's id.
#pragma once

#include "host/kernel/run_lock.h"

#include <cstdint>
#include <memory>
#include <thread>

class THostEvent;

using THostThreadEntry = uint32_t (*)(void* argument);

// How long a new start waits for the thread object's earlier thread to end.
constexpr uint32_t kHostThreadReuseWaitMs = 1000;
// The result of a thread whose entry ended by an exception.
constexpr uint32_t kHostThreadFailed = 0xFFFFFFFF;

class THostThread {
public:
    THostThread();
    // Waits for a thread still running to return from its entry.
    ~THostThread();
    THostThread(const THostThread&) = delete;
    THostThread& operator=(const THostThread&) = delete;

    // Starts a thread that runs entry(argument) with the given priority class until its first
    // change. False when the system refuses a thread (nothing is started then).
    bool Start(THostThreadEntry entry, void* argument, THostPriorityClass startClass);
    // Started and not yet returned from its entry.
    bool Running() const;
    // Set when the latest thread has returned from its entry (manual reset); null before the
    // first start.
    THostEvent* EndEvent() const;
    // True once the latest thread has ended (at once when none was started).
    bool WaitForEnd(uint32_t timeoutMs);
    // What the latest thread's entry answered (0 while it runs).
    uint32_t Result() const;
    // The system's id of the latest thread, 0 until it runs.
    int32_t Id() const;
    bool IsCurrent() const;
    // The thread's class among the run lock's waiters.
    void SetPriorityClass(THostPriorityClass priorityClass);
    THostPriorityClass PriorityClass() const;

private:
    struct TRun;
    static void Main(std::shared_ptr<TRun> run);
    void Let();

    std::shared_ptr<TRun> run;
    std::thread thread;
};

// The system's id of the calling thread.
int32_t HostCurrentThreadId();
// Blocks the calling thread for ms milliseconds of real time (also on a pinned test clock).
void HostSleep(uint32_t ms);
