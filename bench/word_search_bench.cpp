// Finding a word in a word text of 10^5 characters with the walk of search and replace (one
// step from the start; the word stands once, near the end), exactly and ignoring case and
// accents, beside std::u16string::find over the same characters.
#include "bench/bench_kernel.h"
#include "components/kernel/traversal.h"
#include "core/strings/str.h"
#include "word/testing/styled_text_place.h"
#include "word/word_search_iterator.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr char16_t kWanted[] = u"needle";

// Words of four letters from a small alphabet, with paragraph ends, and the wanted word once
// near the end.
std::u16string Haystack(int32_t n) {
    std::u16string chars;
    for (int32_t i = 0; static_cast<int32_t>(chars.size()) < n; ++i) {
        for (int32_t k = 0; k < 4; ++k)
            chars.push_back(static_cast<char16_t>(u'a' + (i * 7 + k * 3) % 13));
        chars.push_back(i % 12 == 11 ? u'\r' : u' ');
    }
    chars.resize(static_cast<size_t>(n));
    chars.replace(chars.size() - 100, 6, kWanted);
    return chars;
}

void WalkOnce(benchmark::State& state, uint16_t options) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    place.Insert(0, Haystack(n));
    CStr wanted(kWanted);
    TTraversalData data;
    data.text = &wanted;
    data.options = options;
    for (auto _ : state) {
        TWordSaRIterator walk(place.Text(), kCSaRClassTag, 0, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(walk.UPlusPlus(&data));
        benchmark::DoNotOptimize(walk.FoundStartPosition());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_WordSaRFindExact(benchmark::State& state) {
    WalkOnce(state, kSearchMatchCase | kSearchExactCharacters);
}
BENCHMARK(BM_WordSaRFindExact)->Arg(100000);

void BM_WordSaRFindIgnoringCaseAndAccents(benchmark::State& state) {
    WalkOnce(state, 0);
}
BENCHMARK(BM_WordSaRFindIgnoringCaseAndAccents)->Arg(100000);

// The outside peer: the same characters in a plain string.
void BM_U16StringFind(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::u16string text = Haystack(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(kWanted));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_U16StringFind)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
