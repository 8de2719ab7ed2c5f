// The progress display's steps: 10^4, 10^5 and 10^6 Step calls on the innermost of three nested
// levels of a user-interface thread's progress, with no window (the tick count stands still, so
// that none appears). The plain C++ peer: the same count of steps on an integer counter that is
// clamped to its total as a level's units are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/progress/progress.h"

namespace {

// The class registry, the main thread (a user-interface thread) with its loom, the application.
struct TProgram {
    TProgram() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        PinHostTickCount(true, 1000);
        main = new CMainThread;
        main->SetPriority(kMainThreadPriority);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
        app->SetLoom(loom);
    }
    ~TProgram() {
        loom->KillThreads();
        app->Release();
        loom->Release();
        PinHostTickCount(false);
        CClassList::ShutDown();
    }
    CMainThread* main;
    CLoom* loom;
    CApplication* app;
};

void BM_NestedProgressSteps(benchmark::State& state) {
    TProgram program;
    const auto steps = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TProgress outer(nullptr, nullptr, 4);
        outer.PushProgress(2);
        TProgress middle(nullptr, nullptr, 10);
        TProgress inner(nullptr, nullptr, steps);
        for (int32_t i = 0; i < steps; ++i)
            inner.Step(1);
        benchmark::DoNotOptimize(inner.State());
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_NestedProgressSteps)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_PlainCounterSteps(benchmark::State& state) {
    const auto steps = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        int32_t done = 0;
        for (int32_t i = 0; i < steps; ++i) {
            done = std::clamp(done + 1, 0, steps);
            benchmark::DoNotOptimize(done);
        }
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_PlainCounterSteps)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
