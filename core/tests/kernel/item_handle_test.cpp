// The item handle's moves: the reference goes with the handle, the handle moved from is empty
// and may be destroyed or given another record.
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace {

// The record's own use, held by the test: no handle holds it.
constexpr int32_t kUnheld = 1;

// A safe item owns a use of its record: no plain handle or cluster handle takes it by a move.
static_assert(!std::is_constructible_v<RItem, RSafeItem&&>);
static_assert(!std::is_assignable_v<RItem&, RSafeItem&&>);
static_assert(!std::is_constructible_v<RClusterItem, RSafeItem&&>);
static_assert(std::is_nothrow_move_constructible_v<RItem>);

TEST(ItemHandle, AMoveHandsItsReferenceOnAndLeavesAnEmptyHandleThatCanBeUsedAgain) {
    TTestClusterItem a, b;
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
            RItem from = a.Handle();
            std::optional<RItem> to;
            if (c.assign) {
                to.emplace();
                if (c.heldB) *to = b.Handle();
                *to = std::move(from);
            } else {
                to.emplace(std::move(from));
            }
            EXPECT_EQ(to->Record(), &a) << c.what;
            EXPECT_EQ(a.count, kUnheld + 1) << c.what;
            EXPECT_EQ(b.count, kUnheld) << c.what << ": the record assigned over is let go";
            EXPECT_TRUE(from.IsEmpty()) << c.what;
            EXPECT_EQ(from.StoredReference(), 0u) << c.what;
            // The handle moved from takes another record and lets it go as any handle does.
            from = b.Handle();
            EXPECT_EQ(b.count, kUnheld + 1) << c.what;
            from = RItem();
            EXPECT_EQ(b.count, kUnheld) << c.what;
            from = b.Handle();
        }
        EXPECT_EQ(a.count, kUnheld) << c.what;
        EXPECT_EQ(b.count, kUnheld) << c.what;
    }
}

TEST(ItemHandle, AHandleMovedOntoItselfKeepsItsRecord) {
    TTestClusterItem a;
    {
        RItem handle = a.Handle();
        RItem& same = handle;
        handle = std::move(same);
        EXPECT_EQ(handle.Record(), &a);
        EXPECT_EQ(a.count, kUnheld + 1);
    }
    EXPECT_EQ(a.count, kUnheld);
}

TEST(ItemHandle, AStoredReferenceMovesWithItsHandleAndNamesTheSameRecordAfter) {
    TTestClusterItem own, named;
    own.named = &named;
    {
        RItem item = own.Handle();
        RItem field = named.Handle();
        item.SaveReferred(&field, 0);
        ASSERT_EQ(named.count, kUnheld);
        ASSERT_EQ(field.StoredReference(), TTestClusterItem::kStored);
        RItem moved(std::move(field));
        EXPECT_EQ(moved.StoredReference(), TTestClusterItem::kStored);
        EXPECT_TRUE(field.IsEmpty());
        EXPECT_EQ(field.StoredReference(), 0u);
        item.LoadReferred(&field, 0); // nothing stored there any more
        EXPECT_TRUE(field.IsEmpty());
        item.LoadReferred(&moved, 0);
        EXPECT_EQ(moved.Record(), &named);
        EXPECT_EQ(named.count, kUnheld + 1);
    }
    EXPECT_EQ(own.count, kUnheld);
    EXPECT_EQ(named.count, kUnheld);
}

TEST(ItemHandle, AClusterHandleMadeFromAMovedHandleHoldsTheOneReference) {
    TTestClusterItem a;
    {
        RItem handle = a.Handle();
        RClusterItem cluster(std::move(handle));
        EXPECT_TRUE(handle.IsEmpty());
        EXPECT_EQ(cluster.Item().Record(), &a);
        EXPECT_EQ(a.count, kUnheld + 1);
        RClusterItem copy(cluster.Item());
        EXPECT_EQ(a.count, kUnheld + 2);
        RClusterItem taken(std::move(copy));
        EXPECT_EQ(a.count, kUnheld + 2);
        EXPECT_TRUE(copy.Item().IsEmpty());
    }
    EXPECT_EQ(a.count, kUnheld);
}

} // namespace
