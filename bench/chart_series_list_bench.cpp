// Sorting a chart's series list of 10^3 series, main and overlay mixed, whose order numbers are
// shuffled anew before every sort. The plain peer, BM_SeriesListSortPeer, sorts a std::vector of
// the same (overlay, order number) records with the same comparison.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Gives 1000 series a new permutation of order numbers in each iteration with the clock stopped,
// then times the first main-series lookup after SortAgain. The peer sorts plain records made from
// the same seed and the same one-in-four overlay split, so iteration by iteration both get equal
// input.
constexpr int32_t kSeries = 1000;

std::vector<int32_t> Shuffled(std::mt19937& random) {
    std::vector<int32_t> numbers(kSeries);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), random);
    return numbers;
}

void BM_SeriesListSort(benchmark::State& state) {
    StartBenchKernel();
    auto* contents = new CGContents();
    std::vector<CGSeries*> series;
    for (int32_t s = 0; s < kSeries; ++s) {
        auto* one = new CGSeries(contents);
        contents->AddSeries(one, s % 4 == 0 ? 2 : 1);
        series.push_back(one);
        // The contents keeps the series alive from here on, so the raw pointers in the vector hold
        // only until contents->Release().
        one->Release();
    }
    CGSeriesList* list = contents->SeriesList();
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<int32_t> numbers = Shuffled(random);
        for (int32_t s = 0; s < kSeries; ++s)
            series[static_cast<size_t>(s)]->SetOrderNr(numbers[static_cast<size_t>(s)]);
        list->SortAgain();
        // The clock restarts after SortAgain has returned, so only the lookup below is measured.
        state.ResumeTiming();
        benchmark::DoNotOptimize(list->QuickGetCGSeries(1, kSeriesMain));
    }
    contents->Release();
}
BENCHMARK(BM_SeriesListSort);

struct TRecord {
    bool overlay;
    int32_t orderNr;
};

void BM_SeriesListSortPeer(benchmark::State& state) {
    std::vector<TRecord> records(kSeries);
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<int32_t> numbers = Shuffled(random);
        // Refilled in each iteration, because the sort leaves the records ordered.
        for (int32_t s = 0; s < kSeries; ++s)
            records[static_cast<size_t>(s)] = {s % 4 == 0, numbers[static_cast<size_t>(s)]};
        state.ResumeTiming();
        std::sort(records.begin(), records.end(), [](const TRecord& a, const TRecord& b) {
            // Main series come before overlays whatever their numbers. Equal records cannot occur,
            // since the order numbers are a permutation of 1 to 1000.
            if (a.overlay != b.overlay) return b.overlay;
            return a.orderNr < b.orderNr;
        });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SeriesListSortPeer);

} // namespace
