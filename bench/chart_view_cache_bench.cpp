// Bursts of changes to a chart shown in a view: each burst is 10^3 ScheduleRecalc calls without
// `now` within one tick of the test clock, followed by the 200 ms of quiet after which the one
// pending recalculation runs; the counter "recalcs per burst" must stay 1. The plain peer,
// BM_DebounceBurstPeer, is the same burst through a plain C++ debounce loop (one due time that
// each change moves, one run once it has passed).
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_view_fixture.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/generic_threads/generic_thread.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kChangesPerBurst = 1000;

class CCountingType : public CGType {
public:
    explicit CCountingType(CGContents* contents) : CGType(contents, kCGTypeClassTag) {}
    void ValidateCache(CGFocus*) override { ++recalcs; }
    int64_t recalcs = 0;
};

// Bursts until the benchmark has enough: 10^3 changes, then the quiet that lets the one pending
// recalculation run.
void RunBursts(benchmark::State& state, CGContainer* view, CCountingType* type, CLoom* loom) {
    TGViewCache* cache = view->ViewCache();
    int64_t bursts = 0;
    for (auto _ : state) {
        const int64_t before = type->recalcs;
        for (int i = 0; i < kChangesPerBurst; ++i)
            cache->ScheduleRecalc(view, false);
        AdvanceHostTickCount(kCacheRecalcDelay);
        while (type->recalcs == before)
            loom->YieldThread();
        ++bursts;
    }
    state.counters["recalcs per burst"] = double(type->recalcs) / double(bursts ? bursts : 1);
    state.SetItemsProcessed(bursts * kChangesPerBurst);
}

void BM_ScheduleRecalcBurst(benchmark::State& state) {
    StartBenchKernel();
    CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
    auto* loom = new CLoom(main);
    main->Release();
    PinHostTickCount(true, 1000);
    {
        TChartInWindow<CCountingType> chart;
        chart.AddSeries();
        chart.view->AddCGGraphContainer();
        RunBursts(state, chart.view, chart.type, loom);
    }
    loom->KillThreads();
    loom->Release();
    CTimedAction::FlushCache();
    PinHostTickCount(false);
}
BENCHMARK(BM_ScheduleRecalcBurst);

// The same bursts through a plain debounce: each change moves the one due time; the run comes
// once the clock has passed it.
void BM_DebounceBurstPeer(benchmark::State& state) {
    uint32_t clock = 1000;
    bool pending = false;
    uint32_t due = 0;
    int64_t recalcs = 0;
    int64_t bursts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChangesPerBurst; ++i) {
            due = clock + kCacheRecalcDelay;
            pending = true;
            benchmark::DoNotOptimize(due);
        }
        clock += kCacheRecalcDelay;
        if (pending && static_cast<int32_t>(due - clock) <= 0) {
            pending = false;
            ++recalcs;
        }
        benchmark::DoNotOptimize(recalcs);
        ++bursts;
    }
    state.counters["recalcs per burst"] = double(recalcs) / double(bursts ? bursts : 1);
    state.SetItemsProcessed(bursts * kChangesPerBurst);
}
BENCHMARK(BM_DebounceBurstPeer);

} // namespace
