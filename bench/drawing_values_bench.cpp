// The drawing values on their hot paths: mapping a million points through a matrix of each
// complexity class, against a plain C++ mapping in double precision; and copying the shared
// handles, against std::shared_ptr, counting the allocations a copy makes (none is allowed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/allocation_count.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"

namespace {

// Times bulk point mapping and handle copies, with a standard C++ peer for both. The two mapping
// benchmarks take a complexity class as their argument and build the same matrix and points
// through the two helpers, so rows with equal arguments compare directly. Both restore their
// points at the start of a pass, because the mapping works in place. The handle benchmarks share
// one templated loop, which reads the global allocation counter around the timed loop and reports
// the difference per copy.
constexpr int32_t kPoints = 1000000;

std::vector<TPoint> RandomPoints() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> d(-1000 * kFixedOne, 1000 * kFixedOne);
    std::vector<TPoint> points(kPoints);
    // The fixed seed, and the left-to-right evaluation inside the braces, give both mapping
    // benchmarks the same points.
    for (TPoint& p : points)
        p = TPoint{d(random), d(random)};
    return points;
}

// Builds on the numeric order of the class constants: the >= tests add up, so a perspective matrix
// is also moved and rotated by 0x1234, while identity passes no test and stays as constructed.
TSMatrix MatrixOfClass(int16_t cls) {
    TSMatrix m;
    if (cls >= kMatrixTranslation) m.MoveTo(12 * kFixedOne, -7 * kFixedOne);
    if (cls == kMatrixScale) m.Scale(3 * kFixedOne / 2, kFixedOne / 2);
    if (cls == kMatrixQuarterTurn) m.Rotate(kQuarterTurn);
    if (cls >= kMatrixAffine) m.Rotate(0x1234);
    if (cls == kMatrixPerspective) {
        // Read as 30-bit fractions, as the peer does, these are +2^-18 and -2^-18. With
        // coordinates within 1000 units, w stays within about 0.008 of 1, so the division never
        // comes near zero.
        m.u = 1 << 12;
        m.v = -(1 << 12);
        // The fields above are written directly, so the class has to be set by hand to match them.
        m.complexity = kMatrixPerspective;
    }
    return m;
}

void BM_TransformPoints(benchmark::State& state) {
    const auto cls = static_cast<int16_t>(state.range(0));
    const TSMatrix m = MatrixOfClass(cls);
    const std::vector<TPoint> source = RandomPoints();
    std::vector<TPoint> points = source;
    for (auto _ : state) {
        // From the same points each time (both programs pay the copy), so nothing grows.
        std::copy(source.begin(), source.end(), points.begin());
        m.TransformPoints(kPoints, points.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints)
    ->DenseRange(kMatrixIdentity, kMatrixPerspective)
    ->Unit(benchmark::kMillisecond);

// The peer: the full mapping of every point in double precision, as a plain implementation
// without classes does it.
void BM_PlainDoubleMapping(benchmark::State& state) {
    const TSMatrix m = MatrixOfClass(static_cast<int16_t>(state.range(0)));
    // The linear and translation terms carry 16 fraction bits, u and v carry 30. Converting here
    // keeps that cost out of the timed loop.
    const double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
    const double u = m.u / 1073741824.0, v = m.v / 1073741824.0;
    const double tx = m.tx / 65536.0, ty = m.ty / 65536.0;
    std::vector<double> sx(kPoints), sy(kPoints), xs(kPoints), ys(kPoints);
    const std::vector<TPoint> source = RandomPoints();
    for (int32_t i = 0; i < kPoints; ++i)
        sx[i] = source[i].x / 65536.0, sy[i] = source[i].y / 65536.0;
    for (auto _ : state) {
        std::copy(sx.begin(), sx.end(), xs.begin());
        std::copy(sy.begin(), sy.end(), ys.begin());
        for (int32_t i = 0; i < kPoints; ++i) {
            // Both old coordinates are taken first, since ys needs x after xs[i] has been
            // overwritten.
            const double x = xs[i], y = ys[i];
            const double w = x * u + y * v + 1;
            xs[i] = (x * a + y * c + tx) / w;
            ys[i] = (x * b + y * d + ty) / w;
        }
        benchmark::DoNotOptimize(xs.data());
        benchmark::DoNotOptimize(ys.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainDoubleMapping)
    ->DenseRange(kMatrixIdentity, kMatrixPerspective)
    ->Unit(benchmark::kMillisecond);

template <class Handle>
void CopyHandles(benchmark::State& state, const Handle& original) {
    // Read after the caller has built its handle, so allocations made by that setup are not
    // charged to the copies.
    const int64_t before = gAllocations.load();
    for (auto _ : state) {
        Handle copy(original);
        benchmark::DoNotOptimize(copy.Record());
    }
    // The fallback divisor of 1 avoids dividing by zero when no iteration ran.
    state.counters["allocations_per_copy"] = benchmark::Counter(
        double(gAllocations.load() - before) / double(state.iterations() ? state.iterations() : 1));
}

void BM_CopyRInk(benchmark::State& state) {
    RInk ink(TDirectColor(kColorRGB, 1, 2, 3));
    CopyHandles(state, ink);
}
BENCHMARK(BM_CopyRInk);

void BM_CopyRStyle(benchmark::State& state) {
    RStyle style;
    style.SetLineWidth(2 * kFixedOne);
    CopyHandles(state, style);
}
BENCHMARK(BM_CopyRStyle);

void BM_CopyRTransform(benchmark::State& state) {
    RTransform transform;
    transform.Move(kFixedOne, kFixedOne);
    CopyHandles(state, transform);
}
BENCHMARK(BM_CopyRTransform);

void BM_CopyRColorSet(benchmark::State& state) {
    // The cast gives the null argument a definite pointer type for choosing the constructor.
    RColorSet set(kColorSpaceRGB, 4, static_cast<const TSetColor*>(nullptr));
    CopyHandles(state, set);
}
BENCHMARK(BM_CopyRColorSet);

// The peer: a counted pointer of the standard library.
void BM_CopySharedPtr(benchmark::State& state) {
    // The single allocation of make_shared falls before the baseline read, as with the handles.
    auto original = std::make_shared<TInkData>();
    const int64_t before = gAllocations.load();
    for (auto _ : state) {
        std::shared_ptr<TInkData> copy(original);
        benchmark::DoNotOptimize(copy.get());
    }
    state.counters["allocations_per_copy"] = benchmark::Counter(
        double(gAllocations.load() - before) / double(state.iterations() ? state.iterations() : 1));
}
BENCHMARK(BM_CopySharedPtr);

} // namespace
