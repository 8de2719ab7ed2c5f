// Collection trees of the size of a large settings file (about 1 MB when written): building
// them, deep copying, walking them through a formatter, and dictionary lookups by key.
#include "core/kernel/class_list.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/interface_impl.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace Sorvex;

namespace {

struct Registry {
    Registry() { CClassList::FirstStart(); }
    ~Registry() { CClassList::ShutDown(); }
};

// Counts the calls; writes nothing.
class XCountingFormatter final : public XBase<TInterfaceList<ICollectionFormatter>> {
public:
    bool SetContainer(IVLUnknown*) override { return false; }
    int32_t FormatKind() override { return 0; }
    bool IsModified() override { return false; }
    void WriteTo(TStream*) override {}
    void WriteObject(IVLUnknown* object) override {
        TempRef<ICollectionSerialize> s(object, IID_ICollectionSerialize);
        s->Serialize(this);
    }
    void WriteNull() override { ++calls; }
    void WriteBoolean(bool) override { ++calls; }
    void WriteInteger(int32_t) override { ++calls; }
    void WriteNumber(float) override { ++calls; }
    void WriteDate(double, double) override { ++calls; }
    void WriteName(uint32_t) override { ++calls; }
    void WriteText(const CStr*) override { ++calls; }
    void WriteData(const void*, uint32_t) override { ++calls; }
    void BeginArray() override { ++calls; }
    void EndArray() override { ++calls; }
    void BeginDictionary() override { ++calls; }
    void EndDictionary() override { ++calls; }
    void WriteKey(uint32_t) override { ++calls; }
    int64_t calls = 0;
};

constexpr int32_t kRecords = 4000; // about 250 bytes each when written

// An array of records: dictionaries of eight entries of every scalar kind and a text.
void Fill(IMutableArray* root, const CStr* text) {
    for (int32_t i = 0; i < kRecords; ++i) {
        TempRef<IMutableDictionary> record(static_cast<IMutableDictionary*>(
            root->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        record->SetInteger(1, i, false);
        record->SetBoolean(2, (i & 1) != 0, false);
        record->SetNumber(3, static_cast<float>(i) / 3.0f, false);
        record->SetName(4, static_cast<uint32_t>(i % 50), false);
        record->SetDate(5, 7.0e8 + i, kCollectionNoZone, false);
        TempRef<ICollectionTextString> s(static_cast<ICollectionTextString*>(
            record->SetNew(6, kCollectionKindTextString, IID_ICollectionTextString, false)));
        s->SetText(text);
        TempRef<IMutableArray> list(static_cast<IMutableArray*>(
            record->SetNew(7, kCollectionKindArray, IID_IMutableArray, false)));
        for (int32_t k = 0; k < 4; ++k)
            list->AppendInteger(k);
    }
}

struct TTree {
    TTree() {
        text.Attach(new CStr(u"C:\\Users\\Someone\\Documents\\A document name.vor"));
        container.Attach(static_cast<ICollectionContainer*>(
            service->CreateContainer(IID_ICollectionContainer, 0)));
        root.Attach(static_cast<IMutableArray*>(
            container->CreateRoot(kCollectionKindArray, IID_IMutableArray)));
        Fill(root.Get(), text.Get());
    }
    TempRef<ICollectionService> service{AcquireCollectionService()};
    TempRef<CStr> text;
    TempRef<ICollectionContainer> container;
    TempRef<IMutableArray> root;
};

void BM_BuildTree(benchmark::State& state) {
    Registry registry;
    TempRef<CStr> text(new CStr(u"C:\\Users\\Someone\\Documents\\A document name.vor"));
    TempRef<ICollectionService> service(AcquireCollectionService());
    for (auto _ : state) {
        TempRef<IMutableArray> root(static_cast<IMutableArray*>(
            service->CreateObject(kCollectionKindArray, IID_IMutableArray, 0)));
        Fill(root.Get(), text.Get());
    }
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_DeepCopyTree(benchmark::State& state) {
    Registry registry;
    TTree tree;
    for (auto _ : state) {
        TempRef<IMutableArray> copy(static_cast<IMutableArray*>(
            tree.service->CreateObject(kCollectionKindArray, IID_IMutableArray, 0)));
        copy->AppendCopy(tree.root.Get());
    }
}
BENCHMARK(BM_DeepCopyTree)->Unit(benchmark::kMillisecond);

void BM_SerializeTree(benchmark::State& state) {
    Registry registry;
    TTree tree;
    TempRef<ICollectionSerialize> serialize(tree.container.Get(), IID_ICollectionSerialize);
    for (auto _ : state) {
        XCountingFormatter formatter;
        serialize->Serialize(&formatter);
        benchmark::DoNotOptimize(formatter.calls);
    }
}
BENCHMARK(BM_SerializeTree)->Unit(benchmark::kMillisecond);

void BM_DictionaryLookup(benchmark::State& state) {
    Registry registry;
    TempRef<ICollectionService> service(AcquireCollectionService());
    TempRef<IMutableDictionary> dict(static_cast<IMutableDictionary*>(
        service->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
    const auto n = static_cast<uint32_t>(state.range(0));
    for (uint32_t key = 1; key <= n; ++key)
        dict->SetInteger(key, static_cast<int32_t>(key), false);
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dict->GetInteger(1 + (i % n), 0));
        ++i;
    }
}
BENCHMARK(BM_DictionaryLookup)->Arg(16)->Arg(20000);

} // namespace
