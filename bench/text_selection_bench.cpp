// Adding 10^3, 10^4 and 10^5 ranges at random to a text's selection list (kept in order by
// their text pointers, quiet adds) beside a plain sorted std::vector of intervals; and finding
// the element at a position among 10^4 markers.
#include "bench/bench_kernel.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Insertion into an ordered collection is timed in the first two benchmarks and lookup in the
// third. The adding pair draws its ranges from seed 7 in the same order, first the start and then
// the length, so the selection list and the vector receive identical intervals.
// BM_SelectionAddRanges needs a fresh text and selection in each iteration and pauses the clock
// around making and destroying them. The lookup benchmark builds its markers once, since finding
// them is all the loop does.
constexpr int32_t kBenchTextLength = 200000;

void BM_SelectionAddRanges(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            word_testing::TStyledTextPlace place;
            place.Insert(0, std::u16string(kBenchTextLength, u'a'));
            CTextBlockList* blocks = place.Blocks();
            auto* selection = new CTextSelList(place.Text(), nullptr, nullptr, 0, nullptr, nullptr);
            std::mt19937 random(7);
            // The ranges are drawn while the clock stands still, so the timed loop holds the text
            // pointers and the adds but no random numbers.
            std::vector<std::pair<int32_t, int32_t>> ranges(static_cast<size_t>(n));
            for (auto& r : ranges) {
                const auto a = static_cast<int32_t>(random() % kBenchTextLength);
                // A range is 1 to 5 characters long, as the remainder runs from 0 to 4.
                r = {a, a + 1 + static_cast<int32_t>(random() % 5)};
            }
            state.ResumeTiming();
            for (const auto& [from, to] : ranges) {
                // Every record gets two text pointers of its own, made inside the timed part, so
                // their cost belongs to the cost of an add.
                TTextSelection record;
                record.range.start = blocks->NewTPAt(from, 0);
                record.range.end = blocks->NewTPAt(to, 0);
                selection->AddSelection(record, true);
            }
            benchmark::DoNotOptimize(selection->Count());
            state.PauseTiming();
            // The selection goes while its text still exists; place is destroyed at the closing
            // brace, and the clock starts again only after that.
            selection->Release();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SelectionAddRanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortedVectorAddRanges(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::mt19937 random(7);
        std::vector<std::pair<int32_t, int32_t>> sorted;
        for (int32_t i = 0; i < n; ++i) {
            const auto a = static_cast<int32_t>(random() % kBenchTextLength);
            const std::pair<int32_t, int32_t> r{a, a + 1 + static_cast<int32_t>(random() % 5)};
            // Pairs compare by start and then by end, and an equal one goes in after those already
            // there: {5, 7} put into {5, 6}, {5, 7}, {9, 10} lands at index 2. Overlapping
            // intervals stay separate, and the elements behind the place are moved up by one.
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), r), r);
        }
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedVectorAddRanges)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_FindTextElemAmongTenThousand(benchmark::State& state) {
    StartBenchKernel();
    word_testing::TStyledTextPlace place;
    place.Insert(0, std::u16string(30000, u'a'));
    CTextBlockList* blocks = place.Blocks();
    CTextMarkersList* markers = place.Text()->TextMarkers(true);
    for (int32_t i = 0; i < 10000; ++i) {
        TTextElemRecord r;
        // Marker i covers one character out of three: marker 2 stands at 6 to 7, and the next
        // begins at 9. The markers therefore don't overlap, and the random positions below fall
        // both on markers and in the gaps.
        r.head.range.start = blocks->NewTPAt(3 * i, 0);
        r.head.range.end = blocks->NewTPAt(3 * i + 1, 0);
        markers->CreateTextElem(&r);
        markers->PrepareForPassiveStorage(&r);
    }
    // The 64 places are drawn and turned into text pointers ahead of the loop, which then cycles
    // through them, so the lookup is timed without the making of pointers.
    std::mt19937 random(11);
    std::vector<int32_t> at;
    for (int k = 0; k < 64; ++k)
        at.push_back(blocks->NewTPAt(static_cast<int32_t>(random() % 30000), kTPTemporary));
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(markers->FindTextElemAt(at[k++ % at.size()]));
}
BENCHMARK(BM_FindTextElemAmongTenThousand)->Unit(benchmark::kMicrosecond);

} // namespace
