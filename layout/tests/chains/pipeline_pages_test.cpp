// The layout's side of a growing chain: pages appended for a chain that extends automatically,
// trailing pages dropped when the text shrinks, and the page library refused where there is none.
#include "core/kernel/data_exchange.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/tests/chains/chain_fixture.h"

#include <gtest/gtest.h>

namespace {

// A page that holds contents of its own.
class COwnContentsPage : public CPage {
public:
    using CPage::CPage;
    bool CheckContentsFromMaster() override { return false; }
};

class ChainPagesTest : public ChainTest {
protected:
    int32_t Extend(CPipeline* from, int16_t exitId, bool query) {
        TMessage request(kMsgExtendRequest, from, 0, 1, kElemExitId, kEncode32, kTypeInt16,
                         static_cast<uint32_t>(static_cast<uint16_t>(exitId)));
        if (query) request.MakeQuery();
        return layout->Message(&request);
    }
    // The layout follows a master-page list of its own cluster whose last pages are `last`.
    CMasterPages* FollowMasterPages(int16_t last) {
        CObject* placeholder = nullptr;
        masterCluster = RClusterItem(container, &placeholder, 0x6D707473, 1);
        auto* list = new CMasterPages(placeholder, CPages::TApart{0});
        masterCluster.SetClusterHead(list, &placeholder);
        list->Release();
        list->SetLastPageCount(last);
        layout->SetMasterAddress(TAddress(masterCluster.Item().Record(), 0));
        return list;
    }
    void TearDown() override {
        if (layout) layout->SetMasterAddress(TAddress());
        masterCluster = RClusterItem();
        ChainTest::TearDown();
    }
    RClusterItem masterCluster;
};

TEST_F(ChainPagesTest, PagesFromMasterPagesGoInFrontOfTheLastPages) {
    Grow(layout, 4);
    ASSERT_NE(FollowMasterPages(1), nullptr);
    ASSERT_NE(layout->MasterPageList(), nullptr);
    CPage* last = layout->PageAt(4);
    CPipeline* chain = NewChain();
    EXPECT_EQ(Extend(chain, 0, true), 0) << "master pages can always give a page";
    EXPECT_EQ(Extend(chain, 0, false), 0);
    ASSERT_EQ(layout->PageCount(), 5);
    EXPECT_NE(layout->PageAt(4), last) << "inserted at 4, in front of the last page";
    EXPECT_EQ(layout->PageAt(5), last);
    // A page created by message without position goes to the same place: 5 visible, at 5.
    TValue classValue(kTypeTag, kCPageClassTag);
    TMessage create(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy,
                    &classValue);
    EXPECT_EQ(layout->Message(&create), 0);
    EXPECT_EQ(layout->PageAt(6), last);
    // Without last pages they are appended.
    layout->MasterPageList()->SetLastPageCount(0);
    EXPECT_EQ(layout->DefaultInsertPosition(), 7);
}

TEST_F(ChainPagesTest, AnAutomaticallyExtendingChainGetsABlankPageAppended) {
    Grow(layout, 2);
    CPipeline* chain = NewChain();
    EXPECT_EQ(Extend(chain, 1, true), kStatusNotAvailable);
    chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
    EXPECT_EQ(Extend(chain, 1, true), 0);
    // Without master pages a request without exit asks for nothing.
    EXPECT_EQ(Extend(chain, 0, true), kStatusNotAvailable);
    EXPECT_EQ(Extend(chain, 0, false), 0);
    EXPECT_EQ(layout->PageCount(), 2);
    EXPECT_EQ(Extend(chain, 1, false), 0);
    EXPECT_EQ(layout->PageCount(), 3);
    // A chain that does not extend by itself and a document without page library: nothing.
    chain->SetChainFlags(static_cast<uint16_t>(chain->ChainFlags() & ~kChainAutoExtend));
    EXPECT_EQ(Extend(chain, 1, false), 0);
    EXPECT_EQ(layout->PageCount(), 3);
}

TEST_F(ChainPagesTest, ShrinkingDropsTrailingPagesUpToOneWithItsOwnContents) {
    Grow(layout, 3);
    auto* own = new COwnContentsPage(layout);
    layout->InsertPage(own, kNoPageIndex);
    own->Release();
    Grow(layout, 6);
    CPage* third = layout->PageAt(3);
    TToken target;
    layout->MakeToken(&target, third);
    TMessage shrink(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    EXPECT_EQ(layout->Message(&shrink), 0);
    EXPECT_EQ(layout->PageCount(), 4);
    EXPECT_EQ(layout->PageAt(4), own);
    // A token of another object names no page of this layout.
    TToken other(NewChain(), nullptr);
    TMessage wrong(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &other);
    EXPECT_ERROR_STATUS(layout->Message(&wrong), static_cast<int32_t>(0x8007D048));
}

} // namespace
