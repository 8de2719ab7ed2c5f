// A full reflow of 10^3, 10^4 and 10^5 paragraphs of plain text (one line of twenty characters
// each) over one container and over a chain of ten containers, nine columns each,
// in lines per second; beside a plain-C++ greedy line breaker over the same characters with
// the same widths. A container holds at most its columns' lines (a 16.16 coordinate ends below
// 32768 points): what does not fit the one container stays without lines, so the counter
// reports the lines laid out.
#include "bench/bench_kernel.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/tests/reflow/flow_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using reflow_test::Pt;
using reflow_test::TFlowPlace;

constexpr int32_t kColumns = 9;
constexpr Fixed kColumnWidth = Pt(150);
constexpr Fixed kGutter = Pt(12);
constexpr Fixed kHeight = Pt(30000);

std::u16string Paragraphs(int32_t n) {
    // Twenty characters: 10^5 of them stay within the 255 blocks of a text.
    const std::u16string one = u"The quick brown fox\r";
    std::u16string s;
    s.reserve(one.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        s += one;
    s.pop_back(); // the text's own paragraph end ends the last
    return s;
}

void Reflow(benchmark::State& state, int32_t containers) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TFlowPlace place;
    reflow_test::TFlowText* text = place.Text();
    text->Insert(0, Paragraphs(n));
    const TPoint extent(kColumns * kColumnWidth + (kColumns - 1) * kGutter, kHeight);
    text->MakeChain(containers, extent);
    text->MakeReflows();
    for (int32_t i = 1; i <= containers; ++i)
        text->Reflow(i)->SetColumnSettings(kColumns, kGutter);
    int64_t lines = 0;
    for (auto _ : state) {
        for (int32_t i = 1; i <= containers; ++i)
            text->Reflow(i)->ClearLines();
        text->Reflow(1)->ReflowAll();
        for (int32_t i = 1; i <= containers; ++i)
            lines += text->Reflow(i)->LineCount();
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(lines / std::max<int64_t>(state.iterations(), 1));
}

void BM_ReflowOneContainer(benchmark::State& state) {
    Reflow(state, 1);
}
BENCHMARK(BM_ReflowOneContainer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReflowChainOfTen(benchmark::State& state) {
    Reflow(state, 10);
}
BENCHMARK(BM_ReflowChainOfTen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Typing: one character typed into the middle of a laid-out text and laid out again, the first
// changed line on the user's thread and the rest on the reflow thread (up to where the lines
// meet unchanged ones), in changes per second.
void BM_ReflowTyping(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TFlowPlace place;
    reflow_test::TFlowText* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    text->Insert(0, Paragraphs(n));
    const TPoint extent(kColumns * kColumnWidth + (kColumns - 1) * kGutter, kHeight);
    text->MakeChain(1, extent);
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->SetColumnSettings(kColumns, kGutter);
    reflow->ReflowAll();
    const int32_t at = (n / 2) * 20 + 4;
    int64_t changes = 0;
    for (auto _ : state) {
        text->Insert(at, u"x");
        TTextRange range{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 1, 0), 0};
        reflow->DoReflow(0, &range, true);
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
        ++changes;
    }
    state.counters["changes/s"] =
        benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(reflow->LineCount());
}
BENCHMARK(BM_ReflowTyping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The foreground pass alone: one character typed into the middle of texts of 10^3 to 10^5
// lines, timed up to where the user's thread hands the rest to the reflow thread (whose work
// runs untimed). It stays flat as the text grows.
void BM_ReflowForegroundPass(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    TFlowPlace place;
    reflow_test::TFlowText* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    text->Insert(0, Paragraphs(n));
    const TPoint extent(kColumns * kColumnWidth + (kColumns - 1) * kGutter, kHeight);
    text->MakeChain(std::max(1, n / 22500 + 1), extent);
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->SetColumnSettings(kColumns, kGutter);
    reflow->ReflowAll();
    // The middle of the first container's share.
    const int32_t at = (std::min(n, 22500) / 2) * 20 + 4;
    for (auto _ : state) {
        text->Insert(at, u"x");
        TTextRange range{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 1, 0), 0};
        reflow->DoReflow(0, &range, true);
        state.PauseTiming();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(reflow->LineCount());
}
BENCHMARK(BM_ReflowForegroundPass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The line composer alone over every paragraph, in a column of 60 points (two lines each):
// plain, with tabs, justified; lines per second.
void BM_ComposeLines(benchmark::State& state) {
    StartBenchKernel();
    const auto n = static_cast<int32_t>(state.range(0));
    const auto kind = static_cast<int32_t>(state.range(1));
    TFlowPlace place;
    reflow_test::TFlowText* text = place.Text();
    std::u16string chars = Paragraphs(n);
    if (kind == 1) std::replace(chars.begin(), chars.end(), u' ', u'\t');
    text->Insert(0, chars);
    TRParaProp para;
    para.alignment = kind == 2 ? 3 : 0;
    para.defaultTab.position = Pt(12);
    text->paragraph = para;
    auto* reflow = new CTextReflow(text, 0, 0);
    CTextBlockList* blocks = place.Blocks();
    const int32_t length = blocks->TextLength();
    const TRect column(0, 0, Pt(60), Pt(1000));
    int64_t lines = 0;
    for (auto _ : state) {
        TLineComposer composer(reflow);
        for (int32_t position = 0; position < length; ++lines) {
            int32_t behind = position;
            TComposedLine* line =
                composer.ComposeLine(position, length, column, 0, nullptr, &behind);
            TComposedLine::Dispose(line, blocks);
            position = behind;
        }
    }
    reflow->Release();
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeLines)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The same characters broken greedily with the same widths, into a vector of line starts.
void BM_GreedyBreaker(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::u16string text = Paragraphs(n) + u"\r";
    std::vector<int32_t> starts;
    int64_t lines = 0;
    for (auto _ : state) {
        starts.clear();
        const auto length = static_cast<int32_t>(text.size());
        int32_t at = 0;
        while (at < length) {
            starts.push_back(at);
            Fixed x = 0;
            int32_t lastBreak = 0;
            int32_t k = at;
            for (; k < length; ++k) {
                const char16_t c = text[static_cast<size_t>(k)];
                if (c == u'\r') {
                    ++k;
                    break;
                }
                x += kDefaultCharAdvance;
                if (c == u' ') {
                    lastBreak = k + 1;
                    continue;
                }
                if (x > kColumnWidth) {
                    k = lastBreak > at ? lastBreak : k;
                    break;
                }
            }
            at = k > at ? k : at + 1;
        }
        lines += static_cast<int64_t>(starts.size());
        benchmark::DoNotOptimize(starts.data());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GreedyBreaker)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
