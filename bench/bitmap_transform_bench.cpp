// Rotating pictures of 1000 x 1000 and 2000 x 2000 pixels by 30 degrees through
// TransformPixelMap (nearest sample, integer stepping, 32-bit pixels, region wanted or not),
// beside cairo's own transformed paint of the same surface with the nearest filter; and CMYK
// back-buffer updates of 1000 x 1000 worlds (the conversion of what was drawn to CMYK with alpha
// and its compositing). Bytes processed are the source's pixel bytes.
#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "graphics/gdiplus/cmyk_back_buffer.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_transformation.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "host/graphics/graphics_region.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kAngle = 30.0 * M_PI / 180.0;
// Matrix coefficients are kept in units of 1/65536, so at 30 degrees the cosine is stored as 56756
// and the sine as 32768.
constexpr int32_t kFixed = 65536;

// Members are initialised in declaration order, so side and out must stay ahead of the vectors
// sized from them. The target is a square that holds the whole rotated picture: for s = 1000 the
// factor is about 1.366, which rounds up to an out of 1367.
struct TRotation {
    int32_t side;
    int32_t out;
    std::vector<uint32_t> source;
    std::vector<uint32_t> target;
    TSMatrix matrix;
    explicit TRotation(int32_t s)
        : side(s), out(int32_t(std::ceil(s * (std::cos(kAngle) + std::sin(kAngle))))),
          source(size_t(s) * s), target(size_t(out) * out) {
        // The high byte is forced to 0xFF: opaque pixels mean the same colour whether or not they
        // are taken as premultiplied, as cairo's ARGB32 is.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
        matrix.a = Fixed(std::lround(std::cos(kAngle) * kFixed));
        matrix.b = Fixed(std::lround(std::sin(kAngle) * kFixed));
        matrix.c = -matrix.b;
        matrix.d = matrix.a;
        // The term c * y reaches -s * sin at the picture's bottom left corner, and this shift
        // brings that corner back to x = 0. For s = 1000 it is 500 pixels, stored as 32768000. No
        // shift in y is needed, since b and d are both positive.
        matrix.tx = Fixed(std::lround(s * std::sin(kAngle) * kFixed));
        matrix.UpdateComplexity();
    }
    // Describes the vector's own memory without copying, so the descriptor goes stale if the
    // vector is resized. Rows are packed without padding.
    static TPixelMapDesc MapOf(std::vector<uint32_t>& pixels, int32_t width) {
        TPixelMapDesc d;
        d.base = reinterpret_cast<uint8_t*>(pixels.data());
        d.rowBytes = width * 4;
        d.right = d.bottom = width;
        return d;
    }
    TPixelMapDesc Source() { return MapOf(source, side); }
    TPixelMapDesc Target() { return MapOf(target, out); }
};

void BM_TransformPixelMap(benchmark::State& state) {
    TRotation r(int32_t(state.range(0)));
    const bool region = state.range(1) != 0;
    for (auto _ : state) {
        // Reset on each pass, so when no region is wanted the delete below acts on null and does
        // nothing. A region that was asked for is freed within the measured time.
        HostGraphics::TRegion* written = nullptr;
        TransformPixelMap(r.Source(), r.Target(), r.matrix, 32, 1, region ? &written : nullptr,
                          true);
        delete written;
        benchmark::DoNotOptimize(r.target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.source.size()) * 4);
}
BENCHMARK(BM_TransformPixelMap)
    ->ArgsProduct({{1000, 2000}, {0, 1}})
    ->ArgNames({"side", "region"})
    ->Unit(benchmark::kMillisecond);

void BM_CairoNearestRotation(benchmark::State& state) {
    TRotation r(int32_t(state.range(0)));
    // Both surfaces draw on the vectors' memory in place, so r has to outlive them.
    cairo_surface_t* from =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(r.source.data()),
                                            CAIRO_FORMAT_ARGB32, r.side, r.side, r.side * 4);
    cairo_surface_t* to =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(r.target.data()),
                                            CAIRO_FORMAT_ARGB32, r.out, r.out, r.out * 4);
    cairo_t* cr = cairo_create(to);
    cairo_matrix_t m;
    // The arguments go in as xx, yx, xy, yy, x0, y0, so b feeds y and c feeds x.
    cairo_matrix_init(&m, r.matrix.a / 65536.0, r.matrix.b / 65536.0, r.matrix.c / 65536.0,
                      r.matrix.d / 65536.0, r.matrix.tx / 65536.0, r.matrix.ty / 65536.0);
    for (auto _ : state) {
        // cairo_transform multiplies into the current matrix; without save and restore the second
        // pass would be turned by 60 degrees.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_transform(cr, &m);
        cairo_set_source_surface(cr, from, 0, 0);
        // The filter belongs to the pattern just created by the line above, so it is set anew on
        // each pass.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, r.side, r.side);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_surface_flush(to);
        benchmark::DoNotOptimize(r.target.data());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.source.size()) * 4);
}
BENCHMARK(BM_CairoNearestRotation)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("side")
    ->Unit(benchmark::kMillisecond);

// One update of a 1000 x 1000 world drawn over in half-transparent and opaque colours.
void BM_CMYKBackBufferUpdate(benchmark::State& state) {
    StartBenchKernel();
    constexpr int32_t kSide = 1000;
    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        kSide, kSide, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    auto* buffer = new Sorvex::Win::XCMYKBackBuffer();
    buffer->SetWorld(world);
    buffer->SetColorSettings(false, nullptr, 0);
    for (auto _ : state) {
        state.PauseTiming();
        HostGraphics::TBitmap& pixels = *world->SharedBitmap();
        for (uint32_t y = 0; y < uint32_t(kSide); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels.Row(y));
            // Pixels where x + y is a multiple of 3 are half transparent, about a third of them.
            // This refill runs while timing is paused.
            for (uint32_t x = 0; x < uint32_t(kSide); ++x)
                row[x] = (x + y) % 3 ? 0xFF3366CCu : 0x80402010u;
        }
        state.ResumeTiming();
        buffer->Update();
        benchmark::DoNotOptimize(buffer->Pixels());
    }
    buffer->Release();
    world->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_CMYKBackBufferUpdate)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
