// Text blocks and style runs: a character inserted and one deleted at random places in texts of
// 10^3, 10^4 and 10^5 characters, beside a std::u16string doing the same edits; and FindRun over
// 10^3, 10^4 and 10^5 runs, in order and at random, beside std::upper_bound over the runs'
// start positions.
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "word/testing/styled_text_place.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The benchmarks come in two pairs that share their inputs, so their times can be set side by
// side: the edit pair draws positions from a generator seeded with 7, and the lookup pair shuffles
// with seed 11. The kernel benchmarks call StartBenchKernel before they build a TStyledTextPlace,
// then work through its block list and runs list; the peers need neither. TRunText prepares the
// lookup text and its pointers ahead of the timing loop, so building them is not measured. Letters
// supplies the characters, a to z over and over.
std::u16string Letters(int32_t n) {
    std::u16string s(static_cast<size_t>(n), u'a');
    for (int32_t i = 0; i < n; ++i)
        s[static_cast<size_t>(i)] = static_cast<char16_t>(u'a' + i % 26);
    return s;
}

void BM_TextBlockEdits(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    place.Insert(0, Letters(n));
    CTextBlockList* blocks = place.Blocks();
    std::mt19937 random(7);
    const char16_t c = u'x';
    for (auto _ : state) {
        const int32_t length = blocks->TextLength();
        // The remainder is at most length - 1, so the new character goes in before the text's last
        // one and never after it.
        int32_t at = blocks->NewTPAt(static_cast<int32_t>(random() % length), kTPTemporary);
        blocks->ReplaceRange(&c, 1, at, at);
        blocks->DisposeTP(&at);
        // Here length is still the count from before the insertion, so the text's last two
        // characters are out of reach: with length 1001 the text now holds 1002, and from stays
        // within 0 to 999. The deletion brings the text back to its former length, which keeps the
        // size the same for later iterations.
        const int32_t from = static_cast<int32_t>(random() % (length - 1));
        int32_t a = blocks->NewTPAt(from, kTPTemporary);
        int32_t b = blocks->NewTPAt(from + 1, kTPTemporary);
        // Zero characters replace the one between a and b, which deletes it.
        blocks->ReplaceRange(nullptr, 0, a, b);
        blocks->DisposeTP(&a);
        blocks->DisposeTP(&b);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TextBlockEdits)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_U16StringEdits(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::u16string text = Letters(n) + u"\r";
    std::mt19937 random(7);
    for (auto _ : state) {
        const auto length = static_cast<uint32_t>(text.size());
        text.insert(text.begin() + random() % length, u'x');
        text.erase(text.begin() + random() % (length - 1));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_U16StringEdits)->Arg(1000)->Arg(10000)->Arg(100000);

// A text with `runs` runs, alternately of two character styles, every two characters.
struct TRunText {
    word_testing::TStyledTextPlace place;
    std::vector<int32_t> pointers; // one inside each run
    std::vector<int32_t> starts;   // the runs' start positions

    explicit TRunText(int32_t runs) {
        place.Insert(0, Letters(2 * runs + 2));
        // Insert has already left the first run, so runs - 1 calls make up the number. Neighbours
        // get different styles: with 4 runs, position 2 takes emphasis, 4 bodyText and 6 emphasis.
        for (int32_t i = 1; i < runs; ++i)
            place.AddRun(2 * i, i % 2 ? place.emphasis : place.bodyText);
        CStyleRunsList* list = place.Runs();
        // The list numbers its runs from 1, while the loops over positions count from 0.
        for (int32_t i = 1; i <= list->Count(); ++i)
            starts.push_back(place.Blocks()->PosOfTP(list->RunAt(i).start));
        for (int32_t i = 0; i < runs; ++i)
            pointers.push_back(place.Blocks()->NewTPAt(2 * i + 1, 0));
    }
};

void BM_FindRun(benchmark::State& state) {
    StartBenchKernel();
    TRunText t(static_cast<int32_t>(state.range(0)));
    std::vector<int32_t> order = t.pointers;
    // The same seed and length as in BM_UpperBound give the same permutation, so both visit the
    // runs in one order.
    if (state.range(1)) std::shuffle(order.begin(), order.end(), std::mt19937(11));
    CStyleRunsList* runs = t.place.Runs();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runs->FindRun(order[k]));
        if (++k == order.size()) k = 0;
    }
    state.SetLabel(state.range(1) ? "random" : "in order");
}
BENCHMARK(BM_FindRun)->ArgsProduct({{1000, 10000, 100000}, {0, 1}});

void BM_UpperBound(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> starts, order;
    for (int32_t i = 0; i < n; ++i) {
        starts.push_back(2 * i);
        order.push_back(2 * i + 1);
    }
    if (state.range(1)) std::shuffle(order.begin(), order.end(), std::mt19937(11));
    size_t k = 0;
    for (auto _ : state) {
        // The result is the start after the wanted run: for order 3 among the starts 0, 2, 4 it
        // points at 4, one past run 1.
        benchmark::DoNotOptimize(std::upper_bound(starts.begin(), starts.end(), order[k]));
        if (++k == order.size()) k = 0;
    }
    state.SetLabel(state.range(1) ? "random" : "in order");
}
BENCHMARK(BM_UpperBound)->ArgsProduct({{1000, 10000, 100000}, {0, 1}});

} // namespace
