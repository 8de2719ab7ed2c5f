// The host kernel's hot paths: handing the run permission between threads, posting and taking
// queue messages, events between threads, and a wait whose event is already set. Each has a
// plain C++ peer built on the standard mutex, condition variable and deque.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/baton_peer.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/run_lock.h"
#include "host/kernel/waitable_event.h"

namespace {

// Lets the holder release only once the other thread waits, so that every release is a
// hand-over.
void AwaitWaiter(const THostRunLock& lock) {
    for (int spins = 0; lock.Waiters() == 0; ++spins)
        if (spins > 1000) std::this_thread::yield();
}

// Two threads pass the run lock back and forth: each iteration is two hand-overs.
void BM_RunLockHandOver(benchmark::State& state) {
    THostRunLock lock;
    std::atomic<bool> stop{false};
    lock.Acquire();
    std::thread partner([&] {
        for (;;) {
            lock.Acquire();
            const bool done = stop.load();
            if (!done) AwaitWaiter(lock);
            lock.Release();
            if (done) return;
        }
    });
    for (auto _ : state) {
        AwaitWaiter(lock);
        lock.Release();
        lock.Acquire();
    }
    stop = true;
    AwaitWaiter(lock);
    lock.Release();
    partner.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RunLockHandOver)->UseRealTime();

// The peer: a baton passed through a mutex and a condition variable.
void BM_BatonHandOverPeer(benchmark::State& state) {
    RunBatonHandOverPeer(state);
}
BENCHMARK(BM_BatonHandOverPeer)->UseRealTime();

void BM_QueuePostAndPeek(benchmark::State& state) {
    THostMessageQueue queue;
    THostMessage message;
    for (auto _ : state) {
        queue.Post(0, kWMApp, 1, 2);
        benchmark::DoNotOptimize(queue.Peek(&message, 0, 0, 0, kPMRemove));
    }
}
BENCHMARK(BM_QueuePostAndPeek);

void BM_DequePostAndTakePeer(benchmark::State& state) {
    std::mutex mutex;
    std::deque<THostMessage> messages;
    THostMessage message;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            messages.push_back({0, kWMApp, 1, 2, 0, {}});
        }
        std::lock_guard<std::mutex> hold(mutex);
        message = messages.front();
        messages.pop_front();
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_DequePostAndTakePeer);

// Two threads set each other's auto-reset event: each iteration is two wake-ups.
void BM_EventPingPong(benchmark::State& state) {
    THostEvent ping(false, false), pong(false, false);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            HostWaitFor(ping, kHostInfinite);
            if (stop.load()) return;
            pong.Set();
        }
    });
    for (auto _ : state) {
        ping.Set();
        HostWaitFor(pong, kHostInfinite);
    }
    stop = true;
    ping.Set();
    partner.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

void BM_ImmediateWait(benchmark::State& state) {
    THostEvent a(true, false), b(true, true);
    THostEvent* events[] = {&a, &b};
    for (auto _ : state)
        benchmark::DoNotOptimize(HostWaitForAny(events, 2, kHostInfinite));
}
BENCHMARK(BM_ImmediateWait);

void BM_ImmediateMessageWait(benchmark::State& state) {
    THostMessageQueue queue;
    THostEvent a(true, true);
    THostEvent* events[] = {&a};
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.MsgWait(events, 1, kHostInfinite, kQSAllInput));
}
BENCHMARK(BM_ImmediateMessageWait);

// The peer: two flags under their mutexes, looked at in order.
void BM_ImmediateFlagCheckPeer(benchmark::State& state) {
    std::mutex mutexes[2];
    bool flags[2] = {false, true};
    for (auto _ : state) {
        int found = -1;
        for (int i = 0; i < 2 && found < 0; ++i) {
            std::lock_guard<std::mutex> hold(mutexes[i]);
            if (flags[i]) found = i;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ImmediateFlagCheckPeer);

} // namespace
