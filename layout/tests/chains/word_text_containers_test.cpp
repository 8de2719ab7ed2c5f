// A word text in the containers of a layout: a chain of two frames on two pages and frames of
// its own. The range each container shows, a container going, the containers that show a
// position, a slot's data copied onto another, and the views the text makes of its reflows.
#include "layout/tests/chains/chain_fixture.h"

#include "components/component_list/component_list.h"
#include "components/kernel/band_sections.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/actors/context_target.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster_item.h"
#include "text/engine/text_block_list.h"
#include "text/editing/text_sel_list.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using chain_test::ElementLines;
using chain_test::kFramePart;

constexpr uint32_t kMsgContainerRange = 0x01451A24;
constexpr uint32_t kElemRangeOut = 0x01451B87;
constexpr uint32_t kTypeTokenOut = 0x00064050;
constexpr uint32_t kViewKindFree = 0x01451BA7;

class WordTextContainersTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        // Frame 1 of page 1, then frame 1 of page 2.
        chain = NewChain();
        for (const int16_t page : {int16_t{1}, int16_t{2}}) {
            const TToken token = Frame(page, 1);
            const std::vector<int16_t> walk = Walk(chain, 0, true);
            chain->ChangeSuccessor(walk.empty() ? 0 : walk.back(), &token, false);
        }
        text = NewChainedWordText(chain, ParagraphsOfWords(), &item);
        ASSERT_NE(text, nullptr);
        elements = Walk(chain, 0, true);
        ASSERT_EQ(elements.size(), 2u);
        // Laid out, so that each element shows its share.
        ElementLines(ElementReflows(text, chain));
    }
    void TearDown() override {
        item = RClusterItem();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        ChainTest::TearDown();
    }

    // A word text of the document in no container; `held` holds it.
    CWordContents* NewPlainText(RClusterItem* held) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        *held =
            list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
        auto* made = static_cast<CWordContents*>(**held);
        const TTextRange body = made->BodyRange();
        const std::u16string chars = u"some words in a frame\r";
        made->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        return made;
    }
    // The range a token of the text names, as positions.
    std::pair<int32_t, int32_t> Positions(CWordContents* of, const TToken& token) {
        TTextRangeInfo range;
        of->ValueToTextRange(token.PartCode(), &range, false, false);
        CTextBlockList* blocks = of->TextBlocks();
        const std::pair<int32_t, int32_t> at{blocks->PosOfTP(range.start),
                                             blocks->PosOfTP(range.end)};
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        return at;
    }
    // The range the chain's element shows, asked of the chain as a frame asks it.
    std::pair<int32_t, int32_t> ElementRange(int16_t element) {
        TAddress at(chain, kPipeElementPart | static_cast<uint16_t>(element));
        TValue target = CPipeline::AddressPointer(&at);
        TToken out;
        TValue outValue(kTypeTokenOut, reinterpret_cast<uintptr_t>(&out));
        TMessage message(kMsgContainerRange, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &target,
                         kElemRangeOut, kEncodeCopy, &outValue);
        EXPECT_EQ(chain->Message(&message), 0);
        EXPECT_EQ(*out, text);
        return Positions(text, out);
    }
    // A token of the text naming a caret at the position.
    TToken CaretToken(int32_t position) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextRange caret{blocks->NewTPAt(position, 0), blocks->NewTPAt(position, 0), 0};
        TValue* value = text->NewSelectionValue(&caret, nullptr, 0, nullptr);
        TToken token;
        token.SetToken(text, value);
        value->Release();
        return token;
    }
    // The containers the iterator delivers, as (page, frame) of the test frames.
    std::vector<std::pair<int16_t, int16_t>> Delivered(TIterator* iterator) {
        std::vector<std::pair<int16_t, int16_t>> frames;
        std::unique_ptr<TIterator> hold(iterator);
        TToken token;
        while (iterator && iterator->UPlusPlus(&token)) {
            int16_t page = 0;
            for (int16_t p = 1; p <= 2; ++p)
                if (*token == FramesOn(p)) page = p;
            const TValue* part = token.PartCode();
            frames.emplace_back(page, part ? static_cast<int16_t>(part->payload & 0xFFFF) : 0);
        }
        return frames;
    }
    // Whether a reflow of the text's list lays out the chain element.
    bool ElementHasReflow(int16_t element) {
        for (int32_t i = 1; i <= text->ReflowCount(); ++i) {
            CTextReflow* reflow = text->ReflowOfIndex(i);
            if (reflow && reflow->PipeIndex() == static_cast<uint16_t>(element)) return true;
        }
        return false;
    }

    CPipeline* chain = nullptr;
    RClusterItem item;
    CWordContents* text = nullptr;
    std::vector<int16_t> elements;
};

TEST_F(WordTextContainersTest, EachContainerShowsTheRangeItsReflowLaysOut) {
    const auto first = ElementRange(elements[0]);
    const auto second = ElementRange(elements[1]);
    EXPECT_EQ(first.first, 0);
    EXPECT_LT(first.first, first.second);
    EXPECT_EQ(second.first, first.second) << "the second frame goes on where the first ended";
    EXPECT_LT(second.first, second.second);
    const int32_t bodyEnd = text->TextBlocks()->PosOfTP(text->BodyRange().end);
    EXPECT_LE(second.second, bodyEnd);
    // An address that names no container of the text, and a chain element without a reflow.
    TToken out;
    const TAddress nowhere(FramesOn(2), kFramePart | 3);
    EXPECT_EQ(text->ContainerRange(&nowhere, 1, &out), kStatusNotHandled);
    const TAddress slot = text->Containers()->SlotAddress(1);
    EXPECT_EQ(text->ContainerRange(&slot, 40, &out), kStatusNotHandled);
    EXPECT_EQ(*out, nullptr);
}

TEST_F(WordTextContainersTest, AFrameTheTextHasNotTakenYetKeepsItsLayoutPending) {
    EXPECT_FALSE(text->HasUntakenElement(1));
    EXPECT_FALSE(text->ExtensionOutstanding()) << "nothing is asked of the layout";
    // A frame added while the chain holds its notices: the text has no reflow for it yet.
    chain->HoldNotices();
    const TToken third = Frame(2, 2);
    chain->ChangeSuccessor(elements.back(), &third, false);
    const std::vector<int16_t> now = Walk(chain, 0, true);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(text->HasUntakenElement(1));
    EXPECT_TRUE(text->ExtensionOutstanding());
    // Made as a view of the frame would make it.
    CTextReflow::ReflowPipelineContainers(text, 1, true, false);
    EXPECT_NE(text->ReflowOfElement(1, now.back()), nullptr);
    EXPECT_FALSE(text->HasUntakenElement(1));
    EXPECT_FALSE(text->ExtensionOutstanding());
    chain->SendHeldNotices();
}

TEST_F(WordTextContainersTest, AFrameTakenOutOfTheChainTakesOnlyItsReflow) {
    CTextReflow* firstReflow = text->ReflowOfElement(1, elements[0]);
    ASSERT_NE(firstReflow, nullptr);
    const TRect extent = firstReflow->Area();
    // The first frame's reflow takes its container's extent again after the second goes.
    const TPoint smaller{IntToFixed(20), IntToFixed(20)};
    firstReflow->SetContainerArea(&smaller, false, false);
    // A caret shown in the chain hears that its container changed; one in no container not.
    TTextSelection caret;
    caret.range.start = text->TextBlocks()->NewTPAt(3, 0);
    caret.range.end = text->TextBlocks()->NewTPAt(3, 0);
    TempRef<CContextTarget> window(new CContextTarget);
    TempRef<CContextTarget> otherWindow(new CContextTarget);
    TempRef<CTextSelList> shownHere(
        new CTextSelList(text, nullptr, window.Get(), 1, nullptr, &caret, 0));
    TempRef<CTextSelList> elsewhere(
        new CTextSelList(text, nullptr, otherWindow.Get(), 0, nullptr, nullptr, 0));
    window->SetSelection(shownHere.Get(), 0);
    otherWindow->SetSelection(elsewhere.Get(), 0);
    const int32_t toldHere = shownHere->ChangesTold();

    const int32_t toldElsewhere = elsewhere->ChangesTold();
    chain->Delete(elements[1], true, false);
    EXPECT_EQ(shownHere->ChangesTold(), toldHere + 1);
    EXPECT_EQ(elsewhere->ChangesTold(), toldElsewhere);
    ASSERT_NE(text->Containers(), nullptr);
    EXPECT_TRUE(text->Containers()->ElementValid(1)) << "the text stays in the chain";
    EXPECT_FALSE(ElementHasReflow(elements[1]));
    ASSERT_EQ(text->ReflowOfElement(1, elements[0]), firstReflow);
    EXPECT_EQ(firstReflow->Area().right - firstReflow->Area().left, extent.right - extent.left);
    EXPECT_EQ(ElementRange(elements[0]).first, 0);
    // The chain letting its contents go takes every reflow and the slot.
    chain->DeInstallContents(false);
    EXPECT_FALSE(ElementHasReflow(elements[0]));
    EXPECT_TRUE(!text->Containers() || !text->Containers()->ElementValid(1));
}

// A line of the chained text asks the band of its lines of the frame its element names,
// through the chain: the frame's answer comes back with the band where it put it.
TEST_F(WordTextContainersTest, ABandOfAChainedTextIsAskedOfItsElementsFrame) {
    chain_test::CTestFrames* second = FramesOn(2);
    second->bandLeft = 10 << 16;
    second->bandRight = 50 << 16;
    second->bandDrop = 6 << 16;
    CTextReflow* reflow = text->ReflowOfElement(1, elements[1]);
    ASSERT_NE(reflow, nullptr);
    TTwoSides band{0, 12 << 16, 0, 200 << 16};
    TBandSpan spans[kMaxLineSpans];
    bool mayStayEmpty = false;
    ASSERT_EQ(text->BandSpans(reflow, &band, spans, kMaxLineSpans, false, &mayStayEmpty), 1);
    EXPECT_EQ(second->bandFrames, std::vector<int16_t>{1}) << "frame 1 of page 2";
    EXPECT_EQ(spans[0].left, 10 << 16);
    EXPECT_EQ(spans[0].right, 50 << 16);
    EXPECT_EQ(band.top, 6 << 16) << "moved down by the frame";
    EXPECT_TRUE(mayStayEmpty);
    // A frame that does not answer leaves the whole band free.
    CTextReflow* first = text->ReflowOfElement(1, elements[0]);
    ASSERT_NE(first, nullptr);
    TTwoSides free{0, 12 << 16, 0, 200 << 16};
    EXPECT_EQ(text->BandSpans(first, &free, spans, kMaxLineSpans, false, &mayStayEmpty), -1);
    EXPECT_EQ(free.top, 0);
}

TEST_F(WordTextContainersTest, AFrameOfItsOwnGoingTakesItsReflowAndItsSlot) {
    RClusterItem held;
    CWordContents* plain = NewPlainText(&held);
    for (const int16_t frame : {int16_t{2}, int16_t{3}}) {
        const TToken token = Frame(1, frame);
        ASSERT_EQ(plain->InstallInContainer(&token), 0);
    }
    const int32_t gone = plain->SlotReflowIndex(1);
    const int32_t kept = plain->SlotReflowIndex(2);
    ASSERT_NE(plain->ReflowOfIndex(gone), nullptr);
    TAddress slot = plain->Containers()->SlotAddress(1);
    TValue target = CPipeline::AddressPointer(&slot);
    TMessage removed(kMsgDeInstallFromContainer, nullptr, 0, 1, kElemContTarget, kEncodeCopy,
                     &target);
    EXPECT_EQ(plain->Message(&removed), 0);
    EXPECT_EQ(plain->ReflowOfIndex(gone), nullptr);
    EXPECT_FALSE(plain->Containers()->ElementValid(1));
    EXPECT_NE(plain->ReflowOfIndex(kept), nullptr);
    EXPECT_EQ(plain->SlotReflowIndex(2), kept);
    // An address that names no slot.
    TAddress nowhere(FramesOn(2), kFramePart | 4);
    EXPECT_EQ(plain->ContainerRemoved(&nowhere, 0, false), kStatusBadParameter);
}

TEST_F(WordTextContainersTest, TheContainersAreTheChainsFramesAndAPositionKeepsThoseShowingIt) {
    EXPECT_EQ(Delivered(text->GetContainersIterator(nullptr, nullptr, 0)),
              (std::vector<std::pair<int16_t, int16_t>>{{1, 1}, {2, 1}}));
    const auto first = ElementRange(elements[0]);
    const auto second = ElementRange(elements[1]);
    struct TCase {
        int32_t position;
        std::vector<std::pair<int16_t, int16_t>> shown;
    };
    const TCase cases[] = {
        {0, {{1, 1}}},
        {first.second - 1, {{1, 1}}},
        {second.first, {{2, 1}}},
        {second.second - 1, {{2, 1}}},
    };
    for (const TCase& c : cases) {
        const TToken filter = CaretToken(c.position);
        EXPECT_EQ(Delivered(text->GetContainersIterator(&filter, nullptr, 0)), c.shown)
            << c.position;
    }
    // A token of another object, or a part that names no range, keeps every container.
    const TToken other(FramesOn(1), nullptr);
    EXPECT_EQ(Delivered(text->GetContainersIterator(&other, nullptr, 0)).size(), 2u);
    TValue notARange(kTypeInt32, 7);
    const TToken odd(text, &notARange);
    EXPECT_EQ(Delivered(text->GetContainersIterator(&odd, nullptr, 0)).size(), 2u);
    // A hidden slot is passed over; a text in no container has no iterator.
    CContainers::SetContFlag(text->Containers(), 1, kContHidden, true);
    EXPECT_TRUE(Delivered(text->GetContainersIterator(nullptr, nullptr, 0)).empty());
    CContainers::SetContFlag(text->Containers(), 1, kContHidden, false);
    RClusterItem held;
    TToken single;
    EXPECT_EQ(NewPlainText(&held)->GetContainersIterator(nullptr, &single, 0), nullptr);
}

TEST_F(WordTextContainersTest, ACopiedSlotKeepsItsOwnReflow) {
    RClusterItem held;
    CWordContents* plain = NewPlainText(&held);
    for (const int16_t frame : {int16_t{2}, int16_t{3}}) {
        const TToken token = Frame(1, frame);
        ASSERT_EQ(plain->InstallInContainer(&token), 0);
    }
    CContainers* slots = plain->Containers();
    const int32_t own = plain->SlotReflowIndex(2);
    ASSERT_NE(own, plain->SlotReflowIndex(1));
    CContainers::SetContFlag(slots, 1, kContConnected | kContHidden, true);
    // Through the component's own operation, as every kind is asked.
    CMivoComponent* component = plain;
    component->CopyContainerData(slots->SlotAddress(1), slots->SlotAddress(2), true);
    EXPECT_TRUE(CContainers::ReadContFlag(slots, 2, kContConnected));
    EXPECT_FALSE(CContainers::ReadContFlag(slots, 2, kContHidden));
    EXPECT_EQ(plain->SlotReflowIndex(2), own) << "two slots never share a reflow";
}

TEST_F(WordTextContainersTest, ViewsOfAChainElementOfAViewSlotAndOfTheOwnWindow) {
    // A frame of the chain asks for the view of the second element.
    TAddress at(chain, kPipeElementPart | static_cast<uint16_t>(elements[1]));
    TValue target = CPipeline::AddressPointer(&at);
    TPoint extent(IntToFixed(30), IntToFixed(40));
    TValue extentValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
    CView* made = nullptr;
    TValue madeValue(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateView, nullptr, 0, 4, kElemContTarget, kEncodeCopy, &target,
                    kElemViewKind, kEncode32, kTypeTag, kViewKindContainer, kElemViewExtent,
                    kEncodeCopy, &extentValue, kElemViewResult, kEncodeCopy, &madeValue);
    EXPECT_EQ(chain->Message(&create), 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsA(kCWordViewClassTag));
    EXPECT_EQ(static_cast<CWordView*>(made)->Reflow(), text->ReflowOfElement(1, elements[1]));
    EXPECT_EQ(made->Bounds(), TRect(0, 0, IntToFixed(30), IntToFixed(40)));
    made->Release();

    // A free view without a slot gets a view slot with no host and a reflow of its own.
    CView* free = text->MakeReflowView(0, 0, kViewKindFree, nullptr, 0);
    ASSERT_NE(free, nullptr);
    CTextReflow* own = static_cast<CWordView*>(free)->Reflow();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->Flags() & kReflowOwnWindow);
    const int32_t slot = own->ContainerSlot();
    EXPECT_TRUE(CContainers::ReadContFlag(text->Containers(), slot, kContViewSlot));
    EXPECT_EQ(text->SlotReflow(slot), own);
    EXPECT_EQ(free->Bounds(), TRect(0, 0, IntToFixed(640), IntToFixed(480)));
    // The own window's view finds that reflow; the view slot is no container of the text.
    CView* window = text->MakeReflowView(0, 0, kViewKindOwnWindow, nullptr, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(static_cast<CWordView*>(window)->Reflow(), own);
    EXPECT_EQ(Delivered(text->GetContainersIterator(nullptr, nullptr, 0)).size(), 2u);
    window->Release();
    free->Release();
    // Kinds it does not make, and a container it is not in.
    EXPECT_EQ(text->MakeReflowView(0, 0, 0x12345678, nullptr, 0), nullptr);
    EXPECT_EQ(text->MakeReflowView(40, 0, kViewKindContainer, nullptr, 0), nullptr);
}

} // namespace
