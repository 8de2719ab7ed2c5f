// The tree of containers above a token: a text in a frame of a drawing on a page walked up to
// the page, the chain of containers recorded from a chosen one back to the start, and the
// refusals for tokens whose object is gone or no component.
#include "components/kernel/cont_tree_iter.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cont_tree_iter_test {

using tenant_host::CTestHost;
using tenant_host::CTestTenant;

// Walks from a token up through the containers that show it, on a small tree where the page holds
// the drawing and the drawing holds the text. Each UPlusPlus step gives the next token, beginning
// with the start itself, and returns false when nothing is left. BuildChain records the way from
// the token given last back to the start. Install takes the tenant first and the host second, and
// the bare pointers are good until TearDown drops the store.
class ContTreeIterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        components = std::make_unique<tenant_host::TComponentStore>();
        page = components->Make<CTestHost>("page");
        drawing = components->Make<CTestHost>("drawing");
        text = components->Make<CTestTenant>("text");
        components->Install(drawing, page);
        components->Install(text, drawing);
    }
    void TearDown() override {
        components.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<tenant_host::TComponentStore> components;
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
            // The chain depends on where the walk stands, so it is built before the next step. It
            // is checked after the iterator is gone and so must stand on its own.
            if (*token == page) it.BuildChain(&chain);
        }
    }
    EXPECT_EQ(seen, (std::vector<CObject*>{text, drawing, page}));
    EXPECT_EQ(tenant_host::ChainObjects(chain), (std::vector<CObject*>{page, drawing, text}))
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
        // Going on to the end must not add to a chain already built: it keeps one entry, though
        // the walk passes two more containers.
        while (it.UPlusPlus(&token)) {
        }
    }
    EXPECT_EQ(tenant_host::ChainObjects(chain), (std::vector<CObject*>{text}));
}

// The drawing now has two containers. After page, which has nothing above it, the walk goes back
// to the drawing's next container, in the order of installing; the text and the drawing are not
// given again.
TEST_F(ContTreeIterTest, SiblingContainersAreWalkedDepthFirstAndResetBeginsAgain) {
    CTestHost* second = components->Make<CTestHost>("second page");
    components->Install(drawing, second); // the drawing now shows on two pages
    const TToken start(text, nullptr);
    TContTreeIter it(&start);
    std::vector<CObject*> seen;
    TToken token;
    while (it.UPlusPlus(&token))
        seen.push_back(*token);
    EXPECT_EQ(seen, (std::vector<CObject*>{text, drawing, page, second}));
    it.Reset();
    ASSERT_TRUE(it.UPlusPlus(&token));
    EXPECT_EQ(*token, text);
}

// The first step hands out the start token unchecked. Only the second, which has to look for
// containers, finds that the document is no component or that the token has no object, so a caller
// must expect the error there.
TEST_F(ContTreeIterTest, TokensOfGoneObjectsOrOfNoComponentAreRefused) {
    const TToken notComponent(components->document, nullptr);
    TContTreeIter it(&notComponent);
    TToken token;
    ASSERT_TRUE(it.UPlusPlus(&token));
    EXPECT_ERROR_STATUS(it.UPlusPlus(&token), kStatusBadParameter);
    const TToken nothing;
    TContTreeIter empty(&nothing);
    ASSERT_TRUE(empty.UPlusPlus(&token));
    EXPECT_ERROR_STATUS(empty.UPlusPlus(&token), kStatusMissing);
}

} // namespace cont_tree_iter_test
