// Adding and removing dependents on store elements of 10 and 10^4 entries: the newest
// dependent (found at once from the end) and the oldest (the whole element searched and moved
// down). The peer keeps each element as a vector of {held pointer, key} pairs with the same
// search and the same reference counting.
#include "calc/dependency/dependency_store.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/memory_container.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// An element of n dependents of one formula list (parts 1..n), and the store holding it.
struct TFilled {
    CDependencyStore* store = new CDependencyStore(nullptr);
    CMemoryContainer* container = new CMemoryContainer;
    RItem formulas{container->MakeItem(4, 0, nullptr)};
    int32_t index = 0;

    explicit TFilled(int32_t n) {
        for (int32_t k = 1; k <= n; ++k)
            index = store->AddDependent(index, TAddress(formulas.Record(), k), 0);
    }
    ~TFilled() {
        store->Release();
        formulas = RItem();
        container->Release();
    }
};

void BM_AddRemoveNewest(benchmark::State& state) {
    TFilled filled(static_cast<int32_t>(state.range(0)));
    const TAddress formula(filled.formulas.Record(), 0x12345);
    for (auto _ : state) {
        const int32_t index = filled.store->AddDependent(filled.index, formula, 0x8000);
        benchmark::DoNotOptimize(filled.store->RemoveDependent(index, formula, 0x8000));
    }
}
BENCHMARK(BM_AddRemoveNewest)->Arg(10)->Arg(10000);

void BM_AddRemoveOldest(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    TFilled filled(static_cast<int32_t>(n));
    uint32_t oldest = 0;
    for (auto _ : state) {
        // The oldest goes and comes back as the newest: the next one is the oldest then.
        const TAddress first(filled.formulas.Record(), oldest + 1);
        oldest = (oldest + 1) % n;
        filled.store->RemoveDependent(filled.index, first, 0);
        benchmark::DoNotOptimize(filled.store->AddDependent(filled.index, first, 0));
    }
}
BENCHMARK(BM_AddRemoveOldest)->Arg(10)->Arg(10000);

// The peer: one element as a vector.
using TPeerElement = std::vector<std::pair<Sorvex::IItemRecord*, uint32_t>>;

void PeerAdd(TPeerElement& element, Sorvex::IItemRecord* item, uint32_t key) {
    item->AddRef();
    element.emplace_back(item, key);
}

void PeerRemove(TPeerElement& element, Sorvex::IItemRecord* item, uint32_t key) {
    for (size_t k = element.size(); k-- > 0;)
        if (element[k].first == item && element[k].second == key) {
            element.erase(element.begin() + static_cast<ptrdiff_t>(k));
            item->Release();
            return;
        }
}

struct TPeerFilled {
    CMemoryContainer* container = new CMemoryContainer;
    RItem formulas{container->MakeItem(4, 0, nullptr)};
    TPeerElement element;

    explicit TPeerFilled(int32_t n) {
        for (int32_t k = 1; k <= n; ++k)
            PeerAdd(element, formulas.Record(), static_cast<uint32_t>(k));
    }
    ~TPeerFilled() {
        for (auto& e : element)
            e.first->Release();
        formulas = RItem();
        container->Release();
    }
};

void BM_AddRemoveNewestPeer(benchmark::State& state) {
    TPeerFilled filled(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        PeerAdd(filled.element, filled.formulas.Record(), 0x80012345u);
        PeerRemove(filled.element, filled.formulas.Record(), 0x80012345u);
        benchmark::DoNotOptimize(filled.element.data());
    }
}
BENCHMARK(BM_AddRemoveNewestPeer)->Arg(10)->Arg(10000);

void BM_AddRemoveOldestPeer(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    TPeerFilled filled(static_cast<int32_t>(n));
    uint32_t oldest = 0;
    for (auto _ : state) {
        const uint32_t key = oldest + 1;
        oldest = (oldest + 1) % n;
        PeerRemove(filled.element, filled.formulas.Record(), key);
        PeerAdd(filled.element, filled.formulas.Record(), key);
        benchmark::DoNotOptimize(filled.element.data());
    }
}
BENCHMARK(BM_AddRemoveOldestPeer)->Arg(10)->Arg(10000);

} // namespace
