// A chain growing and shrinking: requests for new containers, the filled marks and the change
// notices to the contents.
#include "layout/tests/chains/chain_fixture.h"
#include "components/kernel/containers.h"
#include "runtime/application/threads/ui_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using chain_test::CTestFrames;
using chain_test::CTestText;
using chain_test::TNotice;

class ChainExtendTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewChain();
        owner = FramesOn(1);
        chain->SetReferences(owner->ClusterItem(), nullptr);
    }
    // Makes the chain a slave: its master is another chain.
    void MakeSlave() {
        CPipeline* master = NewChain();
        chain->SetReferences(owner->ClusterItem(), master->ClusterItem());
    }
    TPipeElement At(int16_t index) {
        TPipeElement e;
        EXPECT_TRUE(chain->GetAt(index, nullptr, &e, true)) << index;
        return e;
    }
    void SetRaw(int16_t index, int16_t next, uint16_t addFlags = 0) {
        TPipeElement e = At(index);
        e.next = next;
        e.flags |= addFlags;
        chain->PutAt(index, e);
    }
    size_t Posted(uint32_t tag) const {
        return static_cast<size_t>(std::count_if(application->posted.begin(),
                                                 application->posted.end(),
                                                 [&](const auto& p) { return p.first == tag; }));
    }
    // Elements 1..5 whose containers are frames: 1 on page 1, the others on page 2; 1→3→5.
    void FilledOnPages() {
        const std::vector<std::pair<int16_t, int16_t>> where = {
            {1, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 4}};
        for (const auto& [page, frame] : where)
            chain->InsertElement(FramesOn(page)->FrameAddress(frame), TPipeElement());
        Link(1, 3);
        Link(3, 5);
        chain->SetHead(1);
        for (const int16_t i : {1, 3, 5}) {
            TPipeElement e = At(i);
            e.flags |= kPipeElementFilled;
            chain->PutAt(i, e);
        }
    }
    void Link(int16_t from, int16_t to) {
        chain->SetSuccessor(from, false, to);
        chain->SetPrevious(to, from, 0);
    }
    CPipeline* chain = nullptr;
    CTestFrames* owner = nullptr;
};

TEST_F(ChainExtendTest, AnElementWithASuccessorIsNotExtended) {
    Build(chain, {{1, 2, 0}, {2, 0, 0}});
    chain->AddPending(false, 1, 0);
    int16_t changed = 9;
    EXPECT_FALSE(chain->ExtendPipeline(1, false, false, &changed));
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(chain->MayExtend(1, false));
    EXPECT_TRUE(application->posted.empty());
    EXPECT_FALSE(At(1).flags & kPipeEleExtendNext);
}

TEST_F(ChainExtendTest, OneRequestPerElementUntilItIsDone) {
    Build(chain, {{1, 0, 0}});
    chain->AddPending(false, 1, 0);
    EXPECT_TRUE(chain->MayExtend(1, false));
    EXPECT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_EQ(Posted(kMsgExtendRequest), 1u);
    EXPECT_TRUE(At(1).flags & kPipeEleExtendNext) << "the layout has not answered yet";
    EXPECT_EQ(chain->ExtendState(), 1);
    EXPECT_EQ(chain->ExtendElement(), 1);
    ASSERT_EQ(application->posted.front().second, owner);

    // The dispatcher's report that the request failed clears the request bit.
    TMessage request(kMsgExtendRequest, chain, 0, 1, kElemPipeElement, kEncode32, kTypeInt16, 1u);
    TMessage failed(kMsgChanged, nullptr);
    TValue change(kTypeTagValue, kChangeMessageFailed);
    failed.AddElement(kParamChange, &change, true);
    failed.AddElement(kParamFailedMessage, &request, true);
    EXPECT_EQ(chain->Message(&failed), 0);
    EXPECT_FALSE(At(1).flags & kPipeEleExtendNext);
    // A new request goes out again; another notice passes on and leaves it outstanding.
    EXPECT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_EQ(Posted(kMsgExtendRequest), 2u);
    TMessage other(kMsgChanged, nullptr);
    TValue otherChange(kTypeTagValue, 0x1234);
    other.AddElement(kParamChange, &otherChange, true);
    other.AddElement(kParamFailedMessage, &request, true);
    chain->Message(&other);
    EXPECT_TRUE(At(1).flags & kPipeEleExtendNext);
}

// A request the layout carries out gets no notice: the successor it links answers it, in its
// own direction only, and an element that leaves the chain waits for nothing more.
TEST_F(ChainExtendTest, ALinkedSuccessorOrARemovedElementAnswersTheRequest) {
    // 1 with 2 beside it; 3 not yet linked.
    Build(chain, {{1, 0, 2}, {2, 0, 0}, {3, 0, 0}});
    chain->AddPending(false, 1, 0);
    chain->AddPending(false, 2, 0);
    chain->AddPending(true, 2, 0);
    ASSERT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
    ASSERT_TRUE(chain->ExtendPipeline(2, true, false, nullptr));
    Link(1, 3);
    EXPECT_FALSE(At(1).flags & kPipeEleExtendNext);
    EXPECT_TRUE(At(2).flags & kPipeEleExtendHori) << "2 still asks for a container beside it";
    // A link along the other direction answers nothing.
    chain->SetSuccessor(2, false, 0);
    EXPECT_TRUE(At(2).flags & kPipeEleExtendHori);
    chain->SetSuccessor(2, true, 0);
    EXPECT_FALSE(At(2).flags & kPipeEleExtendHori);
    // Asked again after its answer, the element's request is out once more.
    ASSERT_TRUE(chain->ExtendPipeline(2, true, false, nullptr));
    EXPECT_TRUE(At(2).flags & kPipeEleExtendHori);
    EXPECT_EQ(Posted(kMsgExtendRequest), 3u);
    chain->Delete(2, true, false);
    EXPECT_EQ(Walk(chain), (std::vector<int16_t>{1, 3}));
}

// A hidden element asks for nothing; shown again, text that runs out of it asks for a new
// container once more.
TEST_F(ChainExtendTest, AnElementShownAgainAsksAnew) {
    struct TCase {
        const char* name;
        bool subTree;
    };
    for (const TCase& c : {TCase{"one element", false}, TCase{"its subtree", true}}) {
        SCOPED_TRACE(c.name);
        chain = NewChain();
        chain->SetReferences(owner->ClusterItem(), nullptr);
        application->posted.clear();
        Build(chain, {{1, 2, 0}, {2, 0, 0}});
        chain->AddPending(false, 2, 0);
        ASSERT_TRUE(chain->ExtendPipeline(2, false, false, nullptr));
        ASSERT_EQ(Posted(kMsgExtendRequest), 1u);
        if (c.subTree)
            chain->DeleteSubTree(2, true);
        else
            chain->Delete(2, true, true);
        ASSERT_TRUE(At(2).flags & kPipeEleHidden);
        EXPECT_FALSE(At(2).flags & (kPipeEleExtendNext | kPipeEleExtendHori));
        if (c.subTree)
            chain->ShowSubTree(2);
        else
            chain->Show(2, true);
        ASSERT_FALSE(At(2).flags & kPipeEleHidden);
        chain->AddPending(false, 2, 0);
        EXPECT_TRUE(chain->ExtendPipeline(2, false, false, nullptr));
        EXPECT_EQ(Posted(kMsgExtendRequest), 2u) << "the element shown asks again";
        EXPECT_TRUE(At(2).flags & kPipeEleExtendNext);
    }
}

TEST_F(ChainExtendTest, AnElementNotRegisteredIsMarkedButNotRequested) {
    Build(chain, {{1, 0, 0}});
    EXPECT_FALSE(chain->MayExtend(1, false));
    EXPECT_FALSE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_TRUE(application->posted.empty());
    // Marked, but nothing waits for an answer.
    EXPECT_TRUE(At(1).flags & kPipeEleExtendNext);
    // The sideways branch has its own list.
    chain->AddPending(true, 1, 0);
    EXPECT_FALSE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_TRUE(chain->ExtendPipeline(1, true, false, nullptr));
    EXPECT_TRUE(At(1).flags & kPipeEleExtendHori);
}

TEST_F(ChainExtendTest, AHiddenChainDoesNotGrow) {
    Build(chain, {{1, 0, 0}});
    chain->AddPending(false, 1, 0);
    chain->ShowHide(false);
    ASSERT_TRUE(chain->ComponentFlags() & kCompHidden);
    EXPECT_FALSE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_TRUE(application->posted.empty());
    chain->ShowHide(true);
    EXPECT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
}

TEST_F(ChainExtendTest, AnExitAsksTheOwnerAndCarriesItsContainer) {
    chain->InsertElement(FramesOn(1)->FrameAddress(2), TPipeElement());
    chain->SetHead(1);
    SetRaw(1, -3);
    owner->log.clear();
    EXPECT_TRUE(chain->MayExtend(1, false));
    ASSERT_FALSE(owner->log.empty());
    EXPECT_EQ(owner->log.back(), kMsgExtendRequest | kMsgQueryBit);
    owner->queryAnswer = kStatusNotHandled;
    EXPECT_FALSE(chain->MayExtend(1, false));
    // The request itself needs no registration.
    EXPECT_TRUE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_EQ(Posted(kMsgExtendRequest), 1u);
}

TEST_F(ChainExtendTest, AnExitWithoutContainerTokenIsNotRequested) {
    Build(chain, {{1, 0, 0}});
    SetRaw(1, -2);
    EXPECT_FALSE(chain->MayExtend(1, false));
    EXPECT_FALSE(chain->ExtendPipeline(1, false, false, nullptr));
    EXPECT_TRUE(application->posted.empty());
}

TEST_F(ChainExtendTest, FilledMarksGoBackToTheFirstFilled) {
    MakeSlave();
    Build(chain, {{1, 3, 0}, {3, 5, 0}, {5, 0, 0}});
    chain->SetEleFilled(5);
    for (const int16_t i : {1, 3, 5})
        EXPECT_TRUE(At(i).flags & kPipeElementFilled) << i;
    chain->InsertElement(TAddress(), TPipeElement());
    chain->InsertElement(TAddress(), TPipeElement());
    Link(5, 7);
    // 5 is filled already: the walk back stops there and 3 stays as it is.
    TPipeElement three = At(3);
    three.flags = static_cast<uint16_t>(three.flags & ~kPipeElementFilled);
    chain->PutAt(3, three);
    chain->SetEleFilled(7);
    EXPECT_TRUE(At(7).flags & kPipeElementFilled);
    EXPECT_FALSE(At(3).flags & kPipeElementFilled);
    // A chain that is no slave keeps no marks.
    CPipeline* free = NewChain();
    Build(free, {{1, 0, 0}});
    free->SetEleFilled(1);
    TPipeElement e;
    ASSERT_TRUE(free->GetAt(1, nullptr, &e, true));
    EXPECT_FALSE(e.flags & kPipeElementFilled);
}

TEST_F(ChainExtendTest, FilledMarksStopAfterAGroupStart) {
    MakeSlave();
    Build(chain, {{1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
    SetRaw(2, 3, kPipeEleGroupStart);
    chain->SetEleFilled(3);
    EXPECT_TRUE(At(3).flags & kPipeElementFilled);
    EXPECT_TRUE(At(2).flags & kPipeElementFilled);
    EXPECT_FALSE(At(1).flags & kPipeElementFilled);
}

TEST_F(ChainExtendTest, ClearingFilledMarksShrinksFromTheEarlierPage) {
    MakeSlave();
    FilledOnPages();
    chain->ClearEleFilledInternal(3);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled);
    EXPECT_FALSE(At(3).flags & kPipeElementFilled);
    EXPECT_FALSE(At(5).flags & kPipeElementFilled);
    ASSERT_EQ(Posted(kMsgShrinkRequest), 1u);
    EXPECT_EQ(application->posted.back().second, owner);
}

TEST_F(ChainExtendTest, ClearingAnUnsynchronisedSlaveClearsTheMarksItself) {
    MakeSlave();
    FilledOnPages();
    // The frames do not synchronise with master pages: the chain clears itself.
    chain->ClearEleFilled(3);
    EXPECT_FALSE(At(3).flags & kPipeElementFilled);
    EXPECT_FALSE(At(5).flags & kPipeElementFilled);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled);
    // The head's marks stay.
    chain->ClearEleFilled(1);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled);
    EXPECT_FALSE(chain->Synchronize());
}

// A chain that extends by itself (no master to synchronise with) keeps the marks too: the
// elements its text stopped filling are empty overflow, and the layout is asked to drop the
// pages after the page before them.
TEST_F(ChainExtendTest, AChainThatExtendsByItselfKeepsItsMarksAndAsksForTheShrink) {
    chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
    FilledOnPages();
    for (const int16_t i : {1, 3, 5}) {
        TPipeElement e = At(i);
        e.flags = static_cast<uint16_t>(e.flags & ~kPipeElementFilled);
        chain->PutAt(i, e);
    }
    chain->SetEleFilled(5);
    for (const int16_t i : {1, 3, 5})
        EXPECT_TRUE(At(i).flags & kPipeElementFilled) << i;
    EXPECT_FALSE(chain->IsEmptyOverflowElement(5)) << "filled";

    owner->log.clear();
    chain->ClearEleFilled(3);
    EXPECT_FALSE(At(3).flags & kPipeElementFilled);
    EXPECT_FALSE(At(5).flags & kPipeElementFilled);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled);
    EXPECT_TRUE(std::find(owner->log.begin(), owner->log.end(), kMsgSynchronizeWithMaster) ==
                owner->log.end())
        << "no master pages to synchronise with";
    ASSERT_EQ(Posted(kMsgShrinkRequest), 1u);
    EXPECT_EQ(application->posted.back().second, owner);
    EXPECT_TRUE(chain->IsEmptyOverflowElement(3));
    EXPECT_TRUE(chain->IsEmptyOverflowElement(5));
    EXPECT_FALSE(chain->IsEmptyOverflowElement(1)) << "the head is no overflow";
    chain->ClearEleFilled(1);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled) << "the head's mark stays";
    SetRaw(5, 0, kPipeEleHidden);
    EXPECT_FALSE(chain->IsEmptyOverflowElement(5)) << "hidden for undo";
    chain->SetChainFlags(static_cast<uint16_t>(chain->ChainFlags() & ~kChainAutoExtend));
    EXPECT_FALSE(chain->IsEmptyOverflowElement(3)) << "a chain that does not extend by itself";
}

TEST_F(ChainExtendTest, HeldNoticesGoAsOneForTheLowestElement) {
    CTestText* text = NewText();
    FilledOnPages();
    chain->InstallContents(TToken(text, nullptr));
    Deliver();
    text->notices.clear();
    chain->HoldNotices();
    chain->NotifyContents(5, 0);
    chain->NotifyContents(3, 0);
    Deliver();
    EXPECT_TRUE(text->notices.empty());
    EXPECT_EQ(chain->LowestChanged(), 3);
    chain->SendHeldNotices();
    Deliver();
    EXPECT_EQ(text->notices, (std::vector<TNotice>{{kMsgPipelineChanged, 3}}));
}

// A posted notice is read after the chain's call is over: it still names the text.
TEST_F(ChainExtendTest, APostedChangeNoticeStillNamesTheTextWhenItArrives) {
    CTestText* text = NewText();
    FilledOnPages();
    chain->InstallContents(TToken(text, nullptr));
    Deliver();
    text->noticeTargets.clear();
    chain->NotifyContents(3, 0);
    Deliver();
    ASSERT_EQ(text->noticeTargets.size(), 1u);
    EXPECT_EQ(text->noticeTargets[0].Object(), static_cast<CObject*>(text));
}

TEST_F(ChainExtendTest, AChainFlowingAlongNextIgnoresSidewaysChanges) {
    CTestText* text = NewText();
    FilledOnPages();
    // 2 is a sideways branch off 1.
    chain->SetSuccessor(1, true, 2);
    chain->SetPrevious(2, 1, 0);
    chain->InstallContents(TToken(text, nullptr));
    ASSERT_TRUE(chain->ChainFlags() & kChainFlowsNext);
    Deliver();
    text->notices.clear();
    chain->NotifyContents(2, 0);
    chain->NotifyContents(5, 0);
    Deliver();
    EXPECT_EQ(text->notices, (std::vector<TNotice>{{kMsgPipelineChanged, 5}}));
}

TEST_F(ChainExtendTest, ExtentsAreKeptAndReported) {
    Build(chain, {{1, 0, 0}});
    TAddress element(chain, kPipeElementPart | 1);
    TPoint extent(IntToFixed(30), IntToFixed(40));
    TValue target = CPipeline::AddressPointer(&element);
    TValue extentValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
    TMessage changed(kMsgExtendChanged, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target,
                     kElemContNewExtent, kEncodeCopy, &extentValue, kElemExtendable, kEncode32,
                     kTypeBoolean, 1u);
    EXPECT_EQ(chain->Message(&changed), 0);
    EXPECT_EQ(At(1).extent, extent);
    EXPECT_TRUE(At(1).flags & kPipeEleExtendable);

    TPoint got;
    bool extendable = false;
    TValue gotValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&got));
    TValue flagValue(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&extendable));
    TMessage ask(kMsgGetExtend, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target,
                 kElemContExtent, kEncodeCopy, &gotValue, kElemContExtentFlag, kEncodeCopy,
                 &flagValue);
    EXPECT_EQ(chain->Message(&ask), 0);
    EXPECT_EQ(got, extent);
    EXPECT_TRUE(extendable);
}

} // namespace

namespace {

// What a text asks of its chain through the calls the layout installs: the entry of its
// reflow list kept in an element, the filled mark and the request for another container.
TEST_F(ChainExtendTest, ATextKeepsItsReflowsEntryAndItsMarksInTheElements) {
    MakeSlave();
    Build(chain, {{1, 2, 0}, {2, 0, 0}});
    const TPipelineCalls& calls = PipelineCalls();
    ASSERT_TRUE(calls.reflowIndex && calls.setReflowIndex && calls.setFilled && calls.extend);
    int32_t entry = -1;
    ASSERT_TRUE(calls.reflowIndex(chain, 2, &entry));
    EXPECT_EQ(entry, 0) << "a chain without contents data names none";
    // The first entry written gives the chain the text's record with its contents data.
    ASSERT_TRUE(calls.setReflowIndex(chain, 2, 7));
    EXPECT_EQ(chain->ContentsDataSize(), kPipeTextDataSize);
    EXPECT_EQ(chain->Elements()->DataType(), kRecPipeElementText);
    ASSERT_TRUE(calls.reflowIndex(chain, 2, &entry));
    EXPECT_EQ(entry, 7);
    ASSERT_TRUE(calls.reflowIndex(chain, 1, &entry));
    EXPECT_EQ(entry, 0);
    EXPECT_FALSE(calls.setReflowIndex(chain, 9, 1)) << "no such element";
    EXPECT_FALSE(calls.reflowIndex(chain, 9, &entry));
    TPipeElement e = At(2);
    EXPECT_EQ(e.prev, 1) << "the element record stays";
    // The marks.
    calls.setFilled(chain, 2, true);
    EXPECT_TRUE(At(2).flags & kPipeElementFilled);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled);
    calls.setFilled(chain, 2, false);
    EXPECT_FALSE(At(2).flags & kPipeElementFilled);
    EXPECT_TRUE(At(1).flags & kPipeElementFilled) << "the head keeps its mark";
    // The last element, which the layout may extend, is extended; the first (with a
    // successor) is not.
    chain->AddPending(false, 1, 0);
    chain->AddPending(false, 2, 0);
    EXPECT_FALSE(calls.extend(chain, 1));
    EXPECT_EQ(Posted(kMsgExtendRequest), 0u);
    EXPECT_TRUE(calls.extend(chain, 2));
    EXPECT_EQ(Posted(kMsgExtendRequest), 1u);
}

} // namespace
