// The drawing focus's save and restore pairs, with and without a change between them, and its
// layers composited at several sizes, each beside the same work done on cairo directly.
#include "graphics/gdiplus/gdiplus_focus.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>

using Sorvex::Win::XGDIPlusFocus;

namespace {

// A focus over an ARGB bitmap of the given size.
struct TBenchFocus {
    XGDIPlusFocus* focus;
    explicit TBenchFocus(int32_t size) {
        HostGraphics::TGraphicsStatus status{};
        std::shared_ptr<HostGraphics::TBitmap> bitmap =
            HostGraphics::TBitmap::Create(static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                                          HostGraphics::kPixelFormat32bppARGB, &status);
        focus = new XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    }
    ~TBenchFocus() { focus->Release(); }
};

struct TCairo {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit TCairo(int32_t size)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)),
          cr(cairo_create(surface)) {}
    ~TCairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_FocusSaveRestoreUnchanged(benchmark::State& state) {
    TBenchFocus f(64);
    for (auto _ : state) {
        f.focus->SaveState();
        f.focus->RestoreState();
    }
}
BENCHMARK(BM_FocusSaveRestoreUnchanged);

void BM_CairoSaveRestore(benchmark::State& state) {
    TCairo c(64);
    for (auto _ : state) {
        cairo_save(c.cr);
        cairo_restore(c.cr);
    }
}
BENCHMARK(BM_CairoSaveRestore);

void BM_FocusSaveRestoreTranslated(benchmark::State& state) {
    TBenchFocus f(64);
    for (auto _ : state) {
        f.focus->SaveState();
        f.focus->Translate(1 << 16, 1 << 16);
        f.focus->RestoreState();
    }
}
BENCHMARK(BM_FocusSaveRestoreTranslated);

void BM_CairoSaveRestoreTranslated(benchmark::State& state) {
    TCairo c(64);
    for (auto _ : state) {
        cairo_save(c.cr);
        cairo_translate(c.cr, 1, 1);
        cairo_restore(c.cr);
    }
}
BENCHMARK(BM_CairoSaveRestoreTranslated);

// Each layer is filled in full before it composites, so that both sides blend every pixel.
void BM_FocusLayer(benchmark::State& state) {
    const auto size = static_cast<float>(state.range(0));
    TBenchFocus f(static_cast<int32_t>(state.range(0)));
    const HostGraphics::TBrush red = HostGraphics::TBrush::Solid(0xFFFF0000);
    for (auto _ : state) {
        f.focus->BeginLayer(0.5f, RShape());
        f.focus->Graphics().native->FillRectangle(red, {0, 0, size, size});
        f.focus->EndLayer();
    }
}
BENCHMARK(BM_FocusLayer)->Arg(100)->Arg(1000)->Arg(2000);

void BM_CairoGroup(benchmark::State& state) {
    TCairo c(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        cairo_push_group(c.cr);
        cairo_set_source_rgb(c.cr, 1, 0, 0);
        cairo_paint(c.cr);
        cairo_pop_group_to_source(c.cr);
        cairo_paint_with_alpha(c.cr, 0.5);
    }
}
BENCHMARK(BM_CairoGroup)->Arg(100)->Arg(1000)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
