// CCalculator::CalcInterface, the interface lookup every reference of a formula goes through:
// with cache hits (consecutive references to one object) and misses (references alternating
// between two objects, each asked for its property), beside its plain peer: the property
// request that a miss makes, a virtual call and a value written.
#include "calc/calculator/calc_interface.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <benchmark/benchmark.h>

namespace {

struct Registry {
    Registry() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~Registry() { CClassList::ShutDown(); }
};

// A component that answers its interface.
class CBenchComponent final : public CObject {
public:
    CBenchComponent() : calc(new CCalcInterface(this)) {}
    ~CBenchComponent() override { calc->Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kPropCalcInterface) return kStatusPropertyRefused;
        out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(calc));
        return 0;
    }
    CCalcInterface* calc;
};

void BM_CalcInterfaceHit(benchmark::State& state) {
    Registry registry;
    auto* a = new CBenchComponent;
    for (auto _ : state)
        benchmark::DoNotOptimize(CCalculator::CalcInterface(a));
    a->Release();
}

void BM_CalcInterfaceMiss(benchmark::State& state) {
    Registry registry;
    auto* a = new CBenchComponent;
    auto* b = new CBenchComponent;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CCalculator::CalcInterface(a));
        benchmark::DoNotOptimize(CCalculator::CalcInterface(b));
    }
    state.SetItemsProcessed(state.iterations() * 2);
    b->Release();
    a->Release();
}

// The plain peer: the property request alone, every time.
void BM_PropertyRequestPeer(benchmark::State& state) {
    Registry registry;
    auto* a = new CBenchComponent;
    for (auto _ : state) {
        TValue answer;
        a->GetProperty(kPropCalcInterface, &answer, nullptr, false);
        benchmark::DoNotOptimize(answer.payload);
    }
    a->Release();
}

} // namespace

BENCHMARK(BM_CalcInterfaceHit);
BENCHMARK(BM_CalcInterfaceMiss);
BENCHMARK(BM_PropertyRequestPeer);
BENCHMARK_MAIN();
