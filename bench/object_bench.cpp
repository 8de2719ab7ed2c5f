// The object root's hot paths: counting, class tests, notifying observers.
#include "core/kernel/class_list.h"
#include "core/kernel/object.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Reference counting, a missed class test and change notices are timed on plain CObjects. Registry
// ties the class list's start and shut-down to a scope: a benchmark that needs it declares one
// first, so its objects are released before the list is shut down.
struct Registry {
    Registry() { CClassList::FirstStart(); }
    ~Registry() { CClassList::ShutDown(); }
};

void BM_AddRefRelease(benchmark::State& state) {
    auto* o = new CObject;
    for (auto _ : state) {
        // The creator's own reference keeps the count above zero, so the loop never destroys the
        // object.
        o->AddRef();
        benchmark::DoNotOptimize(o->Release());
    }
    o->Release();
}
BENCHMARK(BM_AddRefRelease);

void BM_IsAMiss(benchmark::State& state) {
    Registry registry;
    auto* o = new CObject;
    for (auto _ : state)
        benchmark::DoNotOptimize(o->IsA(0x12342));
    o->Release();
}
BENCHMARK(BM_IsAMiss);

void BM_ChangedWithObservers(benchmark::State& state) {
    Registry registry;
    auto* observed = new CObject;
    std::vector<CObject*> observers;
    for (int i = 0; i < state.range(0); ++i) {
        observers.push_back(new CObject);
        observed->AddObserver(observers.back());
    }
    for (auto _ : state)
        observed->Changed(0x1239, false);
    observed->Release();
    for (CObject* o : observers)
        o->Release();
}
BENCHMARK(BM_ChangedWithObservers)->Arg(0)->Arg(1)->Arg(16);

} // namespace
