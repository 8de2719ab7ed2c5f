// The loom's hot paths: handing the run permission between two program threads at their yield
// points, and the inline slice check of long loops. Each has a plain C++ peer: a baton passed
// through a mutex and a condition variable, and a deadline compared with the steady clock.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/kernel/class_list.h"
#include "runtime/loom.h"
#include "runtime/thread.h"

namespace {

// A program thread that yields at every turn until told to stop.
class CYieldingThread : public CThread {
public:
    explicit CYieldingThread(CLoom* loom) : CThread(nullptr, 0, 0) { loom->AddThread(this); }
    int32_t Run() override {
        while (!stop.load(std::memory_order_relaxed)) {
            Loom()->EndTimeSlice();
            Loom()->YieldIfTimeSliceOver();
        }
        return 0;
    }
    std::atomic<bool> stop{false};
};

struct TLoomScope {
    TLoomScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
    }
    ~TLoomScope() {
        loom->Release();
        CClassList::ShutDown();
    }
    CLoom* loom;
};

// Two program threads pass the run permission at their slice checks: each iteration is two
// hand-overs once the partner waits.
void BM_LoomHandOver(benchmark::State& state) {
    TLoomScope scope;
    CLoom* loom = scope.loom;
    auto* partner = new CYieldingThread(loom);
    for (auto _ : state) {
        loom->EndTimeSlice();
        loom->YieldIfTimeSliceOver();
    }
    partner->stop = true;
    while (partner->Pending())
        loom->MainThread()->Wait(partner, kWaitUninterruptible);
    partner->Release();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LoomHandOver)->UseRealTime();

// The peer: a baton passed through a mutex and a condition variable.
void BM_LoomHandOverPeer(benchmark::State& state) {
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
BENCHMARK(BM_LoomHandOverPeer)->UseRealTime();

// The slice check inside a slice that has not run out: what every long loop pays.
void BM_SliceCheck(benchmark::State& state) {
    TLoomScope scope;
    CLoom* loom = scope.loom;
    for (auto _ : state) {
        loom->YieldThread(); // a fresh slice now and then
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(loom->YieldIfTimeSliceOver());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SliceCheck);

// The peer: a deadline compared with the steady clock.
void BM_SliceCheckPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(std::chrono::steady_clock::now() > end);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SliceCheckPeer);

} // namespace

BENCHMARK_MAIN();
