// The clone table of one copy: a document's clone operation records each piece it copies with
// its clone (CMivoDocument::AddClone), n pieces in one operation, then the operation ends and
// the table goes. Each add first looks for the same pair among the source's entries so far. The
// peer is a plain vector of the same entries with a hash map from each source to its places,
// looked through the same way and grown by push_back: what the table itself costs beyond that.
#include "bench/bench_kernel.h"
#include "core/kernel/object.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

// n sources and n clones, made once for all runs.
struct TPieces {
    explicit TPieces(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            sources.push_back(new CObject(nullptr));
            clones.push_back(new CObject(nullptr));
        }
    }
    ~TPieces() {
        for (CObject* o : sources)
            o->Release();
        for (CObject* o : clones)
            o->Release();
    }
    std::vector<CObject*> sources;
    std::vector<CObject*> clones;
};

void BM_AddClonesOfOneCopy(benchmark::State& state) {
    StartBenchKernel();
    const int64_t n = state.range(0);
    TPieces pieces(n);
    auto* document = new CMivoDocument;
    for (auto _ : state) {
        document->CloneControl(0, CMivoDocument::kCloneKindCopy, nullptr);
        for (int64_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(document->AddClone(pieces.sources[size_t(i)], nullptr,
                                                        pieces.clones[size_t(i)], nullptr));
        // Ended without its passes: the table is let go.
        document->CloneControl(2, CMivoDocument::kCloneKindCopy, nullptr);
    }
    document->Release();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddClonesOfOneCopy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the same entries, the same look for a pair, push_back, references counted.
void BM_AddClonesOfOneCopyPeer(benchmark::State& state) {
    StartBenchKernel();
    const int64_t n = state.range(0);
    TPieces pieces(n);
    struct TEntry {
        CObject* source;
        void* element;
        CObject* clone;
        void* cloneElement;
    };
    for (auto _ : state) {
        std::vector<TEntry> table;
        std::unordered_map<CObject*, std::vector<uint32_t>> bySource;
        for (int64_t i = 0; i < n; ++i) {
            CObject* source = pieces.sources[size_t(i)];
            CObject* clone = pieces.clones[size_t(i)];
            std::vector<uint32_t>& places = bySource[source];
            size_t at = table.size();
            for (const uint32_t place : places)
                if (table[place].clone == clone && !table[place].element &&
                    !table[place].cloneElement)
                    at = place;
            if (at == table.size()) {
                places.push_back(static_cast<uint32_t>(table.size()));
                table.push_back({source, nullptr, clone, nullptr});
                source->AddRef();
                clone->AddRef();
            }
            benchmark::DoNotOptimize(at);
        }
        for (const TEntry& e : table) {
            e.source->Release();
            e.clone->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddClonesOfOneCopyPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
