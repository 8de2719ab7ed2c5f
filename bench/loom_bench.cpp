// The loom's hot paths: handing the run permission between two program threads at their yield
// points, and the inline slice check of long loops. Each has a plain C++ peer: a baton passed
// through a mutex and a condition variable, and a deadline compared with the steady clock.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/baton_peer.h"
#include "core/kernel/class_list.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

namespace {

// Yields only once the other thread waits, so that every yield is a hand-over.
void YieldToWaiter(CLoom* loom, const std::atomic<bool>& stop) {
    for (int spins = 0; loom->RunPermissionWaiters() == 0 && !stop.load(); ++spins)
        if (spins > 1000) std::this_thread::yield();
    loom->EndTimeSlice();
    loom->YieldIfTimeSliceOver();
}

// A program thread that yields at every turn until told to stop.
class CYieldingThread : public CThread {
public:
    explicit CYieldingThread(CLoom* loom) : CThread(nullptr, 0, 0) { loom->AddThread(this); }
    int32_t Run() override {
        while (!stop.load(std::memory_order_relaxed))
            YieldToWaiter(Loom(), stop);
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
    for (auto _ : state)
        YieldToWaiter(loom, partner->stop);
    partner->stop = true;
    while (partner->Pending())
        loom->MainThread()->Wait(partner, kWaitUninterruptible);
    partner->Release();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LoomHandOver)->UseRealTime();

// The peer: a baton passed through a mutex and a condition variable.
void BM_LoomHandOverPeer(benchmark::State& state) {
    RunBatonHandOverPeer(state);
}
BENCHMARK(BM_LoomHandOverPeer)->UseRealTime();

// The slice check of a long loop: inside the slice it is a comparison; when the slice has run
// out, a yield without other threads waiting.
void BM_SliceCheck(benchmark::State& state) {
    TLoomScope scope;
    CLoom* loom = scope.loom;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(loom->YieldIfTimeSliceOver());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SliceCheck);

// The peer: a deadline compared with the steady clock, renewed when it has passed.
void BM_SliceCheckPeer(benchmark::State& state) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const bool over = std::chrono::steady_clock::now() > end;
            if (over) end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            benchmark::DoNotOptimize(over);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SliceCheckPeer);

} // namespace

BENCHMARK_MAIN();
