// Reading a word text through its text access: NextRun and GetCharacters over texts of 10^3,
// 10^4 and 10^5 characters in runs of about 100 characters, beside copying the same
// characters out of a std::u16string in the same chunks; and setting a character property
// over 10^3 and 10^4 style runs, beside restyling a plain vector of runs.
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "word/testing/styled_text_place.h"
#include "text/styles/char_style.h"
#include "word/word_text_access.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kRunLength = 100;
constexpr int32_t kChunk = 256;

std::u16string Chars(int32_t n) {
    std::u16string chars;
    for (int32_t i = 0; i < n; ++i)
        chars.push_back(i % 70 == 69 ? u'\r' : static_cast<char16_t>(u'a' + i % 26));
    return chars;
}

void BM_WordTextAccessRead(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    word_testing::TStyledTextPlace place;
    place.Insert(0, Chars(n));
    for (int32_t at = kRunLength; at < n; at += kRunLength)
        place.AddRun(at, (at / kRunLength) % 2 ? place.emphasis : place.bodyText);
    CTextBlockList* blocks = place.Blocks();
    TSimpleTextSelection range;
    range.start = blocks->NewTPAt(0, 0);
    range.end = blocks->NewTPAt(n, kTPAfter);
    char16_t buffer[kChunk];
    for (auto _ : state) {
        auto* access = new XMivoWordTextAccessInterface(place.Text(), range);
        int64_t total = 0;
        while (access->NextRun())
            for (int32_t got; (got = access->GetCharacters(buffer, kChunk)) > 0;)
                total += got;
        benchmark::DoNotOptimize(total);
        static_cast<ISorvexTextAccess*>(access)->Release();
    }
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WordTextAccessRead)->Arg(1000)->Arg(10000)->Arg(100000);

// The outside peer: the same characters in runs of the same length from a plain string.
void BM_PlainStringRead(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::u16string text = Chars(n);
    char16_t buffer[kChunk];
    for (auto _ : state) {
        int64_t total = 0;
        for (int32_t run = 0; run < n; run += kRunLength) {
            const int32_t end = std::min(n, run + kRunLength);
            for (int32_t at = run; at < end;) {
                const int32_t got = std::min(kChunk, end - at);
                std::copy_n(text.data() + at, got, buffer);
                benchmark::DoNotOptimize(buffer);
                at += got;
                total += got;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainStringRead)->Arg(1000)->Arg(10000)->Arg(100000);

// Setting the size over a text of n runs that alternate between two character styles: every
// run takes its style's variant, so the runs stay as many.
void BM_ChangeCharPropertyOverRuns(benchmark::State& state) {
    StartBenchKernel();
    const auto runs = static_cast<int32_t>(state.range(0));
    constexpr int32_t kSpan = 8;
    word_testing::TStyledTextPlace place;
    place.Insert(0, Chars(runs * kSpan));
    for (int32_t r = 1; r < runs; ++r)
        place.AddRun(r * kSpan, r % 2 ? place.emphasis : place.bodyText);
    CTextBlockList* blocks = place.Blocks();
    const int32_t from = blocks->NewTPAt(0, 0);
    const int32_t to = blocks->NewTPAt(runs * kSpan - 1, 0);
    int32_t points = 10;
    for (auto _ : state) {
        const TValue size(kTypePoints, static_cast<uint32_t>(points << 16));
        points = points == 10 ? 12 : 10;
        benchmark::DoNotOptimize(place.Text()->ChangeCharProperty(kCharPropSize, &size, from, to));
    }
    blocks->FreeTP(from);
    blocks->FreeTP(to);
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_ChangeCharPropertyOverRuns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The outside peer: the same runs as a vector of (start, style) pairs, each style mapped to
// its variant through a small table.
void BM_PlainRunsRestyle(benchmark::State& state) {
    const auto runs = static_cast<int32_t>(state.range(0));
    std::vector<std::pair<int32_t, int32_t>> list;
    for (int32_t r = 0; r < runs; ++r)
        list.emplace_back(r * 8, r % 2);
    for (auto _ : state) {
        for (auto& run : list)
            run.second ^= 2;
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_PlainRunsRestyle)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
