// The tree of containers above a text walked to the top, for trees 3, 10 and 30 deep (each
// component in a container of the next), and the generic addresses of a component resolved
// among 10^3 and 10^5. Beside them the peers: a plain chain of objects walked through their
// parent pointers, and a vector of objects indexed directly.
#include "components/kernel/cont_tree_iter.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str_list.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tenant_host::CTestHost;

constexpr uint32_t kWalkClusterType = 0x77616C6B;

// Brackets a benchmark with the class list's start and shutdown. It is declared before the TStore,
// so it is destroyed after it, and the store's objects are gone before ShutDown runs.
struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// Components of one memory store, each heading a cluster of its own.
struct TStore {
    CMemoryClusterStore* store = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    std::vector<RClusterItem> clusters;
    // Held by pointer, so a token's address, once given to InstallInContainer, stays the same when
    // the vector grows.
    std::vector<std::unique_ptr<TToken>> tokens;

    TStore() { store->SetDocument(document); }
    // The explicit clears matter: members are destroyed only after this body, so without them the
    // tokens and clusters would outlive the references to the store and document released here.
    ~TStore() {
        tokens.clear();
        clusters.clear();
        store->Release();
        document->Release();
    }
    // Makes a component as the head of a new cluster. The placeholder stands in for it while the
    // cluster and then the component are built, and SetClusterHead puts the real object in its
    // place. The reference from new is then dropped, so the caller gets a borrowed pointer and
    // must not release it.
    CTestHost* Host() {
        CObject* placeholder = nullptr;
        clusters.emplace_back(store, &placeholder, kWalkClusterType, 1);
        auto* made = new CTestHost(placeholder, "level");
        clusters.back().SetClusterHead(made, &placeholder);
        made->Release();
        return made;
    }
};

void BM_ContTreeIter(benchmark::State& state) {
    TStarted started;
    TStore s;
    const auto depth = static_cast<int>(state.range(0));
    std::vector<CTestHost*> levels;
    for (int i = 0; i < depth; ++i)
        levels.push_back(s.Host());
    // Puts each level in the next. At depth 3, level 0 goes into 1 and 1 into 2, which takes two
    // tokens and leaves level 2 as the top.
    for (int i = 0; i + 1 < depth; ++i) {
        s.tokens.push_back(std::make_unique<TToken>(levels[i + 1], nullptr));
        levels[i]->MakeContainers(0)->InstallInContainer(s.tokens.back().get(), 0, nullptr, 0);
    }
    const TToken start(levels[0], nullptr);
    for (auto _ : state) {
        // A walk uses its iterator up, so each iteration builds a new one from the innermost
        // level.
        TContTreeIter it(&start);
        TToken token;
        int visited = 0;
        while (it.UPlusPlus(&token))
            ++visited;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_ContTreeIter)->Arg(3)->Arg(10)->Arg(30);

struct TPlainLevel {
    TPlainLevel* container = nullptr;
};

void BM_ContTreeIterPeer(benchmark::State& state) {
    const auto depth = static_cast<size_t>(state.range(0));
    // Sized once and never grown, so the pointers between elements stay valid. The last level
    // keeps its null container, which ends the walk.
    std::vector<TPlainLevel> levels(depth);
    for (size_t i = 0; i + 1 < depth; ++i)
        levels[i].container = &levels[i + 1];
    for (auto _ : state) {
        int visited = 0;
        for (TPlainLevel* l = &levels[0]; l; l = l->container)
            ++visited;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depth));
}
BENCHMARK(BM_ContTreeIterPeer)->Arg(3)->Arg(10)->Arg(30);

void BM_ResolveGenericAddr(benchmark::State& state) {
    TStarted started;
    TStore s;
    CTestHost* owner = s.Host();
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<CObject*> objects;
    // Sized in advance, since MakeGenericAddr fills each address in place.
    std::vector<TAddress> addresses(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        objects.push_back(new CStrList(owner, 0, 0));
        owner->MakeGenericAddr(&addresses[static_cast<size_t>(i)], objects.back(), nullptr);
    }
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(owner->ResolveGenericAddr(addresses[at]));
        // 7919 is prime and shares no factor with 1000 or 100000, so every address is visited
        // before one repeats, and in scattered order: with 1000 of them, 0, 919, 838, 757.
        at = (at + 7919) % addresses.size();
    }
    // The benchmark releases its own references while the owner, held by the store, is still
    // alive.
    for (CObject* o : objects)
        o->Release();
}
BENCHMARK(BM_ResolveGenericAddr)->Arg(1000)->Arg(100000);

void BM_ResolveGenericAddrPeer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<TPlainLevel>> objects;
    std::vector<uint32_t> parts;
    for (size_t i = 0; i < n; ++i) {
        objects.push_back(std::make_unique<TPlainLevel>());
        // The low 24 bits carry a number counted from 1, so the first object has 1. The largest
        // run, 100000, fits well within them.
        parts.push_back(0x90000000u | static_cast<uint32_t>(i + 1));
    }
    size_t at = 0;
    for (auto _ : state) {
        const uint32_t index = parts[at] & 0x00FFFFFF;
        // The range check turns 0 or a number past the end into null before the step back to a
        // vector index: 1 reads objects[0].
        benchmark::DoNotOptimize(index >= 1 && index <= n ? objects[index - 1].get() : nullptr);
        at = (at + 7919) % parts.size();
    }
}
BENCHMARK(BM_ResolveGenericAddrPeer)->Arg(1000)->Arg(100000);

} // namespace
