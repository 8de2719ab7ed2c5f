// Walking a token list of 10^4 tokens with TTokenIterator, beside its plain peer: a vector of
// {object, part code} records walked directly.
#include "core/kernel/class_list.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/type_registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTokens = 10000;

struct Registry {
    Registry() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~Registry() { CClassList::ShutDown(); }
};

void BM_TokenIterator(benchmark::State& state) {
    Registry registry;
    std::vector<CObject*> objects;
    TToken list;
    for (int i = 0; i < kTokens; ++i) {
        objects.push_back(new CObject);
        list.AddTokenToList(objects.back(), nullptr, true, false);
    }
    const auto flags = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        TTokenIterator each(&list, flags);
        int n = 0;
        for (TToken* t = nullptr; each.PlusPlus(&t);)
            n += **t != nullptr;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kTokens);
    list.Dispose();
    for (CObject* o : objects)
        o->Release();
}
BENCHMARK(BM_TokenIterator)->Arg(kTokenIteratePieces)->Arg(kTokenIterateAsStored);

// The peer: the same records in a vector, each object tested for life as a token's is.
void BM_PlainRecordWalk(benchmark::State& state) {
    Registry registry;
    struct TPlain {
        CObject* object;
        void* partCode;
    };
    std::vector<TPlain> records;
    for (int i = 0; i < kTokens; ++i)
        records.push_back({new CObject, nullptr});
    for (auto _ : state) {
        int n = 0;
        for (const TPlain& r : records)
            n += CObject::TestZombie(r.object) != nullptr && r.partCode == nullptr;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kTokens);
    for (const TPlain& r : records)
        r.object->Release();
}
BENCHMARK(BM_PlainRecordWalk);

} // namespace
