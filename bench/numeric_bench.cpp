// The fixed-point and tolerant-comparison hot paths of drawing, layout and calculation.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

#include "core/numeric/fixed_point.h"
#include "core/numeric/float_helpers.h"
#include "core/numeric/platform_wrappers.h"
#include "core/numeric/wide_fixed.h"

namespace {

// Fixed-point and tolerant double routines are timed over pseudo-random operands made before the
// loop, so making them costs no measured time. Most benchmarks make one call per iteration and
// walk the arrays with a wrapping index. BM_WideFixedSumToFixed instead sums a whole array in each
// iteration, and BM_VHBlockCompare compares two blocks whose size is its argument.
constexpr size_t kValues = 4096;

std::vector<int32_t> RandomInts(uint32_t seed, int32_t low, int32_t high) {
    std::mt19937 random(seed);
    // Both bounds are included, unlike the upper bound of the distribution of doubles below.
    std::uniform_int_distribution<int32_t> d(low, high);
    std::vector<int32_t> v(kValues);
    for (auto& x : v)
        x = d(random);
    return v;
}

std::vector<double> RandomDoubles(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(kValues);
    for (auto& x : v)
        x = d(random);
    return v;
}

void BM_FrcMul(benchmark::State& state) {
    const auto a = RandomInts(1, -kFrcOne, kFrcOne), b = RandomInts(2, -0x7FFFFF, 0x7FFFFF);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrcMul(a[i], b[i]));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FrcMul);

void BM_FrcDiv(benchmark::State& state) {
    // The divisor starts at 0x10000, so it is never zero and is always larger than the dividend:
    // the quotient stays below one in magnitude.
    const auto a = RandomInts(3, -0xFFFF, 0xFFFF), b = RandomInts(4, 0x10000, 0x7FFFFF);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrcDiv(a[i], b[i]));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FrcDiv);

void BM_FrcSqrt(benchmark::State& state) {
    const auto a = RandomInts(5, 0, 0x7FFFFFFF);
    size_t i = 0;
    for (auto _ : state) {
        // The values are never negative, so the cast leaves them unchanged.
        benchmark::DoNotOptimize(FrcSqrt(static_cast<uint32_t>(a[i])));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FrcSqrt);

void BM_FrcSin(benchmark::State& state) {
    const auto a = RandomInts(6, 0, 0xFFFF);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrcSin(a[i]));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FrcSin);

void BM_FxLen(benchmark::State& state) {
    const auto a = RandomInts(7, -0x1000000, 0x1000000), b = RandomInts(8, -0x1000000, 0x1000000);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FxLen(a[i], b[i]));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FxLen);

void BM_WideFixedSumToFixed(benchmark::State& state) {
    const auto a = RandomInts(9, -0x1000000, 0x1000000);
    for (auto _ : state) {
        // The sum needs the wide type: 4096 values of up to 0x1000000 can reach 2^36, beyond 32
        // bits.
        WideFixed sum = I2WFx(0);
        for (int32_t v : a)
            sum += v;
        benchmark::DoNotOptimize(WFx2FxPinned(sum));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kValues));
}
BENCHMARK(BM_WideFixedSumToFixed);

void BM_VHCompare(benchmark::State& state) {
    auto a = RandomDoubles(10), b = a;
    // A third of the pairs differ only by noise, a third exactly equal, a third apart.
    for (size_t i = 0; i < kValues; ++i) {
        // The factor is only a few units in the last place above 1. Pairs with i % 3 == 1 stay as
        // copied, exactly equal.
        if (i % 3 == 0) b[i] = a[i] * (1 + 1e-15);
        if (i % 3 == 2) b[i] = a[i] * 0.5 + 1;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VHCompare(a[i], b[i]));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_VHCompare);

void BM_VHAdd(benchmark::State& state) {
    const auto a = RandomDoubles(12), b = RandomDoubles(13);
    size_t i = 0;
    for (auto _ : state) {
        // The operands nearly cancel: for a = 1000 the second is about -999, leaving a sum near 1.
        benchmark::DoNotOptimize(VHAdd(a[i], -a[i] * 0.999 + b[i] * 1e-12));
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_VHAdd);

// Dictionary lookups compare keys through the readable-memory guard.
void BM_VHBlockCompare(benchmark::State& state) {
    // Equal contents in separate storage: no early difference can end the comparison.
    const std::vector<uint8_t> a(static_cast<size_t>(state.range(0)), 7), b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            VHBlockCompare(a.data(), b.data(), static_cast<int32_t>(a.size())));
}
BENCHMARK(BM_VHBlockCompare)->Arg(16)->Arg(4096);

} // namespace
