// Recalculating a chart: 10, 100 and 1000 series, each of whose values is a formula over its
// share of 10^4 values of a test component; every formula's result arrives through the chart's
// calculation interface, which stores it in the series and marks the chart changed. The plain
// peer, BM_ChartRecalcPeer, evaluates the same formulas without a chart: each series' share of
// the component's values copied into a vector of its own.
#include "bench/bench_kernel.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kComponentValues = 10000;

// The test component's values, changed a little at every recalculation.
double ComponentValue(int32_t i, int round) {
    return 1.0 + ((i * 13 + round) % 97);
}

// The result of one series' formula: its share of the component's values.
void FormulaResult(TValueList* out, int32_t from, int32_t count, int round) {
    out->ConvertToList(count);
    for (int32_t i = 0; i < count; ++i) {
        TValue element;
        const double v = ComponentValue(from + i, round);
        element.Set(kTypeDouble, &v, 8, false);
        out->AddElement(&element, true);
    }
}

void BM_ChartRecalc(benchmark::State& state) {
    StartBenchKernel();
    const auto seriesCount = static_cast<int32_t>(state.range(0));
    const int32_t share = kComponentValues / seriesCount;
    auto* contents = new CGContents();
    std::vector<int32_t> formulas;
    for (int32_t s = 0; s < seriesCount; ++s) {
        auto* series = new CGSeries(contents);
        contents->AddSeries(series, 1);
        series->Release();
        auto* list = new CGValueList(contents, series, kListTagSeriesY, 0);
        series->AddValueList(list);
        list->Release();
        formulas.push_back(contents->ReferenceList()->AddReference(series, kListTagSeriesY));
    }
    CGCalcInterface* calc = contents->CalcInterface();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int32_t s = 0; s < seriesCount; ++s) {
            TValueList result;
            FormulaResult(&result, s * share, share, round);
            calc->SetFormulaValue(static_cast<uint32_t>(formulas[static_cast<size_t>(s)]), &result,
                                  nullptr, nullptr, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kComponentValues);
    contents->Release();
}

void BM_ChartRecalcPeer(benchmark::State& state) {
    StartBenchKernel();
    const auto seriesCount = static_cast<int32_t>(state.range(0));
    const int32_t share = kComponentValues / seriesCount;
    std::vector<std::vector<double>> series(static_cast<size_t>(seriesCount));
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int32_t s = 0; s < seriesCount; ++s) {
            TValueList result;
            FormulaResult(&result, s * share, share, round);
            std::vector<double>& values = series[static_cast<size_t>(s)];
            values.assign(static_cast<size_t>(share), 0.0);
            for (int32_t i = 0; i < share; ++i) {
                TValue* e = result.NthElement(i + 1);
                values[static_cast<size_t>(i)] = e->GetDouble();
                e->Release();
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponentValues);
}

BENCHMARK(BM_ChartRecalc)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChartRecalcPeer)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
