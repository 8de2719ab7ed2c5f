// The framework's undoers stored with their document: written into a cluster of a store in
// memory, dropped and read back with their fields.
#include "runtime/application/undo/undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/tests/kernel_fixture.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kPropPart = 0x1232A;
constexpr uint32_t kPropNumber = 0x1233A;
constexpr uint32_t kMsgCutText = 0x12354;
constexpr int16_t kCloneGroup = 15;

using StoredUndoerTest = KernelTest;

constexpr uint32_t kStoreFamily = 0xF3613;
constexpr uint32_t kUndoerClusterType = 0xF3614;
// One more than the test fills, so that an empty slot is stored and read back too.
constexpr int kStoredUndoers = 4;

// A cluster head that owns undoers of its cluster, and whose number property they change.
class CUndoStore : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CUndoStore), &Make);
        // Registers the whole array as one field by its offset and element count, so both must
        // keep matching the declaration of `undoers`.
        gClassList->AddField(c, MakeId(kStoreFamily, 1, TIdKind::kField), kTypeObject | 0x10, 0,
                             VL_FIELD_OFFSET(CUndoStore, undoers), kStoredUndoers);
    }
    TClass* Class() const override { return &sClass; }
    // The factory given to RegisterClass. The object it makes starts with every slot null.
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CUndoStore(item, size);
    }
    CUndoStore(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CUndoStore(const CObject* parent) : CObject(parent) {}
    ~CUndoStore() override {
        for (CUndoer*& u : undoers)
            if (CUndoer* held = u) {
                // The slot is emptied before the release, so code that reaches this store while
                // the undoer goes away finds null and not a dying object.
                u = nullptr;
                held->Release();
            }
    }
    // Each filled slot owns one reference, released by the destructor.
    CUndoer* undoers[kStoredUndoers] = {};
};
TClass CUndoStore::sClass(ClassId(kStoreFamily), kCObjectClassTag, 1, &CUndoStore::RegisterClass);

TEST_F(StoredUndoerTest, UndoersAreReadBackFromTheirCluster) {
    auto* container = new CMemoryClusterStore;
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kUndoerClusterType, 1);
    auto* store = new CUndoStore(placeholder);
    cluster.SetClusterHead(store, &placeholder);
    // The cluster keeps the head from here on, and `store` is good only until the cluster's
    // objects are disposed of.
    store->Release();

    // The token names the cluster's own head, so after reading it must lead to the new object.
    TToken property(store, kPropNumber, nullptr);
    TValue old(kTypeInt32, 5);
    auto* swap = new CPropertyUndoer(store, 0x4444, &property, true, &old, true);
    // Only this undoer is marked done; the creation is left as made, so both states are checked
    // after reading.
    swap->SetDone(true);
    TToken created(store, nullptr);
    auto* creation = new CCreateUndoer(store, 0x5555, &created);
    TMessage cut(kMsgCutText, nullptr);
    auto* exchange = new CXhgUndoer(store, &cut, kCloneGroup, true, false);
    exchange->SetUndoDest(&created, true);
    TToken piece(store, kPropPart, nullptr);
    exchange->SetUndoPiece(&piece, true);
    // The references from `new` pass to the store here, so the test never releases the undoers
    // itself.
    store->undoers[0] = swap;
    store->undoers[1] = creation;
    store->undoers[2] = exchange;

    gClassList->FlattenCluster(&cluster);
    // Drops the live objects, so that dereferencing the cluster next has to build them from the
    // stored bytes. `store`, `swap`, `creation` and `exchange` must not be used after this.
    cluster.DisposeClusterObjects();
    auto* read = static_cast<CUndoStore*>(*cluster);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->undoers[0] && read->undoers[1] && read->undoers[2]);
    EXPECT_EQ(read->undoers[3], nullptr);

    // The class is checked before each downcast, since static_cast would not notice a wrong one.
    ASSERT_TRUE(read->undoers[0]->IsA(kCPropertyUndoerClassTag));
    auto* swapRead = static_cast<CPropertyUndoer*>(read->undoers[0]);
    EXPECT_EQ(swapRead->Kind(), 0x4444u);
    EXPECT_EQ(swapRead->Number(), kFrameworkUndoerNumber);
    EXPECT_TRUE(swapRead->Done());
    EXPECT_TRUE(swapRead->WillCauseChange());
    EXPECT_EQ(swapRead->Property().Object(), read) << "the token names the head read back";
    EXPECT_EQ(swapRead->Property().Property(), kPropNumber);
    EXPECT_EQ(swapRead->StoredValue().GetInt32(), 5);

    ASSERT_TRUE(read->undoers[1]->IsA(kCCreateUndoerClassTag));
    EXPECT_EQ(static_cast<CCreateUndoer*>(read->undoers[1])->Created().Object(), read);
    EXPECT_FALSE(read->undoers[1]->Done());

    ASSERT_TRUE(read->undoers[2]->IsA(kCXhgUndoerClassTag));
    auto* exchangeRead = static_cast<CXhgUndoer*>(read->undoers[2]);
    // The undoer was given no kind of its own: it takes the tag of the message it was made from.
    EXPECT_EQ(exchangeRead->Kind(), kMsgCutText);
    EXPECT_EQ(exchangeRead->CloneGroup(), kCloneGroup);
    EXPECT_EQ(exchangeRead->Destination().Object(), read);
    // The piece comes back as a general value, so it must prove to be a token before Verify's
    // result is dereferenced.
    ASSERT_TRUE(TToken::IsToken(&exchangeRead->Piece()));
    EXPECT_EQ(TToken::Verify(&exchangeRead->Piece())->Property(), kPropPart);

    // The cluster reference is emptied before the store it was made in is released.
    cluster = RClusterItem();
    container->Release();
}

} // namespace
