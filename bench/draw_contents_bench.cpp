// A drawing's records and references: inserting a record at the front and moving a record from
// the front to the back of 10^3 and 10^4 objects that each have their own reference (every
// reference is rewritten), against a plain vector of records with a vector of the references'
// indexes; and writing and reading back the cluster of a drawing of 10^4 objects, against
// copying the same records into one buffer and back.
#include "bench/draw_bench_support.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster_item.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBenchClusterType = 0x64726177;

void StartOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        return true;
    }();
    (void)started;
}

std::vector<uint8_t> RecordOf(int32_t i) {
    std::vector<uint8_t> r(kDrawObjHeaderBytes + 8);
    TDrawObjHeader h{};
    h.toolInfoIndex = 1;
    h.bounds = BenchGridRect(i);
    std::memcpy(r.data(), &h, sizeof h);
    return r;
}

// A drawing of n objects, each with its own reference, in a cluster of a memory store.
struct TBenchDrawing {
    CMemoryClusterStore* store = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    RClusterItem cluster;
    CDrawContents* contents = nullptr;

    explicit TBenchDrawing(int32_t n) {
        StartOnce();
        store->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, kBenchClusterType, 1);
        contents = new CDrawContents(placeholder, 0);
        cluster.SetClusterHead(contents, &placeholder);
        contents->Release();
        for (int32_t i = 1; i <= n; ++i) {
            const std::vector<uint8_t> r = RecordOf(i);
            contents->InsertBefore(i, r.data(), static_cast<uint32_t>(r.size()));
            contents->CreateObjectDataRef(i, 0);
        }
    }
    ~TBenchDrawing() {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        document->Release();
    }
};

// The plain peer: records in a vector, each reference an index into it.
struct TPlainDrawing {
    std::vector<std::vector<uint8_t>> records;
    std::vector<int32_t> references;
    explicit TPlainDrawing(int32_t n) {
        for (int32_t i = 1; i <= n; ++i) {
            records.push_back(RecordOf(i));
            references.push_back(i);
        }
    }
    void InsertAtFront(const std::vector<uint8_t>& r) {
        for (int32_t& ref : references)
            if (ref >= 1) ++ref;
        records.insert(records.begin(), r);
    }
    void DeleteAtFront() {
        records.erase(records.begin());
        for (int32_t& ref : references)
            ref = ref == 1 ? 0 : ref - 1;
    }
    void Move(int32_t from, int32_t to) {
        std::vector<uint8_t> r = std::move(records[static_cast<size_t>(from - 1)]);
        records.erase(records.begin() + (from - 1));
        records.insert(records.begin() + (to - 1), std::move(r));
        for (int32_t& ref : references) {
            if (ref == from)
                ref = to;
            else if (ref > from && ref <= to)
                --ref;
        }
    }
};

// ---- InsertBefore at 1: every reference moves up (the inserted object deleted again) ----

void BM_InsertBeforeAtOne(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TBenchDrawing drawing(n);
    const std::vector<uint8_t> r = RecordOf(0);
    for (auto _ : state) {
        drawing.contents->InsertBefore(1, r.data(), static_cast<uint32_t>(r.size()));
        drawing.contents->DeleteAt(1);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertBeforeAtOne)->Arg(1000)->Arg(10000);

void BM_InsertBeforeAtOnePlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TPlainDrawing drawing(n);
    const std::vector<uint8_t> r = RecordOf(0);
    for (auto _ : state) {
        drawing.InsertAtFront(r);
        drawing.DeleteAtFront();
    }
    benchmark::DoNotOptimize(drawing.references.data());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertBeforeAtOnePlainPeer)->Arg(1000)->Arg(10000);

// ---- MovePrimitive from the front to the back: every reference is rewritten ----

void BM_MovePrimitive(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TBenchDrawing drawing(n);
    for (auto _ : state)
        drawing.contents->MovePrimitive(1, n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MovePrimitive)->Arg(1000)->Arg(10000);

void BM_MovePrimitivePlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TPlainDrawing drawing(n);
    for (auto _ : state)
        drawing.Move(1, n);
    benchmark::DoNotOptimize(drawing.references.data());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MovePrimitivePlainPeer)->Arg(1000)->Arg(10000);

// ---- save and reload of 10^4 objects ----

void BM_SaveAndReload(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TBenchDrawing drawing(n);
    int64_t count = 0;
    for (auto _ : state) {
        drawing.cluster.ClusterHead()->IncDirty();
        gClassList->FlattenCluster(&drawing.cluster);
        drawing.cluster.DisposeClusterObjects();
        auto* back = static_cast<CDrawContents*>(*drawing.cluster);
        count += back->Count();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SaveAndReload)->Arg(10000);

void BM_SaveAndReloadPlainPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TPlainDrawing drawing(n);
    int64_t count = 0;
    for (auto _ : state) {
        std::vector<uint8_t> buffer;
        for (const std::vector<uint8_t>& r : drawing.records) {
            const auto size = static_cast<uint32_t>(r.size());
            const auto* s = reinterpret_cast<const uint8_t*>(&size);
            buffer.insert(buffer.end(), s, s + 4);
            buffer.insert(buffer.end(), r.begin(), r.end());
        }
        std::vector<std::vector<uint8_t>> back;
        for (size_t at = 0; at + 4 <= buffer.size();) {
            uint32_t size;
            std::memcpy(&size, buffer.data() + at, 4);
            at += 4;
            back.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                              buffer.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        count += static_cast<int64_t>(back.size());
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SaveAndReloadPlainPeer)->Arg(10000);

} // namespace
