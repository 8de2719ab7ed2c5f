// A text chain's elements holding containers, linked in order, walked by the iterator and
// through the calls the container walks of the components use.
#include "components/kernel/cont_iterator.h"
#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "components/tests/tenant_host.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/kernel_fixture.h"
#include "layout/chains/pipeline.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kChainClusterType = 0x63686E31;

// Fixture for a chain that heads a cluster of a memory store. Each test starts with an empty
// chain, fills it through Append and then looks at the links or walks them. The containers need
// not be real objects here: an address made of the cluster's own item and a part number is enough
// to tell them apart.
class PipelineTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        components = std::make_unique<tenant_host::TComponentStore>();
        CObject* placeholder = nullptr;
        cluster = RClusterItem(components->store, &placeholder, kChainClusterType, 1);
        pipeline = new CPipeline(placeholder, 0);
        cluster.SetClusterHead(pipeline, &placeholder);
        // Drops only the reference held since construction. The cluster, whose head the chain now
        // is, keeps it alive, so the raw pointer stays good until TearDown clears the cluster.
        pipeline->Release();
    }
    void TearDown() override {
        // The cluster refers to an item of the store, so it is let go before the store is
        // destroyed.
        cluster = RClusterItem();
        components.reset();
        KernelTest::TearDown();
    }
    TAddress Container(uint32_t part) const { return TAddress(cluster.Item().Record(), part); }
    // Appends an element holding the container behind the last one.
    int16_t Append(const TAddress& container, const TPoint& extent) {
        TPipeElement e;
        e.extent = extent;
        // The back link travels in the record and is 0 for the first element; the forward link can
        // be set only once the insertion has given the new index. The second call, for example,
        // stores prev 1, gets index 2, then makes 2 the successor of 1.
        e.prev = last;
        const int16_t index = pipeline->InsertElement(container, e);
        if (last) pipeline->SetSuccessor(last, false, index);
        if (!pipeline->Head()) pipeline->SetHead(index);
        last = index;
        return index;
    }
    // Index of the element appended last, 0 while there is none. Delete does not change it, so
    // appending after the tail was deleted would link to an index no longer valid.
    int16_t last = 0;

    std::unique_ptr<tenant_host::TComponentStore> components;
    RClusterItem cluster;
    CPipeline* pipeline = nullptr;
};

TEST_F(PipelineTest, ElementsAreLinkedInOrderAndKeepTheirIndexes) {
    const int16_t a = Append(Container(0xC0000001), TPoint(10, 20));
    const int16_t b = Append(Container(0xC0000002), TPoint(30, 40));
    const int16_t c = Append(Container(0xC0000003), TPoint(50, 60));
    TAddress container;
    TPipeElement element;
    ASSERT_TRUE(pipeline->GetAt(b, &container, &element, false));
    EXPECT_EQ(container, Container(0xC0000002));
    EXPECT_EQ(element.extent, TPoint(30, 40));
    EXPECT_EQ(element.prev, a);
    EXPECT_EQ(element.next, c);
    pipeline->Delete(b, false, false);
    // An index within ElementCount may still name a deleted element, so the answer of GetAt
    // decides whether it can be used.
    EXPECT_FALSE(pipeline->GetAt(b, &container, &element, false));
    ASSERT_TRUE(pipeline->GetAt(a, nullptr, &element, false));
    EXPECT_EQ(element.next, c) << "the chain closes over the gap";
    EXPECT_EQ(pipeline->ElementCount(), 3) << "the index stays taken";
}

TEST_F(PipelineTest, TheIteratorAndTheComponentsCallsWalkTheValidElements) {
    Append(Container(0xC0000001), TPoint());
    const int16_t gone = Append(Container(0xC0000002), TPoint());
    Append(Container(0xC0000003), TPoint());
    pipeline->Delete(gone, false, false);
    TPipelineIter it(pipeline);
    std::vector<int16_t> seen;
    TPipeElement element;
    while (it.PlusPlus(&element))
        seen.push_back(it.Current());
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 3}));
    // After a reset the iterator stands before the first element, which is why PlusPlus has to be
    // called before Current names one.
    it.Reset();
    EXPECT_EQ(it.Current(), 0);

    ASSERT_TRUE(IsWalkablePipeline(pipeline));
    EXPECT_FALSE(IsWalkablePipeline(components->document));
    const TPipelineCalls& calls = PipelineCalls();
    // Index 0 means both "before the first" when passed in and "no more" when returned. The walk
    // goes 0, 1, 3, 0, passing over deleted element 2; a caller must stop at the returned 0, or it
    // would start again.
    EXPECT_EQ(calls.nextElement(pipeline, 0, &element), 1);
    EXPECT_EQ(calls.nextElement(pipeline, 1, &element), 3);
    EXPECT_EQ(calls.nextElement(pipeline, 3, &element), 0);
    TAddress container;
    ASSERT_TRUE(calls.getAt(pipeline, 3, &container, nullptr, false));
    EXPECT_EQ(container, Container(0xC0000003));
}

// A text shown in a frame of a page (slot 1) and in a text chain of three frames (slot 2).
class ChainSlotsTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        page = components->Make<tenant_host::CTestHost>("page");
        text = components->Make<tenant_host::CTestTenant>("text");
        components->Install(text, page);
        const int32_t chained = components->Install(text, page);
        const TAddress inChain(pipeline, 0xC0000001);
        // Slot 2 is redirected from the page to the chain itself. The frames are reached only
        // through the chain's elements, whose parts become 0xC0000011 to 0xC0000013.
        text->Containers()->ReplaceAt(chained, &inChain, nullptr, nullptr, 0);
        for (uint32_t frame = 1; frame <= 3; ++frame)
            Append(TAddress(page, 0xC0000010 | frame), TPoint());
    }
    // The parts of the containers delivered, with the pipe index of each.
    std::vector<std::pair<uint32_t, int16_t>> Walk(TContIterator* it) {
        std::vector<std::pair<uint32_t, int16_t>> seen;
        TAddress address;
        // The pipe index belongs to the container just delivered, so it is read after each step; 0
        // marks a container that did not come from a chain element.
        while (it->PlusPlus(&address, nullptr, nullptr, 0, nullptr))
            seen.emplace_back(address.Part(), it->CurrentPipeIndex());
        return seen;
    }
    tenant_host::CTestHost* page = nullptr;
    tenant_host::CTestTenant* text = nullptr;
};

TEST_F(ChainSlotsTest, AChainOfThreeElementsGivesThreeContainersEachWithItsPipeIndex) {
    TContIterator it(text->Containers(), false, 0, true);
    EXPECT_EQ(Walk(&it), (std::vector<std::pair<uint32_t, int16_t>>{
                             {0xC0000001, 0}, {0xC0000011, 1}, {0xC0000012, 2}, {0xC0000013, 3}}));
    // Starting at slot 2 without entering chains delivers the chain's own address. Its part equals
    // that of slot 1, so only the start slot tells the two results apart.
    TContIterator notEntered(text->Containers(), false, 2, false);
    EXPECT_EQ(Walk(&notEntered), (std::vector<std::pair<uint32_t, int16_t>>{{0xC0000001, 0}}))
        << "the slot of the chain itself, visited alone";
}

TEST_F(ChainSlotsTest, AChooserNamesOneElementOrDropsTheSlot) {
    TContIterator it(text->Containers(), false, 0, true);
    // The chooser's answer is an element index: 2 delivers the second frame alone, with its pipe
    // index kept.
    it.SetFilters(
        nullptr, [](int32_t, CObject*, CObject*, uint32_t) { return int32_t{2}; }, nullptr, 0);
    EXPECT_EQ(Walk(&it),
              (std::vector<std::pair<uint32_t, int16_t>>{{0xC0000001, 0}, {0xC0000012, 2}}));
    TContIterator dropping(text->Containers(), false, 0, true);
    // An answer of 0 delivers nothing for the chain's slot. Slot 1 still appears although the
    // chooser would answer 0 for it too, so the choice affects chain slots only.
    dropping.SetFilters(
        nullptr, [](int32_t, CObject*, CObject*, uint32_t) { return int32_t{0}; }, nullptr, 0);
    EXPECT_EQ(Walk(&dropping), (std::vector<std::pair<uint32_t, int16_t>>{{0xC0000001, 0}}));
}

TEST_F(ChainSlotsTest, TheFilterSeesEachElementOfTheChain) {
    TContIterator it(text->Containers(), false, 0, true);
    // Slot 1 is accepted by its number, whatever the element pointer holds. In slot 2 elements 1
    // and 3 pass and 2 is refused, which shows that a refused element is skipped without ending
    // the walk of the chain.
    it.SetFilters([](int32_t slot, int16_t pipeIndex, const TPipeElement* element, CObject*,
                     uint32_t) { return slot == 1 || (element && pipeIndex != 2); },
                  nullptr, nullptr, 0);
    EXPECT_EQ(Walk(&it), (std::vector<std::pair<uint32_t, int16_t>>{
                             {0xC0000001, 0}, {0xC0000011, 1}, {0xC0000013, 3}}));
}

} // namespace
