/*
 * Runs an entry function on a std::thread and keeps the state of that run in a record shared by
 * the object and the thread. Start makes the record and hands a reference to Main, which fills in
 * id, result and end as the thread proceeds. The queries read that record and not the thread, so
 * they still answer after the thread has ended.
 */
#include "host/kernel/thread.h"

#include "host/kernel/waitable_event.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <unistd.h>

// Lives until its last owner lets go: a detached thread holds its own reference, so its writes
// stay valid after the object is gone or started again.
struct THostThread::TRun {
    THostThreadEntry entry = nullptr;
    void* argument = nullptr;
    THostEvent ended{true, false};
    std::atomic<uint32_t> result{0};
    std::atomic<int32_t> id{0};
    std::atomic<bool> running{true};
    THostPriority priority;
};

THostThread::THostThread() = default;

THostThread::~THostThread() {
    Let();
}

void THostThread::Let() {
    if (!thread.joinable()) return;
    // A thread object released by its own thread cannot wait for itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void THostThread::Main(std::shared_ptr<TRun> run) {
    run->id.store(HostCurrentThreadId(), std::memory_order_release);
    BindCurrentThreadPriority(&run->priority);
    uint32_t result;
    try {
        result = run->entry(run->argument);
    } catch (...) {
        // Nothing may leave a thread's entry; the thread ends with the failure result.
        result = kHostThreadFailed;
    }
    // Unbound before Main gives up its reference, because the bound priority lies inside the
    // record.
    BindCurrentThreadPriority(nullptr);
    // The result goes first and the event last, so whoever the event wakes finds the result stored
    // and Running false.
    run->result.store(result, std::memory_order_release);
    run->running.store(false, std::memory_order_release);
    run->ended.Set();
}

bool THostThread::Start(THostThreadEntry entry, void* argument, THostPriorityClass startClass) {
    if (!entry) return false;
    if (run && thread.joinable()) {
        // An earlier thread keeps its own run record, so one that outlasts the wait and is let
        // go cannot touch the new run's.
        if (thread.get_id() == std::this_thread::get_id() ||
            HostWaitFor(run->ended, kHostThreadReuseWaitMs) == 0)
            Let();
        else
            thread.detach();
    }
    auto next = std::make_shared<TRun>();
    if (!next->ended.Valid()) return false;
    next->entry = entry;
    next->argument = argument;
    next->priority.value.store(startClass, std::memory_order_release);
    try {
        // Any earlier thread has been joined or detached by now; assigning over a joinable
        // std::thread would end the program.
        thread = std::thread(Main, next);
    } catch (const std::system_error&) {
        return false;
    }
    // Replaced only after the thread exists, so a refused start leaves the earlier run's result
    // readable.
    run = std::move(next);
    return true;
}

bool THostThread::Running() const {
    return run && run->running.load(std::memory_order_acquire);
}

// The event belongs to the run record, so the pointer is good only while that record lives; a
// later Start replaces it.
THostEvent* THostThread::EndEvent() const {
    return run ? &run->ended : nullptr;
}

bool THostThread::WaitForEnd(uint32_t timeoutMs) {
    return !run || HostWaitFor(run->ended, timeoutMs) == 0;
}

uint32_t THostThread::Result() const {
    return run ? run->result.load(std::memory_order_acquire) : 0;
}

int32_t THostThread::Id() const {
    return run ? run->id.load(std::memory_order_acquire) : 0;
}

bool THostThread::IsCurrent() const {
    return Running() && Id() == HostCurrentThreadId();
}

void THostThread::SetPriorityClass(THostPriorityClass priorityClass) {
    if (run) run->priority.value.store(priorityClass, std::memory_order_release);
}

THostPriorityClass THostThread::PriorityClass() const {
    return run ? run->priority.value.load(std::memory_order_acquire) : THostPriorityClass::kNormal;
}

int32_t HostCurrentThreadId() {
    static thread_local const int32_t id = static_cast<int32_t>(::gettid());
    return id;
}

void HostSleep(uint32_t ms) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes the rest into left, so
    // the loop sleeps only what remains.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
}
