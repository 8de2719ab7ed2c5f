// The draw sinks and the curve expanders. Simple shapes drawn by the direct sinks, one sink per
// shape as the focus makes them, against the same shapes collected through a path sink and
// filled (the peer); a quadratic contour of 10^5 points expanded to cubic points, against a plain
// loop over the same points that knows nothing of flag words or records (the peer).
#include "graphics/gdiplus/curve_expanders.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using HostGraphics::TBrush;
using HostGraphics::TPointF;
using Sorvex::Win::TDirectFillSink;
using Sorvex::Win::TGraphicsPathSink;
using Sorvex::Win::XGDIPlusFocus;

namespace {

constexpr int32_t kCanvas = 256;
constexpr int32_t kShapes = 10000;
constexpr int32_t kQuadraticPoints = 100000;

struct TBenchFocus {
    XGDIPlusFocus* focus;
    TBenchFocus() {
        HostGraphics::TGraphicsStatus status{};
        std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
            kCanvas, kCanvas, HostGraphics::kPixelFormat32bppARGB, &status);
        focus = new XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    }
    ~TBenchFocus() { focus->Release(); }
};

// Small figures spread over the canvas.
float At(int32_t i) {
    return static_cast<float>((i * 37) % (kCanvas - 8));
}

void Pentagon(int32_t i, TPointF* out) {
    const float x = At(i), y = At(i + 101);
    for (int k = 0; k < 5; ++k) {
        const double a = k * 2 * M_PI / 5;
        out[k] = {x + 4 + 4 * static_cast<float>(std::cos(a)),
                  y + 4 + 4 * static_cast<float>(std::sin(a))};
    }
}

// Fills kShapes figures, one sink each: drawn at once by a direct fill sink, or collected in a
// path sink and then filled.
template <class Figure>
void FillShapes(benchmark::State& state, bool direct, Figure figure) {
    TBenchFocus f;
    const TBrush brush = TBrush::Solid(0xFF336699);
    for (auto _ : state)
        for (int32_t i = 0; i < kShapes; ++i) {
            if (direct) {
                TDirectFillSink sink(brush, false, f.focus, nullptr);
                figure(sink, i);
            } else {
                TGraphicsPathSink sink(f.focus, nullptr);
                figure(sink, i);
                sink.FillPath(*f.focus->Graphics().native, brush, false);
            }
        }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void Rectangle(Sorvex::Win::TGDIPlusDrawSink& sink, int32_t i) {
    sink.AddRectangle(At(i), At(i + 101), 6, 6);
}

void Polygon(Sorvex::Win::TGDIPlusDrawSink& sink, int32_t i) {
    TPointF points[5];
    Pentagon(i, points);
    sink.AddPolygon(points, 5);
}

void BM_Rectangles(benchmark::State& state) {
    FillShapes(state, true, Rectangle);
}
BENCHMARK(BM_Rectangles)->Unit(benchmark::kMillisecond);

void BM_RectanglesPeer(benchmark::State& state) {
    FillShapes(state, false, Rectangle);
}
BENCHMARK(BM_RectanglesPeer)->Unit(benchmark::kMillisecond);

void BM_Polygons(benchmark::State& state) {
    FillShapes(state, true, Polygon);
}
BENCHMARK(BM_Polygons)->Unit(benchmark::kMillisecond);

void BM_PolygonsPeer(benchmark::State& state) {
    FillShapes(state, false, Polygon);
}
BENCHMARK(BM_PolygonsPeer)->Unit(benchmark::kMillisecond);

// One contour of points alternating on and off the curve, in its record.
struct TQuadraticRecord {
    std::vector<int32_t> words;
    std::vector<TPoint> points;
    TQuadraticRecord() {
        const int32_t flagWords = (kQuadraticPoints - 1) / 32 + 1;
        words = {1, kQuadraticPoints};
        for (int32_t w = 0; w < flagWords; ++w)
            words.push_back(0x55555555); // points 1, 3, 5, ... off the curve
        for (int32_t i = 0; i < kQuadraticPoints; ++i) {
            const TPoint p{(i * 7) << 12, ((i % 2) ? 20 : 0) << 16};
            points.push_back(p);
            words.push_back(p.x);
            words.push_back(p.y);
        }
    }
};

void BM_ExpandQuadratics(benchmark::State& state) {
    TQuadraticRecord record;
    const auto* list = reinterpret_cast<const TQuadratics*>(record.words.data());
    const auto bytes = static_cast<uint32_t>(record.words.size() * 4);
    std::vector<TPointF> out;
    for (auto _ : state) {
        XGDIPlusFocus::TQuadraticExpander expander(list, bytes);
        int32_t capacity = 0;
        while (expander.NextSize(capacity)) {
            if (out.size() < static_cast<size_t>(capacity)) out.resize(capacity);
            benchmark::DoNotOptimize(expander.Next(out.data()));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuadraticPoints);
}
BENCHMARK(BM_ExpandQuadratics)->Unit(benchmark::kMicrosecond);

// The same cubic points from a plain array of points whose odd ones are control points.
void BM_ExpandQuadraticsPeer(benchmark::State& state) {
    TQuadraticRecord record;
    std::vector<TPointF> out;
    for (auto _ : state) {
        const std::vector<TPoint>& p = record.points;
        out.clear();
        auto f = [](const TPoint& q) { return TPointF{q.x / 65536.0f, q.y / 65536.0f}; };
        out.push_back(f(p[0]));
        for (size_t i = 1; i + 1 < p.size(); i += 2) {
            const TPointF p0 = out.back(), c = f(p[i]), e = f(p[i + 1]);
            out.push_back({p0.x + 2.0f / 3 * (c.x - p0.x), p0.y + 2.0f / 3 * (c.y - p0.y)});
            out.push_back({e.x + 2.0f / 3 * (c.x - e.x), e.y + 2.0f / 3 * (c.y - e.y)});
            out.push_back(e);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuadraticPoints);
}
BENCHMARK(BM_ExpandQuadraticsPeer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
