// SetData of 10^4 tokens: each token's object gives a flavour that the target accepts, so every
// call is the objects' own exchange (flavour query, SetDataFromToken message with the mode).
// Beside it its plain peer in this program (BM_SetDataTokensPeer): the same objects asked
// through virtual calls for their flavours and handed to the target by a virtual call.
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translator_registry/translator_registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTokens = 10000;
constexpr uint32_t kFlavorGiven = 0x7E81000;
constexpr uint32_t kFlavorOther = 0x7E82000;

// Gives two flavours; takes data from tokens and counts them.
class CBenchObject : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgSetDataFromToken, &Take);
        AddParameter(&sClass, p, kElemFlavor, kTypeTag, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropGivenFlavors) return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeTag, kFlavorOther, true);
        out->AddToList(kTypeTag, kFlavorGiven, true);
        return 0;
    }
    static uintptr_t Take(CObject* self, uintptr_t flavor) {
        static_cast<CBenchObject*>(self)->taken += flavor == kFlavorGiven;
        return 0;
    }
    int taken = 0;
};
TClass CBenchObject::sClass(ClassId(0xF0780), kCObjectClassTag, 0, &CBenchObject::RegisterClass);

struct TKernel {
    TKernel() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TKernel() { CClassList::ShutDown(); }
};

void BM_SetDataTokens(benchmark::State& state) {
    TKernel kernel;
    auto* registry = new CTranslators(true);
    CTranslators* previous = CTranslators::ReplaceInstance(registry);
    std::vector<CObject*> objects;
    std::vector<TToken> sources(kTokens);
    for (int i = 0; i < kTokens; ++i) {
        objects.push_back(new CBenchObject);
        sources[static_cast<size_t>(i)].SetToken(objects.back(), nullptr);
    }
    auto* target = new CBenchObject;
    TToken targetToken;
    targetToken.SetToken(target, nullptr);
    TValue accepted;
    accepted.AddToList(kTypeTag, kFlavorGiven, true);
    const auto* acceptedList = static_cast<const TValueList*>(&accepted);
    for (auto _ : state) {
        TMessage message(kMsgSetData, nullptr);
        for (const TToken& source : sources)
            targetToken.SetData(&message, &source, kModeDefault, acceptedList, nullptr);
    }
    if (target->taken != kTokens * static_cast<int>(state.iterations()))
        state.SkipWithError("not every token was taken");
    state.SetItemsProcessed(state.iterations() * kTokens);
    for (TToken& t : sources)
        t.Dispose();
    targetToken.Dispose();
    target->Release();
    for (CObject* o : objects)
        o->Release();
    CTranslators::ReplaceInstance(previous);
    registry->Release();
}
BENCHMARK(BM_SetDataTokens)->Unit(benchmark::kMillisecond);

// The peer: sources that list their flavours and a target that takes data with a mode, through
// virtual calls, the flavour chosen by the same rule (the first accepted one given).
class IPlainSource {
public:
    virtual ~IPlainSource() = default;
    virtual std::vector<uint32_t> Flavors() const = 0;
};
class IPlainTarget {
public:
    virtual ~IPlainTarget() = default;
    virtual void Take(const IPlainSource& source, uint32_t flavor, int16_t* mode) = 0;
};
class TPlainSource final : public IPlainSource {
public:
    std::vector<uint32_t> Flavors() const override { return {kFlavorOther, kFlavorGiven}; }
};
class TPlainTarget final : public IPlainTarget {
public:
    void Take(const IPlainSource&, uint32_t flavor, int16_t*) override {
        taken += flavor == kFlavorGiven;
    }
    int taken = 0;
};

void BM_SetDataTokensPeer(benchmark::State& state) {
    std::vector<TPlainSource> sources(kTokens);
    TPlainTarget target;
    const std::vector<uint32_t> accepted{kFlavorGiven};
    for (auto _ : state) {
        for (const TPlainSource& source : sources) {
            const std::vector<uint32_t> given = source.Flavors();
            uint32_t flavor = 0;
            for (const uint32_t a : accepted) {
                for (const uint32_t g : given)
                    if (g == a) flavor = a;
                if (flavor) break;
            }
            int16_t mode = 10;
            if (flavor) target.Take(source, flavor, &mode);
        }
    }
    benchmark::DoNotOptimize(target.taken);
    state.SetItemsProcessed(state.iterations() * kTokens);
}
BENCHMARK(BM_SetDataTokensPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
