// The chart focus drawing into an offscreen world of 400 x 300 pixels, beside the same figures
// drawn by plain cairo on an image surface of that size.

#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kWorldWidth = 400;
constexpr int32_t kWorldHeight = 300;

// A world of the benchmark's size, cleared to white, and a focus drawing into it.
struct TBenchWorld {
    Sorvex::Win::XGDIPlusOffscreenWorld* world;
    IFocus* focus;

    TBenchWorld() {
        const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
        world = new Sorvex::Win::XGDIPlusOffscreenWorld(
            kWorldWidth, kWorldHeight, Sorvex::Win::kOffscreenFormatARGB, &white, 1.0f);
        focus = world->AcquireFocus(nullptr);
    }
    ~TBenchWorld() {
        focus->Release();
        world->Release();
    }
};

// ---- lines (End3DLine) ----

// Figure k: a polyline of four chart points inside the box (+-100), its last point flagged
// so that the next figure starts after it.
constexpr int kLineFigurePoints = 4;
TGVector LineFigurePoint(int64_t k, int j) {
    const double x = double((k * 37) % 180) - 90 + 5 * j;
    const double y = double((k * 53) % 180) - 90 + ((j % 2) ? 8 : -8);
    return TGVector{x, y, 0};
}

// The view maps the box onto the world: 1.5 pixels a unit about its middle.
CGView3DParam* WorldParams() {
    auto* params = new CGView3DParam(nullptr);
    params->SetScales(1.5, 1.5);
    params->SetOffsets(IntToFixed(kWorldWidth / 2), IntToFixed(kWorldHeight / 2));
    return params;
}

void BM_ChartFocusEnd3DLine(benchmark::State& state) {
    StartBenchKernel();
    const int64_t n = state.range(0);
    TBenchWorld world;
    CGFocus focus(world.focus, nullptr, nullptr, 0, kCGFocusFlagsHilite, WorldParams());
    TempRef<CFixedList> list(focus.Start3DLine(nullptr));
    for (int64_t k = 0; k < n; ++k)
        for (int j = 0; j < kLineFigurePoints; ++j) {
            TGVector v = LineFigurePoint(k, j);
            focus.Add3DLinePoint(list.Get(), &v, j == kLineFigurePoints - 1 ? kCgLineBreak : 0);
        }
    for (auto _ : state) {
        focus.End3DLine(list.Get(), 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChartFocusEnd3DLine)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The peer: the same polylines, mapped the same way, stroked by cairo one by one.
void BM_CairoPolylinePeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<double> xy;
    for (int64_t k = 0; k < n; ++k)
        for (int j = 0; j < kLineFigurePoints; ++j) {
            const TGVector v = LineFigurePoint(k, j);
            xy.push_back(kWorldWidth / 2 + 1.5 * v.x);
            xy.push_back(kWorldHeight / 2 - 1.5 * v.y);
        }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWorldWidth, kWorldHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int64_t k = 0; k < n; ++k) {
            const double* p = xy.data() + 2 * kLineFigurePoints * k;
            cairo_move_to(cr, p[0], p[1]);
            for (int j = 1; j < kLineFigurePoints; ++j)
                cairo_line_to(cr, p[2 * j], p[2 * j + 1]);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CairoPolylinePeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
