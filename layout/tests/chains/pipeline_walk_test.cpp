// Walking a chain in flow order and finding one's way in it.
#include "layout/tests/chains/chain_fixture.h"

#include "components/kernel/pipeline_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Small graphs of chain elements are built here, and the answers of TPipelineIter and of the
// chain's own queries are compared with results worked out by hand. The helpers work on the
// `chain` member, which SetUp fills with a new chain for each test. Where Build cannot give a
// needed state, such as a stop flag, a negative link or a loop, SetFlags and SetNext change an
// element already stored. The last test instead inserts its elements at frames on four pages,
// because its answers depend on the page of each container.
class ChainWalkTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewChain();
    }
    // 1 -> 2 -> 3, 2 sideways to 4, 4 -> 5.
    void BuildBranched() { Build(chain, {{1, 2, 0}, {2, 3, 4}, {3, 0, 0}, {4, 5, 0}, {5, 0, 0}}); }
    // The elements of a walk with whether each was reached sideways.
    std::vector<std::pair<int16_t, bool>> WalkSideways(int16_t start) {
        std::vector<std::pair<int16_t, bool>> seen;
        TPipelineIter it(chain, start);
        TPipeElement e;
        bool hori = false;
        // PlusPlus steps first and then reports, so Current() and `hori` both describe the element
        // just reached. Start 0 begins at the head; another start delivers that element itself
        // first.
        while (it.PlusPlus(&e, &hori))
            seen.emplace_back(it.Current(), hori);
        return seen;
    }
    // Flags are added to those already set, so a second call keeps the first call's flags. GetAt
    // fills a local copy, and without PutAt the chain would not change. A failed ASSERT leaves
    // only this helper, not the test.
    void SetFlags(int16_t index, uint16_t flags) {
        TPipeElement e;
        ASSERT_TRUE(chain->GetAt(index, nullptr, &e, true));
        e.flags |= flags;
        chain->PutAt(index, e);
    }
    // Only this element's forward link changes. The `prev` of the element it now names stays as it
    // was, so a backward loop has to be made separately.
    void SetNext(int16_t index, int16_t next) {
        TPipeElement e;
        ASSERT_TRUE(chain->GetAt(index, nullptr, &e, true));
        e.next = next;
        chain->PutAt(index, e);
    }
    CPipeline* chain = nullptr;
};

using Seen = std::vector<std::pair<int16_t, bool>>;
using Indexes = std::vector<int16_t>;

TEST_F(ChainWalkTest, TheSuccessorLineComesFirstThenTheSidewaysBranch) {
    BuildBranched();
    // The walk runs 1, 2, 3 along `next`, then returns to the branch left at 2: 4 is reached
    // sideways, and 5 again by `next` from 4.
    EXPECT_EQ(WalkSideways(0), (Seen{{1, false}, {2, false}, {3, false}, {4, true}, {5, false}}));
    EXPECT_EQ(Walk(chain, 0, true), (Indexes{1, 2, 3})) << "directOnly";
    EXPECT_EQ(Walk(chain, 2, false, true), (Indexes{2, 4})) << "horiOnly from 2";
    // 4 is reported as sideways even though no step of this walk led to it.
    EXPECT_EQ(WalkSideways(4), (Seen{{4, true}, {5, false}})) << "an explicit start at 4";
    EXPECT_EQ(WalkSideways(2), (Seen{{2, false}, {3, false}, {4, true}, {5, false}}));
}

TEST_F(ChainWalkTest, StopFlagsAndNegativeLinksEndALine) {
    BuildBranched();
    SetFlags(2, kPipeEleStopNext);
    EXPECT_EQ(Walk(chain), (Indexes{1, 2, 4, 5})) << "0x0200 ends the line, hori still taken";
    // The stop on `next` from above is still set, so 2 now ends both ways and neither 3 nor 4 is
    // reached.
    SetFlags(2, kPipeEleStopHori);
    EXPECT_EQ(Walk(chain), (Indexes{1, 2}));
    // The member itself is replaced, so that SetNext below changes the new chain.
    Build(chain = NewChain(), {{1, 2, 0}, {2, 0, 0}});
    SetNext(2, -1); // a back link
    EXPECT_EQ(Walk(chain), (Indexes{1, 2}));
    TPipelineIter raw(chain, 0, false, false, true);
    TPipeElement e;
    ASSERT_TRUE(raw.PlusPlus(&e));
    ASSERT_TRUE(raw.PlusPlus(&e));
    EXPECT_EQ(e.next, -1) << "raw walks see the link";
    EXPECT_FALSE(raw.More());
    EXPECT_FALSE(raw.PlusPlus(&e));
}

TEST_F(ChainWalkTest, MoreAndResetFollowTheCurrentElement) {
    BuildBranched();
    TPipelineIter it(chain);
    EXPECT_TRUE(it.More());
    TPipeElement e;
    ASSERT_TRUE(it.PlusPlus(&e));
    ASSERT_TRUE(it.PlusPlus(&e));
    ASSERT_TRUE(it.PlusPlus(&e));
    EXPECT_EQ(it.Current(), 3);
    // A loop driven by More() would end at 3 and miss 4 and 5; the result of PlusPlus is what ends
    // a full walk.
    EXPECT_FALSE(it.More()) << "pending branches are not counted";
    it.Reset();
    ASSERT_TRUE(it.PlusPlus(&e));
    EXPECT_EQ(it.Current(), 1);
}

TEST_F(ChainWalkTest, LinksThatLoopEndWithinTheElementCount) {
    // Links changed in memory into a loop: every walk still ends.
    Build(chain, {{1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
    SetNext(3, 1);
    EXPECT_LE(Walk(chain).size(), 3u);
    // Element 9 is not in the chain, so the search cannot end by finding it and has to stop by
    // itself.
    EXPECT_FALSE(chain->IsDirectSuccessor(9, 1, false));
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(1, nullptr, &e, true));
    // Backwards the links now run 3, 2, 1, 3, so a search along `prev` meets no beginning either.
    e.prev = 3;
    chain->PutAt(1, e);
    EXPECT_EQ(chain->CommonPrev(9, 3), 0);
    TPipeTokenData end;
    chain->FindEndInsertPos(1, &end);
    // The index is left unchecked, since a loop has no last element.
    EXPECT_EQ(end.kind, kPipeKindAfterNext);
}

TEST_F(ChainWalkTest, SuccessorsAndCommonPredecessors) {
    BuildBranched();
    EXPECT_TRUE(chain->IsHoriSuccessor(4, nullptr));
    EXPECT_FALSE(chain->IsHoriSuccessor(3, nullptr));
    EXPECT_FALSE(chain->IsHoriSuccessor(1, nullptr));
    EXPECT_FALSE(chain->IsHoriSuccessor(9, nullptr));
    EXPECT_TRUE(chain->IsDirectSuccessor(3, 1, false));
    EXPECT_TRUE(chain->IsDirectSuccessor(1, 1, false));
    EXPECT_FALSE(chain->IsDirectSuccessor(4, 1, false));
    EXPECT_TRUE(chain->IsDirectSuccessor(4, 2, true));
    // Back from 5 the path is 4, 2, 1 and from 3 it is 2, 1, so they meet at 2. An element counts
    // as its own predecessor, as 2 with 3 shows.
    EXPECT_EQ(chain->CommonPrev(3, 5), 2);
    EXPECT_EQ(chain->CommonPrev(5, 3), 2);
    EXPECT_EQ(chain->CommonPrev(2, 3), 2);
    EXPECT_EQ(chain->CommonPrev(1, 5), 1);
    // A second group: 6 -> 7, 6 a group start.
    Build(chain, {{6, 7, 0}, {7, 0, 0}});
    chain->SetHead(1);
    SetFlags(6, kPipeEleGroupStart);
    EXPECT_EQ(chain->CommonPrev(3, 7), 0);
    EXPECT_EQ(chain->CommonPrev(7, 3), 0);
}

TEST_F(ChainWalkTest, TheEndOfAOneDirectionChain) {
    Build(chain, {{1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
    TPipeTokenData end;
    chain->FindEndInsertPos(1, &end);
    EXPECT_EQ(end.kind, kPipeKindAfterNext);
    EXPECT_EQ(end.index, 3);
    CPipeline* single = NewChain();
    // With no link in either direction, the element itself is the answer rather than a place after
    // it.
    Build(single, {{1, 0, 0}});
    single->FindEndInsertPos(1, &end);
    EXPECT_EQ(end.kind, kPipeKindElement);
    EXPECT_EQ(end.index, 1);
    CPipeline* sideways = NewChain();
    Build(sideways, {{1, 0, 2}, {2, 0, 0}});
    sideways->FindEndInsertPos(1, &end);
    EXPECT_EQ(end.kind, kPipeKindAfterHori);
    EXPECT_EQ(end.index, 2);
    CPipeline* mixed = NewChain();
    // The line goes on by `next` from 1 and then sideways from 2, so no single direction leads to
    // its end.
    Build(mixed, {{1, 2, 0}, {2, 0, 4}, {4, 0, 0}});
    EXPECT_ERROR_STATUS(mixed->FindEndInsertPos(1, &end), kStatusChainMixedDirections);
}

TEST_F(ChainWalkTest, TheNextElementOnALaterPage) {
    // Elements 1 and 2 on page 1, 3 on page 2, 4 on page 3, 5 on page 4.
    const int16_t pages[] = {1, 1, 2, 3, 4};
    int16_t before = 0;
    for (int k = 0; k < 5; ++k) {
        TPipeElement e;
        e.prev = before;
        const int16_t at = chain->InsertElement(
            FramesOn(pages[k])->FrameAddress(static_cast<int16_t>(1 + k % 2)), e);
        // `prev` was stored with the new element; this adds the forward link on its predecessor,
        // which the first element lacks.
        if (before) chain->SetSuccessor(before, false, at);
        before = at;
    }
    chain->SetHead(1);
    TAddress container;
    ASSERT_TRUE(chain->GetAt(3, &container, nullptr, false));
    int16_t number = 0;
    EXPECT_EQ(CPipeline::GetContainerUniqueId(container, &number), 2);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(CPipeline::GetContainerUniqueId(TAddress(), nullptr), 0);
    // From 1 on page 1, the next odd page is page 3 with element 4, and the next even one is page
    // 2 with element 3. Page mode passes over 2, which shares page 1, while chain mode takes it.
    // An unknown mode or element gives 0.
    const struct {
        uint32_t mode;
        int16_t from;
        int16_t result;
    } cases[] = {
        {kNextPipeOdd, 1, 4},  {kNextPipeEven, 1, 3}, {kNextPipePage, 1, 3}, {kNextPipeChain, 1, 2},
        {kNextPipeSame, 1, 1}, {kNextPipeOdd, 4, 0},  {kNextPipeEven, 4, 5}, {kNextPipeChain, 5, 0},
        {0x41424344, 1, 0},    {kNextPipePage, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " from " << c.from);
        EXPECT_EQ(chain->NextPipeIndex(c.from, false, c.mode), c.result);
    }
    EXPECT_EQ(chain->NextPipeIndex(1, true, kNextPipePage), 0) << "nothing sideways";
    // The calls the text reaches chains through answer the same, and the page's unique id.
    const TPipelineCalls& calls = PipelineCalls();
    ASSERT_TRUE(calls.nextPipeIndex && calls.uniqueId);
    EXPECT_EQ(calls.nextPipeIndex(chain, 1, kNextPipeOdd), 4);
    EXPECT_EQ(calls.nextPipeIndex(chain, 4, kNextPipeEven), 5);
    EXPECT_EQ(calls.uniqueId(chain, 3), 2);
    EXPECT_EQ(calls.uniqueId(chain, 9), 0) << "no such element";
}

} // namespace
