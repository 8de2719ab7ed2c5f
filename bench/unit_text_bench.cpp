// Measurement units: the display text of a value (UIText) and the reading of a typed value
// (UITextToValue, through the whole text) in lists of 6 and 60 units, the value in the list's
// last unit (the reader tries the units in list order). The peer formats with snprintf over a
// table of factors and reads by a linear search of the abbreviations.
#include "components/styles/unit_list.h"
#include "core/kernel/class_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

void StartOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        return true;
    }();
    (void)started;
}

// A unit list of n units heading a cluster of a memory container: half simple units on the
// internal unit, every third compound with the first unit as its sub-unit.
struct TUnits {
    TEnglishProgramResources resources;
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    RClusterItem cluster;
    CUnitList* list = nullptr;

    explicit TUnits(int n) {
        StartOnce();
        container->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x756E6974, 1);
        list = new CUnitList(placeholder);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        for (int i = 1; i <= n; ++i) {
            const std::string name = "Unit " + std::to_string(i);
            const std::u16string abbreviation = CStr(("u" + std::to_string(i)).c_str()).ToUTF16();
            const bool compound = i > 1 && i % 3 == 0;
            list->AddUnit(CStr(name.c_str()), abbreviation, 1 + i, 1, 0, compound, compound ? 1 : 0,
                          2);
        }
    }
    // The document lets its lists go while their container still holds their records.
    ~TUnits() {
        cluster = RClusterItem();
        document->Release();
        container->Release();
    }
};

void BM_UnitText(benchmark::State& state) {
    TUnits units(static_cast<int>(state.range(0)));
    const int32_t last = static_cast<int32_t>(state.range(0));
    CStr text;
    double value = 12.5;
    for (auto _ : state) {
        units.list->UIText(last, value, 0, &text);
        value += 0.25;
        benchmark::DoNotOptimize(text.ByteLength());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitText)->Arg(6)->Arg(60);

void BM_UnitTextToValue(benchmark::State& state) {
    TUnits units(static_cast<int>(state.range(0)));
    const int32_t last = static_cast<int32_t>(state.range(0));
    CStr shown;
    units.list->UIText(last, 1234.5, 0, &shown);
    const std::u16string text = shown.ToUTF16();
    double points = 0;
    for (auto _ : state) {
        if (!units.list->TextToPoints(text, &points)) state.SkipWithError("no unit read");
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitTextToValue)->Arg(6)->Arg(60);

// The peer: a table of factors and abbreviations in plain C++.
struct TPlainUnit {
    double factor;
    std::string abbreviation;
};
std::vector<TPlainUnit> PlainUnits(int n) {
    std::vector<TPlainUnit> units;
    for (int i = 1; i <= n; ++i)
        units.push_back({1.0 + i, "u" + std::to_string(i)});
    return units;
}

void BM_PlainUnitText(benchmark::State& state) {
    const std::vector<TPlainUnit> units = PlainUnits(static_cast<int>(state.range(0)));
    const TPlainUnit& unit = units.back();
    char buffer[64];
    double value = 12.5;
    for (auto _ : state) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.2f %s", value / unit.factor,
                                    unit.abbreviation.c_str());
        value += 0.25;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainUnitText)->Arg(6)->Arg(60);

void BM_PlainUnitTextToValue(benchmark::State& state) {
    const std::vector<TPlainUnit> units = PlainUnits(static_cast<int>(state.range(0)));
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", 1234.5 / units.back().factor,
                  units.back().abbreviation.c_str());
    double points = 0;
    for (auto _ : state) {
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        while (*end == ' ')
            ++end;
        for (const TPlainUnit& unit : units)
            if (strcasecmp(end, unit.abbreviation.c_str()) == 0) {
                points = number * unit.factor;
                break;
            }
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainUnitTextToValue)->Arg(6)->Arg(60);

} // namespace
