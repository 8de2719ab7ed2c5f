// The frame's hot paths: WM_NCHITTEST over a grid of points of a sizable captioned window, and
// painting its whole frame, without and with a title. The peers do the same work in plain C++: the
// hit test as direct rectangle comparisons, the paint as the same bands and caption filled into a
// pixel array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "host/window/screens.h"
#include "host/window/window_calls.h"

namespace {

constexpr int32_t kLeft = 100, kTop = 100, kWidth = 400, kHeight = 300;
constexpr int32_t kStep = 7; // the grid of points the hit tests walk

struct TBenchFrame {
    explicit TBenchFrame(const char16_t* title = u"") {
        WNDCLASSEXW description;
        description.lpfnWndProc = DefWindowProcW;
        description.lpszClassName = u"VorlanoBenchFrame";
        RegisterClassExW(&description);
        window = CreateWindowExW(0, u"VorlanoBenchFrame", title, kWSOverlappedWindow | kWSVisible,
                                 kLeft, kTop, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    }
    ~TBenchFrame() {
        DestroyWindow(window);
        UnregisterClassW(u"VorlanoBenchFrame", nullptr);
    }
    HWND window = nullptr;
};

std::vector<POINT> Grid() {
    std::vector<POINT> points;
    for (int32_t y = kTop - 5; y < kTop + kHeight + 5; y += kStep)
        for (int32_t x = kLeft - 5; x < kLeft + kWidth + 5; x += kStep)
            points.push_back({x, y});
    return points;
}

void BM_NCHitTest(benchmark::State& state) {
    TBenchFrame bench;
    const auto points = Grid();
    for (auto _ : state)
        for (const POINT& p : points)
            benchmark::DoNotOptimize(
                SendMessageW(bench.window, kWMNCHitTest, 0, PackWords(p.x, p.y)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_NCHitTest);

// The peer: the frame's areas as direct comparisons.
int32_t PlainHitTest(POINT p) {
    constexpr int32_t frame = 4, caption = 23, button = 21;
    const int32_t right = kLeft + kWidth, bottom = kTop + kHeight;
    if (p.x < kLeft || p.x >= right || p.y < kTop || p.y >= bottom) return kHTNowhere;
    if (p.x >= kLeft + frame && p.x < right - frame && p.y >= kTop + frame + caption &&
        p.y < bottom - frame)
        return kHTClient;
    if (p.x >= kLeft + frame && p.x < right - frame && p.y >= kTop + frame &&
        p.y < kTop + frame + caption) {
        if (p.x >= right - frame - 1 - button) return kHTClose;
        return kHTCaption;
    }
    const bool l = p.x < kLeft + frame, r = p.x >= right - frame;
    const bool t = p.y < kTop + frame;
    if (t) return l ? kHTTopLeft : r ? kHTTopRight : kHTTop;
    if (l) return kHTLeft;
    if (r) return kHTRight;
    return kHTBottom;
}

void BM_NCHitTestPlain(benchmark::State& state) {
    const auto points = Grid();
    for (auto _ : state)
        for (const POINT& p : points)
            benchmark::DoNotOptimize(PlainHitTest(p));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_NCHitTestPlain);

void BM_FramePaint(benchmark::State& state) {
    TBenchFrame bench;
    for (auto _ : state)
        SendMessageW(bench.window, kWMNCPaint, 1, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePaint);

// The same with a title in the caption, drawn in the caption font (the peer draws no text).
void BM_FramePaintTitled(benchmark::State& state) {
    TBenchFrame bench(u"Vorlano - Document 1");
    for (auto _ : state)
        SendMessageW(bench.window, kWMNCPaint, 1, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePaintTitled);

// The peer: the same bands, caption and four button faces filled into a pixel array.
void BM_FramePaintPlain(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    auto fill = [&pixels](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
        for (int32_t y = t; y < b; ++y)
            std::fill(pixels.begin() + y * kWidth + l, pixels.begin() + y * kWidth + r, colour);
    };
    for (auto _ : state) {
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 0x101010);
            fill(i, i, kWidth - i, i + 1, colour);
            fill(i, i, i + 1, kHeight - i, colour);
            fill(i, kHeight - i - 1, kWidth - i, kHeight - i, colour);
            fill(kWidth - i - 1, i, kWidth - i, kHeight - i, colour);
        }
        fill(4, 4, kWidth - 4, 27, 0xFF0A246A);
        for (int32_t b = 0; b < 3; ++b)
            fill(kWidth - 26 - b * 21, 5, kWidth - 5 - b * 21, 26, 0xFFF0F0F0);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePaintPlain);

} // namespace
