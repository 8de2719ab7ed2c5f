// Clusters of many small objects: flattening and reading back, objects per second; the rate
// must hold from 10^4 to 10^6 objects. The peer of flattening is a plain loop doing the same
// walk over heap objects of the same size: each pointer numbered through a hash map, each
// object's fields appended to one growing byte buffer; that of reading back makes the objects
// from such records again. A peer's own rate falls once the objects and the map no longer fit
// in the caches, and so shows what of the fall is the memory's.
#include "core/kernel/class_list.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "storage/testing/memory_cluster_store.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kFamily = 0xF4010;
constexpr uint32_t kPartsFamily = 0xF4011;

// A chain link: two plain fields and the next link.
class CLink : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CLink), &Make);
        gClassList->AddField(c, MakeId(kFamily, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CLink, number));
        gClassList->AddField(c, MakeId(kFamily, 2, TIdKind::kField), kTypeDouble, 0,
                             VL_FIELD_OFFSET(CLink, real));
        gClassList->AddField(c, MakeId(kFamily, 3, TIdKind::kField), kTypeObject | 0x10, 0,
                             VL_FIELD_OFFSET(CLink, next));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CLink(item, size);
    }
    CLink(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CLink(const CObject* parent) : CObject(parent) {}
    ~CLink() override {
        // Released iteratively: a long chain would otherwise recurse once per link.
        CLink* n = next;
        next = nullptr;
        while (n) {
            CLink* following = n->RefCount() == 1 ? n->next : nullptr;
            if (following) n->next = nullptr;
            n->Release();
            n = following;
        }
    }
    int32_t number = 0;
    double real = 0;
    CLink* next = nullptr;
};
TClass CLink::sClass(ClassId(kFamily), kCObjectClassTag, 1, &CLink::RegisterClass);

struct TChain {
    CMemoryClusterStore* container = new CMemoryClusterStore;
    RClusterItem cluster;

    explicit TChain(int64_t n) { Add(&cluster, n); }
    // Another cluster of the container, a chain of n links.
    void Add(RClusterItem* into, int64_t n) {
        CObject* placeholder = nullptr;
        into->New(container, &placeholder, 1, 1);
        auto* head = new CLink(placeholder);
        into->SetClusterHead(head, &placeholder);
        head->Release();
        CLink* last = head;
        for (int64_t i = 1; i < n; ++i) {
            auto* link = new CLink(head);
            link->number = static_cast<int32_t>(i);
            last->next = link;
            last = link;
        }
    }
    ~TChain() {
        cluster = RClusterItem();
        container->Release();
    }
};

// The page faults of the process so far: a walk's tables taken as fresh pages show in them, and
// their zeroing by the system lies outside the program's instructions.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Every benchmark here runs at 10^3 to 10^6 objects.
void ClusterSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// Flattening a cluster again, as every save after the first does. The first flatten is left
// out of the timing: it also enters each object's class in the cluster's dictionary (and counts
// its use), and a run of one iteration (10^6 objects) would time nothing else.
void BM_FlattenCluster(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        TChain chain(state.range(0));
        gClassList->FlattenCluster(&chain.cluster);
        const long faults = MinorFaults();
        for (auto _ : state)
            gClassList->FlattenCluster(&chain.cluster);
        state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                      benchmark::Counter::kAvgIterations);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_FlattenCluster)->Apply(ClusterSizes);

// A save's flattens: the large cluster again, then the document's small ones after it (eight
// of 100 objects, as components' clusters are), as a save writes back every dirty cluster. Its
// peer is the large flatten's alone.
void BM_FlattenClusterAmongSmall(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        TChain chain(state.range(0));
        std::vector<RClusterItem> small(8);
        for (RClusterItem& c : small)
            chain.Add(&c, 100);
        gClassList->FlattenCluster(&chain.cluster);
        for (RClusterItem& c : small)
            gClassList->FlattenCluster(&c);
        const long faults = MinorFaults();
        for (auto _ : state) {
            gClassList->FlattenCluster(&chain.cluster);
            for (RClusterItem& c : small)
                gClassList->FlattenCluster(&c);
        }
        state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                      benchmark::Counter::kAvgIterations);
        small.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_FlattenClusterAmongSmall)->Apply(ClusterSizes);

// The first flatten of objects made in memory: each object's class is entered and counted.
void BM_FlattenClusterFirst(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    for (auto _ : state) {
        state.PauseTiming();
        {
            TChain chain(state.range(0));
            state.ResumeTiming();
            gClassList->FlattenCluster(&chain.cluster);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_FlattenClusterFirst)->Apply(ClusterSizes);

// A plain link as large as a CLink.
struct TPlainLink {
    unsigned char header[sizeof(CLink) - sizeof(int32_t) - sizeof(double) - sizeof(void*)] = {};
    int32_t number = 0;
    double real = 0;
    TPlainLink* next = nullptr;
};

void BM_FlattenClusterPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<TPlainLink*> links;
    links.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        links.push_back(new TPlainLink);
        links.back()->number = static_cast<int32_t>(i);
        if (i > 0) links[static_cast<size_t>(i - 1)]->next = links.back();
    }
    for (auto _ : state) {
        std::unordered_map<const TPlainLink*, uint32_t> indices{{links.front(), 1}};
        std::vector<const TPlainLink*> order{links.front()};
        std::vector<unsigned char> out;
        for (size_t i = 0; i < order.size(); ++i) {
            const TPlainLink* o = order[i];
            uint32_t next = 0;
            if (o->next) {
                auto [at, added] =
                    indices.emplace(o->next, static_cast<uint32_t>(indices.size() + 1));
                if (added) order.push_back(o->next);
                next = at->second;
            }
            unsigned char record[sizeof o->number + sizeof o->real + sizeof next];
            std::memcpy(record, &o->number, sizeof o->number);
            std::memcpy(record + sizeof o->number, &o->real, sizeof o->real);
            std::memcpy(record + sizeof o->number + sizeof o->real, &next, sizeof next);
            out.insert(out.end(), record, record + sizeof record);
        }
        benchmark::DoNotOptimize(out.data());
    }
    for (TPlainLink* l : links)
        delete l;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlattenClusterPeer)->Apply(ClusterSizes);
// The same peer beside the first flatten, so that the ratios name it.
BENCHMARK(BM_FlattenClusterPeer)->Name("BM_FlattenClusterFirstPeer")->Apply(ClusterSizes);

void BM_UnflattenCluster(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        TChain chain(state.range(0));
        gClassList->FlattenCluster(&chain.cluster);
        const long faults = MinorFaults();
        for (auto _ : state) {
            chain.cluster.DisposeClusterObjects();
            benchmark::DoNotOptimize(*chain.cluster);
        }
        state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                      benchmark::Counter::kAvgIterations);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_UnflattenCluster)->Apply(ClusterSizes);

// A head holding its parts through an object list that keeps their references (a text's
// blocks, say): each part a link held by the list alone.
class CPartsHead : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPartsHead), &Make);
        gClassList->AddField(c, MakeId(kPartsFamily, 1, TIdKind::kField), kTypeObject | 0x10, 0,
                             VL_FIELD_OFFSET(CPartsHead, parts));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CPartsHead(item, size);
    }
    CPartsHead(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CPartsHead(const CObject* parent) : CObject(parent) {}
    ~CPartsHead() override {
        if (parts) parts->Release();
    }
    CObject* parts = nullptr;
};
TClass CPartsHead::sClass(ClassId(kPartsFamily), kCObjectClassTag, 1, &CPartsHead::RegisterClass);

// Reading back and letting go of a head, its list and n - 2 parts. A list stores its
// elements as 16-bit object indices of the cluster, so this runs at 10^4 objects only; its
// peer is that of reading a chain back.
void BM_UnflattenPartsCluster(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        auto* container = new CMemoryClusterStore;
        RClusterItem cluster;
        CObject* placeholder = nullptr;
        cluster.New(container, &placeholder, 1, 1);
        auto* head = new CPartsHead(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* parts = new CObjectList(head, 0, -8, true, 0, 0);
        head->parts = parts;
        for (int64_t i = 2; i < state.range(0); ++i) {
            auto* link = new CLink(head);
            link->number = static_cast<int32_t>(i);
            parts->InsertBefore(parts->Count() + 1, link, true);
            link->Release();
        }
        gClassList->FlattenCluster(&cluster);
        for (auto _ : state) {
            cluster.DisposeClusterObjects();
            benchmark::DoNotOptimize(*cluster);
        }
        cluster = RClusterItem();
        container->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_UnflattenPartsCluster)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer of reading back: the plain peer's records (number, real, index of the next) turned
// into heap objects of the same size again, each next pointer set through a table of the
// objects by index, and all of them deleted again, as the benchmark above disposes of its.
void BM_UnflattenClusterPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    constexpr size_t kRecord = sizeof(int32_t) + sizeof(double) + sizeof(uint32_t);
    std::vector<unsigned char> in(static_cast<size_t>(n) * kRecord);
    for (int64_t i = 0; i < n; ++i) {
        const auto number = static_cast<int32_t>(i);
        const double real = 0;
        const auto next = static_cast<uint32_t>(i + 1 < n ? i + 2 : 0);
        unsigned char* at = in.data() + static_cast<size_t>(i) * kRecord;
        std::memcpy(at, &number, sizeof number);
        std::memcpy(at + sizeof number, &real, sizeof real);
        std::memcpy(at + sizeof number + sizeof real, &next, sizeof next);
    }
    for (auto _ : state) {
        std::vector<TPlainLink*> objects(static_cast<size_t>(n));
        std::vector<uint32_t> nexts(static_cast<size_t>(n));
        for (size_t i = 0; i < objects.size(); ++i) {
            const unsigned char* at = in.data() + i * kRecord;
            auto* link = new TPlainLink;
            std::memcpy(&link->number, at, sizeof link->number);
            std::memcpy(&link->real, at + sizeof link->number, sizeof link->real);
            std::memcpy(&nexts[i], at + sizeof link->number + sizeof link->real, sizeof nexts[i]);
            objects[i] = link;
        }
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->next = nexts[i] ? objects[nexts[i] - 1] : nullptr;
        benchmark::DoNotOptimize(objects.data());
        for (TPlainLink* l : objects)
            delete l;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnflattenClusterPeer)->Apply(ClusterSizes);

// A closed document's objects that something outside still holds (a copy on the clipboard):
// a walk over them that holds and lets go of each in turn, as a paste of the copy does. Each
// link's release must stay a decrement while the outside hold keeps them all. The peer holds
// and lets go of each link of a plain counted chain of the same size.
void BM_WalkHeldClosedChain(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        auto* chain = new TChain(state.range(0));
        auto* head = static_cast<CLink*>(chain->cluster.ClusterHead());
        head->AddRef(); // the outside hold
        std::vector<CLink*> links;
        for (CLink* l = head; l; l = l->next)
            links.push_back(l);
        delete chain; // the container closes; the links stay, held through the head
        for (auto _ : state)
            for (CLink* l : links) {
                l->AddRef();
                l->Release();
            }
        head->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CClassList::ShutDown();
}
BENCHMARK(BM_WalkHeldClosedChain)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// Each object held once more and let go, as a plain counted object is.
struct TCountedLink {
    int32_t refCount = 1;
};

void BM_WalkHeldClosedChainPeer(benchmark::State& state) {
    std::vector<TCountedLink*> links;
    for (int64_t i = 0; i < state.range(0); ++i)
        links.push_back(new TCountedLink);
    for (auto _ : state)
        for (TCountedLink* l : links) {
            ++l->refCount;
            benchmark::DoNotOptimize(l->refCount);
            --l->refCount;
            benchmark::DoNotOptimize(l->refCount);
        }
    for (TCountedLink* l : links)
        delete l;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkHeldClosedChainPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
