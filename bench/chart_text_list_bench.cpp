// A chart's category list of numbers: filled from a list value of 10^3, 10^4 and 10^5 numbers
// (a list keeps at most 16000, each a part of the document's chart small text rendered in the
// list's format), filled first in a new chart, and its number format changed, which renders
// every part again. The plain
// peer, <name>Peer, formats the same numbers with std::to_chars into strings.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/text_value_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Exact in binary, with at most two decimals: 0, 1 and 2 give 0.5, 1.75 and 3. The format "0.00"
// therefore shows each number in full, while "0.0" has to round the odd ones.
double NumberAt(int64_t i) {
    return double(i) * 1.25 + 0.5;
}

// A chart in the file's document, with its category list ready to fill. It has no destructor and
// releases nothing, so callers declare the file first and it outlives the chart.
struct TChart {
    explicit TChart(TBenchDocumentFile& file) {
        auto* formats = new CFormatList(nullptr, 0);
        formats->SetFormatDocument(file.document);
        file.document->SetFormatList(formats);
        CStr two(u"0.00"), twoName(u"Two places"), one(u"0.0"), oneName(u"One place");
        formatA = formats->AddFormat(&two, 1, &twoName);
        formatB = formats->AddFormat(&one, 1, &oneName);
        auto* components = static_cast<CComponentList*>(file.document->ComponentList());
        // CreateComponent gives back a cluster item, not the object, so the chart is reached
        // through the item's index in the component list.
        const RClusterItem item = components->CreateComponent(file.document, kCGContentsClassTag, 0,
                                                              nullptr, nullptr, nullptr);
        contents =
            dynamic_cast<CGContents*>(components->ComponentObjectAt(components->IndexOfItem(item)));
        list = dynamic_cast<CGTextValueList*>(
            contents->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
        // Set while the list is still empty, so the first fill already renders in formatA and a
        // later switch to formatB is a real change.
        list->SetPicFormat(formatA);
    }
    CGContents* contents = nullptr;
    CGTextValueList* list = nullptr;
    int16_t formatA = 0, formatB = 0;
};

void Numbers(TValueList* out, int64_t n) {
    // Only the count passed here is capped, which keeps the cast to int in range; the loop still
    // adds all n numbers.
    out->ConvertToList(static_cast<int>(std::min<int64_t>(n, 1 << 20)));
    for (int64_t i = 0; i < n; ++i) {
        const double x = NumberAt(i);
        TValue v;
        v.Set(kTypeDouble, &x, sizeof(double), false);
        out->AddElement(&v, true);
    }
}

void BM_CategoryListFilled(benchmark::State& state) {
    StartBenchKernel();
    TBenchDocumentFile file("chart_text_list_bench.vld");
    TChart chart(file);
    TValueList numbers;
    Numbers(&numbers, state.range(0));
    for (auto _ : state) {
        chart.list->SetValues(&numbers, 0);
        benchmark::DoNotOptimize(chart.list->Count());
    }
    // Counts the values kept, not those offered: with a limit of 16000, a round given 100000
    // numbers counts as 16000.
    state.SetItemsProcessed(state.iterations() * std::min<int64_t>(state.range(0), kMaxListValues));
}

// The first fill of a new chart's list, each part made anew (BM_CategoryListFilled's later
// rounds find the parts there). Up to the list's limit of 16000 values.
void BM_CategoryListFirstFill(benchmark::State& state) {
    StartBenchKernel();
    TValueList numbers;
    Numbers(&numbers, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block ends while the timer is paused, so neither making nor destroying the
            // document and chart is timed.
            TBenchDocumentFile file("chart_text_list_first_bench.vld");
            TChart chart(file);
            state.ResumeTiming();
            chart.list->SetValues(&numbers, 0);
            benchmark::DoNotOptimize(chart.list->Count());
            state.PauseTiming();
        }
        // The timer has to be running again at the end of a round, because the next round begins
        // by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::min<int64_t>(state.range(0), kMaxListValues));
}

void BM_CategoryListFormatChanged(benchmark::State& state) {
    StartBenchKernel();
    TBenchDocumentFile file("chart_text_list_format_bench.vld");
    TChart chart(file);
    TValueList numbers;
    Numbers(&numbers, state.range(0));
    chart.list->SetValues(&numbers, 0);
    bool second = false;
    for (auto _ : state) {
        // The list was filled in formatA, so the first round goes to formatB and later rounds
        // alternate. No round sets the format the list already has.
        chart.list->SetPicFormat(second ? chart.formatA : chart.formatB);
        second = !second;
    }
    state.SetItemsProcessed(state.iterations() * chart.list->Count());
}

void BM_CategoryListFilledPeer(benchmark::State& state) {
    // Capped like the chart's list, so that both sides format the same number of values.
    const int64_t n = std::min<int64_t>(state.range(0), kMaxListValues);
    std::vector<std::string> texts;
    for (auto _ : state) {
        texts.clear();
        // Ample room: the 16000th number, at i = 15999, is 19999.25, which takes 8 characters.
        char buffer[64];
        for (int64_t i = 0; i < n; ++i) {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, NumberAt(i),
                                         std::chars_format::fixed, 2);
            // to_chars writes no terminating null, so the string's end comes from r.ptr.
            texts.emplace_back(buffer, r.ptr);
        }
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_CategoryListFilled)->RangeMultiplier(10)->Range(1000, 100000);
// The sizes stop at the list's limit, since a larger source would add no further parts.
BENCHMARK(BM_CategoryListFirstFill)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(16000);
BENCHMARK(BM_CategoryListFilledPeer)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_CategoryListFormatChanged)->RangeMultiplier(10)->Range(1000, 100000);
