// The framework's undoers: the property swap that keeps the clusters of its values in use, and
// the undo of a creation.
#include "runtime/undo/undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

namespace {

// A cluster's item record that only counts its persistent uses.
class XCountingRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++references; }
    int32_t Release() override { return --references; }
    CItemContainer* ItemContainer() override { return nullptr; }
    void ChangeUseCount(bool increment) override {
        if (increment)
            ++uses;
        else if (uses > 0)
            --uses;
    }
    int32_t StoredUseCount() override { return uses; }
    int32_t references = 1;
    int32_t uses = 1;
};

// An object of a cluster.
class CInCluster : public CObject {
public:
    explicit CInCluster(XCountingRecord* record) : CObject(Item(record), TClassInstanceSize(0)) {}
    static RItem Item(XCountingRecord* record) {
        record->AddRef();
        return RItem(record);
    }
};

constexpr uint32_t kPropPart = 0x1230A;
constexpr uint32_t kMsgSeenRemove = kMsgRemoveCreated;

// Holds a reference to an object in its property kPropPart; counts removal requests.
class CHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at =
            RegisterMethod(&sClass, kMsgSeenRemove, reinterpret_cast<TGenericFunction>(&Remove));
        AddParameter(&sClass, at, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Remove(CObject* self, uintptr_t) {
        ++static_cast<CHolder*>(self)->removals;
        return 0;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropPart) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(part, kCObjectClassTag);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropPart) return CObject::SetProperty(tag, value, parameter);
        part = value->ObjectPayload();
        return 0;
    }
    CObject* part = nullptr;
    int removals = 0;
};
TClass CHolder::sClass(ClassId(0xF3610), kCObjectClassTag, 0, &CHolder::RegisterClass);

using UndoerTest = KernelTest;

TEST_F(UndoerTest, ThePropertySwapKeepsTheClusterOfTheValueItMayBringBack) {
    XCountingRecord first, second;
    auto* a = new CInCluster(&first);
    auto* b = new CInCluster(&second);
    auto* holder = new CHolder;
    holder->part = b; // the change made: a was replaced by b
    TToken property(holder, kPropPart, nullptr);
    TValue old;
    old.Set(a, kCObjectClassTag);
    auto* undoer = new CPropClustUndoer(nullptr, 0x4444, &property, true, &old, true);
    EXPECT_EQ(first.uses, 2);
    EXPECT_EQ(second.uses, 1);
    undoer->UndoRedo(); // a back: b's cluster is now the one that may come back
    EXPECT_EQ(holder->part, a);
    EXPECT_TRUE(undoer->Done());
    EXPECT_EQ(first.uses, 1);
    EXPECT_EQ(second.uses, 2);
    undoer->UndoRedo();
    EXPECT_EQ(holder->part, b);
    EXPECT_FALSE(undoer->Done());
    EXPECT_EQ(first.uses, 2);
    // Dropped: the held use goes, once.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(first.uses, 1);
    undoer->Release();
    EXPECT_EQ(first.uses, 1);
    EXPECT_EQ(second.uses, 1);
    holder->Release();
    a->Release();
    b->Release();
}

TEST_F(UndoerTest, TheUndoOfACreationActsOnlyOnce) {
    auto* created = new CHolder;
    const TToken token(created, nullptr);
    auto* undoer = new CCreateUndoer(nullptr, 0x5555, &token);
    EXPECT_EQ(undoer->Number(), kFrameworkUndoerNumber);
    EXPECT_TRUE(undoer->WillCauseChange());
    undoer->UndoRedo();
    EXPECT_TRUE(undoer->Done());
    undoer->UndoRedo();
    EXPECT_EQ(created->removals, 1);
    undoer->Release();
    created->Release();
}

} // namespace
