// Extending the selection of a word view by one character and back, over texts of 10^3, 10^4
// and 10^5 characters selected from their start: the view's incremental update (only the
// difference of the old and the new region inverted on a headless window) against taking the
// whole hilite off and inverting the whole new one; beside a plain-C++ peer that inverts the
// rectangles of a pixel buffer, the one character box against the whole selection.
#include "bench/bench_kernel.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/hilite_window.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Side in pixels of both the square headless window and the peer's pixel buffer, so the two clip
// the selection at the same size.
constexpr int32_t kWindow = 400;
// A paragraph of 70 characters.
constexpr char16_t kParagraph[] =
    u"A paragraph of some words that fill more than one line of the view....\r";

// Appends whole paragraphs until there are enough units, then cuts to exactly `count`, so the text
// can end inside a paragraph: 1000 units are 14 paragraphs of 71 (the return included) and the
// first 6 of another.
std::u16string Characters(int64_t count) {
    std::u16string text;
    while (static_cast<int64_t>(text.size()) < count)
        text += kParagraph;
    text.resize(static_cast<size_t>(count));
    return text;
}

// Owns the text, the window and the view for one benchmark run. `place` is a member, so it
// outlives the destructor's body, in which the objects built on its text are released.
struct THilitePlace {
    word_testing::TStyledTextPlace place;
    HWND window = nullptr;
    word_testing::CHiliteRootView* root = nullptr;
    CTextReflow* reflow = nullptr;
    CWordView* view = nullptr;
    CTextSelList* selection = nullptr;

    explicit THilitePlace(int64_t count) {
        WNDCLASSEXW c;
        c.lpfnWndProc = &word_testing::StripedProcedure;
        c.lpszClassName = word_testing::kHiliteWindowClass;
        RegisterClassExW(&c);
        window = CreateWindowExW(0, word_testing::kHiliteWindowClass, u"", kWSPopup | kWSVisible, 0,
                                 0, kWindow, kWindow, nullptr, nullptr, nullptr, nullptr);
        root = new word_testing::CHiliteRootView;
        root->window = window;
        root->SetSizeDirect(TPoint(IntToFixed(kWindow), IntToFixed(kWindow)));
        root->SetVisibleOnScreen(true);
        reflow = new CTextReflow(place.Text(), 1, 0);
        place.Text()->AddReflow(reflow);
        place.Insert(0, Characters(count));
        // The sides are 16.16 fixed point: 380 and 30000 units. 30000 << 16 is 1966080000, which
        // still fits a signed 32-bit value; 32768 or more would not.
        const TRect area{0, 0, (kWindow - 20) << 16, 30000 << 16};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        const TRect frame{0, 0, IntToFixed(kWindow), IntToFixed(kWindow)};
        view = new CWordView(nullptr, root, &frame, reflow, 1, 0, 0);
        view->SetVisibleOnScreen(true);
        view->SetHiliteState(kWordHiliteActiveBelow);
        selection = new CTextSelList(place.Text(), nullptr, nullptr, 0, nullptr, nullptr);
    }
    // The hilite comes off while view and window still exist. The window goes before its class,
    // since a class with an open window cannot be unregistered, and the next run registers the
    // same name again.
    ~THilitePlace() {
        view->HideHilite(nullptr);
        selection->Release();
        view->Release();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        root->Release();
        DestroyWindow(window);
        UnregisterClassW(word_testing::kHiliteWindowClass, nullptr);
    }
    // Replaces whatever was selected by the one range from `from` to `to`. It changes the list
    // only; the window follows when DrawSelectionHilite is called.
    void Select(int32_t from, int32_t to) {
        selection->RemoveAllSelections();
        TTextSelection record;
        record.range.start = place.Blocks()->NewTPAt(from, 0);
        record.range.end = place.Blocks()->NewTPAt(to, 0);
        selection->AddSelection(record, true);
    }
};

void Extend(benchmark::State& state, bool incremental) {
    StartBenchKernel();
    const int64_t count = state.range(0);
    THilitePlace at(count);
    // For 1000 characters the end alternates between 998 and 999, so each pass changes the
    // selection by one character, longer and shorter in turn.
    const auto end = static_cast<int32_t>(count - 2);
    at.Select(0, end);
    // Drawn once before timing, so that the first pass already has an old region to compare with.
    at.view->DrawSelectionHilite(at.selection, nullptr);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        at.Select(0, longer ? end + 1 : end);
        // With the old hilite gone there is nothing to take a difference from, and the next call
        // has to invert the whole selection. Select is timed in both variants.
        if (!incremental) at.view->HideHilite(nullptr);
        at.view->DrawSelectionHilite(at.selection, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ExtendIncrementally(benchmark::State& state) {
    Extend(state, true);
}
void BM_ExtendWholeRegion(benchmark::State& state) {
    Extend(state, false);
}

// The peer: a pixel buffer of the window, the selection as the rectangles of its lines (70
// characters of 5 pixels a line, 12 pixels high), inverted by exclusive-or.
void InvertRect(std::vector<uint32_t>& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Right and bottom edges are exclusive and the rectangle is clipped to the buffer. The
    // exclusive-or leaves the top byte alone, and inverting the same rectangle twice restores it.
    for (int32_t y = std::max(y0, 0); y < std::min(y1, kWindow); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(x1, kWindow); ++x)
            pixels[static_cast<size_t>(y * kWindow + x)] ^= 0x00FFFFFF;
}

// Counts full lines only: 998 characters give 14. Lines starting below the window are skipped, so
// at most 34 are drawn, the last clipped to 4 rows; 10^4 and 10^5 characters therefore cost the
// same.
void InvertSelection(std::vector<uint32_t>& pixels, int64_t characters) {
    constexpr int32_t kPerLine = 70, kWidth = 5, kHeight = 12;
    const int64_t lines = characters / kPerLine;
    for (int64_t line = 0; line < lines && line * kHeight < kWindow; ++line)
        InvertRect(pixels, 0, static_cast<int32_t>(line * kHeight), kPerLine * kWidth,
                   static_cast<int32_t>((line + 1) * kHeight));
}

void BM_PeerExtendIncrementally(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWindow) * kWindow, 0xFFFFFFFF);
    for (auto _ : state) {
        InvertRect(pixels, 100, 60, 105, 72);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeerExtendWholeRegion(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWindow) * kWindow, 0xFFFFFFFF);
    const int64_t count = state.range(0);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        // Takes the old selection off, then the next call puts the new one on. With the registered
        // lengths both cover the same full lines, so each pass leaves the buffer as it was.
        InvertSelection(pixels, longer ? count - 2 : count - 1);
        InvertSelection(pixels, longer ? count - 1 : count - 2);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ExtendIncrementally)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtendWholeRegion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// Takes no length, because the single box does not depend on the text.
BENCHMARK(BM_PeerExtendIncrementally)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerExtendWholeRegion)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
