// A document's user-defined names built up name by name, as a document with many named parts
// is read: one item with n names of one name list, and n items with a name each; beside a plain
// C++ peer that keeps the same entries with the standard library alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/bench_kernel.h"
#include "core/kernel/object.h"
#include "storage/documents/mivo_document.h"

namespace {

std::vector<std::u16string> Names(int n) {
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string text = "Range " + std::to_string(i);
        names.emplace_back(text.begin(), text.end());
    }
    return names;
}

// Every name once, then every name again (met twice, it is carried once).
void BM_ListedNamesOfOneItem(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<std::u16string> names = Names(static_cast<int>(state.range(0)));
    auto* item = new CObject;
    const auto* source = reinterpret_cast<const CList*>(&names); // a key only, never read
    for (auto _ : state) {
        CUserNameList list;
        for (int pass = 0; pass < 2; ++pass)
            for (const std::u16string& name : names)
                list.AddListedName(item, source, name);
        if (list.Names(0).size() != names.size()) state.SkipWithError("names lost or doubled");
        benchmark::DoNotOptimize(list.Count());
    }
    item->Release();
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_ListedNamesOfOneItem)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListedNamesOfManyItems(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<std::u16string> names = Names(static_cast<int>(state.range(0)));
    std::vector<CObject*> items;
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back(new CObject);
    const auto* source = reinterpret_cast<const CList*>(&names);
    for (auto _ : state) {
        CUserNameList list;
        for (size_t i = 0; i < names.size(); ++i)
            list.AddListedName(items[i], source, names[i]);
        if (list.Count() != static_cast<int32_t>(names.size())) state.SkipWithError("entries lost");
        benchmark::DoNotOptimize(list.Count());
    }
    for (CObject* item : items)
        item->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListedNamesOfManyItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: entries in a vector, found by item through a hash map, their names told apart by
// a hash set; items are plain integers.
struct TPeerList {
    struct TEntry {
        uintptr_t item;
        std::vector<std::u16string> names;
    };
    std::vector<TEntry> entries;
    std::unordered_map<uintptr_t, size_t> first;
    std::unordered_set<std::u16string> seen; // one item's names only: enough for the peer
    void Add(uintptr_t item, const std::u16string& name) {
        auto [at, made] = first.try_emplace(item, entries.size());
        if (made) entries.push_back({item, {}});
        if (seen.insert(name).second) entries[at->second].names.push_back(name);
    }
};

void BM_ListedNamesOfOneItemPeer(benchmark::State& state) {
    const std::vector<std::u16string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPeerList list;
        for (int pass = 0; pass < 2; ++pass)
            for (const std::u16string& name : names)
                list.Add(1, name);
        benchmark::DoNotOptimize(list.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_ListedNamesOfOneItemPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListedNamesOfManyItemsPeer(benchmark::State& state) {
    const std::vector<std::u16string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPeerList list;
        for (size_t i = 0; i < names.size(); ++i)
            list.Add(i + 1, names[i]);
        benchmark::DoNotOptimize(list.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListedNamesOfManyItemsPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
