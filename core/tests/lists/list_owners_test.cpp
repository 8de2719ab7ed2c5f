/*
 * Checks the hold a TListOwners table keeps on a list's owner: Set takes it, Find looks the owner
 * up and Forget gives it back. Every CObject here begins with its creator's one reference, so a
 * RefCount other than 1 shows what the table added. The tests give that first reference back
 * themselves, after the table's hold has been checked.
 */
#include "core/lists/list_owners.h"

#include "core/tests/kernel_fixture.h"

namespace {

using ListOwnersTest = KernelTest;

// The table only compares the lists' addresses: two slots stand in for two lists.
struct TTwoLists {
    int slots[2] = {};
    const CList* First() const { return reinterpret_cast<const CList*>(&slots[0]); }
    const CList* Second() const { return reinterpret_cast<const CList*>(&slots[1]); }
};

TEST_F(ListOwnersTest, EachHoldIsTakenWithTheListAndGivenBackAsItGoes) {
    struct TCase {
        TListOwners::EHold hold;
        int32_t heldCount;
    };
    for (const TCase c : {TCase{TListOwners::EHold::kNone, 1},
                          TCase{TListOwners::EHold::kReference, 2},
                          TCase{TListOwners::EHold::kZombie, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.hold));
        TListOwners owners(c.hold);
        TTwoLists lists;
        auto* owner = new CObject;
        owners.Set(lists.First(), owner);
        // Only kReference shows in the count: the creator's 1 and the table's 1 make 2, while a
        // zombie hold leaves RefCount at 1.
        EXPECT_EQ(owner->RefCount(), c.heldCount);
        EXPECT_EQ(owners.Find(lists.First()), owner);
        EXPECT_EQ(owners.Find(lists.Second()), nullptr);
        owners.Forget(lists.First());
        owners.Forget(lists.Second()); // a list of no owner
        EXPECT_EQ(owner->RefCount(), 1);
        EXPECT_EQ(owner->ZombieCount(), 0);
        EXPECT_EQ(owners.Find(lists.First()), nullptr);
        owner->Release();
    }
}

TEST_F(ListOwnersTest, AZombieHeldOwnerThatDiedIsNoLongerFoundAndItsRemainsGoWithTheList) {
    TListOwners owners(TListOwners::EHold::kZombie);
    TTwoLists lists;
    auto* owner = new CObject;
    owners.Set(lists.First(), owner);
    // Release answers 0 although the table still has its zombie hold: that hold keeps the remains,
    // not the life, so Find has to answer null from here on.
    EXPECT_EQ(owner->Release(), 0);
    EXPECT_EQ(owners.Find(lists.First()), nullptr);
    owners.Forget(lists.First()); // frees what the zombie hold kept
}

TEST_F(ListOwnersTest, ANewOwnerOfAListGivesTheEarlierOnesHoldBack) {
    TListOwners owners(TListOwners::EHold::kReference);
    TTwoLists lists;
    auto* earlier = new CObject;
    auto* later = new CObject;
    owners.Set(lists.First(), earlier);
    owners.Set(lists.First(), later);
    // The second Set took earlier from 2 back to 1 and later from 1 to 2.
    EXPECT_EQ(earlier->RefCount(), 1);
    EXPECT_EQ(later->RefCount(), 2);
    EXPECT_EQ(owners.Find(lists.First()), later);
    owners.Forget(lists.First());
    EXPECT_EQ(later->RefCount(), 1);
    earlier->Release();
    later->Release();
}

} // namespace
