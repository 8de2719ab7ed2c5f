// The chain object: what a new chain starts with, its number and name in the document, when it
// counts as a one-element chain, and a slave chain that deletes itself when read without
// elements after its master went.
#include "components/component_list/component_list.h"
#include "core/kernel/token_iterator.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "layout/tests/chains/chain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ChainObjectTest = ChainTest;

TEST_F(ChainObjectTest, ANewChainIsEmptyAndSettled) {
    CPipeline* chain = NewChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Head(), 0);
    EXPECT_TRUE(chain->OneElementPipeline());
    EXPECT_EQ(chain->ChainFlags(), kChainRecordTypeSettled);
    EXPECT_EQ(chain->LowestChanged(), 0x7FFF);
    EXPECT_EQ(chain->ExtendState(), 2);
    EXPECT_FALSE(chain->HasContents());
    EXPECT_EQ(chain->ContentsDataSize(), 0);
    EXPECT_EQ(chain->Elements()->DataType(), kRecPipeElementPlain);
    EXPECT_EQ(chain->Elements()->DataSize(), kPipeRecordBytes);
    TPipelineIter it(chain);
    EXPECT_FALSE(it.More());
    TPipeElement e;
    // The nonzero start value matters: the zero checked below can then only have been written by
    // PlusPlus, not left over from the record's construction.
    e.next = 9;
    EXPECT_FALSE(it.PlusPlus(&e));
    EXPECT_EQ(e.next, 0) << "the end zeroes the record";
}

TEST_F(ChainObjectTest, ANewChainTakesTheNextNumberOfTheDocument) {
    // The property holds the number given out last, not the next free one. Set to 4, it makes the
    // first new chain number 5 and the one after it 6, and the name in the component list is
    // formed from the same number.
    const TValue four(kTypeIndex, 4u);
    document->SetDocuProperty(kPropChainNumber, &four);
    CPipeline* chain = NewChain();
    EXPECT_EQ(chain->ChainNumber(), 5);
    CStr name;
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list->GetComponentName(chain->ComponentIndex(), &name), nullptr);
    EXPECT_EQ(name.ToUTF8(), "Chain 5");
    EXPECT_EQ(NewChain()->ChainNumber(), 6) << "the counter went on";
}

TEST_F(ChainObjectTest, BackLinksAndExitsDoNotMakeASecondElement) {
    CPipeline* chain = NewChain();
    TPipeElement head;
    // A negative next does not count as a following element, so a chain whose head carries -3
    // still has one element.
    head.next = -3;
    chain->SetHead(chain->InsertElement(TAddress(), head));
    EXPECT_TRUE(chain->OneElementPipeline());
    // Element 2 leads to 3, and 3 ends the chain with 0. The answer depends on where the head
    // stands, not on how many records are stored: from 2 there are two elements, from 3 just one.
    Build(chain, {{2, 3, 0}, {3, 0, 0}});
    chain->SetHead(2);
    EXPECT_FALSE(chain->OneElementPipeline());
    chain->SetHead(3);
    EXPECT_TRUE(chain->OneElementPipeline());
}

TEST_F(ChainObjectTest, ASlaveTellsItsMasterAndCanBeFreed) {
    CPipeline* chain = NewChain();
    chain_test::CTestText* master = NewText();
    chain->SendMasterChanged(); // no master: nobody to tell
    EXPECT_TRUE(master->notices.empty());
    chain->SetReferences(nullptr, master->ClusterItem());
    chain->SendMasterChanged();
    EXPECT_EQ(master->notices, (std::vector<chain_test::TNotice>{{kMsgMasterChanged, 0}}));
    // Saving clears the dirty flag. Without this the check at the end could not tell that freeing
    // the slave is what marks the cluster as changed.
    Save(document);
    ASSERT_FALSE(chain->Flags() & kObjClusterDirty);
    TMessage free(kMsgFreeSlave, nullptr);
    EXPECT_EQ(chain->Message(&free), 0);
    EXPECT_TRUE(chain->MasterRef().IsEmpty());
    EXPECT_TRUE(chain->Flags() & kObjClusterDirty);
}

TEST_F(ChainObjectTest, ADeleteRequestMustNameTheChainItself) {
    CPipeline* chain = NewChain();
    // The index is taken while the chain still exists. After the accepted request the list has to
    // be asked by index, because the chain pointer can no longer be relied on.
    const int16_t index = chain->ComponentIndex();
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    // The message gets the address of the token, so the token has to live until Message returns.
    // The temporaries passed below do, as they last until the end of the full expression.
    auto request = [&](const TToken& target) {
        TMessage message(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
        return chain->Message(&message);
    };
    EXPECT_EQ(request(TToken(NewText(), nullptr)), kStatusNotTheChain);
    TValue part(kTypeIndex, 1u);
    EXPECT_EQ(request(TToken(chain, &part)), kStatusNotTheChain) << "a part of the chain";
    ASSERT_EQ(list->ComponentObjectAt(index), chain);
    EXPECT_EQ(request(TToken(chain, nullptr)), 0);
    EXPECT_EQ(list->ComponentObjectAt(index), nullptr) << "the chain's cluster went";
}

class ChainReadTest : public ChainTest {
protected:
    // A chain without elements whose master is a component that then goes; the document is
    // saved and read again, maybe as a thumbnail document.
    void ReadOrphan(bool thumbnail) {
        CPipeline* chain = NewChain();
        CTestTextHandle master = NewText();
        chain->SetReferences(nullptr, master->ClusterItem());
        RClusterItem masterCluster{RItem(master->ClusterItem())};
        masterCluster.Item().Record()->AddRef();
        masterCluster.DeleteCluster();
        // Reopening replaces the document, so the old chain pointer is of no use afterwards. The
        // component index is what finds the same chain in the document read back.
        chainIndex = chain->ComponentIndex();
        Save(document);
        // Emptied before reopening, so that the tests see just the messages posted from then on
        // and none from building or saving the chain.
        application->posted.clear();
        document = Reopen();
        ASSERT_NE(document, nullptr);
        // The components are read when first asked for: after the flag is set.
        document->SetThumbnailFlag(thumbnail);
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        read = static_cast<CPipeline*>(list->ComponentObjectAt(chainIndex));
    }
    using CTestTextHandle = chain_test::CTestText*;
    int16_t chainIndex = 0;
    // The chain as found in the reopened document; null until ReadOrphan has run.
    CPipeline* read = nullptr;
};

TEST_F(ChainReadTest, AnEmptySlaveWhoseMasterWentDeletesItself) {
    ReadOrphan(false);
    ASSERT_NE(read, nullptr);
    const auto& posted = application->posted;
    // Tag and receiver must both match, so a delete request for another object would not do. The
    // request is only posted: the chain is still in the component list when ReadOrphan looks it
    // up.
    EXPECT_NE(std::find(posted.begin(), posted.end(), std::make_pair(kMsgDelete, (CObject*)read)),
              posted.end());
}

TEST_F(ChainReadTest, NotInAThumbnailDocument) {
    ReadOrphan(true);
    ASSERT_NE(read, nullptr);
    for (const auto& [tag, receiver] : application->posted)
        EXPECT_NE(tag, kMsgDelete);
}

} // namespace
