// Typing 10^3, 10^4 and 10^5 characters, one key event each, into a text whose typing undo
// records them (one record continued over the whole burst), then undoing the burst; and the
// same typing with a click before every key (a record per character). The counters give the
// heap bytes and allocations per character that the typing and its records take.
#include "bench/allocation_count.h"
#include "bench/bench_kernel.h"
#include "word/testing/typing_place.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void TypeBurst(benchmark::State& state, bool clickEachKey) {
    StartBenchKernel();
    CMainThread* main = word_testing::TypingProgramMainThread();
    const auto n = static_cast<int32_t>(state.range(0));
    double bytes = 0;
    double allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            word_testing::TTypingPlace typing(main);
            typing.place.Insert(0, u"start");
            const size_t heapBefore = HeapInUse();
            const int64_t allocationsBefore = gAllocations.load();
            state.ResumeTiming();
            for (int32_t i = 0; i < n; ++i) {
                if (clickEachKey) typing.Click();
                typing.Key(5 + i, 5 + i, u"x");
            }
            state.PauseTiming();
            bytes = static_cast<double>(HeapInUse() - heapBefore) / n;
            allocations = static_cast<double>(gAllocations.load() - allocationsBefore) / n;
            state.ResumeTiming();
            typing.undo->Undo();
            benchmark::DoNotOptimize(typing.Blocks()->TextLength());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_char"] = bytes;
    state.counters["allocations_per_char"] = allocations;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_TypingRecordedThenUndone(benchmark::State& state) {
    TypeBurst(state, false);
}
BENCHMARK(BM_TypingRecordedThenUndone)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_TypingWithAClickBeforeEachKey(benchmark::State& state) {
    TypeBurst(state, true);
}
BENCHMARK(BM_TypingWithAClickBeforeEachKey)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace
