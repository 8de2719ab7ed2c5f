// Drawing 10^3, 10^4 and 10^5 laid-out lines into a focus that only counts what it is given,
// in lines per second, beside the same characters drawn by plain cairo text calls onto an
// image surface; and hit tests and caret moves over a reflow of 10^4 lines, beside a plain
// binary search over the lines' tops.
#include "bench/bench_kernel.h"
#include "graphics/focus/legacy_focus.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/line_drawing.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/tests/reflow/flow_text.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using reflow_test::Pt;
using reflow_test::TFlowPlace;

constexpr int32_t kColumns = 9;
constexpr Fixed kColumnWidth = Pt(150);
constexpr Fixed kGutter = Pt(12);
constexpr Fixed kHeight = Pt(30000);
constexpr int32_t kContainers = 10;
const std::u16string kLine = u"The quick brown fox\r";

std::u16string Paragraphs(int32_t n) {
    std::u16string s;
    s.reserve(kLine.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        s += kLine;
    s.pop_back();
    return s;
}

// A focus that counts the shapes handed to it and draws nothing.
class TCountingFocus final : public CLegacyFocus {
public:
    TCountingFocus() : CLegacyFocus(nullptr) {}
    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override {}
    void RestoreState() override {}
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return 0; }
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    void GetClipBounds(TRect* out) override { *out = TRect{}; }
    int32_t DrawShape(RShape) override {
        ++shapes;
        return 0;
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void InvalidateRect(const TRect&) override {}
    void Refresh() override {}
    int64_t shapes = 0;
};

// A text of n one-line paragraphs laid out over a chain of containers of nine columns.
struct TLaidOut {
    TFlowPlace place;
    explicit TLaidOut(int32_t n, int32_t containers) {
        reflow_test::TFlowText* text = place.Text();
        text->Insert(0, Paragraphs(n));
        const TPoint extent(kColumns * kColumnWidth + (kColumns - 1) * kGutter, kHeight);
        text->MakeChain(containers, extent);
        text->MakeReflows();
        for (int32_t i = 1; i <= containers; ++i)
            text->Reflow(i)->SetColumnSettings(kColumns, kGutter);
        text->Reflow(1)->ReflowAll();
        for (int32_t i = 1; i <= containers; ++i)
            text->Reflow(i)->ReflowNow(false);
    }
    template <class F>
    void EachLine(int32_t containers, F&& f) {
        for (int32_t i = 1; i <= containers; ++i) {
            CTextReflow* reflow = place.Text()->Reflow(i);
            TReflowLines* lines = reflow->Lines();
            for (int32_t box = 1; lines && box <= lines->BoxCount(); ++box)
                for (int32_t k = 1; k <= lines->LineCount(box); ++k)
                    f(reflow, lines->LineAt(LinePosition(box, k)));
        }
    }
};

void BM_DrawLinesIntoCountingFocus(benchmark::State& state) {
    StartBenchKernel();
    TLaidOut text(static_cast<int32_t>(state.range(0)), kContainers);
    TCountingFocus focus;
    int64_t lines = 0;
    for (auto _ : state)
        text.EachLine(kContainers, [&](CTextReflow* reflow, TComposedLine* line) {
            DrawComposedLine(line, &focus, reflow, nullptr, false, nullptr);
            ++lines;
        });
    benchmark::DoNotOptimize(focus.shapes);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawLinesIntoCountingFocus)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The peer: the same characters, a line at a time, through cairo's toy text calls.
void BM_CairoShowTextPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_size(cr, 12);
    const std::string text(kLine.begin(), kLine.end() - 1);
    int64_t lines = 0;
    for (auto _ : state)
        for (int32_t i = 0; i < n; ++i) {
            cairo_move_to(cr, 4, 12 + (i % 20) * 12);
            cairo_show_text(cr, text.c_str());
            ++lines;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoShowTextPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Hit tests at points spread over a column of one container of 10^4 lines.
void BM_HitTest(benchmark::State& state) {
    StartBenchKernel();
    TLaidOut text(10000, 1);
    CTextReflow* reflow = text.place.Text()->Reflow(1);
    CTextBlockList* blocks = text.place.Blocks();
    int64_t hits = 0;
    int32_t k = 0;
    for (auto _ : state) {
        const TPoint point(Pt(40), static_cast<Fixed>((static_cast<int64_t>(k++) * 7919) % 1111) *
                                           kComposedLineHeight +
                                       Pt(5));
        THitResult result;
        reflow->HitTest(0, point, &result, 0, nullptr);
        blocks->DisposeTP(&result.tp);
        ++hits;
    }
    state.counters["hits/s"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HitTest);

// Caret moves down and up over the same reflow.
void BM_LineUpDown(benchmark::State& state) {
    StartBenchKernel();
    TLaidOut text(10000, 1);
    CTextReflow* reflow = text.place.Text()->Reflow(1);
    CTextBlockList* blocks = text.place.Blocks();
    int32_t k = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        TLineUpDown record;
        record.tp = blocks->NewTPAt(
            static_cast<int32_t>((static_cast<int64_t>(k++) * 7919) % 190000) + 3, 0);
        record.up = (k & 1) != 0;
        int32_t tp = reflow->LineUpDown(&record);
        blocks->DisposeTP(&record.tp);
        if (tp) blocks->DisposeTP(&tp);
        ++moves;
    }
    state.counters["moves/s"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineUpDown);

// The plain-C++ peer of a hit: a binary search over the tops of one column's lines (the
// container's nine columns hold the 10^4 lines).
void BM_BinarySearchPeer(benchmark::State& state) {
    std::vector<Fixed> tops(1111);
    for (size_t i = 0; i < tops.size(); ++i)
        tops[i] = static_cast<Fixed>(i) * kComposedLineHeight;
    int32_t k = 0;
    for (auto _ : state) {
        const Fixed y =
            static_cast<Fixed>((static_cast<int64_t>(k++) * 7919) % 1111) * kComposedLineHeight +
            Pt(5);
        benchmark::DoNotOptimize(std::upper_bound(tops.begin(), tops.end(), y));
    }
}
BENCHMARK(BM_BinarySearchPeer);

} // namespace
