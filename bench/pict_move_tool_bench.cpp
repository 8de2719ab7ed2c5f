// The picture tool's hit search and snap search over 10^3, 10^4 and 10^5 mouse points on a
// picture in its frame, beside a plain C++ loop that picks the nearest of the nine zone points
// in doubles.
#include "extensions/Picture/component/pict_move_tool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;
const TRect kFrame(0, 0, 400 * kPt, 300 * kPt);
const TRect kPicture(50 * kPt, 40 * kPt, 250 * kPt, 200 * kPt);

// Points spread over the picture and a little beyond it, the same on every run.
std::vector<TPoint> Points(int64_t count) {
    std::vector<TPoint> points(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (TPoint& p : points) {
        seed = seed * 1103515245u + 12345u;
        p.x = Fixed(40 * kPt + int32_t(seed % uint32_t(220 * kPt)));
        seed = seed * 1103515245u + 12345u;
        p.y = Fixed(30 * kPt + int32_t(seed % uint32_t(180 * kPt)));
    }
    return points;
}

void BM_FindHit(benchmark::State& state) {
    const std::vector<TPoint> points = Points(state.range(0));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const TPoint& p : points)
            sum += PictFindHit(p, kFrame, kPicture, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SnapSearch(benchmark::State& state) {
    const std::vector<TPoint> points = Points(state.range(0));
    for (auto _ : state) {
        int32_t sum = 0;
        for (const TPoint& p : points) {
            const TRect moved = kPicture + TPoint(p.x - 150 * kPt, p.y - 120 * kPt);
            TPoint move;
            Fixed length = 0;
            if (PictSnapToFrame(kFrame, moved, &move, &length)) sum += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the nearest of the nine zone points by squared distance in doubles.
void BM_PlainNearestZone(benchmark::State& state) {
    const std::vector<TPoint> points = Points(state.range(0));
    const double l = kPicture.left, t = kPicture.top, r = kPicture.right, b = kPicture.bottom;
    const double xs[3] = {l, (l + r) / 2, r};
    const double ys[3] = {t, (t + b) / 2, b};
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const TPoint& p : points) {
            double best = INFINITY;
            uint32_t zone = 0;
            for (uint32_t i = 0; i < 9; ++i) {
                const double dx = p.x - xs[i % 3];
                const double dy = p.y - ys[i / 3];
                const double d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    zone = i;
                }
            }
            sum += zone;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FindHit)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SnapSearch)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PlainNearestZone)->Arg(1000)->Arg(10000)->Arg(100000);

BENCHMARK_MAIN();
