// Adding and cutting many rectangles in a web-export region, beside a plain bitmap of pixels
// that sets and clears the same rectangles. The region's rectangles are 2 x 2 pixels on a
// 3-pixel grid, so none merges and the region holds every one of them: the list walks of Add and
// Subtract meet the longest lists.
#include "extensions/ZHQ/regions/rect_region.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

std::vector<TPixelRect> GridRects(int64_t count) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<TPixelRect> rects;
    rects.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const int x = static_cast<int>(i % side) * 3, y = static_cast<int>(i / side) * 3;
        TPixelRect r;
        r.Set(x, y, x + 2, y + 2);
        rects.push_back(r);
    }
    return rects;
}

// The plain peer: one byte per pixel of the area the rectangles cover.
class TPixelBitmap {
public:
    TPixelBitmap(int width, int height)
        : fWidth(width), fPixels(static_cast<size_t>(width) * height, 0) {}
    void Fill(const TPixelRect& r, uint8_t value) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint8_t* row = fPixels.data() + static_cast<size_t>(y) * fWidth;
            for (int x = r.left; x < r.right; ++x)
                row[x] = value;
        }
    }
    const uint8_t* Data() const { return fPixels.data(); }

private:
    int fWidth;
    std::vector<uint8_t> fPixels;
};

TPixelRect BoundsOf(const std::vector<TPixelRect>& rects) {
    TPixelRect bounds;
    for (const TPixelRect& r : rects)
        bounds.Union(r);
    return bounds;
}

void BM_RegionAdd(benchmark::State& state) {
    const std::vector<TPixelRect> rects = GridRects(state.range(0));
    for (auto _ : state) {
        TRectRegion region;
        for (const TPixelRect& r : rects)
            region.Add(r);
        benchmark::DoNotOptimize(region.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The region holding every rectangle is built once per size; each run cuts all of them out of a
// copy.
const TRectRegion& FullRegion(int64_t count) {
    static std::map<int64_t, TRectRegion> built;
    auto found = built.find(count);
    if (found == built.end()) {
        TRectRegion region;
        for (const TPixelRect& r : GridRects(count))
            region.Add(r);
        found = built.emplace(count, std::move(region)).first;
    }
    return found->second;
}

void BM_RegionSubtract(benchmark::State& state) {
    const std::vector<TPixelRect> rects = GridRects(state.range(0));
    const TRectRegion& full = FullRegion(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TRectRegion region(full);
        state.ResumeTiming();
        for (const TPixelRect& r : rects)
            region.Subtract(r);
        benchmark::DoNotOptimize(region.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PixelBitmapAdd(benchmark::State& state) {
    const std::vector<TPixelRect> rects = GridRects(state.range(0));
    const TPixelRect bounds = BoundsOf(rects);
    for (auto _ : state) {
        TPixelBitmap bitmap(bounds.right, bounds.bottom);
        for (const TPixelRect& r : rects)
            bitmap.Fill(r, 1);
        benchmark::DoNotOptimize(bitmap.Data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PixelBitmapSubtract(benchmark::State& state) {
    const std::vector<TPixelRect> rects = GridRects(state.range(0));
    const TPixelRect bounds = BoundsOf(rects);
    TPixelBitmap full(bounds.right, bounds.bottom);
    for (const TPixelRect& r : rects)
        full.Fill(r, 1);
    for (auto _ : state) {
        state.PauseTiming();
        TPixelBitmap bitmap(full);
        state.ResumeTiming();
        for (const TPixelRect& r : rects)
            bitmap.Fill(r, 0);
        benchmark::DoNotOptimize(bitmap.Data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_RegionAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelBitmapAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionSubtract)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelBitmapSubtract)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
