// Linking containers on the pages of a layout into a chain, and cutting links again.
#include "layout/chains/draw_pipeline_behavior.h"
#include "components/kernel/containers.h"
#include "host/alerts/alert_log.h"
#include "host/alerts/beep.h"
#include "runtime/application/application.h"
#include "layout/chains/pipe_command.h"
#include "layout/chains/pipe_view.h"
#include "ui/views/container.h"
#include "layout/tests/chains/chain_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "runtime/tests/loom_fixture.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/tests/test_domain_list.h"
#include "core/services/service_registry.h"
#include "graphics/focus/window_access.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "runtime/modification_tables/modification_table.h"
#include "host/messages/message_numbers.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using chain_test::CTestText;
using chain_test::TMergeQuestion;
using chain_test::TNotice;
using Indexes = std::vector<int16_t>;

class ChainLinkTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewChain();
    }
    // Links the frames one after another along `next`; answers the elements made.
    Indexes Line(CPipeline* into, const std::vector<std::pair<int16_t, int16_t>>& where) {
        Indexes made;
        for (const auto& [page, frame] : where) {
            const TToken token = Frame(page, frame);
            const int16_t after = made.empty() ? LastOf(into) : made.back();
            into->ChangeSuccessor(after, &token, false);
            made.push_back(ElementShownIn(into, page, frame));
        }
        return made;
    }
    static int16_t LastOf(CPipeline* of) {
        const Indexes walk = Walk(of, 0, true);
        return walk.empty() ? 0 : walk.back();
    }
    // The element of the chain the frame shows, or 0 when it shows something else.
    int16_t ElementShownIn(CPipeline* of, int16_t page, int16_t frame) {
        const TAddress tenant = FramesOn(page)->TenantAt(frame);
        return tenant.Object() == of ? of->ResolveAddrData(tenant.Part()) : 0;
    }
    CObject* ShownIn(int16_t page, int16_t frame) {
        const TAddress tenant = FramesOn(page)->TenantAt(frame);
        return tenant.IsEmpty() ? nullptr : tenant.Object();
    }
    TPipeElement At(CPipeline* of, int16_t index) {
        TPipeElement e;
        EXPECT_TRUE(of->GetAt(index, nullptr, &e, true)) << index;
        return e;
    }
    // The elements the text was told about, from the notices delivered since the last call.
    Indexes Changes(CTestText* text) {
        Deliver();
        Indexes from;
        for (const TNotice& n : text->notices)
            if (n.tag == kMsgPipelineChanged) from.push_back(n.element);
        text->notices.clear();
        return from;
    }
    CPipeline* chain = nullptr;
};

TEST_F(ChainLinkTest, ContainersLinkedAfterTheLastAppend) {
    const Indexes made = Line(chain, {{1, 1}, {1, 2}, {2, 1}});
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(chain->Head(), made[0]);
    EXPECT_EQ(Walk(chain), made);
    EXPECT_EQ(At(chain, made[1]).prev, made[0]);
    EXPECT_EQ(At(chain, made[2]).prev, made[1]);
    EXPECT_EQ(At(chain, made[0]).prev, 0);
    // Each element knows its container and the container's extent.
    TAddress container;
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(made[2], &container, &e, false));
    EXPECT_EQ(container, FramesOn(2)->FrameAddress(1));
    EXPECT_EQ(e.extent, TPoint(IntToFixed(102), IntToFixed(200)));
    EXPECT_TRUE(e.flags & kPipeEleExtendable);
    EXPECT_FALSE(chain->OneElementPipeline());
}

TEST_F(ChainLinkTest, LinkingAfterAnElementInsertsAndAtZeroMakesANewHead) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}});
    const TToken inserted = Frame(2, 2);
    chain->ChangeSuccessor(made[1], &inserted, false);
    const int16_t n = ElementShownIn(chain, 2, 2);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], made[1], n, made[2]}));
    EXPECT_EQ(At(chain, made[2]).prev, n);
    EXPECT_EQ(At(chain, n).prev, made[1]);

    const TToken first = Frame(1, 3);
    chain->ChangeSuccessor(0, &first, false);
    const int16_t h = ElementShownIn(chain, 1, 3);
    EXPECT_EQ(chain->Head(), h);
    EXPECT_EQ(At(chain, h).next, made[0]);
    EXPECT_EQ(At(chain, made[0]).prev, h);
    EXPECT_EQ(Walk(chain), (Indexes{h, made[0], made[1], n, made[2]}));
}

TEST_F(ChainLinkTest, AContainerShowingATextMakesItTheContentsAndEachChangeReachesIt) {
    CTestText* text = NewText();
    ShowIn(text, 1, 1);
    const Indexes first = Line(chain, {{1, 1}});
    EXPECT_EQ(chain->Contents(), text);
    EXPECT_EQ(chain->ContentsDataSize(), kPipeTextDataSize);
    EXPECT_EQ(chain->Elements()->DataType(), kRecPipeElementText);
    EXPECT_TRUE(chain->ChainFlags() & kChainFlowsNext);
    EXPECT_EQ(ShownIn(1, 1), chain) << "the frame shows the chain now";
    const Indexes made = Line(chain, {{1, 2}, {2, 1}});
    (void)Changes(text);
    const TToken inserted = Frame(2, 2);
    chain->ChangeSuccessor(made[0], &inserted, false);
    EXPECT_EQ(Changes(text), (Indexes{made[0]})) << "from the element linked after";
    const TToken head = Frame(3, 1);
    chain->ChangeSuccessor(0, &head, false);
    EXPECT_EQ(Changes(text), (Indexes{0})) << "from the start";
}

TEST_F(ChainLinkTest, AComponentThatCannotFlowIsRefused) {
    CTestText* text = NewText();
    text->chainable = false;
    ShowIn(text, 1, 1);
    const TToken frame = Frame(1, 1);
    EXPECT_ERROR_STATUS(chain->ChangeSuccessor(0, &frame, false), kStatusNotChainable);
    EXPECT_EQ(chain->Head(), 0);
    EXPECT_EQ(ShownIn(1, 1), text);
}

// A frame that shows another text joins the chain only with that text's data merged into the
// chain's contents: after the chain's text when it follows, before it when it leads. When the
// user declines the merge, nothing changes and the other text keeps its frame.
TEST_F(ChainLinkTest, AnotherTextMergesIntoTheContentsOrTheLinkIsRefused) {
    CTestText* text = NewText();
    ShowIn(text, 1, 1);
    const Indexes made = Line(chain, {{1, 1}});
    TMergeQuestion question;

    question.answer = false;
    CTestText* other = NewText();
    ShowIn(other, 2, 1);
    const TToken frame = Frame(2, 1);
    EXPECT_ERROR_STATUS(chain->ChangeSuccessor(made[0], &frame, false), kStatusNotAvailable);
    EXPECT_ERROR_STATUS(chain->ChangePredecessor(made[0], &frame, false), kStatusNotAvailable);
    EXPECT_EQ(ShownIn(2, 1), other) << "the other text keeps its frame";
    EXPECT_EQ(Walk(chain), made);
    EXPECT_EQ(chain->Contents(), text);
    EXPECT_TRUE(text->mergeModes.empty());
    EXPECT_FALSE(chain->Batching());

    question.answer = true;
    chain->ChangeSuccessor(made[0], &frame, false);
    EXPECT_EQ(text->mergeModes.size(), 1u) << "the other text's data came into the contents";
    EXPECT_EQ(question.questions, std::vector<uint32_t>(3, kQuestionMergeContents));
    const int16_t joined = ElementShownIn(chain, 2, 1);
    ASSERT_NE(joined, 0);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], joined}));
    EXPECT_EQ(chain->Contents(), text);

    CTestText* leading = NewText();
    ShowIn(leading, 3, 1);
    const TToken front = Frame(3, 1);
    chain->ChangePredecessor(made[0], &front, false);
    EXPECT_EQ(text->mergeModes.size(), 2u);
    const int16_t first = ElementShownIn(chain, 3, 1);
    ASSERT_NE(first, 0);
    EXPECT_EQ(Walk(chain), (Indexes{first, made[0], joined}));

    // An empty text joins without a question.
    question.questions.clear();
    CTestText* blank = NewText();
    blank->empty = true;
    ShowIn(blank, 4, 1);
    const TToken last = Frame(4, 1);
    chain->ChangeSuccessor(joined, &last, false);
    EXPECT_TRUE(question.questions.empty());
    EXPECT_EQ(text->mergeModes.size(), 2u);
    EXPECT_NE(ElementShownIn(chain, 4, 1), 0);
}

TEST_F(ChainLinkTest, TheHeadOfAnotherChainMovesInWithItsBranches) {
    const Indexes mine = Line(chain, {{1, 1}});
    CPipeline* other = NewChain();
    const Indexes line = Line(other, {{2, 1}, {2, 2}});
    const TToken side = Frame(3, 1);
    other->ChangeSuccessor(line[0], &side, true);
    ASSERT_EQ(Walk(other).size(), 3u);

    const TToken otherHead = Frame(2, 1);
    chain->ChangeSuccessor(mine[0], &otherHead, false);
    EXPECT_EQ(other->Head(), 0);
    EXPECT_EQ(other->UsedElements(), 0) << "the other chain lost its elements";
    const int16_t a = ElementShownIn(chain, 2, 1);
    const int16_t b = ElementShownIn(chain, 2, 2);
    const int16_t c = ElementShownIn(chain, 3, 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Walk(chain), (Indexes{mine[0], a, b, c}));
    EXPECT_EQ(At(chain, a).prev, mine[0]);
    EXPECT_EQ(At(chain, a).next, b);
    EXPECT_EQ(At(chain, a).hori, c) << "the branch came along";
    EXPECT_TRUE(chain->IsHoriSuccessor(c, nullptr));
}

// A caller on the main thread waits for the new container it asked for; the layout, on a
// thread of its own, answers by taking another chain in whole. The caller goes on.
TEST_F(ChainLinkTest, AWaitingRequestAnsweredByAnotherChainMovingInGoesOn) {
    const Indexes mine = Line(chain, {{1, 1}});
    CPipeline* other = NewChain();
    Line(other, {{2, 1}, {2, 2}});
    chain->AddPending(false, mine[0], 0);
    auto* main = new CMainThread;
    auto* loom = new CLoom(main);
    main->Release(); // the loom keeps its own
    bool returned = false;
    bool forced = false;
    auto* layout = new CTestThread(loom, 0, [&](CTestThread*) {
        const TToken otherHead = Frame(2, 1);
        chain->ChangeSuccessor(mine[0], &otherHead, false);
        // Not woken, the caller would wait for good: it is let go after a while.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!returned && std::chrono::steady_clock::now() < end)
            loom->YieldThread();
        if (!returned) {
            forced = true;
            chain->ReleaseWaiter();
        }
    });
    EXPECT_TRUE(chain->ExtendPipeline(mine[0], false, true, nullptr));
    returned = true;
    while (layout->Pending())
        main->Wait(layout, kWaitUninterruptible);
    EXPECT_FALSE(forced) << "the link made did not wake the caller";
    EXPECT_EQ(Walk(chain).size(), 3u);
    EXPECT_FALSE(At(chain, mine[0]).flags & kPipeEleExtendNext);
    layout->Release();
    loom->KillThreads();
    loom->Release();
}

TEST_F(ChainLinkTest, AnElementOnALaterPageGetsABackLinkOnAnEarlierOneItIsRefused) {
    // 1 (page 1) -> 2 (page 3), 1 sideways to 3 (page 2).
    const Indexes line = Line(chain, {{1, 1}, {3, 1}});
    const TToken side = Frame(2, 1);
    chain->ChangeSuccessor(line[0], &side, true);
    const int16_t s = ElementShownIn(chain, 2, 1);
    const TToken later = Frame(3, 1);
    EXPECT_FALSE(chain->ChangeSuccessor(s, &later, false)) << "the contents hears nothing";
    EXPECT_EQ(At(chain, s).next, -line[1]);
    EXPECT_EQ(At(chain, line[1]).prev, line[0]) << "the element keeps its predecessor";
    EXPECT_EQ(Walk(chain), (Indexes{line[0], line[1], s}));

    // 1 (page 2) -> 2 (page 1), 1 sideways to 3 (page 3): 2 lies before its predecessor.
    CPipeline* back = NewChain();
    const Indexes wrong = Line(back, {{2, 3}, {1, 3}});
    const TToken third = Frame(3, 3);
    back->ChangeSuccessor(wrong[0], &third, true);
    const int16_t t = ElementShownIn(back, 3, 3);
    const TToken earlier = Frame(1, 3);
    EXPECT_ERROR_STATUS(back->ChangeSuccessor(t, &earlier, false), kStatusChainCircular);
    EXPECT_EQ(At(back, t).next, 0);
    EXPECT_FALSE(back->Batching()) << "batching ends with the failure";
}

TEST_F(ChainLinkTest, CuttingTheHeadsOnlyLinkDissolvesTheChain) {
    CTestText* text = NewText();
    ShowIn(text, 1, 1);
    const Indexes made = Line(chain, {{1, 1}, {2, 1}});
    ASSERT_EQ(chain->Contents(), text);
    chain->ChangeSuccessor(made[0], nullptr, false);
    EXPECT_EQ(chain->Head(), 0);
    EXPECT_FALSE(chain->HasContents());
    EXPECT_EQ(ShownIn(2, 1), nullptr) << "the cut-off frame is empty";
    EXPECT_TRUE(std::find(text->notices.begin(), text->notices.end(),
                          TNotice{kMsgInstallInContainer, 0}) != text->notices.end())
        << "the text was asked into the former head's frame";
    EXPECT_EQ(ShownIn(1, 1), text);
}

TEST_F(ChainLinkTest, CuttingALongerPartMakesANewChain) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    EXPECT_TRUE(chain->ChangeSuccessor(made[1], nullptr, false));
    EXPECT_EQ(Walk(chain), (Indexes{made[0], made[1]}));
    EXPECT_EQ(At(chain, made[1]).next, 0);
    auto* cut = dynamic_cast<CPipeline*>(ShownIn(3, 1));
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut, chain);
    EXPECT_EQ(ShownIn(4, 1), cut);
    const Indexes rest = Walk(cut);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], ElementShownIn(cut, 3, 1));
    EXPECT_EQ(rest[1], ElementShownIn(cut, 4, 1));
    // What is left is the head and one element: cutting that link dissolves the chain.
    EXPECT_FALSE(chain->ChangeSuccessor(made[0], nullptr, false));
    EXPECT_EQ(chain->Head(), 0);
    EXPECT_EQ(ShownIn(2, 1), nullptr);
    EXPECT_EQ(Walk(cut).size(), 2u) << "the new chain stays as it is";
}

TEST_F(ChainLinkTest, APredecessorLinkedBeforeTheHead) {
    const Indexes made = Line(chain, {{2, 1}, {3, 1}});
    const TToken before = Frame(1, 1);
    EXPECT_TRUE(chain->ChangePredecessor(made[0], &before, false));
    const int16_t h = ElementShownIn(chain, 1, 1);
    EXPECT_EQ(chain->Head(), h);
    EXPECT_EQ(Walk(chain), (Indexes{h, made[0], made[1]}));
    const TToken own = Frame(3, 1);
    EXPECT_ERROR_STATUS(chain->ChangePredecessor(h, &own, false), kStatusChainCircular);
}

TEST_F(ChainLinkTest, ContainmentThatWouldLoopIsRefused) {
    CTestText* text = NewText();
    const TToken frame = Frame(1, 1);
    const TToken textToken(text, nullptr);
    // Neither encloses the other while the text is shown nowhere.
    CPipeline::ValidContainment(&textToken, text, &frame, FramesOn(1));
    EXPECT_FALSE(CPipeline::IsInContainerChain(FramesOn(1), textToken));
    ShowIn(text, 1, 1);
    EXPECT_TRUE(CPipeline::IsInContainerChain(FramesOn(1), textToken));
    EXPECT_FALSE(CPipeline::IsInContainerChain(text, frame));
    EXPECT_TRUE(CPipeline::IsInContainerChain(text, textToken));
    EXPECT_ERROR_STATUS(CPipeline::ValidContainment(&textToken, text, &frame, FramesOn(1)),
                        kStatusChainCircular);
    CPipeline::ValidContainment(&textToken, text, &textToken, FramesOn(1)); // the same object
}

} // namespace

// ---- the link properties of element tokens, the cut message and lists of containers ----

namespace {

// A token of the chain naming element `index`.
TToken ElementToken(CPipeline* chain, int16_t index) {
    TPipeTokenData data{kPipeKindElement, index};
    uint32_t payload = 0;
    std::memcpy(&payload, &data, sizeof payload);
    TempRef<TValue> part(new TValue(kPipeTokenDataType, payload));
    return TToken(chain, part.Get());
}

} // namespace

TEST_F(ChainLinkTest, LinkPropertiesOfAnElementLinkAndCut) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}});
    const TToken last = ElementToken(chain, made[1]);
    const TToken added = Frame(3, 1);
    EXPECT_EQ(chain->SetProperty(kPropSuccessor, &added, last.PartCode()), kStatusFlagChanged);
    const int16_t third = ElementShownIn(chain, 3, 1);
    ASSERT_NE(third, 0);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], made[1], third}));
    // A predecessor set on the head puts the container in front.
    const TToken front = Frame(4, 1);
    const TToken head = ElementToken(chain, made[0]);
    chain->SetProperty(kPropPredecessor, &front, head.PartCode());
    const int16_t first = ElementShownIn(chain, 4, 1);
    ASSERT_NE(first, 0);
    EXPECT_EQ(chain->Head(), first);
    // The sideways predecessor of an element that follows along `next` is refused.
    const TToken other = Frame(5, 1);
    EXPECT_EQ(chain->SetProperty(kPropHoriPredecessor, &other, last.PartCode()), kStatusRefused);
    EXPECT_EQ(ShownIn(5, 1), nullptr);
    // An empty value cuts the link after the element.
    const TValue none;
    chain->SetProperty(kPropSuccessor, &none, last.PartCode());
    EXPECT_EQ(Walk(chain), (Indexes{first, made[0], made[1]}));
    EXPECT_EQ(ShownIn(3, 1), nullptr);
}

// An exit is set only on an element without successor; a container linked after the element
// takes the exit over, so the chain still leaves through its last element. The element's
// container address is read through its token.
TEST_F(ChainLinkTest, AnExitStaysAtTheEndAsContainersAreLinkedAfterIt) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}});
    const TValue exit(kTypeIndex16, static_cast<uint32_t>(static_cast<uint16_t>(-4)));
    const TToken first = ElementToken(chain, made[0]);
    EXPECT_EQ(chain->SetProperty(kPropExitId, &exit, first.PartCode()), 0) << "has a successor";
    EXPECT_EQ(At(chain, made[0]).next, made[1]);
    const TToken last = ElementToken(chain, made[1]);
    EXPECT_EQ(chain->SetProperty(kPropExitId, &exit, last.PartCode()), kStatusFlagChanged);
    EXPECT_EQ(At(chain, made[1]).next, -4);
    EXPECT_TRUE(At(chain, made[1]).flags & kPipeEleExit);

    const TToken added = Frame(3, 1);
    EXPECT_EQ(chain->SetProperty(kPropSuccessor, &added, last.PartCode()), kStatusFlagChanged);
    const int16_t third = ElementShownIn(chain, 3, 1);
    ASSERT_NE(third, 0);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], made[1], third}));
    EXPECT_FALSE(At(chain, made[1]).flags & kPipeEleExit);
    EXPECT_EQ(At(chain, third).next, -4) << "the new last element leaves through the exit";
    EXPECT_TRUE(At(chain, third).flags & kPipeEleExit);

    TValue where;
    const TToken element = ElementToken(chain, third);
    ASSERT_EQ(chain->GetProperty(kPropElementContainer, &where, element.PartCode(), false), 0);
    ASSERT_EQ(where.typeId, kTypeAddressPointer);
    TToken container;
    reinterpret_cast<const TAddress*>(where.payload)->GetAddressToken(&container);
    EXPECT_EQ(*container, *added);
    TValue none;
    EXPECT_LT(chain->GetProperty(kPropElementContainer, &none, nullptr, false), 0)
        << "without an element there is no container";
}

TEST_F(ChainLinkTest, TheCutMessageCutsTheLinksItNamesAndAQueryChangesNothing) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}});
    const TToken middle = ElementToken(chain, made[1]);
    TValue yes(kTypeBoolean, 1u);
    TMessage query(kMsgCutPipeline | kMsgQueryBit, nullptr, 0, 2, kElemDirectObject, kEncodeCopy,
                   &middle, kElemCutSuccessor, kEncodeCopy, &yes);
    EXPECT_EQ(chain->Message(&query), 0);
    EXPECT_EQ(Walk(chain), made);
    TMessage cut(kMsgCutPipeline, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &middle,
                 kElemCutSuccessor, kEncodeCopy, &yes);
    EXPECT_EQ(chain->Message(&cut), 0);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], made[1]}));
    EXPECT_EQ(ShownIn(3, 1), nullptr) << "the frame cut off shows nothing";
}

TEST_F(ChainLinkTest, AListOfContainersBuildsTheChainWithItsBranches) {
    CTestText* text = NewText();
    ShowIn(text, 1, 1);
    // [A, [B, C], D]: A→D along `next`, A⇢B⇢C sideways.
    TValueList list(false);
    TToken a = Frame(1, 1), b = Frame(2, 1), c = Frame(3, 1), d = Frame(4, 1);
    TValueList branch(false);
    branch.AddElement(&b, true);
    branch.AddElement(&c, true);
    list.AddElement(&a, true);
    list.AddElement(&branch, true);
    list.AddElement(&d, true);
    chain->InitializeData(&list);
    const int16_t ea = ElementShownIn(chain, 1, 1), eb = ElementShownIn(chain, 2, 1),
                  ec = ElementShownIn(chain, 3, 1), ed = ElementShownIn(chain, 4, 1);
    ASSERT_TRUE(ea && eb && ec && ed);
    EXPECT_EQ(chain->Head(), ea);
    EXPECT_EQ(At(chain, ea).next, ed);
    EXPECT_EQ(At(chain, ea).hori, eb);
    EXPECT_EQ(At(chain, eb).hori, ec);
    EXPECT_EQ(At(chain, ed).prev, ea);
    EXPECT_EQ(chain->Contents(), text) << "the text the first frame showed flows through all";
}

TEST_F(ChainLinkTest, AListNestedTooDeepIsRefused) {
    std::vector<std::unique_ptr<TValueList>> lists;
    lists.push_back(std::make_unique<TValueList>(false));
    TToken a = Frame(1, 1);
    lists.back()->AddElement(&a, true);
    for (int i = 0; i < kMaxDataListDepth + 2; ++i) {
        auto outer = std::make_unique<TValueList>(false);
        outer->AddElement(lists.back().get(), true);
        lists.push_back(std::move(outer));
    }
    EXPECT_ERROR_STATUS(chain->InitializeData(lists.back().get()), kStatusBadParameter);
    EXPECT_EQ(ShownIn(1, 1), nullptr);
}

// A list that names a frame of another chain (its first or a later one) is refused as a link into
// it is, before anything changes: the other chain keeps its frames, the list's free frame shows
// nothing, the chain keeps what it had (its text too) and the undo history stays. A frame of a
// chain that follows a master chain is refused with that chain's own status.
TEST_F(ChainLinkTest, AListNamingAFrameOfAnotherChainIsRefused) {
    struct CStep : CUndoer {
        CStep() : CUndoer(nullptr, 0x1234, true, nullptr, kFrameworkUndoerNumber) {}
        void UndoRedo() override {}
    };
    TempRef<CUndoBehavior> undo(new CUndoBehavior);
    document->AttachBehavior(undo.Get());
    TempRef<CUndoer> step(new CStep);
    undo->AddUndo(step.Get(), 1);
    CPipeline* master = NewChain();
    struct TCase {
        bool slave;       // the other chain follows a master chain
        bool hasContents; // the chain shows a text already
        int32_t status;
    };
    const TCase cases[] = {{false, false, kStatusNotChainable},
                           {false, true, kStatusNotChainable},
                           {true, false, kStatusChainIsSlave},
                           {true, true, kStatusChainIsSlave}};
    int16_t page = 2;
    for (const TCase& c : cases) {
        CPipeline* into = NewChain();
        CPipeline* other = NewChain();
        const Indexes line = Line(other, {{page, 1}, {page, 2}});
        ASSERT_EQ(line.size(), 2u);
        if (c.slave) other->SetReferences(nullptr, master->ClusterItem());
        CTestText* text = nullptr;
        if (c.hasContents) {
            text = NewText();
            ShowIn(text, static_cast<int16_t>(page + 1), 1);
            TValueList shown(false);
            TToken own = Frame(static_cast<int16_t>(page + 1), 1);
            shown.AddElement(&own, true);
            into->InitializeData(&shown);
            ASSERT_EQ(into->Contents(), text);
            undo->AddUndo(step.Get(), 1);
        }
        const int16_t used = into->UsedElements();
        for (const int16_t frame : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "slave " << c.slave << ", contents " << c.hasContents
                                            << ", frame " << frame);
            TValueList list(false);
            TToken free = Frame(1, 1), taken = Frame(page, frame);
            list.AddElement(&free, true);
            list.AddElement(&taken, true);
            EXPECT_ERROR_STATUS(into->Initialize(&list, nullptr, nullptr, false, nullptr),
                                c.status);
            EXPECT_EQ(ShownIn(1, 1), nullptr);
            EXPECT_EQ(into->UsedElements(), used);
            EXPECT_EQ(into->Contents(), c.hasContents ? static_cast<CObject*>(text) : nullptr);
            EXPECT_EQ(Walk(other), line) << "the other chain keeps its frames";
            EXPECT_TRUE(undo->CanUndo()) << "the history stays";
        }
        page = static_cast<int16_t>(page + 2);
    }
}

// ---- what the link tool does with the frames at the two ends of a drag ----

TEST_F(ChainLinkTest, TheLinkToolLinksFramesByWhatTheyShow) {
    const TToken a = Frame(1, 1), b = Frame(2, 1), c = Frame(3, 1), d = Frame(4, 1);
    // Two free frames start a new chain, the first frame first.
    CPipeCommand::LinkContainers(document, a, &b, false, false);
    auto* made = dynamic_cast<CPipeline*>(ShownIn(1, 1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ShownIn(2, 1), made);
    EXPECT_EQ(Walk(made), (Indexes{ElementShownIn(made, 1, 1), ElementShownIn(made, 2, 1)}));
    // From a frame of the chain to a free one: the chain goes on in it.
    CPipeCommand::LinkContainers(document, b, &c, false, false);
    EXPECT_EQ(Walk(made).back(), ElementShownIn(made, 3, 1));
    // From a free frame to the chain's first: it goes in front.
    CPipeCommand::LinkContainers(document, d, &a, false, false);
    EXPECT_EQ(made->Head(), ElementShownIn(made, 4, 1));
    EXPECT_EQ(Walk(made).size(), 4u);
    // Cutting after the second frame leaves the first two; the rest go on as a chain of
    // their own.
    CPipeCommand::LinkContainers(document, a, nullptr, true, false);
    EXPECT_EQ(Walk(made), (Indexes{ElementShownIn(made, 4, 1), ElementShownIn(made, 1, 1)}));
    EXPECT_NE(ShownIn(2, 1), made);
    // A frame linked to itself is refused.
    const TToken e = Frame(5, 1);
    EXPECT_ERROR_STATUS(CPipeCommand::LinkContainers(document, e, &e, false, false),
                        kStatusChainCircular);
    EXPECT_EQ(ShownIn(5, 1), nullptr);
}

// Links the tool must refuse, each leaving the chains as they were: one that closes a chain into
// a loop (on to a frame that follows one on its own page, or on to itself), one that puts a
// frame into a second chain (a free frame on to a frame after a chain's first), and one that
// would have a text flow that cannot. A refused link
// keeps the undo history, which a link made lets go. A link on to a frame of the chain on a later
// page than its predecessor's is no loop: the chain keeps it as a back link, its flow unchanged.
TEST_F(ChainLinkTest, TheLinkToolRefusesALoopAndAFrameInTwoChainsAndKeepsABackLink) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {2, 2}, {3, 1}});
    ASSERT_EQ(made.size(), 4u);
    // The user's last step, which a refused link leaves undoable.
    struct CStep : CUndoer {
        CStep() : CUndoer(nullptr, 0x1234, true, nullptr, kFrameworkUndoerNumber) {}
        void UndoRedo() override {}
    };
    TempRef<CUndoBehavior> held(new CUndoBehavior);
    CUndoBehavior* undo = held.Get();
    document->AttachBehavior(undo);
    TempRef<CUndoer> step(new CStep);
    undo->AddUndo(step.Get(), 1);
    CTestText* fixed = NewText();
    fixed->chainable = false;
    ShowIn(fixed, 5, 1);
    struct TCase {
        std::pair<int16_t, int16_t> from, to;
        int32_t status;
    } const cases[] = {
        {{3, 1}, {2, 2}, kStatusChainCircular}, // on to one after a frame on its own page
        {{3, 1}, {3, 1}, kStatusChainCircular}, // the last on to itself
        {{2, 1}, {2, 1}, kStatusChainCircular}, // a middle one on to itself
        {{4, 1}, {2, 1}, kStatusNotChainable},  // a free frame on to a middle one
        {{4, 1}, {3, 1}, kStatusNotChainable},  // a free frame on to the last one
        {{3, 1}, {5, 1}, kStatusNotChainable},  // on to a frame whose text cannot flow
        {{5, 1}, {1, 1}, kStatusNotChainable},  // that frame in front of the first
        {{5, 1}, {4, 1}, kStatusNotChainable},  // that frame and a free one
        {{4, 1}, {5, 1}, kStatusNotChainable},  // a free one and that frame
    };
    const auto unchanged = [&](const Indexes& walk) {
        EXPECT_EQ(Walk(chain), walk);
        for (const auto& [page, frame] :
             {std::pair<int16_t, int16_t>{1, 1}, {2, 1}, {2, 2}, {3, 1}})
            EXPECT_EQ(ShownIn(page, frame), chain) << page << "," << frame;
    };
    for (const TCase& c : cases) {
        const TToken from = Frame(c.from.first, c.from.second);
        const TToken to = Frame(c.to.first, c.to.second);
        SCOPED_TRACE(testing::Message() << c.from.first << "," << c.from.second << " on to "
                                        << c.to.first << "," << c.to.second);
        EXPECT_ERROR_STATUS(CPipeCommand::LinkContainers(document, from, &to, false, false),
                            c.status);
        unchanged(made);
        EXPECT_EQ(At(chain, made.back()).next, 0);
        EXPECT_EQ(ShownIn(4, 1), nullptr);
        EXPECT_EQ(ShownIn(5, 1), fixed);
        EXPECT_TRUE(undo->CanUndo());
    }
    // The last frame on to the first, on an earlier page: a back link, the flow as it was.
    const TToken last = Frame(3, 1), first = Frame(1, 1);
    CPipeCommand::LinkContainers(document, last, &first, false, false);
    EXPECT_EQ(At(chain, made.back()).next, -made.front());
    unchanged(made);
    EXPECT_FALSE(undo->CanUndo()) << "a link made lets the history go";
    // A link on to a free frame makes it the chain's next.
    undo->AddUndo(step.Get(), 1);
    const TToken free = Frame(4, 1);
    CPipeCommand::LinkContainers(document, last, &free, false, false);
    EXPECT_EQ(ShownIn(4, 1), chain);
    EXPECT_EQ(Walk(chain).back(), ElementShownIn(chain, 4, 1));
    EXPECT_FALSE(undo->CanUndo());
}

// A link back is made only after the user heard what it does: a cancel of the caution leaves the
// chain and the undo history as they were; other links ask nothing.
TEST_F(ChainLinkTest, TheLinkToolCautionsBeforeALinkBack) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}});
    ASSERT_EQ(made.size(), 3u);
    TempRef<CApplication> program(new CApplication);
    // The alert log is the process's: emptied however the test ends.
    struct TClearedAlertLog {
        TClearedAlertLog() { ClearHostAlertLog(); }
        ~TClearedAlertLog() { ClearHostAlertLog(); }
    } const clearedLog;
    const auto cautions = [] {
        int32_t n = 0;
        for (const THostAlertEntry& entry : HostAlertLog())
            if (entry.kind == THostAlertKind::kMessageBox) ++n;
        return n;
    };
    struct CStep : CUndoer {
        CStep() : CUndoer(nullptr, 0x1234, true, nullptr, kFrameworkUndoerNumber) {}
        void UndoRedo() override {}
    };
    TempRef<CUndoBehavior> undo(new CUndoBehavior);
    document->AttachBehavior(undo.Get());
    TempRef<CUndoer> step(new CStep);
    undo->AddUndo(step.Get(), 1);
    const TToken last = Frame(3, 1), first = Frame(1, 1), free = Frame(4, 1);
    ScriptHostMessageBoxAnswers({kIDNo});
    bool cancelled = false;
    try {
        CPipeCommand::LinkContainers(document, last, &first, false, false);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(cautions(), 1);
    ASSERT_FALSE(HostAlertLog().empty());
    EXPECT_NE(HostAlertLog().back().text.find("link back"), std::string::npos)
        << HostAlertLog().back().text;
    EXPECT_EQ(At(chain, made.back()).next, 0);
    EXPECT_TRUE(undo->CanUndo());
    // Agreed: the link back is made.
    CPipeCommand::LinkContainers(document, last, &first, false, false);
    EXPECT_EQ(cautions(), 2);
    EXPECT_EQ(At(chain, made.back()).next, -made.front());
    EXPECT_FALSE(undo->CanUndo());
    // A link on to a free frame asks nothing.
    CPipeCommand::LinkContainers(document, last, &free, false, false);
    EXPECT_EQ(ShownIn(4, 1), chain);
    EXPECT_EQ(cautions(), 2);
}

TEST_F(ChainLinkTest, TheLinkToolLeavesAChainThatFollowsAMasterAlone) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}});
    ASSERT_EQ(made.size(), 2u);
    // A chain that names a master chain is a slave: its links are the master's.
    CPipeline* master = NewChain();
    chain->SetReferences(nullptr, master->ClusterItem());
    const TToken free = Frame(3, 1);
    EXPECT_ERROR_STATUS(CPipeCommand::LinkContainers(document, Frame(2, 1), &free, false, false),
                        kStatusChainIsSlave);
    EXPECT_EQ(ShownIn(3, 1), nullptr);
    // Nor is a frame of it taken into another chain, or a free frame put in front of it.
    const TToken first = Frame(1, 1), second = Frame(2, 1);
    EXPECT_ERROR_STATUS(CPipeCommand::LinkContainers(document, free, &first, false, false),
                        kStatusChainIsSlave);
    CPipeline* other = NewChain();
    Line(other, {{4, 1}});
    EXPECT_ERROR_STATUS(CPipeCommand::LinkContainers(document, Frame(4, 1), &second, false, false),
                        kStatusChainIsSlave);
    EXPECT_EQ(Walk(chain), made);
    EXPECT_EQ(ShownIn(3, 1), nullptr);
    EXPECT_EQ(ShownIn(4, 1), other);
    chain->SetReferences(nullptr, nullptr);
}

// ---- the drawn links ----

TEST_F(ChainLinkTest, ADrawnLinkRunsBetweenTheFramesAndTheCutToolsClickOnItCutsIt) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}});
    ASSERT_EQ(made.size(), 2u);
    TempRef<CContainer> shows(new CContainer(nullptr));
    const TRect first(0, 0, IntToFixed(100), IntToFixed(60));
    const TRect second(0, IntToFixed(200), IntToFixed(100), IntToFixed(260));
    TempRef<CPipeView> one(new CPipeView(nullptr, chain, made[0], first));
    TempRef<CPipeView> two(new CPipeView(nullptr, chain, made[1], second));
    shows->AddSubView(one.Get(), nullptr, kSubViewNoRedraw);
    shows->AddSubView(two.Get(), nullptr, kSubViewNoRedraw);
    TempRef<CDrawPipelineBehavior> behavior(new CDrawPipelineBehavior(shows.Get()));
    behavior->AddTo(shows.Get());
    behavior->Collect();
    const auto& records = behavior->HitRecords();
    ASSERT_EQ(records.size(), 2u);
    // The link leaves the first frame 10 points below its centre and enters the second 10
    // points above its centre.
    EXPECT_EQ(records[0].kind, 2);
    EXPECT_EQ(records[0].a, made[0]);
    EXPECT_EQ(records[0].start, TPoint(IntToFixed(50), IntToFixed(40)));
    EXPECT_EQ(records[0].end, TPoint(IntToFixed(50), IntToFixed(220)));
    EXPECT_EQ(records[1].kind, 1);
    // A click 10 points beside the link cuts nothing; one 1 point beside it cuts the link.
    EXPECT_EQ(behavior->HandleMouseDown(1, TPoint(IntToFixed(60), IntToFixed(130)), 1, 1, 0,
                                        static_cast<int32_t>(kCCutPipeCommandClassTag), nullptr,
                                        nullptr),
              0);
    EXPECT_EQ(Walk(chain), made);
    EXPECT_EQ(behavior->HandleMouseDown(1, TPoint(IntToFixed(51), IntToFixed(130)), 1, 1, 0,
                                        static_cast<int32_t>(kCCutPipeCommandClassTag), nullptr,
                                        nullptr),
              1);
    EXPECT_EQ(chain->Head(), 0) << "the chain of two frames dissolved";
    behavior->Remove();
    shows->RemoveSubView(one.Get(), kSubViewNoRedraw);
    shows->RemoveSubView(two.Get(), kSubViewNoRedraw);
}

namespace {

// The address by which a container's owner names element `index` of the chain.
TAddress ElementSlot(CPipeline* chain, int16_t index) {
    return TAddress(chain, kPipeElementPart | static_cast<uint16_t>(index));
}

// Hidden for undo, an element leaves the flow with its links kept; shown again, the flow runs
// through it as before, the chain's exit included: its predecessor holds the exit while it is
// hidden or gone.
TEST_F(ChainLinkTest, AnElementHiddenForUndoLeavesTheFlowAndComesBackWithItsLinks) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}});
    const int16_t a = made[0], b = made[1], c = made[2];
    ASSERT_TRUE(chain->SetExitId(c, kAutoExtendExitId));
    struct TCase {
        int16_t hidden;
        Indexes flow;
        int16_t exitAt; // the element that holds the exit while `hidden` is away
    };
    for (const TCase& k : {TCase{b, {a, c}, c}, TCase{c, {a, b}, b}}) {
        SCOPED_TRACE(k.hidden);
        EXPECT_EQ(SendHideTenantForUndo(chain, ElementSlot(chain, k.hidden), kTenantHide), 0);
        EXPECT_EQ(Walk(chain), k.flow);
        EXPECT_TRUE(At(chain, k.hidden).flags & kPipeEleHidden);
        EXPECT_EQ(At(chain, k.flow.back()).prev, k.flow.front());
        EXPECT_EQ(At(chain, k.exitAt).next, kAutoExtendExitId);
        EXPECT_TRUE(At(chain, k.exitAt).flags & kPipeEleExit);
        EXPECT_EQ(SendHideTenantForUndo(chain, ElementSlot(chain, k.hidden), kTenantShow), 0);
        EXPECT_EQ(Walk(chain), (Indexes{a, b, c}));
        EXPECT_FALSE(At(chain, k.hidden).flags & kPipeEleHidden);
        EXPECT_EQ(At(chain, b).prev, a);
        EXPECT_EQ(At(chain, c).prev, b);
        EXPECT_EQ(At(chain, c).next, kAutoExtendExitId) << "the exit is the last one's again";
        EXPECT_TRUE(At(chain, c).flags & kPipeEleExit);
        EXPECT_FALSE(At(chain, b).flags & kPipeEleExit);
    }
}

// De-installed for undo (mode 1), the element's container lets it go and takes it back when
// it is shown; removed (mode 3), or gone with its container, the element leaves the chain for
// good and its predecessor takes the exit. An address of no element is the component's own.
TEST_F(ChainLinkTest, AnElementsContainerLetsItGoForUndoOrForGood) {
    const Indexes made = Line(chain, {{1, 1}, {2, 1}, {3, 1}});
    const int16_t b = made[1], c = made[2];
    ASSERT_TRUE(chain->SetExitId(c, kAutoExtendExitId));
    EXPECT_EQ(SendHideTenantForUndo(chain, ElementSlot(chain, b), kTenantHideDeInstall), 0);
    EXPECT_TRUE(ShownIn(2, 1) == nullptr) << "the frame let the element go";
    EXPECT_TRUE(At(chain, b).flags & kPipeEleTenantRemoved);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], c}));
    EXPECT_EQ(SendHideTenantForUndo(chain, ElementSlot(chain, b), kTenantShow), 0);
    EXPECT_EQ(ShownIn(2, 1), chain) << "and shows it again";
    EXPECT_FALSE(At(chain, b).flags & (kPipeEleTenantRemoved | kPipeEleHidden));
    EXPECT_EQ(Walk(chain), made);

    EXPECT_EQ(SendHideTenantForUndo(chain, ElementSlot(chain, b), kTenantRemove), 0);
    EXPECT_FALSE(chain->ElementValid(b));
    EXPECT_TRUE(ShownIn(2, 1) == nullptr);
    EXPECT_EQ(Walk(chain), (Indexes{made[0], c}));

    TAddress slot = ElementSlot(chain, c);
    TValue target = CPipeline::AddressPointer(&slot);
    TMessage gone(kMsgDeInstallFromContainer, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &target);
    EXPECT_EQ(chain->Message(&gone), 0);
    EXPECT_FALSE(chain->ElementValid(c));
    EXPECT_EQ(Walk(chain), (Indexes{made[0]}));
    EXPECT_EQ(At(chain, made[0]).next, kAutoExtendExitId) << "the exit is back on the first";
    EXPECT_TRUE(At(chain, made[0]).flags & kPipeEleExit);
}

} // namespace

// ---- the link tool's drag across the pages of a window ----

namespace {

// The program's modification rule of the link tool.
constexpr int16_t kLinkToolModifications = 3121;

// The host window's client coordinates are the window's.
LPARAM WindowPoint(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                               (static_cast<uint32_t>(x) & 0xFFFF));
}

// A page of the window: its whole area is one frame for the link tool.
class CPageStandIn : public CView {
public:
    explicit CPageStandIn(const TToken& frame) : frame(frame) {}
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        if (test->message != kHitChainSource && test->message != kHitChainTarget)
            return CView::DoHitTest(test, hit, goOn);
        *hit = Bounds().Contains(test->point);
        if (!*hit) return true;
        if (test->tool) {
            test->tool->accepted = true;
            test->tool->answer.Set(&frame, true);
        }
        return true;
    }
    TToken frame;
};

// The pages one above another in a view that scrolls them vertically, by eight pixels for each
// unit of a step. `onScroll` runs after each scroll. As a layout's pane does, it says it has a
// platform window of its own, which the tools' hit tests do not enter.
class CPagesStandIn : public CContainer,
                      public ISorvexScrollableView,
                      public ISorvexScrollEvents,
                      public Sorvex::Win::IWinWindowAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            CContainer::AddRef();
            return static_cast<Sorvex::Win::IWinWindowAccess*>(this);
        }
        if (iid == IID_ISorvexScrollableView) {
            CContainer::AddRef();
            return static_cast<ISorvexScrollableView*>(this);
        }
        if (iid == IID_ISorvexScrollEvents) {
            CContainer::AddRef();
            return static_cast<ISorvexScrollEvents*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    uint32_t ScrollAxes() override { return kScrollAxisBitV; }
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override {
        return axis == kScrollAxisV ? AcquireInterface(iid) : nullptr;
    }
    bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
    bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool ScrollLine(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollPage(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollLines(IVLUnknown*, int32_t, int32_t, int32_t) override { return false; }
    bool StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) override {
        scrolled += amount * kPixelsPerStep;
        for (CView* page : pages) {
            const TPoint at = page->Location();
            page->SetLocation({at.x, at.y - IntToFixed(amount * kPixelsPerStep)});
        }
        if (onScroll) onScroll();
        return true;
    }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t) override { return false; }
    HWND WinWindow() override { return nullptr; }
    ::TPoint WinPosToViewPos(POINT point) override {
        return ::TPoint(IntToFixed(point.x), IntToFixed(point.y));
    }
    TIntPoint ViewPosToWinPos(::TPoint point) override {
        return TIntPoint{static_cast<int16_t>(point.x >> 16), static_cast<int16_t>(point.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}

    static constexpr int32_t kPixelsPerStep = 8;
    std::vector<CView*> pages;
    int32_t scrolled = 0;
    std::function<void()> onScroll;
};

// The program's views for the tools, with the test's window in front (it has no desktop
// window behind it that would say so).
class TFrontWindowViews final : public IMouseCommandViews {
public:
    explicit TFrontWindowViews(IMouseCommandViews* real) : real(real) {}
    CObject* WindowOfView(CView* view) override { return real->WindowOfView(view); }
    bool IsFrontWindow(CObject*) override { return true; }
    int32_t WindowKind(CObject* window) override { return real->WindowKind(window); }
    void PostSelect(CObject*) override {}
    void Select(CObject*) override {}
    CView* FindViewAt(CView* view, TMouseHit* hit) override { return real->FindViewAt(view, hit); }
    int32_t DispatchMouseDown(CView* view, uint8_t buttons, const TPoint& point, uint32_t when,
                              uint8_t modifiers, int32_t clicks, uint32_t commandTag,
                              CCommand* tool, TEventData* event) override {
        return real->DispatchMouseDown(view, buttons, point, when, modifiers, clicks, commandTag,
                                       tool, event);
    }
    bool LookupCursor(CView*, uint32_t) override { return false; }
    void SetCursor(int16_t, CDomain*) override {}
    void SetStdCursor() override {}

private:
    IMouseCommandViews* real;
};

// What the drag showed: the rubber band at each refresh and the frames hilited (a null view:
// the hilite cleared).
struct TDragLook {
    std::vector<TLine> bands;
    int removed = 0;
    std::vector<std::pair<CObject*, bool>> hilites; // the view, and whether a part was named
    bool clearFails = false;                        // the hilite fails to go
};

// The rubber band's overlay: it writes down the band's line at each refresh.
class XBandOverlay final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlay>> {
public:
    XBandOverlay(TDragLook* look, IVLUnknown* painter) : look(look), painter(painter) {
        painter->AddRef();
    }
    ~XBandOverlay() override { painter->Release(); }
    void Refresh() override {
        auto* band = dynamic_cast<XPipeCommandMouseFeedback*>(painter);
        ASSERT_NE(band, nullptr);
        TLine line;
        band->Shape().GetLine(&line);
        look->bands.push_back(line);
    }
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override { ++look->removed; }

private:
    TDragLook* look;
    IVLUnknown* painter;
};

class XLookController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHitHiliteController>> {
public:
    explicit XLookController(TDragLook* look) : look(look) {}
    bool SetTarget(CObject* view, const TSimpleValue* part) override {
        look->hilites.push_back({view, part != nullptr});
        return true;
    }
    void ClearTarget() override {
        look->hilites.push_back({nullptr, false});
        if (look->clearFails) ThrowError(kStatusMissing);
    }
    void Unused(uintptr_t) override {}

private:
    TDragLook* look;
};

// The overlay and hilite services of the drag, registered while it lives.
class XDragLookService final : public ui_testing::XHiliteServiceFake {
public:
    XDragLookService() {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(Sorvex::kHiliteServiceId, this);
        registry->RegisterService(Sorvex::kViewOverlayServiceId, this);
    }
    void Unregister() {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->UnregisterService(Sorvex::kHiliteServiceId, this);
        registry->UnregisterService(Sorvex::kViewOverlayServiceId, this);
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_IViewOverlayService))
            return ui_testing::XHiliteServiceFake::AcquireInterface(iid);
        AddRef();
        return static_cast<Sorvex::IViewOverlayService*>(this);
    }
    IVLUnknown* CreateViewOverlay(CView*, const TRect*, IVLUnknown* painter, int32_t order, bool,
                                  const TGUID&) override {
        EXPECT_EQ(order, 100) << "the band lies above the window's other overlays";
        return static_cast<Sorvex::IViewOverlay*>(new XBandOverlay(&look, painter));
    }
    IVLUnknown* CreateHitHiliteController(const TGUID&) override {
        return static_cast<Sorvex::IHitHiliteController*>(new XLookController(&look));
    }
    TDragLook look;
};

// A window 300 by 200 pixels whose pages view shows page 1 at (20, 20) - (220, 120); page 2
// lies 200 pixels below it, out of sight until the view scrolls.
class LinkDragTest : public ChainLinkTest {
protected:
    void SetUp() override {
        ChainLinkTest::SetUp();
        host = std::make_unique<TTrackingWindow>(u"VorlanoLinkDragTest", 300, 200);
        pagesView = new CPagesStandIn;
        pagesView->SetSizeDirect({IntToFixed(300), IntToFixed(200)});
        host->window->AddSubView(pagesView, nullptr, kSubViewNoRedraw);
        for (int16_t page = 1; page <= 2; ++page) {
            auto* view = new CPageStandIn(Frame(page, 1));
            view->SetLocation({IntToFixed(20), IntToFixed(20 + (page - 1) * 300)});
            view->SetSizeDirect({IntToFixed(200), IntToFixed(100)});
            pagesView->AddSubView(view, nullptr, kSubViewNoRedraw);
            pagesView->pages.push_back(view);
        }
        tool = new CPipeCommand(0, nullptr, nullptr, 0);
        ASSERT_NE(gMouseCommandViews, nullptr);
        realViews = gMouseCommandViews;
        views = std::make_unique<TFrontWindowViews>(realViews);
        gMouseCommandViews = views.get();
    }
    void TearDown() override {
        if (realViews) gMouseCommandViews = realViews;
        tool->Release();
        pagesView->onScroll = nullptr;
        for (CView* page : pagesView->pages) {
            pagesView->RemoveSubView(page, kSubViewNoRedraw);
            page->Release();
        }
        host.reset();
        pagesView->Release();
        ChainLinkTest::TearDown();
    }
    void Post(uint32_t message, int32_t x, int32_t y) {
        PostMessageW(host->hwnd, message, 0, WindowPoint(x, y));
    }
    // A press on page 1 at (50, 50) of the window, held with the modifiers, and the drag that
    // the posted messages make.
    void Drag(uint8_t modifiers) {
        TPoint inPage{IntToFixed(30), IntToFixed(30)};
        EXPECT_EQ(tool->HandleMouseDown(pagesView->pages[0], kTrackLeftButton, &inPage, 0,
                                        modifiers, 1, nullptr),
                  1);
    }

    std::unique_ptr<TTrackingWindow> host;
    IMouseCommandViews* realViews = nullptr;
    std::unique_ptr<TFrontWindowViews> views;
    CPagesStandIn* pagesView = nullptr;
    CPipeCommand* tool = nullptr;
};

// The user presses in page 1's frame, holds the pointer below the window's bottom edge until
// page 2 has come into sight and lets go over it: the two frames are linked. Before, the drag
// saw only the page it started on, the window did not scroll and the release over another
// page's frame linked nothing.
// The services of the drag, gone when the test ends however it ends.
struct TServiceHold {
    XDragLookService* service = new XDragLookService;
    ~TServiceHold() {
        service->Unregister();
        service->Release();
    }
};

TEST_F(LinkDragTest, AFrameIsLinkedToOneOnAPageTheWindowScrollsTo) {
    TServiceHold hold;
    XDragLookService* service = hold.service;
    Post(kWMMouseMove, 50, 230);
    bool released = false;
    int32_t releasedAt = 0;
    pagesView->onScroll = [&] {
        // Page 2 in sight: the pointer comes back over it and lets go.
        const int32_t top = pagesView->pages[1]->Location().y >> 16;
        if (released || top > 150) return;
        released = true;
        releasedAt = top + 40;
        Post(kWMMouseMove, 50, top + 40);
        Post(kWMLButtonUp, 50, top + 40);
    };
    Drag(0);
    EXPECT_TRUE(released) << "the window scrolled to page 2";
    EXPECT_GE(pagesView->scrolled, 150);
    auto* made = dynamic_cast<CPipeline*>(ShownIn(1, 1));
    ASSERT_NE(made, nullptr) << "page 1's frame starts a chain";
    EXPECT_EQ(ShownIn(2, 1), made) << "that goes on in page 2's frame";
    EXPECT_EQ(Walk(made), (Indexes{ElementShownIn(made, 1, 1), ElementShownIn(made, 2, 1)}));
    // The rubber band ran from the press to the pointer at each step, and went at the end.
    const TDragLook& look = service->look;
    ASSERT_FALSE(look.bands.empty());
    for (const TLine& band : look.bands) {
        EXPECT_EQ(band.x0, IntToFixed(50));
        EXPECT_EQ(band.y0, IntToFixed(50));
    }
    EXPECT_EQ(look.bands.front().y1, IntToFixed(230));
    EXPECT_EQ(look.bands.back().y1, IntToFixed(releasedAt));
    EXPECT_EQ(look.removed, 1);
    // Page 2's frame was hilited once the pointer came over it, and the hilite went at the end.
    const std::vector<std::pair<CObject*, bool>> hilites = {{pagesView->pages[1], true},
                                                            {nullptr, false}};
    EXPECT_EQ(look.hilites, hilites);
}

// A hilite that fails to go at the drag's end is dropped: the link is still made, the frame
// under the pointer is let go and the band taken off. Before, the failure left the frame held
// and the band on the window.
TEST_F(LinkDragTest, AHiliteThatFailsToGoLeavesNothingOfTheDragBehind) {
    TServiceHold hold;
    XDragLookService* service = hold.service;
    service->look.clearFails = true;
    CView* second = pagesView->pages[1];
    second->SetLocation({IntToFixed(20), IntToFixed(130)}); // in sight below page 1
    Post(kWMMouseMove, 50, 145);
    Post(kWMLButtonUp, 50, 145);
    Drag(0);
    auto* made = dynamic_cast<CPipeline*>(ShownIn(1, 1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ShownIn(2, 1), made);
    EXPECT_EQ(service->look.removed, 1) << "the band is off the window";
    EXPECT_EQ(second->ZombieCount(), 0) << "page 2's view is let go";
}

// The key messages the drag's window is given.
int sKeysToTheWindow = 0;
LRESULT CountWindowKeys(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (IsKeyboardMessage(message)) ++sKeysToTheWindow;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A shortcut typed during the drag (Ctrl+W, which would close the window and its document
// under the drag) is refused with a beep and reaches nothing; the drag goes on and its release
// links the frames. Before, the key went to the program while the drag held the document.
TEST_F(LinkDragTest, AShortcutTypedDuringTheDragIsRefusedAndTheDragGoesOn) {
    pagesView->pages[1]->SetLocation({IntToFixed(20), IntToFixed(130)}); // in sight below page 1
    const LONG_PTR before =
        SetWindowLongPtrW(host->hwnd, kGWLWndProc, reinterpret_cast<LONG_PTR>(&CountWindowKeys));
    sKeysToTheWindow = 0;
    SetHostModifierKeys(kModifierControl);
    Post(kWMMouseMove, 50, 145);
    PostMessageW(host->hwnd, kWMKeyDown, 'W', 1);
    PostMessageW(host->hwnd, kWMKeyUp, 'W', 1);
    Post(kWMLButtonUp, 50, 145);
    const uint32_t beeps = HostBeepCount();
    Drag(0);
    SetHostModifierKeys(0);
    SetWindowLongPtrW(host->hwnd, kGWLWndProc, before);
    EXPECT_EQ(sKeysToTheWindow, 0);
    EXPECT_EQ(HostBeepCount() - beeps, 1u);
    auto* made = dynamic_cast<CPipeline*>(ShownIn(1, 1));
    ASSERT_NE(made, nullptr) << "the release linked the frames";
    EXPECT_EQ(ShownIn(2, 1), made);
}

// A drag called off, or let go beside every frame, links nothing; let go beside every frame
// with the cut modifier (Alt), it cuts the link after the frame it started on, and let go over
// a frame with it, it links. Only a drag called off is silent: one let go before the pointer
// left the press ends on no frame, and cuts nothing even with Alt.
TEST_F(LinkDragTest, ADragToNoFrameLinksNothingAndWithAltCutsTheLinkAfterTheFrame) {
    const TToken first = Frame(1, 1), second = Frame(2, 1);
    CPipeCommand::LinkContainers(document, first, &second, false, false);
    auto* made = dynamic_cast<CPipeline*>(ShownIn(1, 1));
    ASSERT_NE(made, nullptr);
    // An application for its modification table, while the test has none.
    ASSERT_EQ(gApplication, nullptr);
    TempRef<CApplication> own(new CApplication);
    ASSERT_NE(gApplication, nullptr);
    ASSERT_NE(gApplication->Modifications(), nullptr);
    {
        // The link tool's rule of the program's resources.
        TEnglishProgramResources resources;
        RItem rule(kModificationResourceType, kLinkToolModifications,
                   static_cast<CDomain*>(nullptr));
        ASSERT_FALSE(rule.IsEmpty());
        THandle h;
        rule.Lock(&h, false);
        const bool added =
            gApplication->Modifications()->AddResource(h.Lock(), static_cast<size_t>(rule.Size()));
        rule.Unlock(&h, false);
        ASSERT_TRUE(added);
    }
    EXPECT_FALSE(CPipeCommand::CutMode(0));
    EXPECT_TRUE(CPipeCommand::CutMode(kModifierAlt));
    // Page 2 in sight below page 1, (20, 130) - (220, 230) of the window.
    pagesView->pages[1]->SetLocation({IntToFixed(20), IntToFixed(130)});
    struct Case {
        const char* what;
        uint8_t modifiers;
        int32_t x, y; // where the pointer is let go (the press is at (50, 50))
        bool escape;  // called off before the release
        bool linked;  // the two frames are linked after it
        bool beeps;
    } const cases[] = {
        {"called off with Escape", kModifierAlt, 260, 60, true, true, false},
        {"let go before the pointer left the press", kModifierAlt, 51, 50, false, true, true},
        {"let go beside the frames", 0, 260, 60, false, true, true},
        {"let go beside the frames with Alt", kModifierAlt, 260, 60, false, false, false},
        {"let go over page 2's frame with Alt", kModifierAlt, 50, 145, false, true, false},
    };
    for (const Case& c : cases) {
        SetHostModifierKeys(c.modifiers);
        Post(kWMMouseMove, c.x, c.y);
        if (c.escape) PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, 0);
        Post(kWMLButtonUp, c.x, c.y);
        const uint32_t beeps = HostBeepCount();
        Drag(c.modifiers);
        host->Drain();
        // A link made again is a chain of its own.
        EXPECT_EQ(ShownIn(1, 1) && ShownIn(2, 1) == ShownIn(1, 1), c.linked) << c.what;
        EXPECT_EQ(HostBeepCount() - beeps, c.beeps ? 1u : 0u) << c.what;
    }
    SetHostModifierKeys(0);
    EXPECT_EQ(pagesView->scrolled, 0) << "the pointer stayed inside the window";
}

} // namespace
