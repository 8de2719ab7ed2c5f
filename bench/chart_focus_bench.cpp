// The chart focus drawing into an offscreen world of 400 x 300 pixels, beside the same figures
// drawn by plain cairo on an image surface of that size: polylines closed by End3DLine; 10^3, 10^4
// and 10^5 quadrilaterals closed by End3DPoly with shading in a rotated 3D chart, and as many bars
// drawn by Draw3DBox with their depth (the peer fills the same projected quadrilaterals, each in
// its shade).

#include "bench/bench_kernel.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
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

// ---- surfaces (End3DPoly, Draw3DBox) ----
// A 3D chart with a fill style, drawn into a world through a rotated focus centred on it.
struct TSurfaceBench {
    TSurfaceBench() {
        StartBenchKernel();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        contents = new CGContents();
        contents->SetDrawStyles(styles);
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
        const TDirectColor blue(kColorRGB, 0x2000, 0x4000, 0xE000);
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, kColorRecordBytes);
        fill = static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
        world = new Sorvex::Win::XGDIPlusOffscreenWorld(
            kWorldWidth, kWorldHeight, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
        device = world->AcquireFocus(nullptr);
    }
    ~TSurfaceBench() {
        device->Release();
        world->Release();
        contents->SetDrawStyles(nullptr);
        contents->Release();
        styles->Release();
        document->Release();
    }
    CGView3DParam* Params() const {
        auto* p = new CGView3DParam(nullptr);
        p->SetRotate(20, 30, 0);
        p->SetOffsets(IntToFixed(kWorldWidth / 2), IntToFixed(kWorldHeight / 2));
        return p;
    }

    CMivoDocument* document;
    CDrawStyleList* styles;
    CGContents* contents;
    Sorvex::Win::XGDIPlusOffscreenWorld* world;
    IFocus* device;
    int16_t fill = 0;
};

// The i-th figure: a small square somewhere in the box, at a depth of its own.
void Square(int64_t i, TGVector out[4]) {
    const double x = double(i % 180) - 90, y = double((i * 7) % 180) - 90;
    const double z = double((i * 13) % 100) - 50;
    out[0] = {x, y, z};
    out[1] = {x, y + 8, z};
    out[2] = {x + 8, y + 8, z};
    out[3] = {x + 8, y, z};
}

void BM_End3DPolyShaded(benchmark::State& state) {
    TSurfaceBench bench;
    CGFocus focus(bench.device, bench.contents, nullptr, 0, kCGFocusFlagsDraw, bench.Params());
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            TGVector q[4];
            Square(i, q);
            TempRef<CFixedList> list(focus.Start3DPoly(&q[0]));
            focus.Add3DPolyPoint(list.Get(), &q[1], &q[2], &q[3]);
            benchmark::DoNotOptimize(
                focus.End3DPoly(list.Get(), bench.fill, kCGDrawFill | kCGDrawShade));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_End3DPolyShaded)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

void BM_Draw3DBox(benchmark::State& state) {
    TSurfaceBench bench;
    CGFocus focus(bench.device, bench.contents, nullptr, 0, kCGFocusFlagsHilite, bench.Params());
    TGVector depth{0, 0, 6};
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            TGVector q[4];
            Square(i, q);
            benchmark::DoNotOptimize(focus.Draw3DBox(bench.fill, kCGDrawFill | kCGDrawShade, q[0],
                                                     q[1], q[2], q[3],
                                                     kCGBoxSides | kCGBoxTestSides, &depth));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Draw3DBox)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// The peer: the same squares, rotated and projected by the same view parameters beforehand,
// filled in a shade of their own on a cairo image surface.
void BM_CairoFilledQuads(benchmark::State& state) {
    StartBenchKernel();
    auto* params = new CGView3DParam(nullptr);
    params->SetRotate(20, 30, 0);
    std::vector<double> xy;
    xy.reserve(size_t(state.range(0)) * 8);
    for (int64_t i = 0; i < state.range(0); ++i) {
        TGVector q[4];
        Square(i, q);
        for (TGVector& v : q) {
            v.RotateConvert(params);
            xy.push_back(v.x + kWorldWidth / 2);
            xy.push_back(kWorldHeight / 2 - v.y);
        }
    }
    params->Release();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWorldWidth, kWorldHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            const double* p = &xy[size_t(i) * 8];
            const double shade = 0.25 + 0.75 * double(i % 7) / 6;
            cairo_set_source_rgb(cr, 0.125 * shade, 0.25 * shade, 0.875 * shade);
            cairo_move_to(cr, p[0], p[1]);
            for (int k = 1; k < 4; ++k)
                cairo_line_to(cr, p[2 * k], p[2 * k + 1]);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CairoFilledQuads)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
} // namespace
