// An axis's linear tick calculation (CalcTicks of its scaling: automatic step and minor count,
// rounded ends, tick numbers and limit) over 1000, 10000 and 100000 random ranges. Its plain
// peer, BM_CalcTicksPeer, is a nice-number tick loop in plain C++ over the same ranges: step
// 1, 2 or 5 times a power of ten, ends rounded out to it, first and last tick numbers.
#include "bench/bench_kernel.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kAllAuto = kScalerMaxAuto | kScalerMinAuto | kScalerStepAuto | kScalerMinorAuto;
constexpr int16_t kMajorLimit = 10;
constexpr int16_t kMinorLimit = 100;

// Ranges of every size from 10^-3 to 10^6, some across zero.
std::vector<std::pair<double, double>> Ranges(int64_t n) {
    std::mt19937_64 random(186);
    std::uniform_real_distribution<double> exponent(-3, 6), unit(-1, 1);
    std::vector<std::pair<double, double>> ranges;
    ranges.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const double size = std::pow(10.0, exponent(random));
        const double start = unit(random) * size;
        ranges.emplace_back(start, start + size * (1 + unit(random)) / 2 + size / 100);
    }
    return ranges;
}

void BM_CalcTicks(benchmark::State& state) {
    StartBenchKernel();
    const auto ranges = Ranges(state.range(0));
    auto* contents = new CGContents();
    auto* type = new CGType(contents, kCGTypeClassTag);
    contents->SetType(type);
    type->Release();
    auto* axis = new CGScaler(contents, contents, kListTagSeriesY, 0x16B582A);
    axis->Init();
    axis->SetFlags(kAllAuto);
    CGScaling* scaling = axis->Scaling();
    for (auto _ : state) {
        int64_t ticks = 0;
        for (const auto& [lower, upper] : ranges) {
            TGScaler& s = axis->State();
            s.lower = lower;
            s.upper = upper;
            s.majorLimit = kMajorLimit;
            s.minorLimit = kMinorLimit;
            scaling->CalcTicks(nullptr, 0);
            ticks += s.lastMajor - s.firstMajor;
        }
        benchmark::DoNotOptimize(ticks);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    axis->Release();
    contents->Release();
}

struct TPlainTicks {
    double lower, upper, step;
    int32_t first, last;
};

TPlainTicks PlainTicks(double lower, double upper, int limit) {
    const double raw = (upper - lower) / limit;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / power;
    const double step = (m > 5 ? 10 : m > 2 ? 5 : m > 1 ? 2 : 1) * power;
    TPlainTicks t;
    t.step = step;
    t.lower = std::floor(lower / step) * step;
    t.upper = std::ceil(upper / step) * step;
    t.first = static_cast<int32_t>(std::ceil(t.lower / step));
    t.last = static_cast<int32_t>(std::floor(t.upper / step));
    return t;
}

void BM_CalcTicksPeer(benchmark::State& state) {
    const auto ranges = Ranges(state.range(0));
    for (auto _ : state) {
        int64_t ticks = 0;
        for (const auto& [lower, upper] : ranges) {
            const TPlainTicks t = PlainTicks(lower, upper, kMajorLimit);
            ticks += t.last - t.first;
        }
        benchmark::DoNotOptimize(ticks);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CalcTicks)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CalcTicksPeer)->Arg(1000)->Arg(10000)->Arg(100000);
