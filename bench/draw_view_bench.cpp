// The drawing view: displaying 10^3, 10^4 and 10^5 filled rectangles through the view (each
// object through its tool into an off-screen focus) against filling the same rectangles
// straight on a cairo image surface, and finding what lies under 10^3 points of the same drawing
// against a linear scan of the bounds, also with the points on the topmost objects, on the
// bottom ones and beside every object.
#include "draw/drawings/draw_view.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"

#include "bench/draw_bench_support.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The canvas: 100 objects across (1600 points) and as many rows as fit.
constexpr int32_t kCanvasSize = 1600;

// The grid of blue rectangles, and a view of the drawing as large as the canvas.
struct TViewDrawing {
    TRectDrawing drawing;
    CDrawContents* contents = nullptr;
    CDrawView* view = nullptr;

    explicit TViewDrawing(int32_t count) {
        contents = drawing.contents;
        const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, sizeof blue);
        drawing.fill = static_cast<int16_t>(drawing.styles->AddStyleElement(
            kCFillStyleClassTag, kFillRootIndex, nullptr, a.Buffer(), a.BufferSize()));
        drawing.Fill(count);
        const TRect frame(0, 0, kCanvasSize << 16, kCanvasSize << 16);
        view = new CDrawView(nullptr, contents, 0, nullptr, &frame);
    }
    ~TViewDrawing() { view->Release(); }
};

void BM_DrawViewDisplay(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TViewDrawing drawing(n);
    TOffscreenFocus canvas(kCanvasSize, 0xFFFFFFFF);
    for (auto _ : state) {
        drawing.view->Display(canvas.focus, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrawViewDisplay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the same rectangles filled straight on a cairo image surface of the same size.
void BM_CairoFillPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TRect> rects;
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(BenchGridRect(i));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvasSize, kCanvasSize);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        for (const TRect& r : rects) {
            cairo_rectangle(cr, r.left / 65536.0, r.top / 65536.0, (r.right - r.left) / 65536.0,
                            (r.bottom - r.top) / 65536.0);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CairoFillPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 10^3 points spread over the drawing, half on objects and half between them.
std::vector<TPoint> HitPoints(int32_t objects) {
    std::vector<TPoint> points;
    for (int32_t k = 0; k < 1000; ++k) {
        const int32_t i = static_cast<int32_t>((int64_t{k} * 7919) % objects);
        const TRect r = BenchGridRect(i);
        // Inside the object, or in the gap to its right.
        const Fixed across = (k % 2) ? (6 << 16) : (14 << 16);
        points.emplace_back(r.left + across, r.top + (6 << 16));
    }
    return points;
}

void BM_DrawViewFindHit(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TViewDrawing drawing(n);
    const std::vector<TPoint> points = HitPoints(n);
    int64_t found = 0;
    for (auto _ : state)
        for (const TPoint& p : points)
            found += drawing.view->FindHit(p, nullptr).index;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_DrawViewFindHit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the topmost of the bounds that hold the point, by a linear scan from the top.
void BM_LinearBoundsScanPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TRect> rects;
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(BenchGridRect(i));
    const std::vector<TPoint> points = HitPoints(n);
    int64_t found = 0;
    for (auto _ : state)
        for (const TPoint& p : points)
            for (int32_t i = n - 1; i >= 0; --i)
                if (rects[static_cast<size_t>(i)].Contains(p)) {
                    found += i + 1;
                    break;
                }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_LinearBoundsScanPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// 10^3 points on the topmost objects (found at once), on the bottom ones (found after a walk of
// the whole list) or beside every object (a miss), by the second argument 0, 1 or 2.
std::vector<TPoint> PlacedPoints(int32_t objects, int64_t where) {
    std::vector<TPoint> points;
    for (int32_t k = 0; k < 1000; ++k) {
        const int32_t i = where == 0 ? objects - 1 - (k % 50) : (k % 50);
        const TRect r = BenchGridRect(std::clamp(i, 0, objects - 1));
        if (where == 2)
            points.emplace_back((kCanvasSize + 40) << 16, r.top + (6 << 16));
        else
            points.emplace_back(r.left + (6 << 16), r.top + (6 << 16));
    }
    return points;
}

void BM_DrawViewFindHitPlaced(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TViewDrawing drawing(n);
    const std::vector<TPoint> points = PlacedPoints(n, state.range(1));
    int64_t found = 0;
    for (auto _ : state)
        for (const TPoint& p : points)
            found += drawing.view->FindHit(p, nullptr).index;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_DrawViewFindHitPlaced)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The peer of the placed points: a linear scan of the bounds from the top.
void BM_LinearBoundsScanPlacedPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<TRect> rects;
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(BenchGridRect(i));
    const std::vector<TPoint> points = PlacedPoints(n, state.range(1));
    int64_t found = 0;
    for (auto _ : state)
        for (const TPoint& p : points)
            for (int32_t i = n - 1; i >= 0; --i)
                if (rects[static_cast<size_t>(i)].Contains(p)) {
                    found += i + 1;
                    break;
                }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_LinearBoundsScanPlacedPeer)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
