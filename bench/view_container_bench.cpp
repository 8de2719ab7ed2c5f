// A container's sub-view list under changes at random places while three walks are live:
// each step takes a sub-view out at one random place and puts it back at another, in
// containers of 10^3, 10^4 and 10^5 sub-views. Beside it the peer: a plain vector of view
// pointers doing the same removals and insertions (with three positions to keep up to date).
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "ui/views/container.h"
#include "ui/views/view_iterator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

void BM_ContainerChangesUnderLiveWalks(benchmark::State& state) {
    TStarted started;
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto* box = new CContainer;
    std::vector<CView*> views;
    for (int32_t i = 0; i < count; ++i) {
        auto* view = new CView;
        box->AddSubView(view, nullptr, 0);
        views.push_back(view);
    }
    TViewIterator* walks[3] = {box->SubViews(0, nullptr),
                               box->SubViews(kSubViewsBackwards, nullptr),
                               box->SubViews(0, box->Index2SubView(count / 2))};
    CView* seen = nullptr;
    for (TViewIterator* walk : walks)
        walk->PlusPlus(&seen);
    std::mt19937 random(42);
    std::uniform_int_distribution<int32_t> place(1, count);
    for (auto _ : state) {
        CView* moved = box->Index2SubView(place(random));
        moved->AddRef();
        box->RemoveSubView(moved, kSubViewNoRedraw);
        box->AddSubView(moved, box->Index2SubView(place(random) - 1), kSubViewNoRedraw);
        moved->Release();
    }
    state.SetItemsProcessed(state.iterations());
    for (TViewIterator* walk : walks)
        walk->Release();
    box->RemoveAllSubViews(false);
    for (CView* view : views)
        view->Release();
    box->Release();
}
BENCHMARK(BM_ContainerChangesUnderLiveWalks)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_PlainVectorChanges(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    // The pointers are only moved about, never followed.
    std::vector<CView*> list;
    for (int32_t i = 0; i < count; ++i)
        list.push_back(reinterpret_cast<CView*>(static_cast<uintptr_t>(i + 1) * 64));
    int32_t positions[3] = {1, count - 2, count / 2 + 1};
    std::mt19937 random(42);
    std::uniform_int_distribution<int32_t> place(1, count);
    for (auto _ : state) {
        const int32_t from = place(random) - 1;
        CView* moved = list[static_cast<size_t>(from)];
        list.erase(list.begin() + from);
        for (int32_t& p : positions)
            if (from < p) --p;
        const int32_t to = std::min(place(random) - 1, static_cast<int32_t>(list.size()));
        list.insert(list.begin() + to, moved);
        for (int32_t& p : positions)
            if (to < p) ++p;
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainVectorChanges)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
