// The plain C++ peer of handing a lock back and forth between two threads: a baton passed
// through a mutex and a condition variable. Each iteration is two hand-overs.
#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

inline void RunBatonHandOverPeer(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            changed.wait(hold, [&] { return turn == 1 || stop; });
            if (stop) return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> hold(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(hold, [&] { return turn == 0; });
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
    }
    changed.notify_all();
    partner.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
