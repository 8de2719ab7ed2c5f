// Components made in a new product document (10^3 and 10^4, each in a cluster of its own, with
// its default name), a name looked up among 10^4 components, and the type list of 10^4
// components made anew. Beside them the peer: plain C++ objects with the same names in a
// vector and a hash map of the names, and a hash map from class to type.
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"
#include "bench/bench_document.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kBenchDocumentCluster = 0x6D042;
constexpr uint32_t kBenchComponentClass = 0x7E63842;

class CBenchComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t maker = RegisterMaker(sClass.tag, &Make);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
        gClassList->RegisterClass(&sClass, 0, sizeof(CBenchComponent), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    CBenchComponent(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, 0, index) {}
    CBenchComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override {
        const std::string name = "Part " + std::to_string(ComponentIndex());
        return new CStr(name.c_str());
    }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CBenchComponent(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CBenchComponent(item, size);
    }
};
TClass CBenchComponent::sClass(kBenchComponentClass, kCMivoComponentClassTag, 1,
                               &CBenchComponent::RegisterClass);

struct TBenchDocument : TBenchDocumentFile {
    TBenchDocument() : TBenchDocumentFile("components.vld", kBenchDocumentCluster) {}
    CComponentList* List() const { return static_cast<CComponentList*>(document->ComponentList()); }
    void Fill(int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            List()->CreateComponent(document, kBenchComponentClass, 0, nullptr, nullptr, nullptr);
    }
};

struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

void BM_CreateComponent(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    for (auto _ : state) {
        TBenchDocument d;
        d.Fill(state.range(0));
        benchmark::DoNotOptimize(d.List()->Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateComponent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: objects with their names and flag words, entered by name.
struct TPeerComponent {
    std::string name;
    uint16_t flags = 0x0008;
};
void BM_CreateComponentPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<TPeerComponent>> all;
        std::unordered_map<std::string, size_t> byName;
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto c = std::make_unique<TPeerComponent>();
            c->name = "Part " + std::to_string(i + 1);
            byName.emplace(c->name, all.size());
            all.push_back(std::move(c));
        }
        benchmark::DoNotOptimize(byName.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateComponentPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int64_t kLookupComponents = 10000;

void BM_LookupByName(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    TBenchDocument d;
    d.Fill(kLookupComponents);
    std::vector<CStr> names;
    for (int64_t i = 1; i <= kLookupComponents; i += 97)
        names.emplace_back(("PART " + std::to_string(i)).c_str()); // case aside
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.List()->LookupByName(names[next]));
        next = (next + 1) % names.size();
    }
}
BENCHMARK(BM_LookupByName);

void BM_LookupByNamePeer(benchmark::State& state) {
    std::unordered_map<std::string, size_t> byName;
    for (int64_t i = 1; i <= kLookupComponents; ++i) {
        std::string lower = "part " + std::to_string(i);
        byName.emplace(lower, static_cast<size_t>(i));
    }
    std::vector<std::string> names;
    for (int64_t i = 1; i <= kLookupComponents; i += 97)
        names.push_back("PART " + std::to_string(i));
    size_t next = 0;
    for (auto _ : state) {
        std::string key = names[next];
        for (char& ch : key)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto it = byName.find(key);
        benchmark::DoNotOptimize(it == byName.end() ? 0 : it->second);
        next = (next + 1) % names.size();
    }
}
BENCHMARK(BM_LookupByNamePeer);

int32_t BenchTypeOf(uint32_t classTag) {
    return classTag == kBenchComponentClass ? 5 : 0;
}

void BM_TypeList(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    const TComponentTypeCalls before = SetComponentTypeCalls({&BenchTypeOf, nullptr});
    {
        TBenchDocument d;
        d.Fill(kLookupComponents);
        for (auto _ : state) {
            d.List()->ComponentTypesChanged();
            benchmark::DoNotOptimize(d.List()->ComponentType(kLookupComponents));
        }
    }
    SetComponentTypeCalls(before);
    state.SetItemsProcessed(state.iterations() * kLookupComponents);
}
BENCHMARK(BM_TypeList)->Unit(benchmark::kMillisecond);

void BM_TypeListPeer(benchmark::State& state) {
    const std::vector<uint32_t> classes(static_cast<size_t>(kLookupComponents),
                                        kBenchComponentClass);
    const std::unordered_map<uint32_t, int32_t> types = {{kBenchComponentClass, 5}};
    for (auto _ : state) {
        std::vector<int32_t> list;
        list.reserve(classes.size());
        for (const uint32_t c : classes) {
            const auto it = types.find(c);
            list.push_back(it == types.end() ? 0 : it->second);
        }
        benchmark::DoNotOptimize(list.back());
    }
    state.SetItemsProcessed(state.iterations() * kLookupComponents);
}
BENCHMARK(BM_TypeListPeer)->Unit(benchmark::kMillisecond);

} // namespace
