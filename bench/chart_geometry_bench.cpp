// The chart focus's projection of chart points to device points: Convert from the eye point
// plus TranslateDot of 10^3, 10^4 and 10^5 points per run, and building a rotation with SetRot
// then composing it by MMul. The plain peers are the same work as a bare C++ loop: a 3x3
// matrix multiply and a perspective divide per point, and a 3x3 product from sines and cosines.
// Last, one series of 10^4 values drawn by a displayer through the chart focus into a 400 x 300
// offscreen world (its vectors cache built anew each time), beside the same polyline computed
// in a plain loop and handed to the world's focus as one shape.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/tests/Chartwork/polyline_displayer.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/shape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<TGVector> Points(int64_t n) {
    std::vector<TGVector> points(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        points[size_t(i)] = {double(i % 200) - 100, double((i * 7) % 200) - 100,
                             double((i * 13) % 200) - 100};
    return points;
}

// Projects every point (by `project`, from a copy) and converts it to a device point through a
// focus with scales and offsets.
template <class TProject>
void RunProjection(benchmark::State& state, double x, double y, double z, TProject project) {
    StartBenchKernel();
    const std::vector<TGVector> points = Points(state.range(0));
    auto* params = new CGView3DParam(nullptr);
    params->SetRotate(x, y, z);
    params->SetOffsets(0x1000000, 0x1000000);
    params->SetScales(1.5, 1.5);
    CGFocus focus(nullptr, nullptr, nullptr, 0, kCGFocusFlagsDraw, params);
    for (auto _ : state) {
        for (TGVector v : points) {
            project(&v, params);
            TPoint out;
            focus.TranslateDot(&out, v);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConvertAndTranslate(benchmark::State& state) {
    RunProjection(state, 0, 0, 0,
                  [](TGVector* v, const CGView3DParam* p) { v->Convert(p->Viewpoint()); });
}
BENCHMARK(BM_ConvertAndTranslate)->Arg(1000)->Arg(10000)->Arg(100000);

// The same with the view's rotation before the projection (the rotated 3D path).
void BM_RotateConvertAndTranslate(benchmark::State& state) {
    RunProjection(state, 20, 30, 40,
                  [](TGVector* v, const CGView3DParam* p) { v->RotateConvert(p); });
}
BENCHMARK(BM_RotateConvertAndTranslate)->Arg(1000)->Arg(10000)->Arg(100000);

// Peer: a 3x3 multiply, a perspective divide and the 16.16 conversion per point, in plain C++.
void BM_PlainMultiplyAndDivide(benchmark::State& state) {
    const std::vector<TGVector> points = Points(state.range(0));
    const double m[3][3] = {{0.8, 0.1, 0.2}, {-0.1, 0.9, 0.3}, {0.2, -0.3, 0.9}};
    const double eyeZ = 500, scale = 1.5;
    const int32_t xOffset = 0x1000000, yOffset = 0x1000000;
    for (auto _ : state) {
        for (const TGVector& p : points) {
            const double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z;
            const double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z;
            const double z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z;
            const double t = -eyeZ / (z - eyeZ);
            const int32_t dx = int32_t(scale * x * t * 65536 + 0.5) + xOffset;
            const int32_t dy = yOffset - int32_t(scale * y * t * 65536 + 0.5);
            benchmark::DoNotOptimize(dx);
            benchmark::DoNotOptimize(dy);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainMultiplyAndDivide)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_SetRotAndMMul(benchmark::State& state) {
    double angle = 0;
    TGMatrix current;
    current.SetRot(20, 30, 40);
    for (auto _ : state) {
        TGMatrix m;
        m.SetRot(angle, angle * 0.5, angle * 0.25);
        m.MMul(current);
        benchmark::DoNotOptimize(m);
        angle += 0.37;
    }
}
BENCHMARK(BM_SetRotAndMMul);

// Peer: the same rotation from plain sines and cosines, multiplied by a plain 3x3 product.
void BM_PlainRotationProduct(benchmark::State& state) {
    double angle = 0;
    const double b[3][3] = {{0.8, 0.1, 0.2}, {-0.1, 0.9, 0.3}, {0.2, -0.3, 0.9}};
    for (auto _ : state) {
        const double rx = angle * 0.017453292519943295, ry = rx * 0.5, rz = rx * 0.25;
        const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry),
                     cz = std::cos(rz), sz = std::sin(rz);
        const double a[3][3] = {{cz * cy, sy * sx * cz + sz * cx, sx * sz - sy * cz * cx},
                                {-cy * sz, cz * cx - sz * sy * sx, sz * sy * cx + sx * cz},
                                {sy, -sx * cy, cy * cx}};
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        benchmark::DoNotOptimize(r);
        angle += 0.37;
    }
}
BENCHMARK(BM_PlainRotationProduct);

// ---- a series drawn into an offscreen world ----

constexpr int32_t kWorldWidth = 400;
constexpr int32_t kWorldHeight = 300;
constexpr int32_t kSeriesValues = 10000;

double SeriesValue(int32_t i) {
    return 80.0 * std::sin(i * 0.01);
}

// A white 400 x 300 world (one reference for the caller).
Sorvex::Win::XGDIPlusOffscreenWorld* NewWorld() {
    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        kWorldWidth, kWorldHeight, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
    return world;
}

void BM_DisplayerDrawsSeries(benchmark::State& state) {
    StartBenchKernel();
    auto* contents = new CGContents();
    auto* series = new CGSeries(contents);
    contents->AddSeries(series, 1);
    auto* list = new CGValueList(contents, series, kListTagSeriesY, 0);
    series->AddValueList(list);
    for (int32_t i = 1; i <= kSeriesValues; ++i) {
        const TGValue cell = TGValue::Number(SeriesValue(i));
        list->InsertInOrder(static_cast<const void*>(&cell));
    }
    auto* displayer = new TPolylineDisplayer(nullptr, 0.0, 160.0 / (kSeriesValues - 1));
    series->SetDisplay(displayer, false);
    Sorvex::Win::XGDIPlusOffscreenWorld* world = NewWorld();
    IFocus* device = world->AcquireFocus(nullptr);
    auto* params = new CGView3DParam(nullptr);
    params->SetOffsets(IntToFixed(kWorldWidth / 2), IntToFixed(kWorldHeight / 2));
    CGFocus focus(device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, params);
    for (auto _ : state) {
        displayer->InvalidateVectorsCache();
        displayer->DisplaySelf(&focus, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kSeriesValues);
    device->Release();
    world->Release();
    displayer->Release();
    list->Release();
    series->Release();
    contents->Release();
}
BENCHMARK(BM_DisplayerDrawsSeries)->Unit(benchmark::kMillisecond);

// Peer: the device points of the same values in a plain loop, drawn as one open polygon.
void BM_PlainPolylineIntoWorld(benchmark::State& state) {
    StartBenchKernel();
    Sorvex::Win::XGDIPlusOffscreenWorld* world = NewWorld();
    IFocus* device = world->AcquireFocus(nullptr);
    const double step = 160.0 / (kSeriesValues - 1);
    std::vector<uint8_t> block(2 * sizeof(int32_t) + kSeriesValues * sizeof(TPoint));
    for (auto _ : state) {
        auto* points = reinterpret_cast<TPoint*>(block.data() + 2 * sizeof(int32_t));
        for (int32_t i = 1; i <= kSeriesValues; ++i) {
            const double x = -80.0 + step * (i - 1), y = SeriesValue(i);
            points[i - 1] = TPoint(static_cast<Fixed>((x + kWorldWidth / 2) * 65536.0),
                                   static_cast<Fixed>((kWorldHeight / 2 - y) * 65536.0));
        }
        const int32_t header[2] = {1, kSeriesValues};
        std::memcpy(block.data(), header, sizeof header);
        RShape shape;
        shape.SetPolygons(reinterpret_cast<TPolygons*>(block.data()),
                          static_cast<uint32_t>(block.size()), kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        device->DrawShape(shape);
    }
    state.SetItemsProcessed(state.iterations() * kSeriesValues);
    device->Release();
    world->Release();
}
BENCHMARK(BM_PlainPolylineIntoWorld)->Unit(benchmark::kMillisecond);

} // namespace
