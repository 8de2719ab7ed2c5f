// The chart focus's projection of chart points to device points: Convert from the eye point
// plus TranslateDot of 10^3, 10^4 and 10^5 points per run, and building a rotation with SetRot
// then composing it by MMul. The plain peers are the same work as a bare C++ loop: a 3x3
// matrix multiply and a perspective divide per point, and a 3x3 product from sines and cosines.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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

} // namespace
