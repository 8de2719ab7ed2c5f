// The item handle's moves: the reference goes with the handle, the handle moved from is empty
// and may be destroyed or given another record.
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace {

// A record on the test's stack that counts its references; its items name each other by one
// fixed stored reference.
class TCountedRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    CItemContainer* ItemContainer() override { return nullptr; }
    uint32_t SaveReferred(IItemRecord* referred, uint16_t) override {
        return referred == named ? kStored : 0;
    }
    IItemRecord* LoadReferred(uint32_t stored, uint16_t) override {
        if (stored != kStored || !named) return nullptr;
        named->AddRef();
        return named;
    }

    static constexpr uint32_t kStored = 0x01020304;
    int32_t count = 0;
    TCountedRecord* named = nullptr;
};

RItem HandleOf(TCountedRecord* record) {
    record->AddRef();
    return RItem(record);
}

// A safe item owns a use of its record: no plain handle or cluster handle takes it by a move.
static_assert(!std::is_constructible_v<RItem, RSafeItem&&>);
static_assert(!std::is_assignable_v<RItem&, RSafeItem&&>);
static_assert(!std::is_constructible_v<RClusterItem, RSafeItem&&>);
static_assert(std::is_nothrow_move_constructible_v<RItem>);

TEST(ItemHandle, AMoveHandsItsReferenceOnAndLeavesAnEmptyHandleThatCanBeUsedAgain) {
    TCountedRecord a, b;
    struct TCase {
        const char* what;
        bool assign; // a move assignment, not a construction
        bool heldB;  // the handle assigned to held b before
    };
    const TCase cases[] = {
        {"constructed", false, false},
        {"assigned to an empty handle", true, false},
        {"assigned over another record", true, true},
    };
    for (const TCase& c : cases) {
        {
            RItem from = HandleOf(&a);
            std::optional<RItem> to;
            if (c.assign) {
                to.emplace();
                if (c.heldB) *to = HandleOf(&b);
                *to = std::move(from);
            } else {
                to.emplace(std::move(from));
            }
            EXPECT_EQ(to->Record(), &a) << c.what;
            EXPECT_EQ(a.count, 1) << c.what;
            EXPECT_EQ(b.count, 0) << c.what << ": the record assigned over is let go";
            EXPECT_TRUE(from.IsEmpty()) << c.what;
            EXPECT_EQ(from.StoredReference(), 0u) << c.what;
            // The handle moved from takes another record and lets it go as any handle does.
            from = HandleOf(&b);
            EXPECT_EQ(b.count, 1) << c.what;
            from = RItem();
            EXPECT_EQ(b.count, 0) << c.what;
            from = HandleOf(&b);
        }
        EXPECT_EQ(a.count, 0) << c.what;
        EXPECT_EQ(b.count, 0) << c.what;
    }
}

TEST(ItemHandle, AHandleMovedOntoItselfKeepsItsRecord) {
    TCountedRecord a;
    {
        RItem handle = HandleOf(&a);
        RItem& same = handle;
        handle = std::move(same);
        EXPECT_EQ(handle.Record(), &a);
        EXPECT_EQ(a.count, 1);
    }
    EXPECT_EQ(a.count, 0);
}

TEST(ItemHandle, AStoredReferenceMovesWithItsHandleAndNamesTheSameRecordAfter) {
    TCountedRecord own, named;
    own.named = &named;
    {
        RItem item = HandleOf(&own);
        RItem field = HandleOf(&named);
        item.SaveReferred(&field, 0);
        ASSERT_EQ(named.count, 0);
        ASSERT_EQ(field.StoredReference(), TCountedRecord::kStored);
        RItem moved(std::move(field));
        EXPECT_EQ(moved.StoredReference(), TCountedRecord::kStored);
        EXPECT_TRUE(field.IsEmpty());
        EXPECT_EQ(field.StoredReference(), 0u);
        item.LoadReferred(&field, 0); // nothing stored there any more
        EXPECT_TRUE(field.IsEmpty());
        item.LoadReferred(&moved, 0);
        EXPECT_EQ(moved.Record(), &named);
        EXPECT_EQ(named.count, 1);
    }
    EXPECT_EQ(own.count, 0);
    EXPECT_EQ(named.count, 0);
}

TEST(ItemHandle, AClusterHandleMadeFromAMovedHandleHoldsTheOneReference) {
    TCountedRecord a;
    {
        RItem handle = HandleOf(&a);
        RClusterItem cluster(std::move(handle));
        EXPECT_TRUE(handle.IsEmpty());
        EXPECT_EQ(cluster.Item().Record(), &a);
        EXPECT_EQ(a.count, 1);
        RClusterItem copy(cluster.Item());
        EXPECT_EQ(a.count, 2);
        RClusterItem taken(std::move(copy));
        EXPECT_EQ(a.count, 2);
        EXPECT_TRUE(copy.Item().IsEmpty());
    }
    EXPECT_EQ(a.count, 0);
}

} // namespace
