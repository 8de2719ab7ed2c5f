// Interface lookups in aggregates and the service registry: a remembered answer is a map
// lookup; a resolution asks every member once.
#include "core/services/aggregate.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times interface lookups in an aggregate of four members and in a service registry. The number N
// ties together an interface, its identifier and the member that offers it: N = 4 gives an
// identifier starting with 0xBE4C0004 and ending in byte 4. MakeAggregate builds the same
// aggregate for both aggregate benchmarks, which differ only in whether the remembered answers are
// dropped before each lookup.
template <int N>
struct TBenchId {
    static constexpr TGUID kId = {0xBE4C0000u + N, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, N}};
};

// A member offering one interface of its own.
template <int N>
class IBench : public IVLUnknown {
public:
    virtual int32_t Value() = 0;

protected:
    // Protected, so nobody can delete a member through the interface; its lifetime goes through
    // Release.
    ~IBench() = default;
};
// Overloading on the tag type lets N be deduced, so one template supplies the identifier for every
// IBench.
template <int N>
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBench<N>>) {
    return TBenchId<N>::kId;
}
template <int N>
class XBenchMember final : public Sorvex::XAggregatable<Sorvex::TInterfaceList<IBench<N>>> {
public:
    explicit XBenchMember(IVLUnknown* outer)
        : Sorvex::XAggregatable<Sorvex::TInterfaceList<IBench<N>>>(outer) {}
    int32_t Value() override { return N; }
};

template <int N>
void AddMember(Sorvex::XAggregate* aggregate) {
    auto* member = new XBenchMember<N>(aggregate->Unknown());
    aggregate->AddMember(member->InnerUnknown());
    aggregate->Release();
}

Sorvex::XAggregate* MakeAggregate() {
    auto* aggregate = new Sorvex::XAggregate();
    AddMember<1>(aggregate);
    AddMember<2>(aggregate);
    AddMember<3>(aggregate);
    AddMember<4>(aggregate);
    return aggregate;
}

// Only the first iteration has to resolve the interface; the later ones find the remembered
// answer. The result is used without a null test, which relies on MakeAggregate having added
// member 4.
void BM_AggregateRememberedLookup(benchmark::State& state) {
    Sorvex::XAggregate* aggregate = MakeAggregate();
    for (auto _ : state) {
        IVLUnknown* found = aggregate->AcquireInterface(TBenchId<4>::kId);
        found->Release();
    }
    aggregate->Release();
}
BENCHMARK(BM_AggregateRememberedLookup);

void BM_AggregateResolution(benchmark::State& state) {
    Sorvex::XAggregate* aggregate = MakeAggregate();
    for (auto _ : state) {
        // Dropping the answers makes each lookup resolve anew; the cost of forgetting is part of
        // the measured time.
        aggregate->ForgetInterface(nullptr, false);
        IVLUnknown* found = aggregate->AcquireInterface(TBenchId<4>::kId);
        found->Release();
    }
    aggregate->Release();
}
BENCHMARK(BM_AggregateResolution);

void BM_RegisteredServiceLookup(benchmark::State& state) {
    ISorvexServiceRegistry* registry = MakeServiceRegistry();
    // No outer object here: the provider stands alone instead of belonging to an aggregate.
    auto* provider = new XBenchMember<1>(nullptr);
    registry->RegisterService(TBenchId<1>::kId, static_cast<IBench<1>*>(provider));
    // Gives up the creation reference, so from here on the provider lives by the registry's hold.
    provider->Release();
    for (auto _ : state) {
        IVLUnknown* found = registry->AcquireService(TBenchId<1>::kId, TBenchId<1>::kId);
        found->Release();
    }
    registry->Release();
}
BENCHMARK(BM_RegisteredServiceLookup);

} // namespace
