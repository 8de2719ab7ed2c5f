// Reading a character property through a text selection over 10^3, 10^4 and 10^5 selected
// characters in one and in 100 style runs, beside the same answer from a plain scan of a
// std::vector of the runs.
#include "bench/bench_kernel.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "word/testing/typing_place.h"
#include "word/word_style_properties.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The baseline offset of every run over the range, or none when the runs differ: what the text
// answers for a range.
int32_t OffsetOverRange(CWordContents* text, uint32_t, TValue* out, const TValue* range, bool) {
    TTextRangeInfo info;
    // A value that can't be turned into a text range is refused here, before any text pointer has
    // to be freed.
    if (!text->ValueToTextRange(range, &info, false, false)) return kStatusRefused;
    CTextBlockList* blocks = text->TextBlocks();
    CStyleRunsList* runs = text->StyleRuns();
    const int32_t end = blocks->PosOfTP(info.end);
    TFoundRun found;
    // The walk begins at the run that holds the range's start and goes on by run number. Numbers
    // start at 1, so a result below that skips the loop and leaves the value at 0.
    runs->FindRun(info.start, &found);
    int32_t value = 0;
    bool first = true, mixed = false;
    for (int32_t i = found.run; i >= 1 && i <= runs->Runs() && !mixed; ++i) {
        int32_t a = 0, b = 0;
        runs->RunRange(i, &a, &b);
        // The position is read before the two pointers are freed, as RunRange hands out a pair on
        // each pass and a is needed for this one call.
        const int32_t from = blocks->PosOfTP(a);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        // Runs that begin at or after the end are outside the range. The first run is exempt, so
        // an empty range still gets an answer: for 5 to 5 in a run starting at 5, that run's
        // offset is read.
        if (from >= end && !first) break;
        CCharStyle* style = runs->RunCharStyle(i);
        // A run without a character style counts as offset 0.
        const int32_t v = style ? style->GetStyleInfo(0)->baselineOffset.amount : 0;
        // The first run has nothing to be compared with. A difference sets mixed, which also ends
        // the loop at its next test.
        if (!first && v != value) mixed = true;
        value = v;
        first = false;
    }
    blocks->FreeTP(info.start);
    blocks->FreeTP(info.end);
    // A caller may pass no out value and take the status alone. Differing runs are answered with
    // 0, the same number as an unraised text.
    if (out) out->Set(kTypePoints, mixed ? 0 : static_cast<uintptr_t>(value));
    return 0;
}

void BM_SelectionCharProperty(benchmark::State& state) {
    StartBenchKernel();
    CMainThread* main = word_testing::TypingProgramMainThread();
    const auto n = static_cast<int32_t>(state.range(0));
    const auto runCount = static_cast<int32_t>(state.range(1));
    TStylePropertyCalls calls;
    calls.getCharProperty = &OffsetOverRange;
    // The property calls are shared by the whole program, so the previous set is kept and put back
    // after the scope below has closed.
    const TStylePropertyCalls before = SetStylePropertyCalls(calls);
    {
        word_testing::TTypingPlace typing(main);
        typing.place.Insert(0, std::u16string(static_cast<size_t>(n), u'x'));
        CTextBlockList* blocks = typing.Blocks();
        // Every second piece raised, so neighbouring runs never merge.
        for (int32_t r = 1; r < runCount; r += 2) {
            // Odd pieces are raised and even ones left alone. With n = 1000 and 100 runs a piece
            // is 10 characters, so r = 1 raises 10 to 20 and r = 99 raises 990 to 1000; with one
            // run the loop does nothing. The sizes used divide evenly, so no tail is left over.
            const int32_t a = blocks->NewTPAt(n / runCount * r, 0);
            const int32_t b = blocks->NewTPAt(n / runCount * (r + 1), 0);
            // One point as a 16.16 number, 65,536.
            TValue raised(kTypePoints, static_cast<uintptr_t>(1 << 16));
            typing.Text()->ChangeCharProperty(kCharPropBaselineOffset, &raised, a, b);
            blocks->FreeTP(a);
            blocks->FreeTP(b);
        }
        TTextSelection all;
        all.range.start = blocks->NewTPAt(0, 0);
        all.range.end = blocks->NewTPAt(n, 0);
        auto* selection = new CTextSelList(typing.Text(), nullptr, nullptr, 0, nullptr, &all);
        for (auto _ : state) {
            TValue out;
            benchmark::DoNotOptimize(
                selection->GetProperty(kCharPropBaselineOffset, &out, nullptr, false));
        }
        // Reports the number of runs the text really holds, which need not be exactly the number
        // asked for.
        state.counters["runs"] = typing.Text()->StyleRuns()->Runs();
        // The selection works on the text of typing, so it is released before the scope destroys
        // that text.
        selection->Release();
    }
    SetStylePropertyCalls(before);
    state.SetItemsProcessed(state.iterations() * n);
}

// The plain peer: the same runs as a vector of (start, offset), scanned for one answer.
void BM_VectorOfRunsScan(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto runCount = static_cast<int32_t>(state.range(1));
    struct TRun {
        int32_t start;
        int32_t offset;
    };
    std::vector<TRun> runs;
    // The offsets follow the same pattern as in the text: 0 for even pieces, 65,536 for odd ones.
    for (int32_t r = 0; r < runCount; ++r)
        runs.push_back({n / runCount * r, (r % 2) << 16});
    for (auto _ : state) {
        int32_t value = runs.front().offset;
        bool mixed = false;
        // The scan visits the whole vector even after a difference, while OffsetOverRange stops at
        // the first one, which in the 100-run text is the second run.
        for (const TRun& run : runs)
            if (run.start < n && run.offset != value) mixed = true;
        benchmark::DoNotOptimize(mixed ? 0 : value);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Six pairs, each length with 1 and with 100 runs; both benchmarks take them from here, so their
// rows match.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1000, 10000, 100000})
        for (int64_t runs : {1, 100})
            b->Args({n, runs});
}

} // namespace

BENCHMARK(BM_SelectionCharProperty)->Apply(Sizes);
BENCHMARK(BM_VectorOfRunsScan)->Apply(Sizes);
