// A product document with 10^3 to 10^5 components (each the head of a cluster of its own, with
// a 32-bit mark) saved into a new file, saved again after one component changed, and reopened
// through the document translator: the file opened, the document read, opened and added, every
// component read through the component list, the document closed. Beside each the peer: the
// same components' class, reference and mark as records of a plain file, written (or the one
// changed record written again), or read back into memory and walked.
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include "bench/bench_temp_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kReopenDocumentClusterType = 0x6D042;
constexpr uint32_t kReopenComponentClassTag = 0x7E53842;
constexpr uint32_t kFieldReopenMark = 0xF3661A;
// Open the document itself (not a new one from a template), and write no notes.
constexpr uint16_t kReopenOptions = 0x20 | 0x10;

// One component of the document, with a mark.
class CReopenBenchComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c =
            gClassList->RegisterClass(&sClass, 0, sizeof(CReopenBenchComponent), &Stored);
        gClassList->AddField(c, kFieldReopenMark, kTypeInt32, 0,
                             VL_FIELD_OFFSET(CReopenBenchComponent, mark));
    }
    TClass* Class() const override { return &sClass; }
    explicit CReopenBenchComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CReopenBenchComponent(const RItem& item, TClassInstanceSize size)
        : CMivoComponent(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CReopenBenchComponent(item, size);
    }
    static CObject* Make(CObject* home, CMivoDocument*) { return new CReopenBenchComponent(home); }
    CStr* CreateDefaultName() override { return nullptr; }
    int32_t mark = 0;
};
TClass CReopenBenchComponent::sClass(kReopenComponentClassTag, kCMivoComponentClassTag, 1,
                                     &CReopenBenchComponent::RegisterClass);

// A new document made as the application makes one, with `count` components flattened into
// its container, not saved yet.
struct TBenchDocument {
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CMivoDocument* document = nullptr;
    int32_t firstOwn = 1; // the index of the first component made here

    TBenchDocument(const std::string& path, int count) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kReopenDocumentClusterType, 1);
        document = new CMivoDocument(placeholder, true);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        document->Initialize(nullptr, nullptr);
        document->Opened(0);
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        firstOwn = list->Count() + 1;
        for (int i = 0; i < count; ++i) {
            RClusterItem made = list->CreateComponent(document, kReopenComponentClassTag);
            static_cast<CReopenBenchComponent*>(*made)->mark = i;
            gClassList->FlattenCluster(&made);
        }
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        document->DocuIncDirty();
    }
    // The document's save: the saving steps and its container written into the file.
    void Save() {
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    }
    // A user's edit of one component: its mark changed, its cluster and the document dirty.
    void ChangeComponent(int32_t index) {
        auto* component = static_cast<CReopenBenchComponent*>(OwnComponent(index));
        component->mark += 1;
        component->IncDirty();
    }
    // A user's deletion of one component, as the program deletes one with nothing to undo it:
    // its cluster deleted (which takes its entry out of the list) and its item with it, so that
    // the next save deletes its object. (Taking the entry out alone left the cluster loaded and
    // its object in the file.)
    void RemoveComponent(int32_t index) {
        static_cast<CMivoComponent*>(OwnComponent(index))->DeleteComp(nullptr, 0);
    }
    // The component at `index` (one up), which must be one of those made here: the document's
    // own components (its colour list first) come before them, of other classes. Any other
    // stops the run.
    CObject* OwnComponent(int32_t index) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        RClusterItem item = list->ComponentItemAt(index);
        CObject* head = item.ClusterHead();
        if (!head || !head->IsA(kReopenComponentClassTag)) {
            std::fprintf(stderr, "component %d is not one of the benchmark's\n", int(index));
            std::abort();
        }
        return head;
    }
    ~TBenchDocument() {
        document->AddRef();
        document->CloseDocument();
        cluster = RClusterItem();
        document->Release();
        container->Release();
    }
    TBenchDocument(const TBenchDocument&) = delete;
    TBenchDocument& operator=(const TBenchDocument&) = delete;
};

void WriteReopenDocument(const std::string& path, int count) {
    TBenchDocument made(path, count);
    made.Save();
}

// The document's close and the last reference's release (its destructor, which lets go of the
// component list and the records it holds): apart, so that a profile can single them out.
[[gnu::noinline]] void CloseAndRelease(CMivoDocument* document) {
    document->CloseDocument();
    document->Release();
}

void SumMark(CObject* component, void* data) {
    if (component->IsA(kReopenComponentClassTag))
        *static_cast<int64_t*>(data) += static_cast<CReopenBenchComponent*>(component)->mark;
}

// Writes a document of state.range(0) components into the file `name`, and in each iteration
// opens it, lets `use` read what it wants of it, and closes it; with `closeOnly` the close
// alone is timed.
void OpenEachIteration(benchmark::State& state, const char* name,
                       void (*use)(CMivoDocument* document, int64_t* sum), bool closeOnly = false) {
    const int count = int(state.range(0));
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    const CComponentList::TKind before = CComponentList::RegisterKind(
        {kReopenComponentClassTag, &CReopenBenchComponent::Make, nullptr, nullptr});
    const std::string path = BenchTempPath(name);
    std::remove(path.c_str());
    WriteReopenDocument(path, count);
    TFileSpec spec;
    spec.SetNativePath(path);
    int64_t sum = 0;
    for (auto _ : state) {
        if (closeOnly) state.PauseTiming();
        CMivoDocument* document = CMivoDocuTranslator::OpenFile(spec, kReopenOptions, nullptr);
        use(document, &sum);
        if (closeOnly) state.ResumeTiming();
        CloseAndRelease(document);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::remove(path.c_str());
    CComponentList::UnregisterKind(kReopenComponentClassTag);
    if (before.classTag) CComponentList::RegisterKind(before);
    CClassList::ShutDown();
}

// Every component read through the component list, its mark summed.
void WalkComponents(CMivoDocument* document, int64_t* marks) {
    static_cast<CComponentList*>(document->ComponentList())
        ->Walk(kReopenComponentClassTag, &SumMark, marks);
}

void BM_DocumentReopen(benchmark::State& state) {
    OpenEachIteration(state, "reopen.vld", &WalkComponents);
}
BENCHMARK(BM_DocumentReopen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The close of the reopen alone: the document opened and every component read untimed, then
// closed (its components, their records and the container let go).
void BM_DocumentClose(benchmark::State& state) {
    OpenEachIteration(state, "close.vld", &WalkComponents, true);
}
BENCHMARK(BM_DocumentClose)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening the same document and closing it with no component asked for (as a document opens
// to show one of its many components): beside the same plain peer, which reads every record.
void BM_DocumentOpenUnread(benchmark::State& state) {
    OpenEachIteration(state, "open_unread.vld", [](CMivoDocument* document, int64_t* entries) {
        *entries += static_cast<CComponentList*>(document->ComponentList())->Count();
    });
}
BENCHMARK(BM_DocumentOpenUnread)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A new document of `count` components (made and flattened outside the timing) saved into its
// new file; `again`: saved once, one component changed and saved again (only that save timed);
// `removed`: one component deleted and saved between the two; `everyHundredth`: every
// hundredth component changed instead of one.
void SaveBench(benchmark::State& state, const char* file, bool again, bool removed = false,
               bool everyHundredth = false) {
    const int count = int(state.range(0));
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    const CComponentList::TKind before = CComponentList::RegisterKind(
        {kReopenComponentClassTag, &CReopenBenchComponent::Make, nullptr, nullptr});
    const std::string path = BenchTempPath(file);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        {
            TBenchDocument made(path, count);
            if (again) {
                made.Save();
                if (removed) {
                    // Saved between: what the deletion let go is written before the timed save.
                    made.RemoveComponent(count / 2 + 1);
                    made.Save();
                }
                if (everyHundredth)
                    for (int i = 0; i < count; i += 100)
                        made.ChangeComponent(made.firstOwn + i);
                else
                    made.ChangeComponent(removed ? count / 2 : count / 2 + 1);
            }
            state.ResumeTiming();
            made.Save();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::remove(path.c_str());
    CComponentList::UnregisterKind(kReopenComponentClassTag);
    if (before.classTag) CComponentList::RegisterKind(before);
    CClassList::ShutDown();
}

// Saving a new document into its new file.
void BM_DocumentSave(benchmark::State& state) {
    SaveBench(state, "save.vld", false);
}
BENCHMARK(BM_DocumentSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Saving again after an edit: the document of `count` components saved once, then one
// component changed and the document saved again onto its file (the second save timed).
void BM_DocumentResave(benchmark::State& state) {
    SaveBench(state, "resave.vld", true);
}
BENCHMARK(BM_DocumentResave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Saving again after an edit of every hundredth component (10, 100 and 1,000 changed).
void BM_DocumentResaveHundredth(benchmark::State& state) {
    SaveBench(state, "resave_hundredth.vld", true, false, true);
}
BENCHMARK(BM_DocumentResaveHundredth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Saving again after a deletion: the document saved once, one component deleted and the
// document saved again (which deletes the component's object), then one component changed and
// the third save timed (beside the same plain peer, one record written in place).
void BM_DocumentResaveAfterDelete(benchmark::State& state) {
    SaveBench(state, "resave_deleted.vld", true, true);
}
BENCHMARK(BM_DocumentResaveAfterDelete)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The peer of saving again: the file of records written and synced untimed, then the one
// changed record written in its place and the file synced.
void BM_PlainResavePeer(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::string path = BenchTempPath("resave_plain.bin");
    std::vector<uint32_t> records(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        records[size_t(i) * 3] = kReopenComponentClassTag;
        records[size_t(i) * 3 + 1] = uint32_t(i + 2);
        records[size_t(i) * 3 + 2] = uint32_t(i);
    }
    const size_t changed = size_t(count / 2) * 3;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t want = ssize_t(records.size() * sizeof(uint32_t));
        if (write(out, records.data(), size_t(want)) != want) state.SkipWithError("write");
        benchmark::DoNotOptimize(fsync(out));
        records[changed + 2] += 1;
        state.ResumeTiming();
        const ssize_t one = ssize_t(3 * sizeof(uint32_t));
        if (pwrite(out, &records[changed], size_t(one), off_t(changed * sizeof(uint32_t))) != one)
            state.SkipWithError("pwrite");
        benchmark::DoNotOptimize(fsync(out));
        close(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainResavePeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer of saving: the same records (class, reference, mark) written into a new plain file,
// made durable with one fsync when `durable` (the goal of saving is this peer's time plus one
// sync). The old file's removal, the new file's making and its close are untimed, as the
// document's are: only the write and its sync are timed.
void PlainSave(benchmark::State& state, const char* name, bool durable) {
    const int count = int(state.range(0));
    const std::string path = BenchTempPath(name);
    std::vector<uint32_t> records(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        records[size_t(i) * 3] = kReopenComponentClassTag;
        records[size_t(i) * 3 + 1] = uint32_t(i + 2);
        records[size_t(i) * 3 + 2] = uint32_t(i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        state.ResumeTiming();
        const ssize_t want = ssize_t(records.size() * sizeof(uint32_t));
        if (write(out, records.data(), size_t(want)) != want) state.SkipWithError("write");
        if (durable) benchmark::DoNotOptimize(fsync(out));
        state.PauseTiming();
        close(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::remove(path.c_str());
}

void BM_PlainSavePeer(benchmark::State& state) {
    PlainSave(state, "save_plain.bin", false);
}
BENCHMARK(BM_PlainSavePeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainSavePeerFsync(benchmark::State& state) {
    PlainSave(state, "save_plain_fsync.bin", true);
}
BENCHMARK(BM_PlainSavePeerFsync)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: each component as a record of class, reference and mark (12 bytes), the file read
// whole and every record walked.
void BM_PlainReopenPeer(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::string path = BenchTempPath("reopen_plain.bin");
    {
        std::vector<uint32_t> records(size_t(count) * 3);
        for (int i = 0; i < count; ++i) {
            records[size_t(i) * 3] = kReopenComponentClassTag;
            records[size_t(i) * 3 + 1] = uint32_t(i + 2);
            records[size_t(i) * 3 + 2] = uint32_t(i);
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(records.data(), sizeof(uint32_t), records.size(), f);
        std::fclose(f);
    }
    int64_t marks = 0;
    for (auto _ : state) {
        std::vector<uint32_t> back(size_t(count) * 3);
        const ssize_t want = ssize_t(back.size() * sizeof(uint32_t));
        const int in = open(path.c_str(), O_RDONLY);
        if (read(in, back.data(), size_t(want)) != want) state.SkipWithError("read");
        close(in);
        for (size_t k = 0; k < back.size(); k += 3)
            if (back[k] == kReopenComponentClassTag) marks += back[k + 2];
    }
    benchmark::DoNotOptimize(marks);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainReopenPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
