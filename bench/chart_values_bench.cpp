// Chart value lists: GetNumAt over a list whose every third value is missing and filled in by
// interpolation, and the stacking positions of ten series computed at once, for 1000, 10000 and
// 16000 values. Each has its plain peer, named <name>Peer: the same sums over a
// std::vector<double>.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/scaler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int kSeries = 10;

// Whole numbers from 1 to 11: series 0 at position 1 gives 7 % 11 + 1 = 8, series 1 gives 10 % 11
// + 1 = 11. Sums of them are exact in a double, which the stacking peer's == test relies on.
double ValueAt(int series, int32_t i) {
    return 1.0 + ((i * 7 + series * 3) % 11);
}

// Positions count from 1, so 3, 6, 9 and so on are missing. Gaps are one value wide and position 1
// is present. The sizes run here (1000, 10000, 16000) all leave 1 when divided by 3, so the last
// is present too and each gap has a neighbour on both sides.
bool Missing(int32_t i) {
    return i % 3 == 0;
}

// Returns a borrowed pointer: the reference from new is released once the series has the list, so
// callers must not release it and may use it only while the series lives.
CGValueList* FilledList(CGContents* contents, CGSeries* series, int s, int32_t n, bool gaps) {
    auto* list = new CGValueList(contents, series, kListTagSeriesY, 0);
    for (int32_t i = 1; i <= n; ++i) {
        // A gap is inserted as an empty cell rather than skipped, so later values keep their
        // positions.
        const TGValue cell = gaps && Missing(i) ? TGValue::Empty() : TGValue::Number(ValueAt(s, i));
        list->InsertInOrder(static_cast<const void*>(&cell));
    }
    series->AddValueList(list);
    list->Release();
    return list;
}

void BM_GetNumAtWithGaps(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    auto* contents = new CGContents();
    auto* series = new CGSeries(contents);
    series->SetEmptyValueHandling(kEmptyInterpolate);
    contents->AddSeries(series, 1);
    // The contents hold the series from here on, which is why it can still be used below.
    series->Release();
    CGValueList* list = FilledList(contents, series, 0, n, true);
    auto* axis = new CGScaler(contents, kListTagSeriesY, kScalerValueAxis, 0);
    for (auto _ : state) {
        double sum = 0, x;
        for (int32_t i = 1; i <= n; ++i)
            if (list->GetNumAt(i, &x, axis)) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    axis->Release();
    contents->Release();
}

void BM_GetNumAtWithGapsPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<double> values(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i)
        values[static_cast<size_t>(i - 1)] =
            Missing(i) ? std::numeric_limits<double>::quiet_NaN() : ValueAt(0, i);
    for (auto _ : state) {
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            double v = values[static_cast<size_t>(i)];
            if (std::isnan(v)) {
                double before = 0, after = 0;
                bool hasBefore = false, hasAfter = false;
                // Both searches start at the gap itself, which is NaN and so passed over, and stop
                // at the nearest value present.
                for (int32_t k = i; k >= 0 && !hasBefore; --k)
                    if (!std::isnan(values[static_cast<size_t>(k)])) {
                        before = values[static_cast<size_t>(k)];
                        hasBefore = true;
                    }
                for (int32_t k = i; k < n && !hasAfter; ++k)
                    if (!std::isnan(values[static_cast<size_t>(k)])) {
                        after = values[static_cast<size_t>(k)];
                        hasAfter = true;
                    }
                // The midpoint equals linear interpolation only because gaps are one value wide.
                // Position 3 lies between 4 and 7 and becomes 5.5. With a single neighbour its
                // value would be taken, and with none 0, but this data has neither case.
                v = hasBefore && hasAfter ? (before + after) * 0.5 : hasBefore ? before : after;
            }
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BuildStackingCache(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    auto* contents = new CGContents();
    for (int s = 0; s < kSeries; ++s) {
        auto* series = new CGSeries(contents);
        contents->AddSeries(series, 1);
        series->Release();
        // Filled without gaps, so each position stacks ten real values.
        FilledList(contents, series, s, n, false);
    }
    auto* axis = new CGScaler(contents, kListTagSeriesY, kScalerValueAxis | kScalerStacked, 0);
    axis->SetStack(1, true);
    for (auto _ : state) {
        CGValueList::BuildStackingCache(axis);
        // BuildStackingCache returns nothing to hand to DoNotOptimize, so the barrier makes the
        // compiler treat its writes as used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * kSeries);
    axis->Release();
    contents->Release();
}

void BM_BuildStackingCachePeer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<std::vector<double>> values(kSeries, std::vector<double>(n));
    for (int s = 0; s < kSeries; ++s)
        for (size_t i = 0; i < n; ++i) values[s][i] = ValueAt(s, static_cast<int32_t>(i + 1));
    // The totals are summed before the timed loop, so the peer's rate covers only the running sums
    // and flags.
    std::vector<double> totals(n, 0.0);
    for (int s = 0; s < kSeries; ++s)
        for (size_t i = 0; i < n; ++i) totals[i] += values[s][i];
    struct TEntry {
        double cumulative;
        uint16_t flags;
    };
    std::vector<std::vector<TEntry>> stacks(kSeries, std::vector<TEntry>(n));
    for (auto _ : state) {
        // Positions outside, series inside: the running sum restarts at each position and climbs
        // through the series.
        for (size_t i = 0; i < n; ++i) {
            double cumulative = 0;
            for (int s = 0; s < kSeries; ++s) {
                cumulative += values[s][i];
                uint16_t flags = s == 0 ? 1 : 0;
                // Flag 1 marks the first series, flag 2 the one whose sum reaches the total. At
                // position 1 the sums run 8, 19, 22 up to 61, the total. As every value is at
                // least 1, only the last series gets flag 2.
                if (cumulative == totals[i]) flags |= 2;
                stacks[s][i] = {cumulative, flags};
            }
        }
        benchmark::ClobberMemory();
    }
    // One item is one series' value at one position, so 1000 positions count as 10000 items a
    // round, as in the benchmark above.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * kSeries);
}

} // namespace

BENCHMARK(BM_GetNumAtWithGaps)->Arg(1000)->Arg(10000)->Arg(16000);
BENCHMARK(BM_GetNumAtWithGapsPeer)->Arg(1000)->Arg(10000)->Arg(16000);
BENCHMARK(BM_BuildStackingCache)->Arg(1000)->Arg(10000)->Arg(16000);
BENCHMARK(BM_BuildStackingCachePeer)->Arg(1000)->Arg(10000)->Arg(16000);
