// A product document with 10^3 and 10^4 items (behaviours each in a cluster of its own, each
// with a 32-bit mark) saved onto its own file through its saver (written beside the file, then
// put in its place) and read back, its behaviours attached again. Beside it the peer: the same
// marks and item references written in plain C++ to a file beside, synced and renamed over the
// old one, then read back into memory.
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_saver.h"
#include "transfer/tests/translator_fixture.h"

#include "bench/bench_temp_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times a save and reopen of the same item counts twice, once through the document classes and
// once through plain file calls. The document benchmark builds its file once outside the timed
// loop; each pass then opens it, saves it onto itself, closes it, and opens it again to add up the
// marks. TOpenDocument carries container, cluster and document between these steps. The class list
// has to be started and the saver registry installed before a document is made, and both are
// undone after the last one is closed.
constexpr uint32_t kDocumentClusterType = 0x6D042;
constexpr uint32_t kItemClusterType = 0x7E52;
constexpr uint32_t kFieldMark = 0xF3651A;

// One item of the document: a behaviour heading a cluster of its own.
class CBenchItem : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CBenchItem), &Make);
        // The mark is described to the class list by tag, type and offset; the class itself holds
        // no code that reads or writes it.
        gClassList->AddField(c, kFieldMark, kTypeInt32, 0, VL_FIELD_OFFSET(CBenchItem, mark));
    }
    TClass* Class() const override { return &sClass; }
    explicit CBenchItem(const CObject* owner) : CDocuBehavior(owner) {}
    // Reached through Make, for an item built from its stored form; new items use the owner
    // constructor above.
    CBenchItem(const RItem& item, TClassInstanceSize size) : CDocuBehavior(item, size) {}
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CBenchItem(item, size);
    }
    int32_t mark = 0;
};
TClass CBenchItem::sClass(ClassId(0xF3650), kCDocuBehaviorClassTag, 0, &CBenchItem::RegisterClass);

// The saver of format 4.0 as the program's list has it.
CTranslators* SaverRegistry() {
    using namespace TransferTest;
    auto* registry = new CTranslators(true);
    TTranResource savers(kCMivoDocuSaverClassTag);
    std::vector<uint8_t> table;
    Put32(&table, kCMivoDocumentClassTag);
    Put16(&table, 0);
    Put16(&table, 0x400);
    TTranEntry entry(kSaveLookupFlags, u"Document");
    entry.RawDetail(kDetailTargetTypes, table);
    savers.Add(entry);
    // Kept in one vector so that the pointer and the size passed on belong to the same buffer.
    const std::vector<uint8_t> bytes = savers.Bytes();
    registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "bench");
    return registry;
}

// Has no destructor, so each opened document needs exactly one call of Close, after which the
// pointers must not be used.
struct TOpenDocument {
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CMivoDocument* document = nullptr;

    void Close() {
        // The document pointer is a borrowed one, so a reference is held across CloseDocument and
        // given back afterwards.
        document->AddRef();
        document->CloseDocument();
        document->Release();
        // The cluster reference points into the container and is dropped before the container
        // closes.
        cluster = RClusterItem();
        container->Close();
        container->Release();
    }
};

TOpenDocument NewDocument(const std::string& path, int items) {
    TOpenDocument d;
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
    d.container = new CBentoContainer(nullptr, "VBch");
    d.container->OpenNew(stream.Get());
    CObject* placeholder = nullptr;
    // The cluster comes first because it supplies the placeholder the document is constructed on;
    // SetClusterHead then puts the document in as its head.
    d.cluster = RClusterItem(d.container, &placeholder, kDocumentClusterType, 1);
    d.document = new CMivoDocument(placeholder, false);
    d.cluster.SetClusterHead(d.document, &placeholder);
    // Gives back the creation reference. From here the document is reached through its cluster,
    // and d.document owns nothing.
    d.document->Release();
    // OpenDocument finds the document again through this root record.
    d.container->SetRootItem(d.cluster.Item().Record());
    for (int i = 0; i < items; ++i) {
        CObject* slot = nullptr;
        RClusterItem own(d.container, &slot, kItemClusterType, 1);
        auto* item = new CBenchItem(slot);
        own.SetClusterHead(item, &slot);
        // Set before the cluster is flattened below. Marks run from 0 to items - 1.
        item->mark = i;
        own.Item().Record()->ChangeUseCount(true);
        item->AddTo(d.document);
        item->Release();
        gClassList->FlattenCluster(&own);
    }
    // The document's own cluster is written last, when all items are attached to it.
    gClassList->FlattenCluster(&d.cluster);
    return d;
}

TOpenDocument OpenDocument(const std::string& path) {
    TOpenDocument d;
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
    d.container = new CBentoContainer(nullptr, "VBch");
    d.container->OpenOnStream(stream.Get(), true, false, false);
    RItem root;
    d.container->RootItem(&root);
    d.cluster = RClusterItem(root);
    // The cast is unchecked: it relies on the root item being the document that NewDocument made
    // the root.
    d.document = static_cast<CMivoDocument*>(*d.cluster);
    return d;
}

void SaveOntoOwnFile(CMivoDocument* document, const std::string& path) {
    TFileSpec spec;
    spec.SetNativePath(path);
    TMessage save(kMsgSaveRequest, nullptr);
    // The value carries a pointer to a heap copy, so it does not depend on the local spec.
    TValue target(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    save.SetElement(kElemTargetFile, &target, true);
    // Nothing was edited since the document was opened, so it is marked dirty by hand before the
    // save.
    document->DocuIncDirty();
    document->Save(&save);
}

void BM_DocumentSaveAndReopen(benchmark::State& state) {
    const int items = int(state.range(0));
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    CTranslators* registry = SaverRegistry();
    CTranslators* previous = CTranslators::ReplaceInstance(registry);
    const std::string path = BenchTempPath("document.vbch");
    // The file is created with exclusive permission, so one left by an earlier run is removed
    // first.
    std::remove(path.c_str());
    {
        TOpenDocument d = NewDocument(path, items);
        TMessage first(kMsgSaveRequest, nullptr);
        d.document->DocuIncDirty();
        // This first save names no target file, unlike the timed ones.
        d.document->HandleSave(&first);
        d.Close();
    }
    int64_t marks = 0;
    for (auto _ : state) {
        TOpenDocument d = OpenDocument(path);
        SaveOntoOwnFile(d.document, path);
        d.Close();
        // A second open reads what the save has just put in place, not the objects that were
        // saved.
        TOpenDocument again = OpenDocument(path);
        // The class is tested before the cast, so behaviours of other classes are passed over.
        // With 1000 items a pass adds 0 + 1 + ... + 999 = 499500.
        for (CBehavior* b = again.document->FirstBehavior(); b; b = b->NextBehavior())
            if (b->IsA(CBenchItem::sClass.tag)) marks += static_cast<CBenchItem*>(b)->mark;
        again.Close();
    }
    benchmark::DoNotOptimize(marks);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
    std::remove(path.c_str());
    // The former instance goes back in before the registry is released, so the current instance is
    // never a released one.
    CTranslators::ReplaceInstance(previous);
    registry->Release();
    CClassList::ShutDown();
}
BENCHMARK(BM_DocumentSaveAndReopen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: each item's reference and mark (8 bytes) written beside the file, synced, renamed
// over it, then read back.
void BM_PlainSaveAndReopenPeer(benchmark::State& state) {
    const int items = int(state.range(0));
    const std::string path = BenchTempPath("plain.bin");
    const std::string beside = path + ".new";
    // Two words per item, reference then mark: item 2 puts 3 in records[4] and 2 in records[5].
    // 1000 items make 8000 bytes.
    std::vector<uint32_t> records(size_t(items) * 2);
    for (int i = 0; i < items; ++i) {
        records[size_t(i) * 2] = uint32_t(i + 1);
        records[size_t(i) * 2 + 1] = uint32_t(i);
    }
    int64_t marks = 0;
    for (auto _ : state) {
        const int out = open(beside.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        const ssize_t want = ssize_t(records.size() * sizeof(uint32_t));
        // Comparing with the full size catches both -1 and a short write.
        if (write(out, records.data(), size_t(want)) != want) state.SkipWithError("write");
        // Synced before the rename, so the new name does not come to stand for data still
        // unwritten.
        fsync(out);
        close(out);
        // The name beside the file lies in the same directory, so the rename replaces the old file
        // in one step without copying.
        std::rename(beside.c_str(), path.c_str());
        std::vector<uint32_t> back(records.size());
        const int in = open(path.c_str(), O_RDONLY);
        if (read(in, back.data(), size_t(want)) != want) state.SkipWithError("read");
        close(in);
        // Marks sit at the odd indexes, so the sum matches the document benchmark's: 499500 a pass
        // for 1000 items.
        for (size_t k = 1; k < back.size(); k += 2)
            marks += back[k];
    }
    benchmark::DoNotOptimize(marks);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainSaveAndReopenPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
