// Per-value looks of a data series: reading every value's fore style, back style, colour flags
// and drop line X through the series, and the UsesSingleData test alone, for 1000, 10000 and 100000
// values, without overrides and with every tenth value overridden (ten looks shared through the
// chart's x-data list). The plain peer, <name>Peer, reads the same four attributes from a
// std::vector of the same records.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_xdata.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kOverrideEvery = 10;
constexpr int kLooks = 10;

struct TChart {
    TChart(int32_t n, bool overrides) : contents(new CGContents()), series(new CGSeries(contents)) {
        contents->AddSeries(series, 1);
        series->Release();
        if (!overrides) return;
        for (int32_t i = kOverrideEvery; i <= n; i += kOverrideEvery) {
            const auto look = static_cast<int16_t>(1 + (i / kOverrideEvery) % kLooks);
            series->SetForeColor(i, look);
            series->SetDropLineX(i, 1);
        }
    }
    ~TChart() { contents->Release(); }
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;
    CGContents* contents;
    CGSeries* series;
};

void BM_PerValueLook(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TChart chart(n, state.range(1) != 0);
    CGSeries* s = chart.series;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 1; i <= n; ++i)
            sum +=
                s->GetForeColor(i) + s->GetBackColor(i) + s->GetColorFlags(i) + s->GetDropLineX(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same reads from a plain vector of the records, one per value.
void BM_PerValueLookPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const bool overrides = state.range(1) != 0;
    std::vector<TGSeriesXData> records(static_cast<size_t>(n) + 1);
    for (int32_t i = kOverrideEvery; overrides && i <= n; i += kOverrideEvery) {
        TGSeriesXData& r = records[static_cast<size_t>(i)];
        r.mask = kXDataFore | kXDataDropX;
        r.fore = static_cast<int16_t>(1 + (i / kOverrideEvery) % kLooks);
        r.valueBits = kXValueDropX;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const TGSeriesXData& r = records[static_cast<size_t>(i)];
            sum += r.fore + r.back + r.colourFlags + ((r.valueBits & kXValueDropX) != 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The question alone, as every value's drawing asks it.
void BM_UsesSingleData(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TChart chart(n, state.range(1) != 0);
    for (auto _ : state) {
        int32_t hits = 0;
        for (int32_t i = 1; i <= n; ++i)
            hits += chart.series->UsesSingleData(kXDataFore);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Its peer: the same test of a flag word per value.
void BM_UsesSingleDataPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TGSeriesXData> records(static_cast<size_t>(n) + 1);
    for (int32_t i = kOverrideEvery; state.range(1) != 0 && i <= n; i += kOverrideEvery)
        records[static_cast<size_t>(i)].mask = kXDataFore;
    for (auto _ : state) {
        int32_t hits = 0;
        for (int32_t i = 1; i <= n; ++i)
            hits += (records[static_cast<size_t>(i)].mask & kXDataFore) != 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int64_t n : {1000, 10000, 100000})
        for (const int64_t overrides : {0, 1})
            b->Args({n, overrides});
}

BENCHMARK(BM_PerValueLook)->Apply(Sizes);
BENCHMARK(BM_PerValueLookPeer)->Apply(Sizes);
BENCHMARK(BM_UsesSingleData)->Apply(Sizes);
BENCHMARK(BM_UsesSingleDataPeer)->Apply(Sizes);

} // namespace
