// A chain's contents: installing, replacing and merging it, the chain as its container, and
// the messages the chain relays to it and to the containers.
#include "layout/tests/chains/chain_fixture.h"

#include "layout/chains/pipe_view.h"
#include "ui/views/view.h"

#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/container_views.h"
#include "components/kernel/pipeline_access.h"
#include "components/kernel/tenants.h"
#include "text/reflow/text_reflow.h"
#include "word/word_contents.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "components/kernel/traversal.h"
#include "core/kernel/data_exchange.h"
#include "runtime/hooks/ask_user_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using chain_test::CTestText;
using chain_test::ElementLines;
using chain_test::TElementLines;
using chain_test::TMergeQuestion;
using chain_test::TNotice;

class ChainContentsTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewThreeFrameChain();
    }
    TToken Of(CObject* object) { return TToken(object, nullptr); }
    CPipeline* chain = nullptr;
    TMergeQuestion question;
};

TEST_F(ChainContentsTest, InstallingTheSameContentsTwiceChangesNothing) {
    CTestText* text = NewText();
    EXPECT_TRUE(chain->InstallContents(Of(text)));
    EXPECT_EQ(chain->Contents(), text);
    const size_t told = text->notices.size();
    EXPECT_FALSE(chain->InstallContents(Of(text)));
    EXPECT_EQ(text->notices.size(), told);
    EXPECT_EQ(chain->Contents(), text);
}

TEST_F(ChainContentsTest, ANewContentsReplacesTheOldAndStartsWithClearedData) {
    CTestText* sheet = NewText();
    chain->InstallContents(Of(sheet));
    ASSERT_EQ(chain->ContentsDataSize(), kPipeTextDataSize);
    const uint8_t some[kPipeTextDataSize] = {1, 2, 3, 4};
    for (const int16_t i : Walk(chain))
        chain->SetContentsDataAt(i, some);
    chain->SetChainFlags(static_cast<uint16_t>(chain->ChainFlags() & ~kChainFlowsNext));

    CTestText* text = NewText();
    EXPECT_TRUE(chain->InstallContents(Of(text)));
    EXPECT_EQ(chain->Contents(), text);
    EXPECT_NE(std::find(sheet->notices.begin(), sheet->notices.end(),
                        TNotice{kMsgDeInstallFromContainer, 0}),
              sheet->notices.end());
    for (const int16_t i : Walk(chain)) {
        uint8_t data[kPipeTextDataSize] = {9, 9, 9, 9};
        ASSERT_TRUE(chain->GetContentsDataAt(i, data));
        EXPECT_EQ(std::memcmp(data, "\0\0\0\0", sizeof data), 0) << i;
    }
    // The flow bits come from the text, which flows along `next` only.
    EXPECT_TRUE(chain->ChainFlags() & kChainFlowsNext);
    EXPECT_FALSE(chain->ChainFlags() & kChainFlowsHori);
}

TEST_F(ChainContentsTest, MergingAsksOnlyWhenDataGoIntoAContentsWithData) {
    CTestText* text = NewText();
    chain->InstallContents(Of(text));
    struct TCase {
        bool otherEmpty, otherChainable, contentsEmpty, answer;
        bool merged;
        size_t questions;
        bool replaced;
    };
    const TCase cases[] = {
        {true, true, true, true, false, 0, false},     // nothing to merge
        {false, true, true, true, true, 0, true},      // into empty contents: it is replaced
        {false, false, false, false, false, 1, false}, // declined
        {false, false, false, true, true, 1, false},   // merged at the end
    };
    for (const TCase& c : cases) {
        chain->InstallContents(Of(text));
        CTestText* other = NewText();
        other->empty = c.otherEmpty;
        other->chainable = c.otherChainable;
        text->empty = c.contentsEmpty;
        text->mergeModes.clear();
        question.questions.clear();
        question.answer = c.answer;
        EXPECT_EQ(chain->AddContents(Of(other), false, false), c.merged);
        EXPECT_EQ(question.questions.size(), c.questions);
        EXPECT_EQ(chain->Contents() == other, c.replaced);
        if (c.merged && !c.replaced) {
            EXPECT_EQ(text->mergeModes, std::vector<int16_t>{17});
        }
        if (!c.merged) {
            EXPECT_TRUE(text->mergeModes.empty());
        }
    }
    // Without asking.
    CTestText* other = NewText();
    chain->InstallContents(Of(text));
    text->empty = false;
    question.questions.clear();
    EXPECT_TRUE(chain->AddContents(Of(other), true, true));
    EXPECT_TRUE(question.questions.empty());
}

TEST_F(ChainContentsTest, TenantMessagesOfTheChainAsContainer) {
    CTestText* text = NewText();
    chain->InstallContents(Of(text));
    // A de-installation naming the chain's keep part is ignored.
    TAddress keepPart(chain, kPipeChainPart);
    TValue keepValue = CPipeline::AddressPointer(&keepPart);
    TMessage ignored(kMsgDeInstallTenant, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &keepValue);
    EXPECT_EQ(chain->Message(&ignored), 0);
    EXPECT_EQ(chain->Contents(), text);
    // Asked for its tenant, the chain names the contents.
    TAddress tenant;
    TValue tenantValue = CPipeline::AddressPointer(&tenant);
    TMessage get(kMsgGetTenant, nullptr, 0, 1, kElemTenantSlot, kEncodeCopy, &tenantValue);
    EXPECT_EQ(chain->Message(&get), 0);
    EXPECT_EQ(tenant, chain->ContentsAddress());
    // Another de-installation lets the contents go and hands out the keep address.
    TAddress whole(chain, 0);
    TValue wholeValue = CPipeline::AddressPointer(&whole);
    TAddress keep;
    TValue keepOut = CPipeline::AddressPointer(&keep);
    TMessage leave(kMsgDeInstallTenant, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &wholeValue,
                   kElemContHiddenTenant, kEncodeCopy, &keepOut);
    EXPECT_EQ(chain->Message(&leave), 0);
    EXPECT_FALSE(chain->HasContents());
    EXPECT_EQ(keep, keepPart);
}

TEST_F(ChainContentsTest, OpeningAChainWithoutContentsFails) {
    TToken self = Of(chain);
    TMessage open(0x0007D080, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &self);
    EXPECT_EQ(chain->Message(&open), static_cast<int32_t>(0x81454818));
}

TEST_F(ChainContentsTest, PastingWhatCannotFlowOntoAChainWithContentsFails) {
    CTestText* text = NewText();
    chain->InstallContents(Of(text));
    CTestText* picture = NewText();
    picture->chainable = false;
    TToken target = Of(chain);
    TToken source = Of(picture);
    TMessage paste(kMsgSetDataFromToken, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &target,
                   0x0007D267u, kEncodeCopy, &source);
    EXPECT_ERROR_STATUS(chain->Message(&paste), kStatusNotChainable);
    EXPECT_EQ(chain->Contents(), text);
    // What can flow replaces the contents.
    CTestText* other = NewText();
    TToken otherSource = Of(other);
    TMessage replace(kMsgSetDataFromToken, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &target,
                     0x0007D267u, kEncodeCopy, &otherSource);
    EXPECT_EQ(chain->Message(&replace), 0);
    EXPECT_EQ(chain->Contents(), other);
}

TEST_F(ChainContentsTest, ATraversalMeetsTheContentsOnlyAtTheHead) {
    CTestText* text = NewText();
    chain->InstallContents(Of(text));
    const std::vector<int16_t> walk = Walk(chain);
    ASSERT_EQ(walk.size(), 3u);
    auto request = [&](int16_t element) {
        const TPipeTokenData code{kPipeKindElement, element};
        uint32_t payload = 0;
        std::memcpy(&payload, &code, sizeof payload);
        TempRef<TValue> part(new TValue(kPipeTokenDataType, payload));
        TToken target(chain, part.Get());
        TIterator* out = nullptr;
        TValue outValue(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&out));
        TMessage message(kMsgCreateTIterator, nullptr, 0, 2, kElemDirectObject, kEncodeCopy,
                         &target, kElemIteratorOut, kEncodeCopy, &outValue);
        return chain->Message(&message);
    };
    text->notices.clear();
    EXPECT_EQ(request(walk[1]), kStatusNotHandled);
    EXPECT_EQ(request(walk[2]), kStatusNotHandled);
    EXPECT_TRUE(text->notices.empty());
    EXPECT_EQ(request(chain->Head()), 0);
    EXPECT_EQ(text->notices, (std::vector<TNotice>{{kMsgCreateTIterator, 0}}));
}

// The element of a view request that names the view's container (the chain's own tag).
constexpr uint32_t kElemViewContainer = 0x01451817;

// Asks the chain for the view of element `at` of the given extent, in the view container given
// (none: the request names no container).
int32_t CreateView(CPipeline* chain, int16_t at, CView** out, TAddress* container = nullptr) {
    TAddress element(chain, kPipeElementPart | static_cast<uint16_t>(at));
    TValue target = CPipeline::AddressPointer(&element);
    TPoint extent(IntToFixed(30), IntToFixed(40));
    TValue extentValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
    TValue outValue(kTypeViewResult, reinterpret_cast<uintptr_t>(out));
    TMessage message(kMsgCreateView, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &target,
                     kElemContNewExtent, kEncodeCopy, &extentValue, kElemViewResult, kEncodeCopy,
                     &outValue);
    TValue containerValue;
    if (container) {
        containerValue = CPipeline::AddressPointer(container);
        message.AddElement(kElemViewContainer, &containerValue, true);
    }
    return chain->Message(&message);
}

int32_t ContentsToToken(CPipeline* chain, int16_t at, TToken* out) {
    TAddress element(chain, kPipeElementPart | static_cast<uint16_t>(at));
    TValue target = CPipeline::AddressPointer(&element);
    TValue outValue(0x00064050, reinterpret_cast<uintptr_t>(out));
    TMessage message(kMsgContentsToToken, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &target,
                     0x01451B87, kEncodeCopy, &outValue);
    return chain->Message(&message);
}

TEST_F(ChainContentsTest, AChainWithoutContentsShowsAChainViewOfTheElement) {
    const std::vector<int16_t> walk = Walk(chain);
    CView* view = nullptr;
    ASSERT_EQ(CreateView(chain, walk[1], &view), 0);
    ASSERT_TRUE(CObject::IsA(view, kCPipeViewClassTag));
    auto* stub = static_cast<CPipeView*>(view);
    EXPECT_EQ(stub->Chain(), chain);
    EXPECT_EQ(stub->Element(), walk[1]);
    EXPECT_EQ(view->Bounds(), TRect(0, 0, IntToFixed(30), IntToFixed(40)));
    view->Release();
    // An address that names no element is not the chain's.
    view = nullptr;
    EXPECT_EQ(CreateView(chain, 40, &view), kStatusNotHandled);
    EXPECT_EQ(view, nullptr);
    // Without contents a token names nothing.
    TToken token(chain, nullptr);
    EXPECT_EQ(ContentsToToken(chain, walk[0], &token), 0);
    EXPECT_EQ(*token, nullptr);
}

TEST_F(ChainContentsTest, ViewsAndTokensOfElementsComeFromTheContents) {
    CTestText* text = NewText();
    chain->InstallContents(Of(text));
    const std::vector<int16_t> walk = Walk(chain);
    text->notices.clear();
    CView* view = nullptr;
    EXPECT_EQ(CreateView(chain, walk[2], &view), 0);
    EXPECT_EQ(view, nullptr) << "the text makes its own";
    TToken token;
    EXPECT_EQ(ContentsToToken(chain, walk[1], &token), 0);
    EXPECT_EQ(text->notices,
              (std::vector<TNotice>{{kMsgCreateView, walk[2]}, {kMsgContentsToToken, walk[1]}}));
}

// A view asked in a container is remembered as the element's container only where the element
// has none: that is a change, which marks the chain; the container it holds already, given
// again as a saved layout is shown, changes and marks nothing; another one is not taken.
TEST_F(ChainContentsTest, AViewsContainerIsRememberedOnlyWhereTheElementHasNone) {
    const std::vector<int16_t> walk = Walk(chain);
    ASSERT_GE(walk.size(), 3u);
    ASSERT_NE(chain->ClusterHead(), nullptr);
    TAddress held;
    ASSERT_TRUE(chain->GetAt(walk[1], &held, nullptr, true));
    ASSERT_FALSE(held.IsEmpty());
    TAddress other;
    ASSERT_TRUE(chain->GetAt(walk[2], &other, nullptr, true));
    ASSERT_FALSE(other == held);
    struct TCase {
        const char* what;
        bool emptied;        // the element's container taken away first
        TAddress* given;     // the view's container
        bool marks;          // the chain is marked
        TAddress* afterward; // the element's container then
    };
    TAddress none;
    const TCase cases[] = {
        {"the one it holds", false, &held, false, &held},
        {"another one", false, &other, false, &held},
        {"one where it has none", true, &held, true, &held},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.emptied) {
            chain->SetContainerAt(walk[1], none);
            TAddress now;
            ASSERT_TRUE(chain->GetAt(walk[1], &now, nullptr, true));
            ASSERT_TRUE(now.IsEmpty());
        }
        chain->ClusterHead()->ClearClusterDirty();
        CView* view = nullptr;
        ASSERT_EQ(CreateView(chain, walk[1], &view, c.given), 0);
        if (view) view->Release();
        EXPECT_EQ((chain->ClusterHead()->Flags() & kObjClusterDirty) != 0, c.marks);
        TAddress now;
        ASSERT_TRUE(chain->GetAt(walk[1], &now, nullptr, true));
        EXPECT_TRUE(now == *c.afterward);
    }
}

TEST_F(ChainContentsTest, AFailingContainerOwnerDoesNotStopTheOthers) {
    FramesOn(1)->failViews = true;
    FramesOn(1)->log.clear();
    FramesOn(2)->log.clear();
    chain->InvalidateViews(0);
    chain->RemoveViews(0);
    EXPECT_EQ(FramesOn(2)->log,
              (std::vector<uint32_t>{kMsgInvalidateContentsView, kMsgRemoveContentsView}));
    EXPECT_EQ(
        std::count(FramesOn(1)->log.begin(), FramesOn(1)->log.end(), kMsgInvalidateContentsView),
        2);
}

} // namespace

namespace {

// A word text installed in a chain of three frames on two pages: each element keeps a 4-byte
// reflow index, the reflows follow the chain, and a chain whose data is of another size names
// no reflow.
TEST_F(ChainContentsTest, AWordTextFlowsThroughTheChainsElements) {
    RClusterItem item;
    auto* text = NewChainedWordText(chain, std::u16string(2000, u'w'), &item);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(chain->ContentsDataSize(), kPipeTextDataSize);
    EXPECT_EQ(chain->Elements()->DataType(), kRecPipeElementText);
    ASSERT_NE(text->Containers(), nullptr);
    const int32_t slot = 1;
    std::vector<CTextReflow*> shown;
    for (int16_t e : Walk(chain, 0, true)) {
        CTextReflow* reflow = text->ReflowOfElement(slot, e);
        ASSERT_NE(reflow, nullptr) << e;
        EXPECT_EQ(reflow->PipeIndex(), static_cast<uint16_t>(e));
        shown.push_back(reflow);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    // Laid out, each element's lines continue where the one before ended.
    shown[0]->ReflowNow(false);
    CTextBlockList* blocks = text->TextBlocks();
    ASSERT_GT(shown[0]->LineCount(), 0);
    ASSERT_GT(shown[1]->LineCount(), 0);
    EXPECT_EQ(blocks->PosOfTP(shown[0]->LastTP()), blocks->PosOfTP(shown[1]->FirstTP()));
    // An edit in the first lays the rest out again and they still meet.
    {
        TTextRange at{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
        const std::u16string more(300, u'x');
        text->ReplaceText(&at, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
    }
    shown[0]->ReflowNow(false);
    shown[1]->ReflowNow(false);
    EXPECT_EQ(blocks->PosOfTP(shown[0]->LastTP()), blocks->PosOfTP(shown[1]->FirstTP()));
    // The position at the text's start lies in the first element's reflow.
    EXPECT_NE(text->ReflowAtPosition(0, false, slot, 0, 0), nullptr);
    // Data of another size than a reflow index name none.
    const int16_t first = Walk(chain, 0, true).front();
    int32_t entry = -1;
    ASSERT_TRUE(PipelineCalls().reflowIndex(chain, first, &entry));
    EXPECT_GT(entry, 0);
    chain->SetContentsDataSize(2, kRecPipeElementText);
    ASSERT_TRUE(PipelineCalls().reflowIndex(chain, first, &entry));
    EXPECT_EQ(entry, 0);
    chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
}

// Each frame's lines go on where the frame before ended.
void ExpectLinesContinue(const std::vector<TElementLines>& frames) {
    for (size_t k = 1; k < frames.size(); ++k) {
        ASSERT_FALSE(frames[k - 1].spans.empty());
        ASSERT_FALSE(frames[k].spans.empty());
        EXPECT_EQ(frames[k - 1].spans.back().second, frames[k].spans.front().first) << k;
    }
}

// A text in a chain of three frames on two pages: each frame shows lines that go on where the
// frame before ended, a paragraph put in at the start moves every frame's lines, and after
// the document was saved, closed and read back every frame shows the same lines.
TEST_F(ChainContentsTest, AChainedTextShowsTheSameLinesAfterReopening) {
    RClusterItem item;
    auto* text = NewChainedWordText(chain, ParagraphsOfWords(), &item);
    ASSERT_NE(text, nullptr);
    std::vector<CTextReflow*> shown = ElementReflows(text, chain);
    ASSERT_EQ(shown.size(), 3u);
    for (CTextReflow* reflow : shown)
        ASSERT_NE(reflow, nullptr);
    const auto before = ElementLines(shown);
    ExpectLinesContinue(before);
    // A paragraph more at the start: the first frame begins with it, the others move on.
    CTextBlockList* blocks = text->TextBlocks();
    const std::u16string more = u"a new first paragraph\r";
    {
        TTextRange at{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
        text->ReplaceText(&at, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
    }
    text->ResetAllReflows();
    const auto edited = ElementLines(shown);
    ExpectLinesContinue(edited);
    ASSERT_GE(edited[0].spans.size(), 2u);
    EXPECT_EQ(edited[0].spans[1].second, static_cast<int32_t>(more.size()))
        << "the new paragraph's lines come first";
    EXPECT_NE(edited[1].spans.front(), before[1].spans.front());
    EXPECT_NE(edited[2].spans.front(), before[2].spans.front());
    const std::u16string characters = blocks->Text();
    const int16_t chainIndex = chain->ComponentIndex();
    item = RClusterItem();
    SaveAndReopen();
    ASSERT_NE(layout, nullptr);
    auto* readList = static_cast<CComponentList*>(document->ComponentList());
    auto* read = dynamic_cast<CPipeline*>(readList->ComponentObjectAt(chainIndex));
    ASSERT_NE(read, nullptr);
    auto* readText = dynamic_cast<CWordContents*>(read->Contents());
    ASSERT_NE(readText, nullptr);
    EXPECT_EQ(readText->TextBlocks()->Text(), characters) << "the characters came back";
    const std::vector<CTextReflow*> again = ElementReflows(readText, read);
    ASSERT_EQ(again.size(), 3u);
    for (CTextReflow* reflow : again)
        ASSERT_NE(reflow, nullptr);
    EXPECT_TRUE(ElementLines(again) == edited) << "the same lines after reopening";
}

} // namespace

namespace {

// Text put in at the start of a chained text reaches every frame through the background
// reflow: `ReflowNow` lays out only reflows that have no lines yet, so the frames keep their
// old lines until the queued work has run, and then show what a full relayout shows.
TEST_F(ChainContentsTest, AnEditAtTheStartReachesEveryFrameThroughTheQueuedReflow) {
    RClusterItem item;
    auto* text = NewChainedWordText(chain, ParagraphsOfWords(), &item);
    ASSERT_NE(text, nullptr);
    const std::vector<CTextReflow*> shown = ElementReflows(text, chain);
    ASSERT_EQ(shown.size(), 3u);
    const auto before = ElementLines(shown);
    CTextBlockList* blocks = text->TextBlocks();
    const std::u16string more = u"a new first paragraph\r";
    {
        TTextRange at{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
        text->ReplaceText(&at, nullptr, more.data(), static_cast<int32_t>(more.size()), 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
    }
    for (CTextReflow* reflow : shown)
        reflow->WaitForReflow();
    const auto queued = ElementLines(shown);
    ExpectLinesContinue(queued);
    ASSERT_GE(queued[0].spans.size(), 2u);
    EXPECT_EQ(queued[0].spans[1].second, static_cast<int32_t>(more.size()))
        << "the new paragraph's lines come first";
    EXPECT_NE(queued[2].spans.front(), before[2].spans.front());
    // A full relayout changes nothing more.
    text->ResetAllReflows();
    EXPECT_TRUE(ElementLines(shown) == queued);
}

} // namespace
