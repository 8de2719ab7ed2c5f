// A message through an actor with three behaviours and four classes: each behaviour is asked and
// lets it pass, the three derived classes send it on to their base, and the root actor class
// answers. Beside it the peer in plain C++: three virtual calls that decline and a chain of four
// overrides each calling its base.
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/type_registry.h"
#include "runtime/application/actors/actor.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kMsgBench = 0x71074;
uint64_t gAnswered = 0;

class CBenchBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgBench, &Decline); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Decline(CObject*) { return static_cast<uint32_t>(kStatusNotHandled); }
};
TClass CBenchBehavior::sClass(ClassId(0xF0310), kCBehaviorClassTag, 0,
                              &CBenchBehavior::RegisterClass);

class CBenchRoot : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgBench, &Answer); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Answer(CObject*) {
        ++gAnswered;
        return 0;
    }
};
TClass CBenchRoot::sClass(ClassId(0xF0311), kCActorClassTag, 0, &CBenchRoot::RegisterClass);

uintptr_t PassOn(CObject*) {
    return kStatusPassToBase;
}

template <uint32_t kId, uint32_t kBase, class Base>
class CBenchLevel : public Base {
public:
    static TClass sClass;
    static void RegisterClass() { CObject::RegisterMethod(&sClass, kMsgBench, &PassOn); }
    TClass* Class() const override { return &sClass; }
};
template <uint32_t kId, uint32_t kBase, class Base>
TClass CBenchLevel<kId, kBase, Base>::sClass(ClassId(kId), ClassId(kBase), 0,
                                             &CBenchLevel::RegisterClass);

using CBenchOne = CBenchLevel<0xF0312, 0xF0311, CBenchRoot>;
using CBenchTwo = CBenchLevel<0xF0313, 0xF0312, CBenchOne>;
using CBenchThree = CBenchLevel<0xF0314, 0xF0313, CBenchTwo>;

// Runs the body with an actor of four classes carrying three behaviours.
template <class Body>
void WithBenchActor(Body body) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    {
        auto* actor = new CBenchThree;
        CBenchBehavior* behaviors[3];
        for (CBenchBehavior*& b : behaviors) {
            b = new CBenchBehavior;
            b->AddTo(actor);
        }
        body(actor);
        for (CBenchBehavior* b : behaviors) {
            b->Remove();
            b->Release();
        }
        actor->Release();
    }
    benchmark::DoNotOptimize(gAnswered);
    CClassList::ShutDown();
}

// A new message each time, as a poster makes one.
void BM_MessageThroughBehavioursAndClasses(benchmark::State& state) {
    WithBenchActor([&state](CActor* actor) {
        for (auto _ : state) {
            TMessage m(kMsgBench, nullptr);
            benchmark::DoNotOptimize(actor->Message(&m));
        }
    });
}
BENCHMARK(BM_MessageThroughBehavioursAndClasses);

// The same message delivered again: the walk alone.
void BM_MessageWalkOnly(benchmark::State& state) {
    WithBenchActor([&state](CActor* actor) {
        TMessage m(kMsgBench, nullptr);
        for (auto _ : state)
            benchmark::DoNotOptimize(actor->Message(&m));
    });
}
BENCHMARK(BM_MessageWalkOnly);

// The peer.
struct TPeerBehavior {
    virtual ~TPeerBehavior() = default;
    virtual int Handle(int tag) { return tag == int(kMsgBench) ? -1 : -1; }
};
struct TPeerRoot {
    virtual ~TPeerRoot() = default;
    virtual int Handle(int) {
        ++gAnswered;
        return 0;
    }
};
struct TPeerOne : TPeerRoot {
    int Handle(int tag) override { return TPeerRoot::Handle(tag); }
};
struct TPeerTwo : TPeerOne {
    int Handle(int tag) override { return TPeerOne::Handle(tag); }
};
struct TPeerThree : TPeerTwo {
    int Handle(int tag) override { return TPeerTwo::Handle(tag); }
};

int PeerDispatch(TPeerBehavior* const* behaviors, int count, TPeerRoot* actor, int tag) {
    for (int i = 0; i < count; ++i) {
        const int r = behaviors[i]->Handle(tag);
        if (r != -1) return r;
    }
    return actor->Handle(tag);
}

void BM_MessageThroughBehavioursAndClassesPeer(benchmark::State& state) {
    TPeerBehavior b0, b1, b2;
    TPeerBehavior* behaviors[3] = {&b0, &b1, &b2};
    TPeerThree actor;
    TPeerRoot* target = &actor;
    // The compiler must not know the dynamic types: the calls stay virtual.
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(behaviors);
    benchmark::ClobberMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerDispatch(behaviors, 3, target, int(kMsgBench)));
    benchmark::DoNotOptimize(gAnswered);
}
BENCHMARK(BM_MessageThroughBehavioursAndClassesPeer);

} // namespace
