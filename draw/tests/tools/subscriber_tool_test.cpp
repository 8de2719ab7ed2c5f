// Subscriber objects: the record and its block as members come and go, deliveries fitted into
// the place and size the user gave the subscriber, the border bands that hit, the properties that
// do not reach the members, and dissolving into a group or a single object.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/group_tool.h"
#include "draw/tools/subscriber_tool.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// These tests drive a subscriber through its life: creation, taking in delivered objects, being
// moved and sized, losing its members, and being dissolved or deleted. Its record holds a member
// count, a member list and after them a 20-byte block with the section number and the natural
// rectangle, so the block moves whenever the list grows. MakeSubscriber comes first, then Deliver
// appends rectangles and AdoptMembers takes that index range in. Records are held through
// THeldDrawRecord, whose scope ends before a call that may resize or remove the record.
class Subscribers : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        // The group tool is looked up too, because dissolving a subscriber of several members
        // turns it into a plain group and the test then asks for that tool's index.
        module->LookupTool(kCGroupDToolClassTag, true);
        tool = static_cast<CSubscriberDTool*>(module->LookupTool(kCSubscriberDToolClassTag, true));
        ASSERT_NE(tool, nullptr);
    }
    // The header is zero apart from the tool index, and Create has to build the rest, growing the
    // record to hold an empty member list and the block.
    int32_t MakeSubscriber() {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCSubscriberDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        EXPECT_EQ(tool->Create(contents, index, nullptr, nullptr), 0);
        return index;
    }
    // Objects appended after the subscriber, as a delivery pastes them.
    std::pair<int32_t, int32_t> Deliver(const std::vector<TRect>& rects) {
        // Indices start at 1 and new objects go to the end, so the next one is Count() + 1. With a
        // lone subscriber at 1, two rectangles give the range 2 to 3.
        const int32_t first = contents->Count() + 1;
        for (const TRect& r : rects)
            Make(rectTool, &r);
        return {first, contents->Count()};
    }
    uint32_t Size(int32_t index) { return contents->ObjectDataSize(index); }
    TSubscriberBlock Block(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        TSubscriberBlock block;
        CSubscriberDTool::GetSubscriberInfo(&record.handle, record.size, &block);
        return block;
    }
    // This hides the fixture's Set and always calls the subscriber tool, whatever the kind of the
    // object at the index.
    int32_t Set(int32_t index, uint32_t tag, const TValue& value) {
        THeldDrawRecord record(contents, index, true);
        return tool->SetObjProperty(contents, index, &record.handle, record.size, tag, &value, 0,
                                    0);
    }
    bool Hits(int32_t index, Fixed x, Fixed y) {
        TViewHitTest test;
        test.point = TPoint(x, y);
        TSingleObjHitData hit;
        THeldDrawRecord record(contents, index, false);
        // No focus is passed: a subscriber's hit test works from its bounds alone, unlike that of
        // a rectangle, which fails without one.
        return tool->HitTest(0, &test, contents, index, &record.handle, record.size, &hit, nullptr,
                             false);
    }
    CSubscriberDTool* tool = nullptr;
};

TEST_F(Subscribers, ANewSubscriberIsATwentySquareAtFiveWithItsBlockAtFifty) {
    const int32_t s = MakeSubscriber();
    EXPECT_EQ(Size(s), 70u);
    EXPECT_EQ(CSubscriberDTool::BlockOffset(0), 50u);
    EXPECT_EQ(Header(s).bounds, TRect(F(5), F(5), F(25), F(25)));
    // The extent is the bounds drawn in by the 4.0 border on each side: 5 + 4 = 9 and 25 - 4 = 21.
    EXPECT_EQ(tool->Extend(contents, s), TRect(F(9), F(9), F(21), F(21)));
    EXPECT_EQ(Block(s).section, 0);
    EXPECT_EQ(tool->ToolKind(), 11);
}

// The block follows the member list: at 50 for one member (the list keeps room for one), at 58
// for three; the bounds are the members' grown by 4.0 and the natural rectangle their extent.
TEST_F(Subscribers, TheBlockMovesWithTheMemberCount) {
    // Each member after the first adds 4 bytes to the list, so three members put the block at 50 +
    // 2 * 4 = 58 and the record ends at 78. The extent in the second case takes each edge from a
    // different member or two: left 0 and top 5, right 60 and bottom 50.
    struct TCase {
        std::vector<TRect> members;
        uint32_t blockAt;
        TRect extent;
    } cases[] = {
        {{TRect(F(10), F(10), F(30), F(20))}, 50, TRect(F(10), F(10), F(30), F(20))},
        {{TRect(F(10), F(10), F(30), F(20)), TRect(F(40), F(5), F(60), F(50)),
          TRect(F(0), F(30), F(10), F(40))},
         58,
         TRect(F(0), F(5), F(60), F(50))},
    };
    for (const TCase& c : cases) {
        const int32_t s = MakeSubscriber();
        {
            // A section number is written while the block is still at its first place, so the
            // check below can tell whether it was carried along when the list grew. The inner
            // scope lets go of the record before AdoptMembers resizes it.
            THeldDrawRecord record(contents, s, true);
            TSubscriberBlock block;
            block.section = 7;
            CSubscriberDTool::SetSubscriberInfo(&record.handle, record.size, block);
        }
        const auto [first, last] = Deliver(c.members);
        tool->AdoptMembers(contents, s, first, last);
        EXPECT_EQ(CSubscriberDTool::BlockOffset(static_cast<int32_t>(c.members.size())), c.blockAt);
        EXPECT_EQ(Size(s), c.blockAt + 20);
        EXPECT_EQ(Block(s).section, 7) << "the section number moved with the block";
        EXPECT_EQ(Block(s).natural, c.extent);
        EXPECT_EQ(Header(s).bounds, TRect(c.extent.left - F(4), c.extent.top - F(4),
                                          c.extent.right + F(4), c.extent.bottom + F(4)));
        EXPECT_EQ(contents->GroupMembers(s).size(), c.members.size());
    }
}

// A subscriber the user made twice as wide and moved by (90, 40) gets the next delivery at twice
// its natural width, moved as the user moved the last one.
TEST_F(Subscribers, ADeliveryKeepsTheUsersPlaceAndSize) {
    const int32_t s = MakeSubscriber();
    auto [first, last] = Deliver({TRect(F(10), F(10), F(30), F(20))});
    tool->AdoptMembers(contents, s, first, last);
    // Against the natural 10..30 by 10..20 this is 40 wide instead of 20, with the height still
    // 10, and the corner has moved by 90 and 40.
    TRect user(F(100), F(50), F(140), F(60));
    ASSERT_EQ(Set(s, kPropObjectRect, TValue(kTypeRect, &user, sizeof user, false)),
              kStatusDrawChanged);
    ASSERT_EQ(tool->Extend(contents, s), user);
    // Removing the members shrinks the record to its empty size, yet the user's scale and offset
    // must survive this step, because the next delivery is fitted with them.
    tool->DeleteMembers(contents, s);
    EXPECT_EQ(Size(s), 70u);
    EXPECT_TRUE(contents->GroupMembers(s).empty());
    EXPECT_EQ(contents->Count(), s) << "the old members are deleted";
    std::tie(first, last) = Deliver({TRect(F(0), F(0), F(10), F(10))});
    tool->AdoptMembers(contents, s, first, last);
    // The delivery is 10 by 10 at the origin: 10 * 2 = 20 wide and 10 high, with its corner at
    // (90, 40). The natural rectangle checked next is the delivered one, before any fitting.
    EXPECT_EQ(tool->Extend(contents, s), TRect(F(90), F(40), F(110), F(50)))
        << "twice the natural width, moved by the user's offset";
    EXPECT_EQ(Block(s).natural, TRect(F(0), F(0), F(10), F(10)));
}

// A stored record whose member count claims more than it holds has no block: reading it gives
// the empty block, writing it is refused, and nothing reads past the record.
TEST_F(Subscribers, ARecordTooShortForItsCountHasNoBlock) {
    const int32_t s = MakeSubscriber();
    // A count of 3 needs 78 bytes where the record has 70. The two large counts test the
    // arithmetic: in 32 bits, 50 + 4 * (0x40000000 - 1) wraps to 46, and a block there would seem
    // to fit.
    for (const int32_t count : {3, 0x40000000, INT32_MAX}) {
        {
            THeldDrawRecord record(contents, s, true);
            drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, count);
        }
        THeldDrawRecord record(contents, s, true);
        TSubscriberBlock block;
        // The section is set to 9 beforehand so that the 0 below proves the block was cleared and
        // not merely left alone.
        block.section = 9;
        CSubscriberDTool::GetSubscriberInfo(&record.handle, record.size, &block);
        EXPECT_EQ(block.section, 0) << count;
        EXPECT_ERROR_STATUS(
            CSubscriberDTool::SetSubscriberInfo(&record.handle, record.size, TSubscriberBlock()),
            kStatusBadDrawRecord);
    }
}

// The points at 6, 24 and 7 fall in the 4.0 wide strip between the bounds 5..25 and the inner
// 9..21. The point (15, 15) is inside that inner area.
TEST_F(Subscribers, OnlyTheBorderBandsHit) {
    const int32_t s = MakeSubscriber(); // bounds 5..25
    EXPECT_TRUE(Hits(s, F(6), F(15)));
    EXPECT_TRUE(Hits(s, F(24), F(15)));
    EXPECT_TRUE(Hits(s, F(15), F(7)));
    EXPECT_FALSE(Hits(s, F(15), F(15))) << "the middle, away from the bands";
}

TEST_F(Subscribers, StylesDoNotReachTheMembersAndASubscriberIsNotUngroupedOrConverted) {
    const int32_t s = MakeSubscriber();
    const auto [first, last] =
        Deliver({TRect(F(10), F(10), F(30), F(20)), TRect(F(40), F(10), F(60), F(20))});
    tool->AdoptMembers(contents, s, first, last);
    EXPECT_EQ(Set(s, 0x014E812A, TValue(kTypeInt32, uintptr_t{1})), kStatusRefused);
    uint32_t size = 0;
    int32_t* references = nullptr;
    // Ungrouping answers 0 without an error, so the member count is checked afterwards to show
    // that the subscriber is still whole.
    EXPECT_EQ(tool->UnGroup(contents, s, nullptr, &size, &references), 0);
    EXPECT_EQ(contents->GroupMembers(s).size(), 2u);
    EXPECT_EQ(tool->Convert(contents, s, Size(s), rectTool, kCSubscriberDToolClassTag,
                            kCRectDToolClassTag, true),
              kStatusSubscriberNotConverted);
    EXPECT_EQ(Set(s, kPropSubscriberSection, TValue(kTypeInt32, uintptr_t{3})), kStatusDrawChanged);
    EXPECT_EQ(Block(s).section, 3);
    // Writing the section number it already has answers 0, as with the other properties.
    EXPECT_EQ(Set(s, kPropSubscriberSection, TValue(kTypeInt32, uintptr_t{3})), 0);
    TCDSelPropCache cache;
    {
        THeldDrawRecord record(contents, s, false);
        tool->GetAllProperties(contents, s, &record.handle, &cache);
    }
    EXPECT_TRUE(cache.flags & kCacheHasSubscriber);
}

TEST_F(Subscribers, DissolvingLeavesTheSingleMemberOrAPlainGroup) {
    {
        const int32_t s = MakeSubscriber();
        const auto [first, last] = Deliver({TRect(F(10), F(10), F(30), F(20))});
        tool->AdoptMembers(contents, s, first, last);
        // Dissolving removes the subscriber's record at index 1, which moves the member down from
        // 2 to 1. A reference follows the object through that move, where the old index would not.
        const int32_t member = contents->CreateObjectDataRef(first, 0);
        const int32_t left = tool->DissolveSubscriber(contents, s, selection, true);
        EXPECT_EQ(left, contents->GetRefObject(member));
        EXPECT_EQ(Header(left).parentRef, 0u) << "a top-level object";
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{left});
        EXPECT_EQ(contents->Count(), 1) << "the subscriber's record is gone";
        contents->RemoveObjectDataRef(left, 0);
    }
    selection->DeSelect(0);
    const int32_t s = MakeSubscriber();
    const auto [first, last] =
        Deliver({TRect(F(10), F(10), F(30), F(20)), TRect(F(40), F(10), F(60), F(20))});
    tool->AdoptMembers(contents, s, first, last);
    // With two members the subscriber's own record is kept and changed to a group, so the index
    // returned is the same one. Its size is 50 + 4 for the second list entry, without the 20 bytes
    // of the block.
    const int32_t left = tool->DissolveSubscriber(contents, s, nullptr, false);
    EXPECT_EQ(left, s);
    EXPECT_EQ(Header(s).toolInfoIndex, moduleDoc->GetDrawToolInfoIndex(kCGroupDToolClassTag));
    EXPECT_EQ(Size(s), 54u) << "a group's record: the block dropped";
    EXPECT_EQ(contents->GroupMembers(s).size(), 2u);
}

TEST_F(Subscribers, DeletingASubscriberDeletesItsMembers) {
    // An unrelated object at index 1 comes before the subscriber at 2 and its members at 3 and 4,
    // so a count of 1 at the end shows that the deletion took those three and stopped there.
    Make(rectTool, nullptr);
    const int32_t s = MakeSubscriber();
    const auto [first, last] =
        Deliver({TRect(F(10), F(10), F(30), F(20)), TRect(F(40), F(10), F(60), F(20))});
    tool->AdoptMembers(contents, s, first, last);
    tool->Delete(contents, s, 0);
    EXPECT_EQ(contents->Count(), 1) << "only the object outside it is left";
}

} // namespace
