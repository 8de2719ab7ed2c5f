#include "storage/item_containers/bento_container.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/block_pool.h"
#include "core/kernel/handle.h"
#include "host/files/file_access.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_containers/bento_item_iterator.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/tests/failing_allocation.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "storage/container/cm_model.h"

namespace {

constexpr char kType[] = "VTst";

uint32_t StoredId(uint32_t id) {
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    uint32_t stored;
    std::memcpy(&stored, bytes, 4);
    return stored;
}

uint32_t IdOf(const RItem& item) {
    return static_cast<XBentoItemRecord*>(item.Record())->ItemID();
}

std::vector<uint8_t> RecordBytes(Sorvex::IItemRecord* record) {
    std::vector<uint8_t> out(size_t(record->Size()));
    EXPECT_EQ(record->Read(0, out.data(), int32_t(out.size())), int32_t(out.size()));
    return out;
}

class BentoContainer : public KernelTest {
protected:
    std::string Path() const { return folder.path + "/items.vtst"; }

    // A container on the test's file: a new one, or the one saved there.
    CBentoContainer* Open(bool fresh) {
        const TFilePath spec(Path());
        TempRef<TStream> stream;
        stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                            : spec.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, kType);
        if (fresh)
            container->OpenNew(stream.Get());
        else
            container->OpenOnStream(stream.Get(), true, false, false);
        return container;
    }
    void SaveAndClose(CBentoContainer* container) {
        container->Save();
        container->Close();
        container->Release();
    }
    // A new file holding one item "ab", saved and opened again; `id` gets the item's.
    CBentoContainer* ReopenedWithOneItem(uint32_t* id) {
        CBentoContainer* c = Open(true);
        {
            // Plain: its value's size is its data's.
            RItem item(c->MakeItem(2, kItemNoPacking, nullptr));
            item.Record()->Write(0, "ab", 2);
            *id = IdOf(item);
        }
        SaveAndClose(c);
        return Open(false);
    }
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TestChild::TTempFolder folder;
};

TEST_F(BentoContainer, ItemsAndRootAreReadBackFromTheReopenedFile) {
    CBentoContainer* c = Open(true);
    RItem first(c->MakeItem(3, kItemZeroFill, nullptr));
    RItem second(c->MakeItem(0, 0, nullptr));
    first.Record()->Write(0, "abc", 3);
    second.Record()->Write(0, "hello", 5);
    c->SetRootItem(second.Record());
    const uint32_t firstId = static_cast<XBentoItemRecord*>(first.Record())->ItemID();
    first = RItem();
    second = RItem();
    SaveAndClose(c);

    const std::vector<uint8_t> file = FileBytes();
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), kType); // the start header
    EXPECT_EQ(file[4], 0xA4);

    c = Open(false);
    RItem root;
    c->RootItem(&root);
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_EQ(RecordBytes(root.Record()), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    RItem again(c->ItemForReference(StoredId(firstId)));
    EXPECT_EQ(RecordBytes(again.Record()), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(static_cast<XBentoItemRecord*>(again.Record())->StoredUseCount(), 1);
    // One object, one record.
    RItem same(c->ItemForReference(StoredId(firstId)));
    EXPECT_EQ(same.Record(), again.Record());
    root = again = same = RItem();
    c->Close();
    c->Release();
}

// The file closed beneath the container (as a file system gone away leaves it): a close of the
// kind that tells nothing ends closed and throws nothing, as it did; one that asks is given the
// failure to tell.
TEST_F(BentoContainer, AFailedDiscardIsDroppedUnlessTheCloseAsksForIt) {
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks);
        uint32_t id = 0;
        CBentoContainer* c = ReopenedWithOneItem(&id);
        c->Stream()->Close();
        CException* failure = nullptr;
        EXPECT_EQ(ErrorCodeOf([&] { asks ? c->Close(false, &failure) : c->Close(); }), 0);
        EXPECT_FALSE(c->IsOpen());
        EXPECT_EQ(c->Stream(), nullptr) << "the file is let go of";
        EXPECT_EQ(failure != nullptr, asks);
        if (failure) failure->Release();
        c->Release();
    }
}

TEST_F(BentoContainer, AnObjectWhosePropertiesAllWentTakesNewValuesThatSurviveASave) {
    for (const bool savedBetween : {false, true})
        try {
            SCOPED_TRACE(savedBetween ? "emptied after a save" : "emptied before its first save");
            CBentoContainer* c = Open(true);
            uint32_t id = 0;
            {
                RItem item(c->MakeItem(0, kItemNoPacking, nullptr));
                id = IdOf(item);
                for (const char* property : {"Test:P", "Test:Q"}) {
                    RItem value;
                    ASSERT_TRUE(item.SubItem(&value, property, "Test:Type", true));
                    value.Record()->Write(0, "old", 3);
                }
            }
            if (savedBetween) {
                SaveAndClose(c);
                c = Open(false);
            }
            {
                RItem item(c->ItemForReference(StoredId(id)));
                ASSERT_FALSE(item.IsEmpty());
                item.Delete(nullptr, nullptr);
                RItem value;
                ASSERT_TRUE(item.SubItem(&value, "Test:R", "Test:Type", true));
                value.Record()->Write(0, "new", 3);
            }
            SaveAndClose(c);
            c = Open(false);
            {
                RItem item(c->ItemForReference(StoredId(id)));
                ASSERT_FALSE(item.IsEmpty());
                RItem value;
                ASSERT_TRUE(item.SubItem(&value, "Test:R", "Test:Type", false));
                EXPECT_EQ(RecordBytes(value.Record()), (std::vector<uint8_t>{'n', 'e', 'w'}));
                EXPECT_FALSE(item.SubItem(&value, "Test:P", "Test:Type", false));
            }
            c->Close();
            c->Release();
        } catch (CException* e) {
            ADD_FAILURE() << std::hex
                          << (e->IsA(kCErrorExceptionClassTag)
                                  ? static_cast<CErrorException*>(e)->ErrorCode()
                                  : -1);
            e->Release();
        }
}

TEST_F(BentoContainer, ANewContainerOverAnOlderFileKeepsNothingOfIt) {
    {
        std::ofstream older(Path(), std::ios::binary);
        older << std::string(20000, 'x');
    }
    uint32_t id = 0;
    CBentoContainer* c = ReopenedWithOneItem(&id);
    EXPECT_LT(FileBytes().size(), 20000u);
    {
        // An edit in place, saved: the file still opens and holds it.
        RItem item(c->ItemForReference(StoredId(id)));
        item.Record()->Write(2, "cd", 2);
    }
    SaveAndClose(c);
    c = Open(false);
    RItem item(c->ItemForReference(StoredId(id)));
    EXPECT_EQ(RecordBytes(item.Record()), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    item = RItem();
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, NamesAreTheSameObjectsInEveryNewContainer) {
    CBentoContainer* c = Open(true);
    EXPECT_EQ(CMObjectID(c->ItemDataProperty()), 0x10003u);
    EXPECT_EQ(CMObjectID(c->ItemDataType(false)), 0x10004u);
    EXPECT_EQ(CMObjectID(c->ItemDataType(true)), 0x10006u);
    EXPECT_EQ(CMObjectID(c->TypeNamed(kSingleRefType)), 0x1000Cu);
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, WritePastTheEndOfAnUnloadedItemGoesIntoTheValue) {
    CBentoContainer* c = Open(true);
    uint32_t id;
    {
        // Packed data are changed in memory: a plain item is written in place.
        RItem item(c->MakeItem(2, kItemNoPacking, nullptr));
        item.Record()->Write(0, "xy", 2);
        id = static_cast<XBentoItemRecord*>(item.Record())->ItemID();
    }
    SaveAndClose(c);
    c = Open(false);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        record->Write(4, "z", 1);
        EXPECT_FALSE(record->IsLoaded());
        EXPECT_EQ(record->Size(), 5);
        EXPECT_EQ(RecordBytes(record), (std::vector<uint8_t>{'x', 'y', 0, 0, 'z'}));
    }
    SaveAndClose(c);
    c = Open(false);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        EXPECT_EQ(RecordBytes(item.Record()), (std::vector<uint8_t>{'x', 'y', 0, 0, 'z'}));
        // Loaded and locked, the same write grows the data in memory.
        THandle handle;
        item.Lock(&handle, false);
        item.Record()->Write(6, "w", 1);
        EXPECT_TRUE(static_cast<XBentoItemRecord*>(item.Record())->IsLoaded());
        EXPECT_EQ(handle.Lock()[6], 'w');
        item.Unlock(&handle);
    }
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, UseCountsDecideWhetherTheObjectStays) {
    CBentoContainer* c = Open(true);
    uint32_t gone, kept;
    {
        RItem a(c->MakeItem(1, 0, nullptr));
        RItem b(c->MakeItem(1, 0, nullptr));
        gone = static_cast<XBentoItemRecord*>(a.Record())->ItemID();
        kept = static_cast<XBentoItemRecord*>(b.Record())->ItemID();
        static_cast<XBentoItemRecord*>(a.Record())->ChangeUseCount(false);
        static_cast<XBentoItemRecord*>(a.Record())->ChangeUseCount(false); // stays at 0
        static_cast<XBentoItemRecord*>(b.Record())->ChangeUseCount(true);
        static_cast<XBentoItemRecord*>(b.Record())->ChangeUseCount(true);
    }
    SaveAndClose(c);
    c = Open(false);
    EXPECT_ERROR_STATUS(c->ItemForReference(StoredId(gone)), kStatusContainerError);
    {
        RItem b(c->ItemForReference(StoredId(kept)));
        auto* record = static_cast<XBentoItemRecord*>(b.Record());
        EXPECT_EQ(record->StoredUseCount(), 3);
        record->ChangeUseCount(false);
        record->ChangeUseCount(false); // back to 1: the stored count goes
    }
    EXPECT_EQ(c->LookupStoredUseCount(CMObjectWithID(c->BentoContainer(), kept)), 1);
    CMValue count = CMUseValue(CMObjectWithID(c->BentoContainer(), kept),
                               CMDeclareProperty(c->BentoContainer(), kUseCountProperty),
                               CMDeclareType(c->BentoContainer(), kUseCountType));
    EXPECT_EQ(count, nullptr);
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, ASafeHolderThatOwnsAUseGivesItBack) {
    CBentoContainer* c = Open(true);
    uint32_t owned, borrowed;
    {
        RSafeItem owning(true);
        RSafeItem plain(false);
        owning = c->MakeItem(1, 0, nullptr);
        owning.Record()->Release(); // the holder keeps its own reference
        plain = RItem(c->MakeItem(1, 0, nullptr));
        owned = static_cast<XBentoItemRecord*>(owning.Record())->ItemID();
        borrowed = static_cast<XBentoItemRecord*>(plain.Record())->ItemID();
        EXPECT_EQ(owning.Record()->StoredUseCount(), 1);
    } // the owned item's use goes with the holder: its count falls to 0 and its object goes
    SaveAndClose(c);
    c = Open(false);
    EXPECT_ERROR_STATUS(c->ItemForReference(StoredId(owned)), kStatusContainerError);
    RItem kept(c->ItemForReference(StoredId(borrowed)));
    EXPECT_EQ(kept.Record()->StoredUseCount(), 1);
    kept = RItem();
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, ACountingCloneMapSettlesTheClonesUseCounts) {
    struct TCase {
        int32_t usesBefore; // the clone's stored count before it is added
        bool kept;
        int32_t stored;
    };
    const TCase cases[] = {{0, false, 0}, {1, true, 1}, {2, true, 2}};
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.usesBefore);
        CBentoContainer* c = Open(true);
        Sorvex::IItemRecord* clone = c->MakeItem(2, 0, nullptr);
        for (int32_t n = 1; n > t.usesBefore; --n)
            clone->ChangeUseCount(false);
        for (int32_t n = 1; n < t.usesBefore; ++n)
            clone->ChangeUseCount(true);
        const uint32_t id = static_cast<XBentoItemRecord*>(clone)->ItemID();
        c->CloneControl(0);
        c->AddItemClone(nullptr, clone);
        EXPECT_EQ(clone->StoredUseCount(), t.usesBefore + 1);
        clone->Release(); // the count waits in the map
        {
            RItem again(c->ItemForReference(StoredId(id))); // and comes back from it
            EXPECT_EQ(again.Record()->StoredUseCount(), t.usesBefore + 1);
        }
        c->CloneControl(1);
        EXPECT_FALSE(c->CloneMapOpen());
        CMObject object = CMObjectWithID(c->BentoContainer(), id);
        EXPECT_EQ(object != nullptr, t.kept);
        if (object) {
            EXPECT_EQ(c->LookupStoredUseCount(object), t.stored);
            CMDropObject(object);
        }
        c->Close();
        c->Release();
    }
}

TEST_F(BentoContainer, NestedClonePassesKeepTheOuterModeAndNeedAsManyCloses) {
    CBentoContainer* c = Open(true);
    RItem clone(c->MakeItem(1, 0, nullptr));
    c->CloneControl(10); // not counting
    c->CloneControl(0);
    c->CloneControl(1);
    EXPECT_TRUE(c->CloneMapOpen());
    c->AddItemClone(nullptr, clone.Record());
    EXPECT_EQ(clone.Record()->StoredUseCount(), 1); // no counting: no extra use
    c->CloneControl(7);                             // not a step
    EXPECT_TRUE(c->CloneMapOpen());
    c->CloneControl(2);
    EXPECT_FALSE(c->CloneMapOpen());
    clone = RItem();
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, FindCloneAnswersTheCloneOfASource) {
    auto* source = new CBentoContainer(nullptr, kType);
    source->OpenTemporary(nullptr);
    CBentoContainer* c = Open(true);
    RItem cloned(source->MakeItem(1, 0, nullptr));
    RItem other(source->MakeItem(1, 0, nullptr));
    RItem clone(c->MakeItem(1, 0, nullptr));
    RItem handle;
    EXPECT_ERROR_STATUS(c->FindClone(cloned.Record(), &handle), kStatusMissing);
    EXPECT_ERROR_STATUS(c->AddItemClone(cloned.Record(), clone.Record()), kStatusMissing);
    c->CloneControl(0);
    // Only items of this container are clones.
    EXPECT_ERROR_STATUS(c->AddItemClone(nullptr, cloned.Record()), kStatusMissing);
    c->AddItemClone(cloned.Record(), clone.Record());
    EXPECT_TRUE(c->FindClone(cloned.Record(), &handle));
    EXPECT_EQ(handle.Record(), clone.Record());
    RItem untouched(clone);
    EXPECT_FALSE(c->FindClone(other.Record(), &untouched));
    EXPECT_EQ(untouched.Record(), clone.Record());
    EXPECT_TRUE(c->FindClone(nullptr, &untouched));
    EXPECT_TRUE(untouched.IsEmpty());
    c->CloneControl(1);
    handle = clone = cloned = other = RItem();
    c->Close();
    c->Release();
    source->Close();
    source->Release();
}

TEST_F(BentoContainer, TheIteratorVisitsTheRecordsInMemory) {
    CBentoContainer* c = Open(true);
    RItem plain(c->MakeItem(1, 0, nullptr));
    Sorvex::IItemRecord* cluster = c->MakeClusterItem(0, 1);
    cluster->Release(); // kept by its object
    { RItem gone(c->MakeItem(1, 0, nullptr)); }
    struct TCase {
        uint16_t mode;
        std::vector<Sorvex::IItemRecord*> expected;
    };
    const TCase cases[] = {{0, {plain.Record(), cluster}}, {kItemIterateClusters, {cluster}}};
    for (const TCase& t : cases) {
        auto* iterator = new TBentoItemIterator(c, t.mode);
        std::vector<Sorvex::IItemRecord*> seen;
        Sorvex::IItemRecord* record = nullptr;
        while (iterator->UPlusPlus(&record))
            seen.push_back(record);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(seen, t.expected) << t.mode;
        iterator->Reset();
        ASSERT_TRUE(iterator->UPlusPlus(&record)); // from the start again
        EXPECT_EQ(record, t.expected.front());
        record->Release();
        iterator->Release();
    }
    plain = RItem();
    c->Close();
    c->Release();
}

// A loader that notes its notices, writes "S" over the first byte as its stored form, and can
// fail one notice.
class CNoticeLoader : public CObject {
public:
    void FlattenExtra(int16_t phase, void* block) override {
        phases.push_back(phase);
        if (phase == failOn) ThrowError(kStatusBadParameter);
        if (phase == kFlattenWritePhase) static_cast<Sorvex::IItemRecord*>(block)->Write(0, "S", 1);
    }
    static constexpr int16_t kFlattenWritePhase = 21;
    std::vector<int16_t> phases;
    int16_t failOn = 0;
};

TEST_F(BentoContainer, TheLoaderIsToldOfLoadsWritesAndDrops) {
    auto* loader = new CNoticeLoader;
    CBentoContainer* c = Open(true);
    uint32_t id;
    {
        RItem item(c->MakeItem(2, kItemNoPacking, nullptr)); // read below without loading
        item.Record()->Write(0, "ab", 2);
        item.Record()->SetLoaderObject(loader, kItemOwnerPasses);
        id = static_cast<XBentoItemRecord*>(item.Record())->ItemID();
        loader->failOn = 21;
        EXPECT_ERROR_STATUS(c->Save(), kStatusBadParameter);
        // The failed write leaves the live data as they were, still to be written.
        EXPECT_TRUE(item.Record()->LoaderOwnsData());
        EXPECT_EQ(RecordBytes(item.Record()), (std::vector<uint8_t>{'a', 'b'}));
        loader->failOn = 0;
        c->Save();
        EXPECT_EQ(RecordBytes(item.Record()), (std::vector<uint8_t>{'a', 'b'})); // live again
        EXPECT_EQ(loader->phases, (std::vector<int16_t>{21, 21}));
    }
    SaveAndClose(c);
    loader->phases.clear();
    c = Open(false);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        record->SetLoaderObject(loader, kItemOwnerPasses);
        EXPECT_EQ(RecordBytes(record), (std::vector<uint8_t>{'S', 'b'})); // read from the value
        EXPECT_TRUE(loader->phases.empty());
        record->LockPtr(false);
        record->UnlockPtr(false);
        EXPECT_EQ(loader->phases, (std::vector<int16_t>{20}));
        record->Write(2, "c", 1); // grows in memory: the loader's data stay loaded
        EXPECT_TRUE(record->IsLoaded());
        record->WriteBackData(true);
        EXPECT_EQ(loader->phases, (std::vector<int16_t>{20, 21, 22}));
        EXPECT_FALSE(record->IsLoaded());
        record->SetLoaderObject(nullptr, 0);
    }
    c->Close();
    c->Release();
    loader->Release();
}

// A dropped cluster walks the records for the loaders it owns only while some record has one:
// the container counts them as loaders come and go and as records leave it.
TEST_F(BentoContainer, TheRecordsWithALoaderAreCounted) {
    auto* loader = new CNoticeLoader;
    CBentoContainer* c = Open(true);
    EXPECT_EQ(c->LoaderRecords(), 0);
    RItem first(c->MakeItem(2, kItemNoPacking, nullptr));
    RItem second(c->MakeItem(2, kItemNoPacking, nullptr));
    first.Record()->SetLoaderObject(loader, kItemOwnerPasses);
    first.Record()->SetLoaderObject(loader, kItemOwnerPasses); // no second count
    second.Record()->SetLoaderObject(loader, kItemOwnerPasses);
    EXPECT_EQ(c->LoaderRecords(), 2);
    second.Record()->SetLoaderObject(nullptr, 0);
    EXPECT_EQ(c->LoaderRecords(), 1);
    second = RItem();
    // A record that leaves the closing container with its loader takes its count along.
    c->Close();
    EXPECT_EQ(c->LoaderRecords(), 0);
    first.Record()->SetLoaderObject(nullptr, 0);
    EXPECT_EQ(c->LoaderRecords(), 0);
    first = RItem();
    c->Release();
    loader->Release();
}

TEST_F(BentoContainer, TheClusterStoreNamesItemsAndKeepsClustersInTheFile) {
    CBentoContainer* c = Open(true);
    EXPECT_TRUE(c->IsA(kCClusterContainerClassTag));
    RItem item(c->MakeItem(1, 0, nullptr));
    const uint32_t id = c->PersistentId(item.Record());
    EXPECT_EQ(id, static_cast<XBentoItemRecord*>(item.Record())->ItemID());
    RItem same(c->ItemForId(id));
    EXPECT_EQ(same.Record(), item.Record());
    EXPECT_EQ(c->PersistentId(nullptr), 0u);
    RItem cluster(c->MakeClusterItem(ClassId(1), 0));
    RClusterItem handle(cluster);
    EXPECT_EQ(handle.ClusterType(), ClassId(1));
    EXPECT_EQ(handle.ClusterVersion(), 1);
    EXPECT_EQ(handle.Container(), static_cast<IClusterStore*>(c));
    const uint32_t clusterId = IdOf(cluster);
    item = same = cluster = RItem();
    handle = RClusterItem();
    SaveAndClose(c);
    c = Open(false);
    RItem read(c->ItemForReference(StoredId(clusterId)));
    EXPECT_NE(RClusterItem(read).ClusterExtension(), nullptr); // read back as a cluster
    read = RItem();
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, AClusterRecordStaysWithItsObject) {
    CBentoContainer* c = Open(true);
    Sorvex::IItemRecord* cluster = c->MakeClusterItem(0, 1);
    cluster->Write(0, "objs", 4);
    const uint32_t id = static_cast<XBentoItemRecord*>(cluster)->ItemID();
    EXPECT_EQ(cluster->Release(), 1);
    EXPECT_TRUE(static_cast<XBentoItemRecord*>(cluster)->HeldByObject());
    XBentoItemRecord* again = c->ItemForReference(StoredId(id));
    EXPECT_EQ(again, cluster);
    EXPECT_FALSE(again->HeldByObject());
    EXPECT_EQ(again->RefCount(), 1); // the object's hold was taken over, uncounted
    EXPECT_EQ(RecordBytes(again), (std::vector<uint8_t>{'o', 'b', 'j', 's'}));
    again->Release();
    SaveAndClose(c);

    c = Open(false);
    RItem read(c->ItemForReference(StoredId(id)));
    EXPECT_NE(static_cast<XBentoItemRecord*>(read.Record())->Flags() & kRecordCluster, 0);
    EXPECT_EQ(RecordBytes(read.Record()), (std::vector<uint8_t>{'o', 'b', 'j', 's'}));
    read = RItem();
    c->Close();
    c->Release();
}

// Making an object's record meets a lack of memory: the object is held by nobody but its
// caller afterwards (it can be removed) and has no record, whether the record was asked for by
// the object or by its id (whose look-up's use is then given back). Records and extensions come
// from pools, which ask the heap for a chunk when they have no block left: records are made
// until the chunk that fails is asked for.
TEST_F(BentoContainer, AnItemRecordThatCouldNotBeMadeLeavesItsObjectAsItWas) {
    struct TCase {
        const char* type; // of the object's value
        size_t failing;   // the allocation that fails
        bool byId;        // asked for by the object's id, else by the object
    };
    const size_t recordChunk = TBlockPool::ChunkBytesFor(sizeof(XBentoItemRecord));
    const size_t extensionChunk = TBlockPool::ChunkBytesFor(sizeof(XClusterExtension));
    const TCase cases[] = {
        {kClusterLoHiType, recordChunk, false}, // its value taken by the record
        {kClusterHiLoType, recordChunk, false}, {kClusterLoHiType, extensionChunk, false},
        {"Vtst:Plain", recordChunk, false},     {kClusterLoHiType, recordChunk, true},
        {kClusterHiLoType, recordChunk, true},  {kClusterLoHiType, extensionChunk, true},
        {"Vtst:Plain", recordChunk, true},
    };
    // Past the blocks a pool may still hold from earlier work, a chunk must be asked for.
    constexpr int kMostRecords = 64 * int(kBlockPoolChunkBlocks);
    CBentoContainer* c = Open(true);
    CMContainer bento = c->BentoContainer();
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.type) + " " + std::to_string(test.failing) +
                     (test.byId ? " by id" : " by object"));
        std::vector<RItem> made;
        bool failed = false;
        FailingAllocation::TFailNext fail(test.failing);
        for (int i = 0; i < kMostRecords && !failed; ++i) {
            CMObject o = CMCreateObject(bento);
            CMValue value = CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, test.type));
            CMWriteValueData(value, "objs", 0, 4);
            CMReleaseValue(value);
            const CMObjID id = CMObjectID(o);
            const CMCount before = o->useCount;
            try {
                made.emplace_back(test.byId ? c->ItemForId(id) : c->ItemForObject(o));
                CMDropObject(o);
                continue;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            EXPECT_TRUE(FailingAllocation::Failed());
            EXPECT_EQ(o->useCount, before);
            EXPECT_EQ(CMObjectUserData(o), nullptr);
            EXPECT_NO_THROW(CMRemoveObject(o)); // refused while another use holds it
            EXPECT_EQ(CMObjectWithID(bento, id), nullptr);
        }
        EXPECT_TRUE(failed);
    }
    // Nothing was left waiting to fail: a record is made as ever.
    RItem item(c->MakeClusterItem(ClassId(1), 0));
    EXPECT_NE(item.Record(), nullptr);
    item = RItem();
    c->Close();
    c->Release();
}

// A record found by its object's id takes the use that the look-up gave, or gives it back: the
// object keeps one use for its record while the record lives, and none for the look-ups.
TEST_F(BentoContainer, AnItemFoundByIdHoldsOneUseOfItsObject) {
    struct TCase {
        const char* type; // of the object's value
        int asks;         // looked up so many times while the first record is held
        bool kept;        // the record stays with its object once let go (a cluster's)
    };
    const TCase cases[] = {
        {"Vtst:Plain", 1, false},    {"Vtst:Plain", 3, false},    {kClusterLoHiType, 1, true},
        {kClusterLoHiType, 2, true}, {kClusterHiLoType, 2, true},
    };
    CBentoContainer* c = Open(true);
    CMContainer bento = c->BentoContainer();
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.type) + " " + std::to_string(test.asks));
        CMObject o = CMCreateObject(bento); // the test's use
        CMValue value = CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, test.type));
        CMWriteValueData(value, "objs", 0, 4);
        CMReleaseValue(value);
        const CMObjID id = CMObjectID(o);
        const CMCount before = o->useCount;
        {
            std::vector<RItem> asked;
            for (int k = 0; k < test.asks; ++k)
                asked.emplace_back(c->ItemForId(id));
            for (const RItem& item : asked)
                EXPECT_EQ(item.Record(), asked.front().Record());
            EXPECT_EQ(CMObjectUserData(o), asked.front().Record());
            EXPECT_EQ(o->useCount, before + 1);
            // A cluster's record reads the value it was found by.
            if (test.kept) {
                EXPECT_EQ(RecordBytes(asked.front().Record()),
                          (std::vector<uint8_t>{'o', 'b', 'j', 's'}));
            }
        }
        EXPECT_EQ(o->useCount, test.kept ? before + 1 : before);
        EXPECT_EQ(CMObjectUserData(o) != nullptr, test.kept);
        CMDropObject(o);
    }
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, LowByteFirstRetypesAForeignValueBesideATwinOfTheNewType) {
    CBentoContainer* c = Open(true);
    CMContainer bento = c->BentoContainer();
    CMObject o = CMCreateObject(bento);
    CMValue v = CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, kItemDataHiLoType));
    CMWriteValueData(v, "\0\0\0\2\1\2", 0, 6);
    CMReleaseValue(v);
    const uint32_t id = CMObjectID(o);
    CMDropObject(o);
    SaveAndClose(c);

    c = Open(false);
    bento = c->BentoContainer();
    {
        RItem item(c->ItemForReference(StoredId(id)));
        Sorvex::IItemRecord* record = item.Record();
        const std::vector<uint8_t> before = RecordBytes(record);
        ASSERT_FALSE(record->IsNativeOrder());
        // A twin of the type the value takes when it turns native, beside it.
        o = CMObjectWithID(bento, id);
        CMValue twin =
            CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, kItemDataLoHiType));
        CMWriteValueData(twin, "\2\0\0\0\7\7", 0, 6);
        CMReleaseValue(twin);
        CMDropObject(o);
        // The twin once made the retyping fail (0x801F9818).
        record->SetByteOrder(false);
        EXPECT_TRUE(record->IsNativeOrder());
        EXPECT_EQ(RecordBytes(record), before);
    }
    o = CMObjectWithID(bento, id);
    EXPECT_EQ(CMNumberOfValues(o, c->ItemDataProperty(), CMDeclareType(bento, kItemDataLoHiType)),
              1u);
    EXPECT_EQ(CMNumberOfValues(o, c->ItemDataProperty(), CMDeclareType(bento, kItemDataHiLoType)),
              0u);
    CMDropObject(o);
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, LowByteFirstRetypesAForeignValue) {
    struct TCase {
        const char* stored;
        const char* retyped;
    };
    const TCase cases[] = {
        {kItemDataHiLoType, kItemDataLoHiType},
        {"Varnholtia:ItemData:HiLo:Pack", "Varnholtia:ItemData:LoHi:Pack"},
    };
    for (const TCase& t : cases) {
        CBentoContainer* c = Open(true);
        CMContainer bento = c->BentoContainer();
        CMObject o = CMCreateObject(bento);
        CMValue v = CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, t.stored));
        CMWriteValueData(v, "\0\0\0\2\1\2", 0, 6);
        CMReleaseValue(v);
        const uint32_t id = CMObjectID(o);
        CMDropObject(o);
        SaveAndClose(c);

        c = Open(false);
        {
            RItem item(c->ItemForReference(StoredId(id)));
            Sorvex::IItemRecord* record = item.Record();
            EXPECT_EQ(record->Size(), std::strstr(t.stored, kPackSuffix) ? 2 : 6);
            EXPECT_FALSE(record->IsNativeOrder()) << t.stored;
            record->SetByteOrder(true); // changes nothing
            EXPECT_FALSE(record->IsNativeOrder());
            record->SetByteOrder(false);
            EXPECT_TRUE(record->IsNativeOrder());
        }
        bento = c->BentoContainer();
        o = CMObjectWithID(bento, id);
        EXPECT_EQ(CMNumberOfValues(o, c->ItemDataProperty(), CMDeclareType(bento, t.retyped)), 1u)
            << t.stored;
        CMDropObject(o);
        c->Close();
        c->Release();
    }
}

TEST_F(BentoContainer, DamagedInputFailsClearly) {
    CBentoContainer* c = Open(true);
    CMContainer bento = c->BentoContainer();
    CMObject o = CMCreateObject(bento);
    CMValue count = CMNewValue(o, CMDeclareProperty(bento, kUseCountProperty),
                               CMDeclareType(bento, kUseCountType));
    CMWriteValueData(count, "\0\2", 0, 2); // two bytes where four belong
    CMReleaseValue(count);
    CMValue packed =
        CMNewValue(o, c->ItemDataProperty(), CMDeclareType(bento, "Varnholtia:ItemData:LoHi:Pack"));
    CMWriteValueData(packed, "\0\0\0\4abcd", 0, 8);
    CMReleaseValue(packed);
    const uint32_t id = CMObjectID(o);
    CMDropObject(o);

    // References naming nothing, a name, a library object.
    for (uint32_t bad : {0x00123456u, 0x00010003u, 1u}) {
        SCOPED_TRACE(bad);
        EXPECT_ERROR_STATUS(c->ItemForReference(StoredId(bad)), kStatusContainerError);
    }
    EXPECT_EQ(c->ItemForReference(0), nullptr);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        EXPECT_ERROR_STATUS(record->StoredUseCount(), kStatusContainerError);
        // "abcd" is no LZW code stream.
        EXPECT_ERROR_STATUS(record->LockPtr(false), static_cast<int32_t>(0x800EA018));
    }
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, ClosedContainersAndDetachedRecordsRefuse) {
    // An item with data in memory, and one whose data are empty (none to free, a size known):
    // detached, neither keeps a size of its own.
    for (const int32_t bytes : {4, 0}) {
        SCOPED_TRACE(bytes);
        CBentoContainer* c = Open(true);
        RItem item(c->MakeItem(bytes, 0, nullptr));
        ASSERT_EQ(item.Record()->Size(), bytes);
        c->Close();
        EXPECT_ERROR_STATUS(item.Record()->Write(0, "a", 1), kStatusContainerClosed);
        EXPECT_ERROR_STATUS(item.Record()->Size(), kStatusContainerClosed);
        EXPECT_ERROR_STATUS(c->MakeItem(1, 0, nullptr), kStatusContainerClosed);
        EXPECT_EQ(item.Record()->ItemContainer(), nullptr);
        item = RItem();
        c->Release();
    }
}

// A close lets every record go with the library's container at once; the records that
// something still holds are detached as before: they refuse, name no container, and go when
// their holders let them go. The close writes nothing, and the file reads back as saved.
TEST_F(BentoContainer, ACloseDetachesTheRecordsStillHeldAndLetsTheOthersGo) {
    CBentoContainer* c = Open(true);
    std::vector<uint32_t> ids;
    for (const char* bytes : {"plain", "held", "cluster"}) {
        RItem item(std::strcmp(bytes, "cluster") ? c->MakeItem(0, kItemNoPacking, nullptr)
                                                 : c->MakeClusterItem(0, 1));
        item.Record()->Write(0, bytes, int32_t(std::strlen(bytes)));
        ids.push_back(IdOf(item));
    }
    SaveAndClose(c);
    const std::vector<uint8_t> saved = FileBytes();

    // Held through a close: none, a loaded item, one read in place, a cluster record, and a
    // further value of an item with its main record.
    struct TCase {
        const char* name;
        bool hold;
        bool load;
        bool cluster;
        bool further;
    };
    const TCase cases[] = {{"none", false, false, false, false},
                           {"loaded", true, true, false, false},
                           {"in place", true, false, false, false},
                           {"cluster", true, true, true, false},
                           {"further value", true, true, false, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        c = Open(false);
        std::vector<RItem> held;
        if (k.hold) {
            RItem item(c->ItemForReference(StoredId(ids[k.cluster ? 2 : 1])));
            ASSERT_FALSE(item.IsEmpty());
            if (k.load) {
                item.Record()->LockPtr(false);
                item.Record()->UnlockPtr(false);
            }
            if (k.further) {
                RItem sub(static_cast<XBentoItemRecord*>(item.Record())
                              ->SubItem("VTst:Note", "VTst:Text", true));
                ASSERT_FALSE(sub.IsEmpty());
                held.push_back(sub);
            }
            held.push_back(item);
        }
        {
            RItem other(c->ItemForReference(StoredId(ids[0])));
            EXPECT_EQ(RecordBytes(other.Record()), (std::vector<uint8_t>{'p', 'l', 'a', 'i', 'n'}));
        }
        c->Close();
        for (RItem& item : held) {
            EXPECT_EQ(item.Record()->ItemContainer(), nullptr);
            EXPECT_ERROR_STATUS(item.Record()->Write(0, "x", 1), kStatusContainerClosed);
            EXPECT_ERROR_STATUS(
                static_cast<XBentoItemRecord*>(item.Record())->SubItem(nullptr, nullptr, false),
                kStatusContainerClosed);
        }
        held.clear(); // the detached records go now
        c->Release();
        EXPECT_EQ(FileBytes(), saved);
    }
    c = Open(false);
    for (size_t i = 0; i < ids.size(); ++i) {
        RItem item(c->ItemForReference(StoredId(ids[i])));
        const char* want = i == 0 ? "plain" : i == 1 ? "held" : "cluster";
        EXPECT_EQ(RecordBytes(item.Record()), std::vector<uint8_t>(want, want + std::strlen(want)));
    }
    c->Close();
    c->Release();
}

// An extension that, told of the close, lets go of the one record it held and asks the container
// for another item's record, made only now: as a cluster's objects let go of and ask for items
// while their heads go. One may instead ask when its last reference goes with its record.
class XClosingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        if (--refs == 0 && askAtLastRelease)
            made = RItem(container->ItemForReference(StoredId(std::exchange(askAtLastRelease, 0))));
        return refs;
    }
    void ItemClosing(Sorvex::IItemRecord*) override {
        ++closings;
        dropped = RItem();
        if (!ask) return;
        made = RItem(container->ItemForReference(StoredId(ask)));
        if (next && !made.IsEmpty())
            static_cast<XBentoItemRecord*>(made.Record())->SetExtension(next);
    }
    CBentoContainer* container = nullptr;
    uint32_t ask = 0;                       // the id of the item asked for, 0 for none
    uint32_t askAtLastRelease = 0;          // the same, asked when the last reference goes
    Sorvex::IItemExtension* next = nullptr; // given to the record made so
    RItem dropped;
    RItem made;
    int32_t refs = 0;
    int32_t closings = 0;
};

// A close tells each record's extension once, also of a record that was made while the close
// told the others, whether its object comes after the teller's in the close's walk or before
// it; every record made before the library's container goes is detached, also one asked for
// by an extension going with the record the close let go of, and the ones only an extension
// held go with it. The file stays as saved.
TEST_F(BentoContainer, ACloseTellsEachExtensionOnceAndDetachesTheRecordsMadeMeanwhile) {
    CBentoContainer* c = Open(true);
    std::vector<uint32_t> ids;
    for (const char* bytes : {"first", "second", "third"}) {
        RItem item(c->MakeItem(0, kItemNoPacking, nullptr));
        item.Record()->Write(0, bytes, int32_t(std::strlen(bytes)));
        ids.push_back(IdOf(item));
    }
    SaveAndClose(c);
    const std::vector<uint8_t> saved = FileBytes();

    // The item held with the telling extension, the one it asks for when told, and the one the
    // dropped record's extension asks for as it goes (indexes into ids, -1 for none). The
    // dropped item is always the second, between the others in the walk.
    struct TCase {
        const char* name;
        int held, asks, asksAsItGoes;
    };
    for (const TCase& t : {TCase{"none asked for", 0, -1, -1},
                           TCase{"an item asked for after the teller's", 0, 2, -1},
                           TCase{"an item asked for before the teller's", 2, 0, -1},
                           TCase{"an item asked for as a record let go of goes", 2, -1, 0}}) {
        SCOPED_TRACE(t.name);
        c = Open(false);
        XClosingExtension first;
        XClosingExtension later; // given to the record made while closing
        XClosingExtension going; // the dropped record's
        first.container = going.container = c;
        first.ask = t.asks >= 0 ? ids[size_t(t.asks)] : 0;
        first.next = &later;
        RItem held(c->ItemForReference(StoredId(ids[size_t(t.held)])));
        static_cast<XBentoItemRecord*>(held.Record())->SetExtension(&first);
        first.dropped = RItem(c->ItemForReference(StoredId(ids[1])));
        EXPECT_EQ(RecordBytes(first.dropped.Record()),
                  (std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
        if (t.asksAsItGoes >= 0) {
            static_cast<XBentoItemRecord*>(first.dropped.Record())->SetExtension(&going);
            going.askAtLastRelease = ids[size_t(t.asksAsItGoes)];
        }
        c->Close();
        EXPECT_EQ(first.closings, 1);
        EXPECT_TRUE(first.dropped.IsEmpty());
        EXPECT_EQ(first.made.IsEmpty(), t.asks < 0);
        EXPECT_EQ(going.made.IsEmpty(), t.asksAsItGoes < 0);
        EXPECT_EQ(going.closings, t.asksAsItGoes >= 0 ? 1 : 0);
        for (RItem* item : {&held, &first.made, &going.made}) {
            if (item->IsEmpty()) continue;
            EXPECT_EQ(item->Record()->ItemContainer(), nullptr);
            EXPECT_ERROR_STATUS(item->Record()->Write(0, "x", 1), kStatusContainerClosed);
        }
        EXPECT_EQ(later.closings, t.asks >= 0 ? 1 : 0);
        first.made = RItem();
        going.made = RItem();
        held = RItem(); // the records go, and their references on the extensions with them
        EXPECT_EQ(first.refs, 0);
        EXPECT_EQ(later.refs, 0);
        EXPECT_EQ(going.refs, 0);
        c->Release();
        EXPECT_EQ(FileBytes(), saved);
    }
}

// An item just made chooses its value at its first write-back: a value its object was given
// meanwhile through the library is the one it takes (the object still holds one value), and
// without one a new value is made.
TEST_F(BentoContainer, AnItemJustMadeTakesTheValueItsObjectWasGivenBeforeItsFirstWriteBack) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given a value" : "no value");
        CBentoContainer* c = Open(true);
        uint32_t id = 0;
        {
            RItem item(c->MakeItem(0, kItemNoPacking, nullptr));
            id = IdOf(item);
            if (given) {
                CMObject object = CMObjectWithID(c->BentoContainer(), id);
                ASSERT_NE(object, nullptr);
                CMValue v = CMNewValue(object, c->ItemDataProperty(), c->ItemDataType(false));
                ASSERT_NE(v, nullptr);
                CMWriteValueData(v, "xyz", 0, 3);
                CMReleaseValue(v);
                CMDropObject(object);
            }
            item.Record()->Write(0, "ab", 2);
        }
        c->Save();
        CMObject object = CMObjectWithID(c->BentoContainer(), id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(CMNumberOfValues(object, c->ItemDataProperty(), nullptr), 1u);
        CMDropObject(object);
        c->Close();
        c->Release();

        c = Open(false);
        RItem read(c->ItemForReference(StoredId(id)));
        EXPECT_EQ(RecordBytes(read.Record()), (std::vector<uint8_t>{'a', 'b'}));
        read = RItem();
        c->Close();
        c->Release();
    }
}

TEST_F(BentoContainer, ATemporaryContainerKeepsItsItemsInMemory) {
    auto* c = new CBentoContainer(nullptr, kType);
    c->OpenTemporary("scratch");
    EXPECT_TRUE(c->IsTemporary());
    EXPECT_EQ(c->Name(), "scratch");
    {
        RItem item(c->MakeItem(0, 0, nullptr));
        item.Record()->Write(0, "data", 4);
        c->Save();
        EXPECT_TRUE(c->WasSaved());
        EXPECT_EQ(RecordBytes(item.Record()), (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
    }
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, AFileOfAnotherKindIsRefused) {
    {
        std::ofstream out(Path(), std::ios::binary);
        out << "not a container file at all, just some text of some length";
    }
    const TFilePath spec(Path());
    TempRef<TStream> stream;
    stream.Attach(spec.Open(kPermReadWriteExclusive));
    auto* c = new CBentoContainer(nullptr, kType);
    EXPECT_ERROR_STATUS(c->OpenOnStream(stream.Get(), true, false, false), kStatusContainerError);
    EXPECT_FALSE(c->IsOpen());
    c->Release();
}

// A loaded item whose loader was kept in the dark is told once the no-notify mode ends, and
// the locks counted meanwhile are forgotten.
TEST_F(BentoContainer, NoNotifyModeHoldsTheLoadNoticeBack) {
    auto* loader = new CNoticeLoader;
    uint32_t id;
    CBentoContainer* c = ReopenedWithOneItem(&id);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        record->SetLoaderObject(loader, kItemOwnerPasses);
        record->SetNoNotify(true);
        ASSERT_NE(record->LockPtr(false), nullptr); // left locked on purpose
        EXPECT_TRUE(loader->phases.empty());
        EXPECT_FALSE(record->LoaderOwnsData()); // still in stored form
        record->SetNoNotify(false);
        EXPECT_TRUE(record->IsLoaded()); // not dropped, not read again
        record->LockPtr(false);
        record->UnlockPtr(false);
        EXPECT_EQ(loader->phases, (std::vector<int16_t>{20}));
        EXPECT_TRUE(record->LoaderOwnsData());
        // The lock taken during the mode no longer counts: the data can be let go.
        record->WriteBackData(true);
        EXPECT_FALSE(record->IsLoaded());
        EXPECT_EQ(loader->phases, (std::vector<int16_t>{20, 22}));
        record->SetLoaderObject(nullptr, 0);
    }
    c->Close();
    c->Release();
    loader->Release();
}

TEST_F(BentoContainer, AHeldItemStaysInMemory) {
    uint32_t id;
    CBentoContainer* c = ReopenedWithOneItem(&id);
    {
        RItem item(c->ItemForReference(StoredId(id)));
        auto* record = static_cast<XBentoItemRecord*>(item.Record());
        record->Hold(false); // nothing to give back
        EXPECT_EQ(record->HoldCount(), 0);
        record->Hold(true);
        EXPECT_TRUE(record->IsLoaded());
        EXPECT_EQ(record->HoldCount(), 1);
        record->Write(2, "c", 1); // grows in memory, not in the value
        EXPECT_EQ(CMGetValueSize(record->Value()), 2u);
        record->WriteBackData(true);
        EXPECT_TRUE(record->IsLoaded()) << "a held item is never let go";
        EXPECT_EQ(CMGetValueSize(record->Value()), 3u);
        record->Hold(false);
        EXPECT_EQ(record->HoldCount(), 0);
        record->WriteBackData(true);
        EXPECT_FALSE(record->IsLoaded());
        EXPECT_EQ(RecordBytes(record), (std::vector<uint8_t>{'a', 'b', 'c'}));
        record->SetPackMethod(2);
        EXPECT_EQ(record->PackMethod(), 2);
        EXPECT_ERROR_STATUS(record->SetPackMethod(3), kStatusBadParameter);
    }
    c->Close();
    c->Release();
}

// An extension that counts its references and its write-backs.
class XCountingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    bool WriteBack(Sorvex::IItemRecord*) override {
        ++writeBacks;
        return false;
    }
    int32_t refs = 1;
    int32_t writeBacks = 0;
};

// An extension that writes its own item `writes` times, one write a pass, and each time also
// changes an item that the save's walk has passed already.
class XChainingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    bool WriteBack(Sorvex::IItemRecord* own) override {
        if (writes == 0) return false;
        --writes;
        const char mark = char('1' + written++);
        own->Write(0, &mark, 1);
        if (behind) behind->Write(1, &mark, 1);
        return true;
    }
    int32_t refs = 1;
    int32_t writes = 0;
    int32_t written = 0;
    Sorvex::IItemRecord* behind = nullptr;
};

int32_t sSaveStepsNoted = 0;

// However many passes the extensions take, the file holds every item's last bytes: an item
// written in the pass that also flattens, then changed behind it, is written again. Each part
// written is a step the save notes.
TEST_F(BentoContainer, TheSaveWritesEveryItemsLastBytesHoweverManyPassesItsExtensionsTake) {
    struct TCase {
        int32_t writes;
        const char* first;
        const char* second;
    };
    for (const TCase& test : {TCase{0, "aaaa", "bbbb"}, TCase{1, "a1aa", "1bbb"},
                              TCase{2, "a2aa", "2bbb"}, TCase{3, "a3aa", "3bbb"}}) {
        SCOPED_TRACE(test.writes);
        XChainingExtension extension;
        extension.writes = test.writes;
        uint32_t firstId = 0;
        uint32_t secondId = 0;
        CBentoContainer* c = Open(true);
        {
            RItem first(c->MakeItem(4, kItemNoPacking, nullptr));
            RItem second(c->MakeItem(4, kItemNoPacking, &extension));
            first.Record()->Write(0, "aaaa", 4);
            second.Record()->Write(0, "bbbb", 4);
            extension.behind = first.Record();
            firstId = IdOf(first);
            secondId = IdOf(second);
            sSaveStepsNoted = 0;
            {
                // The note installed before comes back however the save ends.
                struct TCountSteps {
                    TSaveStepNote before = SetSaveStepNote([] { ++sSaveStepsNoted; });
                    ~TCountSteps() { SetSaveStepNote(before); }
                } counting;
                c->Save();
            }
            EXPECT_EQ(extension.writes, 0);
            EXPECT_EQ(sSaveStepsNoted, test.writes);
            extension.behind = nullptr;
        }
        c->Close();
        c->Release();
        c = Open(false);
        {
            RItem first(c->ItemForId(firstId));
            RItem second(c->ItemForId(secondId));
            ASSERT_FALSE(first.IsEmpty());
            ASSERT_FALSE(second.IsEmpty());
            EXPECT_EQ(RecordBytes(first.Record()),
                      std::vector<uint8_t>(test.first, test.first + 4));
            EXPECT_EQ(RecordBytes(second.Record()),
                      std::vector<uint8_t>(test.second, test.second + 4));
        }
        c->Close();
        c->Release();
    }
}

// A save writes its records' bytes in runs: items of every size (immediate, small, around and
// past half a run, larger than a run; packed and plain; thousands of them, so that the runs fill
// many times) read back from the file as they were made.
TEST_F(BentoContainer, EveryItemASaveWritesReadsBackWhateverRunsItsBytesFill) {
    const int32_t sizes[] = {0, 1, 4, 5, 37, 300, 4096, 32767, 32769, 70001};
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> made;
    CBentoContainer* c = Open(true);
    {
        std::vector<RItem> items;
        uint32_t seed = 5;
        for (int k = 0; k < 3000; ++k) {
            const int32_t size = k < 200 ? sizes[k % 10] : 20 + k % 90;
            std::vector<uint8_t> bytes(size_t(size), 0);
            for (uint8_t& b : bytes)
                b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
            RItem item(c->MakeItem(size, k % 3 == 0 ? 0 : kItemNoPacking, nullptr));
            if (size) item.Record()->Write(0, bytes.data(), size);
            made.emplace_back(IdOf(item), bytes);
            items.push_back(item);
        }
        c->Save();
    }
    c->Close();
    c->Release();
    c = Open(false);
    for (const auto& [id, bytes] : made) {
        RItem item(c->ItemForId(id));
        ASSERT_FALSE(item.IsEmpty()) << id;
        EXPECT_EQ(RecordBytes(item.Record()), bytes) << id;
    }
    c->Close();
    c->Release();
}

// An extension that, each time it writes, reads the bytes of an item the save's walk wrote
// before it straight from the container's stream, as code of others running in a save may.
class XPeekingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    bool WriteBack(Sorvex::IItemRecord* own) override {
        if (writes == 0) return false;
        --writes;
        own->Write(0, "x", 1);
        CMValue value = earlier->Value();
        if (value && !value->segments.empty() && !(value->segments[0].flags & cm::kSegImmediate)) {
            TStream* stream = container->Stream();
            seen.assign(value->segments[0].length, 0);
            const int32_t at = stream->GetPos();
            stream->SetPos(int32_t(value->segments[0].offset));
            seen.resize(size_t(stream->ReadMax(int32_t(seen.size()), seen.data())));
            stream->SetPos(at);
        }
        return true;
    }
    int32_t refs = 1;
    int32_t writes = 2; // the first pass, and the pass that writes the records
    CBentoContainer* container = nullptr;
    XBentoItemRecord* earlier = nullptr;
    std::vector<uint8_t> seen;
};

TEST_F(BentoContainer, CodeOfOthersRunningInASaveFindsInTheFileTheBytesWrittenBeforeIt) {
    XPeekingExtension extension;
    CBentoContainer* c = Open(true);
    {
        const std::vector<uint8_t> bytes(40, 'e');
        RItem earlier(c->MakeItem(40, kItemNoPacking, nullptr));
        earlier.Record()->Write(0, bytes.data(), 40);
        RItem peeking(c->MakeItem(4, kItemNoPacking, &extension));
        extension.container = c;
        extension.earlier = static_cast<XBentoItemRecord*>(earlier.Record());
        c->Save();
        EXPECT_EQ(extension.writes, 0);
        EXPECT_EQ(extension.seen, bytes);
        extension.earlier = nullptr;
    }
    c->Close();
    c->Release();
}

TEST_F(BentoContainer, AnItemMadeWithAnExtensionKeepsIt) {
    XCountingExtension extension;
    CBentoContainer* c = Open(true);
    {
        RItem item(c->MakeItem(0, 0, &extension));
        EXPECT_EQ(extension.refs, 2);
        Sorvex::IItemExtension* got = item.Record()->Extension();
        EXPECT_EQ(got, &extension);
        got->Release();
        // Its value exists at once, though it has no data yet.
        EXPECT_STREQ(item.Property(), kItemDataProperty);
        c->Save();
        EXPECT_GE(extension.writeBacks, 1);
    }
    EXPECT_EQ(extension.refs, 1); // released with the record
    SaveAndClose(c);
}

// An extension that, as it lets go of what it holds, asks its record for the record's
// extension, as the objects of a cluster released with its item do.
class XAskingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        if (--refs == 0 && record && !asked) {
            asked = true;
            answer = record->Extension();
            if (answer) answer->Release();
        }
        return refs;
    }
    Sorvex::IItemRecord* record = nullptr;
    int32_t refs = 0;
    bool asked = false;
    Sorvex::IItemExtension* answer = nullptr;
};

TEST_F(BentoContainer, ARecordGoingNamesNoExtensionWhileItsExtensionLetsGo) {
    for (const bool pastClose : {false, true}) {
        SCOPED_TRACE(pastClose ? "held past the close" : "released while open");
        XAskingExtension extension;
        CBentoContainer* c = Open(true);
        {
            RItem item(c->MakeItem(4, 0, &extension));
            extension.record = item.Record();
            if (pastClose) {
                SaveAndClose(c);
                c = nullptr;
            }
        }
        EXPECT_TRUE(extension.asked);
        EXPECT_EQ(extension.answer, nullptr);
        EXPECT_EQ(extension.refs, 0);
        if (c) SaveAndClose(c);
    }
}

TEST_F(BentoContainer, StoredReferencesNameItemsOfTheSameContainer) {
    CBentoContainer* c = Open(true);
    auto* other = new CBentoContainer(nullptr, kType);
    other->OpenTemporary(nullptr);
    {
        RItem a(c->MakeItem(0, 0, nullptr));
        RItem b(c->MakeItem(1, 0, nullptr));
        RItem elsewhere(other->MakeItem(1, 0, nullptr));
        RItem memory;
        memory.New(1, 0);
        Sorvex::IItemRecord* record = a.Record();
        EXPECT_EQ(record->ItemID(), IdOf(a));
        const uint32_t stored = record->SaveReferred(b.Record(), 0);
        EXPECT_EQ(stored, StoredId(IdOf(b)));
        EXPECT_NE(a.Property(), nullptr) << "a referring item takes its value";
        RItem back(record->LoadReferred(stored, 0));
        EXPECT_EQ(back.Record(), b.Record());
        EXPECT_EQ(record->SaveReferred(elsewhere.Record(), 0), 0u);
        EXPECT_EQ(record->SaveReferred(memory.Record(), 0), 0u);
        EXPECT_EQ(record->SaveReferred(nullptr, 0), 0u);
        EXPECT_EQ(record->LoadReferred(0, 0), nullptr);
        EXPECT_EQ(record->LoadReferred(StoredId(0x7FFF0), 0), nullptr) << "names no object";
        EXPECT_EQ(memory.Record()->SaveReferred(b.Record(), 0), 0u);
        EXPECT_EQ(memory.Record()->LoadReferred(stored, 0), nullptr);
        EXPECT_EQ(memory.Record()->ItemID(), 0u);
    }
    other->Close();
    other->Release();
    SaveAndClose(c);
}

// A run of identifiers gives, in order, the records that each alone gives, each with a
// reference, up to the first that names no item (0 included); the ones after it are not made.
TEST_F(BentoContainer, ARunOfIdsGivesTheRecordsEachGivesAloneUpToTheFirstThatNamesNone) {
    CBentoContainer* c = Open(true);
    {
        RItem a(c->MakeItem(0, 0, nullptr));
        RItem b(c->MakeItem(1, 0, nullptr));
        RItem d(c->MakeItem(2, 0, nullptr));
        const uint32_t ia = IdOf(a), ib = IdOf(b), id = IdOf(d);
        const auto Refs = [](const RItem& item) {
            item.Record()->AddRef();
            return item.Record()->Release();
        };
        const RItem* items[] = {&a, &b, &d};
        const int32_t before[] = {Refs(a), Refs(b), Refs(d)};
        struct Case {
            const char* what;
            std::vector<uint32_t> ids;
            int32_t made;
        };
        // Past the container's run of look-ups (64), stopped within its second run.
        std::vector<uint32_t> long_, stopped;
        for (int32_t i = 0; i < 150; ++i)
            long_.push_back(i % 3 == 0 ? ia : i % 3 == 1 ? ib : id);
        stopped = long_;
        stopped[100] = 0x7FFF0;
        for (const Case& k : std::vector<Case>{{"all name items", {ib, ia, id, ib}, 4},
                                               {"an empty run", {}, 0},
                                               {"0 stops the run", {ia, 0, ib}, 1},
                                               {"an id of no object", {id, ib, 0x7FFF0, ia}, 2},
                                               {"the first names none", {0x7FFF0, ia}, 0},
                                               {"an object of the library's own", {ia, 1, ib}, 1},
                                               {"past a run", long_, 150},
                                               {"stopped in the second run", stopped, 100}}) {
            std::vector<Sorvex::IItemRecord*> records(k.ids.size() + 1, nullptr);
            const int32_t n = a.Record()->ItemsOfReferredIds(
                k.ids.data(), static_cast<int32_t>(k.ids.size()), records.data());
            ASSERT_EQ(n, k.made) << k.what;
            // The open's check of a list's ids answers as far as the records are made.
            EXPECT_EQ(c->NamesItems(k.ids.data(), static_cast<int32_t>(k.ids.size())), k.made)
                << k.what;
            for (int32_t i = 0; i < n; ++i) {
                RItem alone(c->ItemForId(k.ids[static_cast<size_t>(i)]));
                EXPECT_EQ(records[static_cast<size_t>(i)], alone.Record()) << k.what << " " << i;
                records[static_cast<size_t>(i)]->Release();
            }
            for (size_t i = static_cast<size_t>(n) + 1; i < records.size(); ++i)
                EXPECT_EQ(records[i], nullptr) << k.what << " " << i;
        }
        // Each record holds the references it held before.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Refs(*items[i]), before[i]) << i;

        // A deleted item's id stops the run quietly, as it names no item alone.
        uint32_t ie = 0;
        {
            RItem e(c->MakeItem(1, 0, nullptr));
            ie = IdOf(e);
            static_cast<XBentoItemRecord*>(e.Record())->ChangeUseCount(false);
        }
        ASSERT_EQ(c->ItemWithId(ie, false), nullptr) << "the item is deleted";
        const std::vector<uint32_t> throughDeleted = {ia, ie, ib};
        std::vector<Sorvex::IItemRecord*> records(3, nullptr);
        ASSERT_EQ(c->ItemsWithIds(throughDeleted.data(), 3, records.data()), 1);
        EXPECT_EQ(records[0], a.Record());
        EXPECT_EQ(records[1], nullptr);
        EXPECT_EQ(records[2], nullptr);
        std::exchange(records[0], nullptr)->Release();
        // An object the run refuses but the library's own look-up does not pass over quietly
        // (one marked deleted that its index still answers, which no call leaves) is asked for
        // alone: the run fails as that look-up fails, keeping the records made before it.
        CMObject object = static_cast<XBentoItemRecord*>(b.Record())->Object();
        const auto flags = object->flags;
        object->flags = uint16_t(flags | cm::kObjDeleted);
        const int32_t alone = ErrorCodeOf([&] { c->ItemWithId(ib, false); });
        const std::vector<uint32_t> throughRefused = {ia, ib, id};
        const int32_t inRun =
            ErrorCodeOf([&] { c->ItemsWithIds(throughRefused.data(), 3, records.data()); });
        object->flags = flags;
        EXPECT_EQ(alone, static_cast<int32_t>(kStatusContainerError));
        EXPECT_EQ(inRun, alone);
        EXPECT_EQ(records[0], a.Record());
        EXPECT_EQ(records[1], nullptr);
        EXPECT_EQ(records[2], nullptr);
        if (records[0]) records[0]->Release();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Refs(*items[i]), before[i]) << i;
    }
    SaveAndClose(c);
}

// Reopened, a run of ids (rising, as a list names its items, with one that names no item in the
// second run of look-ups) gives the records that each id alone gives once the run is over, each
// made from its stored value, and the open's check of the ids stops where the run stops.
TEST_F(BentoContainer, AReopenedContainersRunOfIdsGivesTheRecordsEachIdGivesAlone) {
    constexpr int32_t kItems = 150, kMissing = 90;
    std::vector<uint32_t> ids;
    {
        CBentoContainer* c = Open(true);
        for (int32_t i = 0; i < kItems; ++i) {
            RItem item(c->MakeItem(1, kItemNoPacking, nullptr));
            const char byte = char('a' + i % 26);
            item.Record()->Write(0, &byte, 1);
            ids.push_back(IdOf(item));
        }
        SaveAndClose(c);
    }
    CBentoContainer* c = Open(false);
    {
        EXPECT_EQ(c->NamesItems(ids.data(), kItems), kItems);
        std::vector<uint32_t> stopped = ids;
        stopped[kMissing] = ids.back() + 0x100;
        EXPECT_EQ(c->NamesItems(stopped.data(), kItems), kMissing);
        std::vector<Sorvex::IItemRecord*> records(kItems, nullptr);
        ASSERT_EQ(c->ItemsWithIds(stopped.data(), kItems, records.data()), kMissing);
        for (int32_t i = 0; i < kItems; ++i)
            if (Sorvex::IItemRecord* r = std::exchange(records[static_cast<size_t>(i)], nullptr))
                r->Release();
            else
                EXPECT_GE(i, kMissing);
        ASSERT_EQ(c->ItemsWithIds(ids.data(), kItems, records.data()), kItems);
        for (int32_t i = 0; i < kItems; ++i) {
            Sorvex::IItemRecord* r = records[static_cast<size_t>(i)];
            RItem alone(c->ItemForId(ids[static_cast<size_t>(i)]));
            EXPECT_EQ(r, alone.Record()) << i;
            char byte = 0;
            EXPECT_EQ(alone.Record()->Read(0, &byte, 1), 1) << i;
            EXPECT_EQ(byte, char('a' + i % 26)) << i;
            r->Release();
        }
    }
    c->Close();
    c->Release();
}

// The handle forms used while item fields flatten: the field's record becomes its stored
// reference and back, and a field holding the stored form releases nothing.
TEST_F(BentoContainer, HandlesTurnTheirRecordIntoItsStoredReferenceAndBack) {
    CBentoContainer* c = Open(true);
    {
        RItem a(c->MakeItem(0, 0, nullptr));
        RItem b(c->MakeItem(1, 0, nullptr));
        const int32_t uses = b.UseCount();
        RItem field = b;
        a.SaveReferred(&field, 0);
        EXPECT_TRUE(field.IsEmpty());
        EXPECT_EQ(field.StoredReference(), StoredId(IdOf(b)));
        EXPECT_EQ(b.UseCount(), uses) << "the field's reference was given back";
        {
            RItem copy = field; // copying or dropping the stored form touches no record
            EXPECT_EQ(copy.StoredReference(), field.StoredReference());
        }
        a.LoadReferred(&field, 0);
        EXPECT_EQ(field.Record(), b.Record());
        EXPECT_EQ(field.StoredReference(), 0u);
        EXPECT_EQ(b.UseCount(), uses + 1);

        RItem empty, none;
        a.SaveReferred(&none, 0);
        EXPECT_EQ(none.StoredReference(), 0u);
        a.LoadReferred(&none, 0);
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_ERROR_STATUS(empty.SaveReferred(&field, 0), static_cast<int32_t>(0x80041018));
        EXPECT_EQ(field.Record(), b.Record()) << "a refused call changes nothing";
    }
    SaveAndClose(c);
}

// A container that the test puts in update mode.
class CUpdateContainer : public CItemContainer {
public:
    void Enter() { SetUpdateMode(true); }
};

TEST_F(BentoContainer, TheBaseContainerMakesNothingAndRefusesChangesInUpdateMode) {
    auto* plain = new CUpdateContainer;
    EXPECT_EQ(plain->RequestWriteable(), 0);
    EXPECT_EQ(plain->MakeItem(4, 0, nullptr), nullptr);
    EXPECT_EQ(plain->MakeItemFromMemBlock(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(plain->CreateIterator(0), nullptr);
    RItem untouched;
    untouched.New(1, 0);
    RItem handle = untouched;
    EXPECT_FALSE(plain->FindClone(untouched.Record(), &handle));
    EXPECT_EQ(handle.Record(), untouched.Record());
    plain->Enter();
    EXPECT_TRUE(plain->UpdateMode());
    EXPECT_EQ(plain->RequestWriteable(), kStatusContainerNotWriteable);
    plain->Release();

    CBentoContainer* c = Open(true);
    EXPECT_EQ(c->RequestWriteable(), 0);
    {
        RItem item(c->MakeItem(1, 0, nullptr));
        TIterator* iterator = c->CreateIterator(0);
        ASSERT_NE(iterator, nullptr);
        Sorvex::IItemRecord* record = nullptr;
        ASSERT_TRUE(iterator->UPlusPlus(&record));
        EXPECT_EQ(record, item.Record());
        record->Release();
        iterator->Release();
    }
    SaveAndClose(c);
}

TEST_F(BentoContainer, ItsNameIsTheGivenOneOrItsFileName) {
    CStr text;
    CBentoContainer* c = Open(true);
    EXPECT_EQ(c->Name(&text), &text);
    EXPECT_EQ(text.ToUTF8(), "items.vtst");
    SaveAndClose(c);
    for (const char* given : {static_cast<const char*>(nullptr), "scratch"}) {
        auto* temporary = new CBentoContainer(nullptr, kType);
        temporary->OpenTemporary(given);
        if (given) {
            EXPECT_EQ(temporary->Name(&text), &text);
            EXPECT_EQ(text.ToUTF8(), given);
        } else {
            EXPECT_EQ(temporary->Name(&text), nullptr);
        }
        temporary->Close();
        temporary->Release();
    }
}

} // namespace

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

} // namespace

class BentoContainerFullDisk : public BentoContainer {
protected:
    // Items are edited until the disk is full after `room` bytes (or, atSave, the edits all fit
    // and the save then fills it); in memory every item reads as edited, and once there is
    // space again the edit that failed is made again and a save writes every item whole.
    void EditAndSave(int64_t room, bool atSave) {
        constexpr int kItems = 12;
        constexpr size_t kItemBytes = 7000;
        {
            SCOPED_TRACE(testing::Message() << "room " << room << (atSave ? " at the save" : ""));
            std::remove(Path().c_str()); // a new file each time
            CBentoContainer* c = Open(true);
            std::vector<uint32_t> ids;
            std::vector<std::vector<uint8_t>> data;
            for (int i = 0; i < kItems; ++i) {
                RItem item(c->MakeItem(0, kItemNoPacking, nullptr));
                data.push_back(Pattern(kItemBytes, uint32_t(i + 1)));
                item.Record()->Write(0, data.back().data(), int32_t(kItemBytes));
                ids.push_back(IdOf(item));
            }
            c->Save();
            int32_t error = 0;
            {
                HostFile::TFullDiskForTesting full(atSave ? -1 : room);
                // The edits and the save fill the disk.
                int failed = -1; // the edit that found the disk full
                for (int i = 0; i < kItems && error == 0; ++i) {
                    const std::vector<uint8_t> edit = Pattern(kItemBytes + 1000, uint32_t(100 + i));
                    error = ErrorCodeOf([&] {
                        RItem item(c->ItemForReference(StoredId(ids[size_t(i)])));
                        item.Record()->Write(0, edit.data(), int32_t(edit.size()));
                    });
                    if (error == 0)
                        data[size_t(i)] = edit;
                    else
                        failed = i;
                }
                if (atSave) full.FullAfter(room);
                if (error == 0) error = ErrorCodeOf([&] { c->Save(); });
                EXPECT_EQ(error, 0x70) << "the full disk is reported";
                // Everything edited can still be read in memory.
                for (int i = 0; i < kItems; ++i) {
                    if (i == failed) continue;
                    RItem item(c->ItemForReference(StoredId(ids[size_t(i)])));
                    EXPECT_EQ(RecordBytes(item.Record()), data[size_t(i)]) << "item " << i;
                }
                full.SpaceReturns();
                // The edits that failed are made again, the document saved whole.
                for (int i = 0; i < kItems; ++i) {
                    RItem item(c->ItemForReference(StoredId(ids[size_t(i)])));
                    if (RecordBytes(item.Record()) != data[size_t(i)])
                        item.Record()->Write(0, data[size_t(i)].data(),
                                             int32_t(data[size_t(i)].size()));
                }
                c->Save();
            }
            c->Close();
            c->Release();
            c = Open(false);
            for (int i = 0; i < kItems; ++i) {
                RItem item(c->ItemForReference(StoredId(ids[size_t(i)])));
                EXPECT_EQ(RecordBytes(item.Record()), data[size_t(i)]) << "item " << i;
            }
            c->Close();
            c->Release();
        }
    }
};

TEST_F(BentoContainerFullDisk, AnEditThatFindsTheDiskFullLosesNothing) {
    for (const int64_t room : {int64_t{0}, int64_t{3000}, int64_t{20000}})
        EditAndSave(room, false);
}

TEST_F(BentoContainerFullDisk, ASaveThatFoundTheDiskFullIsMadeWholeOnceThereIsSpace) {
    for (const int64_t room : {int64_t{0}, int64_t{3000}, int64_t{20000}, int64_t{40000}})
        EditAndSave(room, true);
}

// New items filled through their pointers and let go, whose values the save makes with their
// bytes, meet a full disk at their first write: each value made is held as making it and then
// writing it holds it (none left in use that no record holds), and the save made once there is
// space writes the file the two calls give, with one value an object and every item read back.
TEST_F(BentoContainerFullDisk, NewItemsWhoseFirstWriteFindsTheDiskFullAreSavedWholeLater) {
    constexpr int kItems = 12;
    constexpr size_t kItemBytes = 30000;
    for (const int64_t room : {int64_t{0}, int64_t{3000}, int64_t{70000}, int64_t{100000},
                               int64_t{140000}, int64_t{200000}}) {
        std::vector<uint8_t> files[2];
        std::vector<CMCount> uses[2]; // of each item's value after the failed save
        for (const bool oneCall : {true, false}) {
            SCOPED_TRACE(testing::Message() << "room " << room << (oneCall ? " one call" : ""));
            std::remove(Path().c_str());
            CBentoContainer* c = Open(true);
            c->SetFirstValuesInOneCall(oneCall);
            c->Save();
            std::vector<uint32_t> ids;
            std::vector<std::vector<uint8_t>> data;
            {
                // Large, an item is written as it is let go: the first writes meet the full
                // disk there, and the save writes what they left.
                HostFile::TFullDiskForTesting full(room);
                for (int i = 0; i < kItems; ++i) {
                    RItem item(c->MakeItem(0, i % 2 ? kItemNoPacking : 0, nullptr));
                    data.push_back(Pattern(kItemBytes, uint32_t(i + 1)));
                    item.Record()->SetSize(int32_t(kItemBytes), 0);
                    std::memcpy(item.Record()->LockPtr(true), data.back().data(), kItemBytes);
                    item.Record()->UnlockPtr(true);
                    ids.push_back(IdOf(item));
                }
                EXPECT_EQ(ErrorCodeOf([&] { c->Save(); }), 0x70) << "the full disk is reported";
            }
            int made = 0;
            for (const uint32_t id : ids) {
                RItem item(c->ItemForId(id));
                auto* record = static_cast<XBentoItemRecord*>(item.Record());
                const CMCount values =
                    CMNumberOfValues(record->Object(), c->ItemDataProperty(), nullptr);
                EXPECT_LE(values, 1u) << "item " << id;
                if (values == 0) {
                    uses[oneCall].push_back(0);
                    continue;
                }
                ++made;
                CMValue value = CMNextValue(record->Object(), c->ItemDataProperty(), nullptr);
                uses[oneCall].push_back(value->useCount - 1); // less this look's own use
                CMReleaseValue(value);
            }
            EXPECT_GT(made, 0);
            EXPECT_EQ(ErrorCodeOf([&] { c->Save(); }), 0);
            c->Close();
            c->Release();
            files[oneCall] = FileBytes();
            c = Open(false);
            for (int i = 0; i < kItems; ++i) {
                RItem item(c->ItemForReference(StoredId(ids[size_t(i)])));
                EXPECT_EQ(RecordBytes(item.Record()), data[size_t(i)]) << "item " << i;
                auto* record = static_cast<XBentoItemRecord*>(item.Record());
                EXPECT_EQ(CMNumberOfValues(record->Object(), c->ItemDataProperty(), nullptr), 1u);
            }
            c->Close();
            c->Release();
        }
        EXPECT_EQ(uses[1], uses[0]) << "room " << room << ": a value made and not held";
        EXPECT_EQ(files[1], files[0]) << "room " << room;
    }
}

namespace {

// An extension that, the first time a save asks it to write, runs the test's step: code of
// others that lets go of an item in the middle of a save.
class XSteppingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    bool WriteBack(Sorvex::IItemRecord*) override {
        if (!step) return false;
        std::exchange(step, nullptr)();
        return true;
    }
    int32_t refs = 1;
    std::function<void()> step;
};

} // namespace

// An item whose writing fails as its last holder lets it go (its bytes on a full disk, or its
// object's deletion refused) stays changed: for its bytes the save in progress fails before its
// commit, so the file keeps what its last save left, and a later save writes it; a deletion
// refused fails no save and is tried again at each until it is done. One let go before a save
// is written by that save.
TEST_F(BentoContainer, AnItemWhoseWritingFailsAsItIsLetGoIsWrittenByASaveOrFailsIt) {
    constexpr int32_t kBytes = 100000; // past the stream's buffer: written at once
    constexpr int32_t kDiskFull = 0x70;
    struct TCase {
        const char* name;
        bool remove;       // its use count falls to 0, and its object is in use elsewhere
        bool inSave;       // let go by code running in a save, else just before it
        bool saveAgain;    // after the failed save: saved again, else closed unsaved
        int32_t firstSave; // what the first save reports
    };
    // A deletion refused leaves an object nothing refers to, as it always did: no save fails.
    const TCase cases[] = {
        {"edited in a save, saved again", false, true, true, kDiskFull},
        {"edited in a save, closed unsaved", false, true, false, kDiskFull},
        {"edited before the save", false, false, true, 0},
        {"deleted in a save, saved again", true, true, true, 0},
        {"deleted in a save, closed unsaved", true, true, false, 0},
        {"deleted before the save", true, false, true, 0},
    };
    const std::vector<uint8_t> before = Pattern(kBytes, 1);
    const std::vector<uint8_t> edited = Pattern(kBytes, 2);
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::remove(Path().c_str());
        XSteppingExtension extension;
        uint32_t id = 0;
        uint32_t otherId = 0;
        CBentoContainer* c = Open(true);
        {
            RItem item(c->MakeItem(kBytes, kItemNoPacking, nullptr));
            item.Record()->Write(0, before.data(), kBytes);
            id = IdOf(item);
        }
        // Held to the close: its record keeps the extension.
        RItem other(c->MakeItem(4, kItemNoPacking, &extension));
        other.Record()->Write(0, "bbbb", 4);
        otherId = IdOf(other);
        c->Save();
        // Held only here, the item is changed (or loses its last use) and let go.
        HostFile::TFullDiskForTesting full(-1);
        CMObject object = nullptr;
        auto DropUses = [](CMObject* held) {
            CMDropObject(*held);
            CMDropObject(std::exchange(*held, nullptr));
        };
        auto letGo = [&] {
            RItem item(c->ItemForId(id));
            auto* record = static_cast<XBentoItemRecord*>(item.Record());
            if (test.remove) {
                record->ChangeUseCount(false);
                // Two uses more than the record's own: the library refuses the deletion.
                object = record->Object();
                CMRetainObject(object);
                CMRetainObject(object);
            } else {
                std::memcpy(record->LockPtr(true), edited.data(), size_t(kBytes));
                record->UnlockPtr(true);
                full.FullAfter(0);
            }
            item = RItem();
            // Kept unwritten, the record still has work: it is on the list a save writes.
            if (c->UnwrittenCount() == 1) {
                EXPECT_TRUE(record->HasWork());
                EXPECT_NE(record->WorkAt(), 0u);
            }
            full.SpaceReturns();
            if (object && !test.inSave) DropUses(&object);
        };
        if (test.inSave)
            extension.step = letGo;
        else
            letGo();
        EXPECT_EQ(ErrorCodeOf([&] { c->Save(); }), test.firstSave);
        EXPECT_EQ(c->UnwrittenCount(), test.inSave ? 1u : 0u);
        if (object && test.saveAgain) {
            // Still in use at the next save: it is tried again, and the save is made.
            EXPECT_EQ(ErrorCodeOf([&] { c->Save(); }), 0);
            EXPECT_EQ(c->UnwrittenCount(), 1u);
        }
        if (object) DropUses(&object);
        const bool written = test.saveAgain || !test.inSave;
        if (test.saveAgain && test.inSave) {
            EXPECT_EQ(ErrorCodeOf([&] { c->Save(); }), 0);
            EXPECT_EQ(c->UnwrittenCount(), 0u);
        }
        other = RItem();
        c->Close();
        c->Release();
        c = Open(false);
        {
            // The file holds what its last save that succeeded wrote.
            RItem saved(c->ItemForId(otherId));
            ASSERT_FALSE(saved.IsEmpty());
            EXPECT_EQ(RecordBytes(saved.Record()), std::vector<uint8_t>({'b', 'b', 'b', 'b'}));
            RItem item(c->ItemForId(id));
            if (test.remove && written) {
                EXPECT_TRUE(item.IsEmpty()) << "the object is deleted";
            } else {
                ASSERT_FALSE(item.IsEmpty());
                EXPECT_EQ(RecordBytes(item.Record()), written ? edited : before);
            }
        }
        c->Close();
        c->Release();
    }
}

// Code run by an item's extension as the item is let go may close its container: the record
// goes as it did before (nothing is left to write it to), and the release does not fail.
TEST_F(BentoContainer, AnItemWhoseExtensionClosesItsContainerAsItIsLetGoGoesQuietly) {
    XSteppingExtension extension;
    CBentoContainer* c = Open(true);
    {
        RItem item(c->MakeItem(4, kItemNoPacking, &extension));
        item.Record()->Write(0, "aaaa", 4);
        extension.step = [c] { c->Close(); };
    }
    EXPECT_FALSE(extension.step) << "the extension was asked to write";
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->UnwrittenCount(), 0u);
    c->Release();
}
