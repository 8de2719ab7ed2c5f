// The tree of containers above a token: a text in a frame of a drawing on a page walked up to
// the page, the chain of containers recorded from a chosen one back to the start, and the
// refusals for tokens whose object is gone or no component.
#include "components/cont_tree_iter.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cont_tree_iter_test {

using tenant_host::CTestHost;
using tenant_host::CTestTenant;

// Builds a small containment tree of kernel objects and walks TContTreeIter over it from the
// innermost one outwards. The fixture heads a cluster of an in-memory store with each object, then
// installs text into drawing and drawing into page. The tests step with UPlusPlus until it returns
// false and compare the objects met, in order, with the expected ones. BuildChain, called between
// two steps, records the way back from the current container, and Objects unpacks that record into
// plain pointers.
constexpr uint32_t kTreeClusterType = 0x74726565;

class ContTreeIterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        store = new CMemoryClusterStore;
        document = new CMivoDocument;
        store->SetDocument(document);
        page = Make<CTestHost>("page");
        drawing = Make<CTestHost>("drawing");
        text = Make<CTestTenant>("text");
        Install(drawing, page);
        Install(text, drawing);
    }
    // Order matters: the tokens name hosts that the clusters hold, and the clusters were made from
    // the store, so each goes before what it depends on. The kernel fixture closes last.
    void TearDown() override {
        tokens.clear();
        clusters.clear();
        store->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // The object is constructed under the cluster's placeholder and then takes its place as head.
    // Release gives up the creator's reference, so the returned pointer is borrowed and good only
    // while `clusters` keeps its item.
    template <class Kind>
    Kind* Make(const char* name) {
        CObject* placeholder = nullptr;
        clusters.emplace_back(store, &placeholder, kTreeClusterType, 1);
        auto* made = new Kind(placeholder, name);
        clusters.back().SetClusterHead(made, &placeholder);
        made->Release();
        return made;
    }
    void Install(CMivoComponent* tenant, CTestHost* host) {
        // Held by unique_ptr so that the token passed on as a raw pointer keeps its address when
        // the vector grows.
        tokens.push_back(std::make_unique<TToken>(host, nullptr));
        tenant->MakeContainers(0)->InstallInContainer(tokens.back().get(), 0, nullptr, 0);
    }
    static std::vector<CObject*> Objects(const TValueList& chain) {
        std::vector<CObject*> objects;
        // List elements count from 1, and each NthElement is released here after use. Verify gives
        // the token behind the value; the second star takes the object it names.
        for (int32_t i = 1; i <= chain.ElementCount(); ++i) {
            TValue* element = chain.NthElement(i);
            objects.push_back(**TToken::Verify(element));
            element->Release();
        }
        return objects;
    }

    CMemoryClusterStore* store = nullptr;
    CMivoDocument* document = nullptr;
    std::vector<RClusterItem> clusters;
    std::vector<std::unique_ptr<TToken>> tokens;
    CTestHost* page = nullptr;
    CTestHost* drawing = nullptr;
    CTestTenant* text = nullptr;
};

TEST_F(ContTreeIterTest, ATextInAFrameOnAPageIsWalkedUpToThePageAndTheChainLeadsBack) {
    const TToken start(text, nullptr);
    TValueList chain;
    std::vector<CObject*> seen;
    {
        TContTreeIter it(&start);
        TToken token;
        while (it.UPlusPlus(&token)) {
            seen.push_back(*token);
            // BuildChain works from the container the walk has just reached. Here that is page,
            // the third step, so the chain runs page, drawing, text.
            if (*token == page) it.BuildChain(&chain);
        }
    }
    EXPECT_EQ(seen, (std::vector<CObject*>{text, drawing, page}));
    EXPECT_EQ(Objects(chain), (std::vector<CObject*>{page, drawing, text}))
        << "the chosen container first, the start last";
}

TEST_F(ContTreeIterTest, AChainBuiltAtTheStartHoldsTheStartAlone) {
    const TToken start(text, nullptr);
    TValueList chain;
    {
        TContTreeIter it(&start);
        TToken token;
        ASSERT_TRUE(it.UPlusPlus(&token));
        it.BuildChain(&chain);
        // The rest of the walk runs after the chain was built, showing that later steps add
        // nothing to it.
        while (it.UPlusPlus(&token)) {
        }
    }
    EXPECT_EQ(Objects(chain), (std::vector<CObject*>{text}));
}

TEST_F(ContTreeIterTest, SiblingContainersAreWalkedDepthFirstAndResetBeginsAgain) {
    CTestHost* second = Make<CTestHost>("second page");
    Install(drawing, second); // the drawing now shows on two pages
    const TToken start(text, nullptr);
    TContTreeIter it(&start);
    std::vector<CObject*> seen;
    TToken token;
    while (it.UPlusPlus(&token))
        seen.push_back(*token);
    // From drawing the walk has two ways up, taken in the order of installation: page first, then
    // second. Text and drawing are met once, not once for each page.
    EXPECT_EQ(seen, (std::vector<CObject*>{text, drawing, page, second}));
    it.Reset();
    ASSERT_TRUE(it.UPlusPlus(&token));
    EXPECT_EQ(*token, text);
}

TEST_F(ContTreeIterTest, TokensOfGoneObjectsOrOfNoComponentAreRefused) {
    const TToken notComponent(document, nullptr);
    TContTreeIter it(&notComponent);
    TToken token;
    ASSERT_TRUE(it.UPlusPlus(&token));
    // The first step only hands back the start, whatever it names. The refusal comes with the
    // second step, when the containers of that object are needed.
    EXPECT_ERROR_STATUS(it.UPlusPlus(&token), kStatusBadParameter);
    // A token made without an object fails at the same step, but with its own status.
    const TToken nothing;
    TContTreeIter empty(&nothing);
    ASSERT_TRUE(empty.UPlusPlus(&token));
    EXPECT_ERROR_STATUS(empty.UPlusPlus(&token), kStatusMissing);
}

} // namespace cont_tree_iter_test
