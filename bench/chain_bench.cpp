// Text-flow chains: a walk in flow order over chains of 10^2, 10^3 and 10^4 elements (a line
// with a sideways branch of two elements after every tenth), elements per second; and 10^3
// containers of one host linked one by one behind the last element. Beside them the peers: the
// same tree as plain C++ records walked with a vector as the branch stack, and links appended
// to a vector of plain records.
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "layout/chains/pipeline.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kBenchClusterType = 0x63686E62;

struct TStarted {
    // The benchmarks declare this before their TPlace, so the shutdown in the destructor comes
    // after the chain and host are gone.
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// A host of containers: each container shows what is installed last and is 100 by 200 points.
class CBenchFrames : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CBenchFrames), nullptr);
        Handle(kMsgInstallTenant, &InstallTenant);
        Handle(kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    explicit CBenchFrames(const CObject* owner) : CMivoComponent(owner, nullptr, kCompFixed, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }

private:
    static void Handle(uint32_t tag, uintptr_t (*handler)(CObject*, TMessage*)) {
        RegisterMessageMethod(&sClass, tag, handler);
    }
    // Gives null when the message lacks the element. The address lies inside the value and is used
    // after the TempRef here has ended, so it is good only while the message keeps that value.
    static TAddress* AddressIn(TMessage* message, uint32_t key) {
        TempRef<TValue> value(message->LookupElement(key));
        return value ? TAddress::TargetOf(value.Get()) : nullptr;
    }
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        TempRef<TValue> target(message->LookupElement(kElemContTarget));
        TAddress* out = AddressIn(message, kElemContTenantAddress);
        // The tenant's address is this host plus the part code of the target's token, so a token
        // made for part 0x40000001 is answered with that same part. A missing token or part code
        // gives part 0.
        const auto* token = static_cast<const TToken*>(target.Get());
        const TValue* part = token ? token->PartCode() : nullptr;
        if (out) *out = TAddress(self, part ? static_cast<uint32_t>(part->payload) : 0);
        return 0;
    }
    static uintptr_t GetExtend(CObject*, TMessage* message) {
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        // The payload is a pointer to the caller's point, filled in 1/65536 units: 0x640000 is 100
        // and 0xC80000 is 200.
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = TPoint(0x640000, 0xC80000);
        return 0;
    }
};
TClass CBenchFrames::sClass(0x7E73842, kCMivoComponentClassTag, 1, &CBenchFrames::RegisterClass);

// A chain and a host, each heading a cluster of one memory store.
struct TPlace {
    CMemoryClusterStore* store = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    RClusterItem chainCluster;
    RClusterItem hostCluster;
    CPipeline* chain = nullptr;
    CBenchFrames* host = nullptr;

    TPlace() {
        store->SetDocument(document);
        CObject* placeholder = nullptr;
        chainCluster = RClusterItem(store, &placeholder, kBenchClusterType, 1);
        chain = new CPipeline(placeholder, 0);
        chainCluster.SetClusterHead(chain, &placeholder);
        // The cluster keeps the chain from here on; chain and host are plain pointers, valid as
        // long as their cluster items hold on.
        chain->Release();
        hostCluster = RClusterItem(store, &placeholder, kBenchClusterType, 1);
        host = new CBenchFrames(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        host->Release();
    }
    ~TPlace() {
        // Member destructors run after this body, so the items are emptied by hand before the
        // store and document are released.
        chainCluster = RClusterItem();
        hostCluster = RClusterItem();
        store->Release();
        document->Release();
    }
};

// The tree of the walk: a line of n elements, after every tenth a sideways branch of two.
struct TLinks {
    int16_t next = 0;
    int16_t hori = 0;
    int16_t prev = 0;
};
std::vector<TLinks> Tree(int32_t n) {
    // Slot 0 stays unused, because a link of 0 means no element.
    std::vector<TLinks> links(static_cast<size_t>(n) + 1);
    int16_t line = 0;
    int32_t made = 0;
    auto add = [&](int16_t prev, bool sideways) {
        // Element numbers are 16 bits wide like the links, so n may not exceed 32767.
        const auto i = static_cast<int16_t>(++made);
        links[static_cast<size_t>(i)].prev = prev;
        if (prev)
            (sideways ? links[static_cast<size_t>(prev)].hori
                      : links[static_cast<size_t>(prev)].next) = i;
        return i;
    };
    while (made < n) {
        line = add(line, false);
        // The inner call hangs an element sideways on the line and the outer one continues it,
        // while line itself stays put. After element 10 come 11 as its hori and 12 as the next of
        // 11; 13 then follows 10. The second test keeps the total at exactly n, so with n = 100
        // element 100 gets no branch and there are nine.
        if (made % 10 == 0 && made + 2 <= n) add(add(line, true), false);
    }
    return links;
}

void BM_ChainWalk(benchmark::State& state) {
    TStarted started;
    TPlace place;
    const auto n = static_cast<int32_t>(state.range(0));
    const std::vector<TLinks> tree = Tree(n);
    // The links name elements by number, some not inserted yet, as element 10 already points to
    // 11. Inserting in ascending order is what makes those numbers come true.
    for (int32_t i = 1; i <= n; ++i) {
        TPipeElement e;
        e.next = tree[static_cast<size_t>(i)].next;
        e.hori = tree[static_cast<size_t>(i)].hori;
        e.prev = tree[static_cast<size_t>(i)].prev;
        place.chain->InsertElement(TAddress(), e);
    }
    place.chain->SetHead(1);
    for (auto _ : state) {
        TPipelineIter it(place.chain);
        TPipeElement e;
        int32_t visited = 0;
        while (it.PlusPlus(&e))
            ++visited;
        // A walk that stopped early would still be credited with n elements, so a wrong count is
        // reported as an error.
        if (visited != n) state.SkipWithError("the walk missed elements");
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChainWalk)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ChainWalkPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::vector<TLinks> tree = Tree(n);
    std::vector<int16_t> branches;
    for (auto _ : state) {
        int32_t visited = 0;
        int16_t at = 1;
        while (at > 0) {
            ++visited;
            const TLinks& l = tree[static_cast<size_t>(at)];
            if (l.hori > 0) branches.push_back(l.hori);
            at = l.next;
            // At the end of a line the latest branch put aside is taken up. With n = 100 the walk
            // covers the 82 elements of the main line first, then nine branches of two from the
            // last to the first. The stack is empty again when a pass ends, so it can be shared
            // between passes.
            if (at <= 0 && !branches.empty()) {
                at = branches.back();
                branches.pop_back();
            }
        }
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChainWalkPeer)->Arg(100)->Arg(1000)->Arg(10000);

void BM_LinkContainers(benchmark::State& state) {
    TStarted started;
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            // This block closes while timing is paused, so tearing down the place and tokens is
            // not counted.
            TPlace place;
            std::vector<TToken> frames(static_cast<size_t>(n));
            // Each frame gets a part code of its own, counting up from 0x40000001, so the host's
            // containers can be told apart.
            for (int32_t i = 0; i < n; ++i)
                TAddress(place.host, 0x40000000u | uint32_t(i + 1))
                    .GetAddressToken(&frames[static_cast<size_t>(i)]);
            state.ResumeTiming();
            // Starts with no predecessor. Afterwards the new element is taken to be number i + 1,
            // which relies on the chain being fresh in each pass.
            int16_t last = 0;
            for (int32_t i = 0; i < n; ++i) {
                place.chain->ChangeSuccessor(last, &frames[static_cast<size_t>(i)], false);
                last = static_cast<int16_t>(i + 1);
            }
            state.PauseTiming();
        }
        // The timer has to run again before the pass ends, as the next one begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinkContainers)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LinkContainersPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Slot 0 again means none. The vector starts afresh and grows without a reserve, so its
        // reallocations are part of the measured time.
        std::vector<TLinks> links(1);
        int16_t last = 0;
        for (int32_t i = 0; i < n; ++i) {
            TLinks l;
            l.prev = last;
            links.push_back(l);
            const auto made = static_cast<int16_t>(links.size() - 1);
            // Completes the link in both directions; for three records prev becomes 0, 1, 2 and
            // next 2, 3, 0.
            if (last) links[static_cast<size_t>(last)].next = made;
            last = made;
        }
        benchmark::DoNotOptimize(links.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinkContainersPeer)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
