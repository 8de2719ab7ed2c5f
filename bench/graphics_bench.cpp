// The drawing layer against cairo called directly: 10^4 simple shapes, drawn as shapes and
// through paths; converting a 2000 × 2000 bitmap between formats against a plain loop; PNG
// encoding against cairo's own PNG writer.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cstring>
#include <vector>

#include "host/graphics/graphics_context.h"
#include "host/graphics/image_codec.h"

using namespace HostGraphics;

namespace {

// Each group sets a run of the drawing layer beside a peer doing comparable work at the same size.
// ShapeRect gives both sides of the shape group the same rectangles, and Shapes holds the loop for
// the direct and the path run. Surfaces and source pixels are made before the timed loops, so
// their creation is not counted.
constexpr int kShapes = 10000;
constexpr uint32_t kSide = 2000;

std::shared_ptr<TBitmap> Canvas(uint32_t width, uint32_t height) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    return TBitmap::Create(width, height, kPixelFormat32bppPARGB, &status);
}

// Spreads the shapes without random numbers: i = 501 gives x = 1 and y = 3507 % 500 = 7. The far
// edges reach at most 511 and 508, so no shape is clipped by the 512-pixel canvas.
TRectF ShapeRect(int i) {
    return {static_cast<float>(i % 500), static_cast<float>((i * 7) % 500), 12, 9};
}

// Simple shapes drawn as rectangles (direct) or as ellipse paths.
void Shapes(benchmark::State& state, bool throughPaths) {
    auto bitmap = Canvas(512, 512);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto g = TGraphics::FromImage(bitmap, &status);
    // Opaque 0x33, 0x66, 0x99 equals the 0.2, 0.4, 0.6 that the cairo peer sets, as 51 / 255 =
    // 0.2.
    const TBrush brush = TBrush::Solid(0xFF336699u);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            if (!throughPaths) {
                g->FillRectangle(brush, ShapeRect(i));
                continue;
            }
            TPath path;
            path.AddEllipse(ShapeRect(i));
            g->FillPath(brush, path);
        }
        // Flushed inside the timed loop, as in the cairo peer, so drawing that was put off still
        // counts.
        g->Flush();
    }
}
void ShapesDirect(benchmark::State& state) {
    Shapes(state, false);
}
BENCHMARK(ShapesDirect)->Unit(benchmark::kMillisecond);
void ShapesThroughPaths(benchmark::State& state) {
    Shapes(state, true);
}
BENCHMARK(ShapesThroughPaths)->Unit(benchmark::kMillisecond);

void ShapesCairoPeer(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            const TRectF r = ShapeRect(i);
            // The half-pixel shift puts the edges in mid-pixel: a left edge at 0 with width 12
            // covers 0.5 to 12.5, so cairo has partly covered pixels to blend.
            cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.width, r.height);
            // Filling also clears the current path, so the next rectangle starts a new one.
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(ShapesCairoPeer)->Unit(benchmark::kMillisecond);

void ConvertBitmap(benchmark::State& state) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto bitmap = TBitmap::Create(kSide, kSide, kPixelFormat32bppARGB, &status);
    for (auto _ : state)
        benchmark::DoNotOptimize(bitmap->Converted(kPixelFormat32bppPARGB, &status));
}
BENCHMARK(ConvertBitmap)->Unit(benchmark::kMillisecond);

// The plain-C++ peer: premultiplying 32-bit pixels in one loop.
void ConvertBitmapPlainPeer(benchmark::State& state) {
    std::vector<uint32_t> source(size_t{kSide} * kSide, 0x80FF8040u), target(source.size());
    for (auto _ : state) {
        for (size_t i = 0; i < source.size(); ++i) {
            const uint32_t p = source[i], a = p >> 24;
            // Adding 127 before dividing by 255 rounds to the nearest value. For 0x80FF8040 alpha
            // is 128, and the channels 255, 128 and 64 become 128, 64 and 32, giving 0x80804020.
            target[i] = (a << 24) | ((((p >> 16) & 0xFF) * a + 127) / 255) << 16 |
                        ((((p >> 8) & 0xFF) * a + 127) / 255) << 8 | (((p & 0xFF) * a + 127) / 255);
        }
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(ConvertBitmapPlainPeer)->Unit(benchmark::kMillisecond);

void EncodePngOurs(benchmark::State& state) {
    auto bitmap = Canvas(512, 512);
    std::vector<uint8_t> png;
    for (auto _ : state)
        EncodePng(*bitmap, &png);
}
BENCHMARK(EncodePngOurs)->Unit(benchmark::kMillisecond);

void EncodePngCairoPeer(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    std::vector<uint8_t> png;
    for (auto _ : state) {
        // Without this the images would pile up behind one another; clearing keeps the capacity,
        // so later rounds need not grow the buffer again.
        png.clear();
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* out = static_cast<std::vector<uint8_t>*>(closure);
                // cairo delivers the file in pieces, in order, so each is appended. A status other
                // than success would end the writing.
                out->insert(out->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(EncodePngCairoPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
