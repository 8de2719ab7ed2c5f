// The controls' hot paths: painting a thousand push buttons with their text, and the messages
// of a scroll bar thumb dragged to and fro (each move a WM_VSCROLL to the parent, which reads
// the 32-bit track position). The peers do the same work in plain C++: the buttons' raised
// frames and faces filled into a pixel array, and the track position worked out from each
// pointer position and handed to a callback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench_parent_window.h"
#include "host/window/controls/control_calls.h"
#include "host/window/window_calls.h"

namespace {

constexpr int32_t kColumns = 40, kRows = 25;
constexpr int32_t kButtonWidth = 48, kButtonHeight = 24;
constexpr int32_t kWidth = kColumns * kButtonWidth, kHeight = kRows * kButtonHeight;
constexpr char16_t kParentClass[] = u"VorlanoBenchControls";
// The dragged bar: 17 by 400, range 0 to 1,000,000 with a page of 10,000.
constexpr int32_t kBarHeight = 400;
constexpr int32_t kRange = 1000000;
constexpr uint32_t kPage = 10000;

int64_t gScrolls = 0;
int32_t gLastTrack = 0;

LRESULT ParentProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMVScroll) {
        ++gScrolls;
        SCROLLINFO info;
        info.fMask = kSIFTrackPos;
        GetScrollInfo(reinterpret_cast<HWND>(lParam), kSBCtl, &info);
        gLastTrack = info.nTrackPos;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void BM_PaintButtons(benchmark::State& state) {
    TBenchParent bench(kParentClass, ParentProcedure, kWidth, kHeight);
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t column = 0; column < kColumns; ++column)
            CreateWindowExW(0, kButtonClass, u"OK", kWSChild | kWSVisible | kBSPushButton,
                            column * kButtonWidth, row * kButtonHeight, kButtonWidth, kButtonHeight,
                            bench.window, nullptr, nullptr, nullptr);
    for (auto _ : state)
        RedrawWindow(bench.window, nullptr, nullptr,
                     kRDWInvalidate | kRDWAllChildren | kRDWUpdateNow);
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_PaintButtons)->Unit(benchmark::kMillisecond);

// The peer: each button's two raised bands and its face filled into a pixel array.
void BM_PaintButtonsPeer(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    auto fill = [&pixels](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
        for (int32_t y = t; y < b; ++y)
            std::fill(pixels.begin() + y * kWidth + l, pixels.begin() + y * kWidth + r, colour);
    };
    for (auto _ : state) {
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                const int32_t l = column * kButtonWidth, t = row * kButtonHeight;
                const int32_t r = l + kButtonWidth, b = t + kButtonHeight;
                for (int32_t i = 0; i < 2; ++i) {
                    const uint32_t light = 0xFFFFFFFFu - static_cast<uint32_t>(i),
                                   dark = 0xFF696969u;
                    fill(l + i, t + i, r - i, t + i + 1, light);
                    fill(l + i, t + i, l + i + 1, b - i, light);
                    fill(l + i, b - i - 1, r - i, b - i, dark);
                    fill(r - i - 1, t + i, r - i, b - i, dark);
                }
                fill(l + 2, t + 2, r - 2, b - 2, 0xFFF0F0F0u);
            }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_PaintButtonsPeer)->Unit(benchmark::kMillisecond);

// The pointer's path: down the shaft and back, a pixel a move.
std::vector<int32_t> Path() {
    std::vector<int32_t> path;
    for (int32_t y = 30; y < kBarHeight - 30; ++y)
        path.push_back(y);
    for (int32_t y = kBarHeight - 30; y > 30; --y)
        path.push_back(y);
    return path;
}

void BM_ThumbDragMessages(benchmark::State& state) {
    TBenchParent bench(kParentClass, ParentProcedure, kWidth, kHeight);
    HWND bar = CreateWindowExW(0, kScrollBarClass, u"", kWSChild | kWSVisible | kSBSVert, 0, 0, 17,
                               kBarHeight, bench.window, nullptr, nullptr, nullptr);
    SCROLLINFO info;
    info.fMask = kSIFRange | kSIFPage | kSIFPos;
    info.nMax = kRange;
    info.nPage = kPage;
    SetScrollInfo(bar, kSBCtl, &info, 0);
    SendMessageW(bar, kWMLButtonDown, kMKLButton, PackWords(8, 20)); // on the thumb
    const auto path = Path();
    gScrolls = 0;
    for (auto _ : state)
        for (const int32_t y : path)
            SendMessageW(bar, kWMMouseMove, kMKLButton, PackWords(8, y));
    benchmark::DoNotOptimize(gLastTrack);
    SendMessageW(bar, kWMLButtonUp, 0, PackWords(8, 20));
    state.SetItemsProcessed(gScrolls);
}
BENCHMARK(BM_ThumbDragMessages);

// The peer: the same track positions from the same pointer path, told through a callback.
void BM_ThumbDragMessagesPeer(benchmark::State& state) {
    const auto path = Path();
    int64_t told = 0;
    int32_t last = 0;
    const std::function<void(int32_t)> tell = [&told, &last](int32_t pos) {
        ++told;
        last = pos;
    };
    constexpr int32_t arrow = 17, shaft = kBarHeight - 2 * arrow;
    const int64_t thumb = std::max<int64_t>(8, shaft * int64_t{kPage} / (kRange + 1));
    const int64_t room = shaft - thumb, span = kRange - kPage + 1;
    for (auto _ : state)
        for (const int32_t y : path) {
            const int64_t offset = std::clamp<int64_t>(y - 3 - arrow, 0, room);
            tell(static_cast<int32_t>((offset * span + room / 2) / room));
        }
    benchmark::DoNotOptimize(last);
    state.SetItemsProcessed(told);
}
BENCHMARK(BM_ThumbDragMessagesPeer);

} // namespace
