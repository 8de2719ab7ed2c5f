// The master text-flow chain: made from a list of frames on master-page parts (its groups, their
// exits and entries, its walk), refused for frames that lie on no master page, and followed by
// the slave chain of a layout page after page, with another page asked for when the flow waits
// at the last one.
#include "layout/tests/chains/chain_fixture.h"

#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster_item.h"
#include "layout/chains/master_pipe.h"
#include "layout/chains/pipe_updater.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using chain_test::CTestFrames;

class MasterPipeTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        auto* components = static_cast<CComponentList*>(document->ComponentList());
        RClusterItem item = components->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr,
                                                        nullptr, nullptr);
        list = static_cast<CMasterPages*>(*item);
        ASSERT_NE(list, nullptr);
        master = list->MasterPageAt(1);
        ASSERT_NE(master, nullptr);
    }
    // Frames of their own as the part's contents: one body frame.
    CTestFrames* BodyOf(CPage* part) {
        auto* made = static_cast<CTestFrames*>(NewFrames());
        made->AddFrame(TPoint(IntToFixed(300), IntToFixed(400)));
        part->SetContentsAddress(TAddress(made, 0));
        return made;
    }
    CObject* NewFrames() {
        auto* components = static_cast<CComponentList*>(document->ComponentList());
        RClusterItem item = components->CreateComponent(document, chain_test::kTestFramesClassTag,
                                                        0, nullptr, nullptr, nullptr);
        return *item;
    }
    // A master chain from the value list, as the document's create-element message makes it;
    // the status thrown, or 0.
    int32_t Make(TValueList* value, CMasterPipe** made) {
        return ErrorStatusOf([&] {
            auto* components = static_cast<CComponentList*>(document->ComponentList());
            RClusterItem item = components->CreateComponent(document, kCMasterPipeClassTag, 0,
                                                            value, nullptr, nullptr);
            *made = dynamic_cast<CMasterPipe*>(*item);
        });
    }
    static TValueList ListOf(const std::vector<TToken>& tokens) {
        TValueList value(false);
        for (TToken token : tokens)
            value.AddElement(&token, true);
        return value;
    }
    // The layout follows the master pages; each page shows frames of its own (one frame each).
    void Follow(int16_t pageCount) {
        Grow(layout, pageCount);
        PagesGetFrames();
        TToken token(list, nullptr);
        ASSERT_EQ(layout->SetMasterPages(&token), kStatusFlagChanged);
    }
    void PagesGetFrames() {
        for (int32_t i = static_cast<int32_t>(pageFrames.size()) + 1; i <= layout->PageCount();
             ++i) {
            auto* made = static_cast<CTestFrames*>(NewFrames());
            made->AddFrame(TPoint(IntToFixed(300), IntToFixed(400)));
            layout->PageAt(i)->SetContentsAddress(TAddress(made, 0));
            pageFrames.push_back(made);
        }
    }
    CPipeline* Slave() {
        CFixedItemList* subs = layout->SubChains();
        return subs && subs->Count() == 1
                   ? dynamic_cast<CPipeline*>(TAddress(subs->At(1), 0).Object())
                   : nullptr;
    }

    CMasterPages* list = nullptr;
    CMasterPage* master = nullptr;
    std::vector<CTestFrames*> pageFrames; // by page index - 1
};

TEST_F(MasterPipeTest, TwoFacingBodyFramesMakeTwoGroupsThatLeadIntoEachOther) {
    CMPagePart* left = master->AddPart(kPartAtBeginning);
    ASSERT_NE(left, nullptr);
    CTestFrames* leftBody = BodyOf(left);
    CTestFrames* rightBody = BodyOf(master->Right());
    TValueList value = ListOf({leftBody->FrameToken(1), rightBody->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(TAddress(chain->MasterRef().Record(), 0).Object(), list);
    ASSERT_NE(list->SubChains(), nullptr);
    EXPECT_EQ(list->SubChains()->Count(), 1) << "the list knows its master chain";
    ASSERT_EQ(chain->GroupCount(), 2);
    TPipeMasterGroup groups[2];
    chain->GetGroupData(1, &groups[0]);
    chain->GetGroupData(2, &groups[1]);
    // Each group lies on its part and starts with the part's frame.
    EXPECT_EQ(groups[0].masterPageId, static_cast<uint32_t>(left->CachedPageRef()));
    EXPECT_EQ(groups[1].masterPageId, static_cast<uint32_t>(master->Right()->CachedPageRef()));
    EXPECT_NE(groups[0].masterPageId, groups[1].masterPageId);
    EXPECT_EQ(leftBody->TenantAt(1), TAddress(chain, kPipeElementPart | groups[0].first));
    EXPECT_EQ(rightBody->TenantAt(1), TAddress(chain, kPipeElementPart | groups[1].first));
    EXPECT_EQ(chain->Head(), groups[0].first);
    // The left group leaves into the right one's entry, the right leads back into the left.
    EXPECT_EQ(groups[0].entryId, 0);
    EXPECT_EQ(groups[1].entryId, 1);
    EXPECT_EQ(chain->FindExitId(groups[0].first, false), 1);
    EXPECT_EQ(chain->FindExitId(groups[1].first, false), 0);
    EXPECT_EQ(chain->Group(groups[1].first, nullptr), 2);
    EXPECT_FALSE(chain->OneElementPipeline());
    // The chain's own walk goes group after group; an exit is no element.
    std::unique_ptr<TPipelineIter> walk(chain->PipelineIter(0, false, false, false));
    std::vector<int16_t> seen;
    TPipeElement step;
    EXPECT_TRUE(walk->More());
    while (walk->PlusPlus(&step) && seen.size() < 10)
        seen.push_back(walk->Current());
    EXPECT_EQ(seen, (std::vector<int16_t>{groups[0].first, groups[1].first}));
    EXPECT_FALSE(walk->More());
    walk->Reset();
    ASSERT_TRUE(walk->PlusPlus(&step));
    EXPECT_EQ(walk->Current(), groups[0].first) << "from the first group again";
    // A group start answers no predecessor unless read raw.
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(groups[1].first, nullptr, &e, false));
    EXPECT_EQ(e.prev, 0);
    ASSERT_TRUE(chain->GetAt(groups[1].first, nullptr, &e, true));
    EXPECT_EQ(e.prev, 2);
}

TEST_F(MasterPipeTest, SavedAndReadBackTheGroupsAndExitsStay) {
    CMPagePart* left = master->AddPart(kPartAtBeginning);
    TValueList value =
        ListOf({BodyOf(left)->FrameToken(1), BodyOf(master->Right())->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    const int16_t index = chain->ComponentIndex();
    std::vector<TPipeMasterGroup> groups(2);
    chain->GetGroupData(1, &groups[0]);
    chain->GetGroupData(2, &groups[1]);
    SaveAndReopen();
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    auto* read = dynamic_cast<CMasterPipe*>(components->ComponentObjectAt(index));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GroupCount(), 2);
    for (int16_t g = 1; g <= 2; ++g) {
        TPipeMasterGroup back;
        ASSERT_TRUE(read->GetGroupData(g, &back));
        EXPECT_EQ(std::memcmp(&back, &groups[static_cast<size_t>(g - 1)], sizeof back), 0) << g;
    }
    EXPECT_EQ(read->FindExitId(groups[0].first, false), 1) << "exits are read as exits";
    EXPECT_EQ(read->FindExitId(groups[1].first, false), 0);
}

TEST_F(MasterPipeTest, OneBodyFrameFeedsEveryPageThroughItsOwnEntry) {
    CTestFrames* body = BodyOf(master->Right());
    TValueList value = ListOf({body->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    ASSERT_EQ(chain->GroupCount(), 1);
    EXPECT_TRUE(chain->OneElementPipeline());
    TPipeMasterGroup group;
    chain->GetGroupData(1, &group);
    EXPECT_EQ(chain->FindExitId(group.first, false), group.entryId);
    EXPECT_FALSE(chain->ExitIdFree(group.entryId, group.masterPageId, false));
    EXPECT_EQ(chain->NewExitId(1, false), 1) << "the entry is taken: the next id";
}

TEST_F(MasterPipeTest, AListNamingNoMasterPageContainerIsRefused) {
    CTestFrames* body = BodyOf(master->Right());
    const struct {
        const char* what;
        std::vector<TValue> values;
        int32_t status;
    } cases[] = {
        {"a number", {TValue(kTypeInt16, 7u)}, kStatusChainMissingContainer},
        {"an empty token", {TToken()}, kStatusChainMissingContainer},
        {"a frame on a page", {Frame(1, 1)}, kStatusNotInMasterPages},
        {"a master frame, then a page's",
         {body->FrameToken(1), Frame(1, 2)},
         kStatusNotInMasterPages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TValueList value(false);
        for (TValue v : c.values)
            value.AddElement(&v, true);
        CMasterPipe* chain = nullptr;
        EXPECT_EQ(Make(&value, &chain), c.status) << std::hex;
        EXPECT_TRUE(body->TenantAt(1).IsEmpty()) << "nothing was linked";
    }
    // Not a list at all.
    TValue number(kTypeInt16, 7u);
    CMasterPipe* chain = nullptr;
    EXPECT_EQ(ErrorStatusOf([&] {
                  auto* components = static_cast<CComponentList*>(document->ComponentList());
                  components->CreateComponent(document, kCMasterPipeClassTag, 0, &number, nullptr,
                                              nullptr);
              }),
              kStatusChainMissingContainer);
    (void)chain;
}

TEST_F(MasterPipeTest, TheLayoutsSlaveChainIsRebuiltPageByPageAndAsksForMorePages) {
    CTestFrames* body = BodyOf(master->Right());
    TValueList value = ListOf({body->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    Follow(3);
    CPipeline* slave = Slave();
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(TAddress(slave->MasterRef().Record(), 0).Object(), chain);
    // The updater of the layout's pass rebuilt it: one element per page, in page order, each in
    // the page's own frame, each page's a section start.
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    const std::vector<int16_t> walk = Walk(slave);
    ASSERT_EQ(walk.size(), 3u);
    for (size_t i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pageFrames[i]->TenantAt(1), TAddress(slave, kPipeElementPart | walk[i]));
        TPipeElement e;
        slave->GetAt(walk[i], nullptr, &e, true);
        EXPECT_TRUE(e.flags & kPipeEleSectionStart);
    }
    // A pass again changes nothing.
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    EXPECT_EQ(Walk(slave), walk);
    // The flow waits at the last page: the layout is asked for another page, which the next
    // pass takes into the chain.
    application->posted.clear();
    EXPECT_TRUE(slave->ExtendPipeline(walk.back(), false, false, nullptr));
    ASSERT_GE(Deliver(), 1);
    ASSERT_EQ(layout->PageCount(), 4);
    PagesGetFrames();
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    const std::vector<int16_t> longer = Walk(slave);
    ASSERT_EQ(longer.size(), 4u);
    EXPECT_EQ(pageFrames[3]->TenantAt(1), TAddress(slave, kPipeElementPart | longer.back()));
    TPipeElement added;
    slave->GetAt(longer.back(), nullptr, &added, true);
    EXPECT_EQ(added.prev, walk.back());
    // The page given answered the request: the chain waits for nothing more.
    EXPECT_FALSE(added.flags & kPipeEleExtendNext);
    TPipeElement asked;
    slave->GetAt(walk.back(), nullptr, &asked, true);
    EXPECT_FALSE(asked.flags & kPipeEleExtendNext);
}

// The flow waits at the last page and asks for another; a pass of the master pages that runs
// before the request arrives asks again, as every pass does while the flow still waits. One page
// comes: the second request finds the page given and not yet taken into the chain, a request
// that arrives after the pass took it in finds the flow no longer waiting, and later passes ask
// for none. Once the flow waits at the new page it gets the next.
TEST_F(MasterPipeTest, TheFlowWaitingAtTheLastPageGetsOnePageHoweverOftenItIsAsked) {
    CTestFrames* body = BodyOf(master->Right());
    TValueList value = ListOf({body->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    Follow(1);
    CPipeline* slave = Slave();
    ASSERT_NE(slave, nullptr);
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    ASSERT_EQ(Walk(slave).size(), 1u);
    // From here on the passes run on the program's thread, as in the program: a page given is
    // taken into the chain only by the pass after it.
    const TTestLoom loom;
    const auto pass = [&] {
        layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
        TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
        layout->Message(&wait);
    };
    const auto requests = [&] {
        return std::count_if(application->posted.begin(), application->posted.end(),
                             [](const auto& post) { return post.first == kMsgExtendRequest; });
    };
    application->posted.clear();
    ASSERT_TRUE(slave->ExtendPipeline(slave->Head(), false, false, nullptr));
    pass();
    ASSERT_EQ(requests(), 2) << "the pass asked again before the first request arrived";
    Deliver();
    EXPECT_EQ(layout->PageCount(), 2) << "one page for both";
    PagesGetFrames();
    pass();
    const std::vector<int16_t> walk = Walk(slave);
    ASSERT_EQ(walk.size(), 2u) << "the flow goes on on the new page";
    // A request posted before that pass and arriving after it.
    TMessage late(kMsgExtendRequest, slave, 0, 1, kElemPipeElement, kEncode32, kTypeInt16,
                  static_cast<uint32_t>(walk.front()));
    layout->Message(&late);
    application->posted.clear();
    pass();
    EXPECT_EQ(requests(), 0) << "the flow waits for nothing";
    Deliver();
    EXPECT_EQ(layout->PageCount(), 2);
    ASSERT_TRUE(slave->ExtendPipeline(walk.back(), false, false, nullptr));
    Deliver();
    EXPECT_EQ(layout->PageCount(), 3);
}

// The pass that takes a page given into the chain yields between pages: the flow may overflow the
// frame the pass has just put on the last page before the pass has ended. Its request then meets
// the mark of the page given and is refused, and the pass's own request was decided before the
// flow asked: the request is asked again once the pass has ended, and the flow gets its page.
TEST_F(MasterPipeTest, ARequestRefusedWhileThePassIsUnderWayIsAskedAgainAtItsEnd) {
    CTestFrames* body = BodyOf(master->Right());
    TValueList value = ListOf({body->FrameToken(1)});
    CMasterPipe* chain = nullptr;
    ASSERT_EQ(Make(&value, &chain), 0);
    Follow(1);
    CPipeline* slave = Slave();
    ASSERT_NE(slave, nullptr);
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    ASSERT_TRUE(slave->ExtendPipeline(slave->Head(), false, false, nullptr));
    Deliver();
    ASSERT_EQ(layout->PageCount(), 2);
    PagesGetFrames();
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    const std::vector<int16_t> walk = Walk(slave);
    ASSERT_EQ(walk.size(), 2u);
    ASSERT_FALSE(layout->RoomAwaitingPass());
    // The mark stands for the pass not ended yet; the flow overflows the new page meanwhile, and
    // a stale request of the same chain is refused as well.
    layout->SetRoomAwaitingPass(true);
    TMessage stale(kMsgExtendRequest, slave, 0, 1, kElemPipeElement, kEncode32, kTypeInt16,
                   static_cast<uint32_t>(walk.front()));
    layout->Message(&stale);
    ASSERT_TRUE(slave->ExtendPipeline(walk.back(), false, false, nullptr));
    Deliver();
    EXPECT_EQ(layout->PageCount(), 2) << "refused while the pass is under way";
    layout->SetRoomAwaitingPass(false); // as the pass's end does
    Deliver();
    EXPECT_EQ(layout->PageCount(), 3) << "asked again at the pass's end, once";
    layout->SetRoomAwaitingPass(false);
    Deliver();
    EXPECT_EQ(layout->PageCount(), 3);
    // A request refused as it arrives from the queue, still kept when the layout goes, goes
    // with it.
    layout->SetRoomAwaitingPass(true);
    PostToDispatcher(&stale, layout, slave, 0);
    Deliver();
    EXPECT_EQ(layout->PageCount(), 3);
}

} // namespace
