// The small-text view: what a free-standing view and a view of an edit session tell apart, and
// a free-standing view moving between parts and texts with a reflow of its own, made through a
// stand-in for the reflow of one part.
#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/ink.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "word/testing/styled_text_place.h"
#include "word/views/small_text_view.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using word_testing::TStyledTextPlace;

constexpr Fixed kViewUnit = 0x10000;

// The stand-in for the reflow of one part: a plain reflow, its part kept beside it. It notes
// how many live reflows and slots the watched text holds whenever a reflow is made.
struct TStandIn {
    static inline std::map<const CTextReflow*, uint32_t> parts;
    static inline CSmallText* watched = nullptr;
    static inline int32_t watchedReflowsAtMake = -1;
    static inline int32_t watchedSlotsAtMake = -1;
    static inline TRect lastArea;
    static inline uint16_t lastStyleFlags = 0;

    static CTextReflow* Make(CSmallText* text, int32_t slot, uint16_t pipe) {
        if (watched) {
            watchedReflowsAtMake = LiveReflows(watched);
            watchedSlotsAtMake = LiveSlots(watched);
        }
        return new CTextReflow(text, slot, pipe);
    }
    static bool SetPart(CTextReflow* reflow, uint32_t part, uint16_t styleFlags,
                        const TRect& area) {
        lastArea = area;
        lastStyleFlags = styleFlags;
        const bool changed = parts[reflow] != part;
        parts[reflow] = part;
        return changed;
    }
    static uint32_t PartOf(const CTextReflow* reflow) {
        const auto it = parts.find(reflow);
        return it == parts.end() ? 0 : it->second;
    }
    static int32_t LiveReflows(CSmallText* text) {
        int32_t n = 0;
        for (int32_t i = 1; i <= text->ReflowCount(); ++i)
            if (text->ReflowAt(i)) ++n;
        return n;
    }
    static int32_t LiveSlots(CSmallText* text) {
        CContainers* slots = text->Containers();
        int32_t n = 0;
        for (int32_t i = 1; slots && i <= slots->Count(); ++i)
            if (slots->ElementValid(i)) ++n;
        return n;
    }
};

class SmallTextViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        before = SetPartReflowCalls({&TStandIn::Make, &TStandIn::SetPart, &TStandIn::PartOf});
        place = new TStyledTextPlace;
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &first), nullptr);
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &second), nullptr);
    }
    void TearDown() override {
        first = RClusterItem();
        second = RClusterItem();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        SetPartReflowCalls(before);
        TStandIn::parts.clear();
        TStandIn::watched = nullptr;
        KernelTest::TearDown();
    }
    CSmallText* First() { return CSmallText::OfCluster(first); }
    CSmallText* Second() { return CSmallText::OfCluster(second); }
    // A view whose own background would be grey.
    CSmallTextView* NewView(bool freeStanding) {
        const TRect frame(0, 0, 80 * kViewUnit, 14 * kViewUnit);
        auto* view = new CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, freeStanding);
        view->SetInk(kGrayInks[0]);
        return view;
    }

    TPartReflowCalls before;
    TStyledTextPlace* place = nullptr;
    RClusterItem first;
    RClusterItem second;
};

TEST_F(SmallTextViewTest, FreeStandingAndSessionViewsTellThemselvesApart) {
    StandardInksScope inks;
    InitStandardInks();
    EXPECT_NE(gConstructorList->FindConstructor(kCSmallTextViewClassTag), 0);
    struct Case {
        bool freeStanding;
        uint16_t flags;
        bool inSession;
        bool white;
    };
    const Case cases[] = {
        {true, kWordViewSmallText | kSmallViewOwnFrame | kSmallViewFreeStanding, false, true},
        {false, kWordViewSmallText, true, false},
    };
    for (const Case& c : cases) {
        CSmallTextView* view = NewView(c.freeStanding);
        EXPECT_EQ(view->WordViewFlags(), c.flags);
        EXPECT_EQ(view->Tag(), kCSmallTextViewClassTag);
        EXPECT_TRUE(view->IsA(kCWordViewClassTag));
        TValue answer;
        EXPECT_EQ(view->GetProperty(kPropSmallViewInSession, &answer, nullptr, false), 0);
        EXPECT_EQ(answer.GetBoolean(), c.inSession);
        EXPECT_EQ(view->BackgroundInk().Record() == kWhiteInk.Record(), c.white);
        IVLUnknown* face = view->AcquireInterface(MivoWord::IID_ISmallTextView);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face, static_cast<MivoWord::ISmallTextView*>(view));
        face->Release();
        view->Release();
    }
}

// A view moved to a part of another small text lets the old text's reflow and slot go before
// the new text makes one; a missing part detaches.
TEST_F(SmallTextViewTest, AViewMovedToAnotherTextDropsItsOldReflowFirst) {
    const uint32_t a = First()->NewPart(0x101, 0, nullptr, false);
    const uint32_t a2 = First()->NewPart(0x102, 0, nullptr, false);
    const uint32_t b = Second()->NewPart(0x201, 0, nullptr, false);
    CSmallTextView* view = NewView(true);
    MivoWord::ISmallTextView* face = view;

    face->ShowPart(First(), a);
    ASSERT_NE(view->Reflow(), nullptr);
    EXPECT_EQ(view->Reflow()->Text(), First());
    EXPECT_TRUE(view->Reflow()->Flags() & kReflowOtherKind) << "a reflow of views";
    EXPECT_EQ(view->Part(), a);
    EXPECT_EQ(TStandIn::lastStyleFlags, kSmallStylePartsView);
    EXPECT_EQ(TStandIn::lastArea, TRect(0, 0, 80 * kViewUnit, kSmallTextUnbounded));
    // The reflow's slot names the text and holds the reflow's index.
    const int32_t slot = view->Reflow()->ContainerSlot();
    EXPECT_EQ(First()->SlotReflow(slot), view->Reflow());
    EXPECT_EQ(TStandIn::LiveSlots(First()), 1);

    // Another part of the same text keeps the reflow.
    CTextReflow* kept = view->Reflow();
    face->ShowPart(First(), a2);
    EXPECT_EQ(view->Reflow(), kept);
    EXPECT_EQ(view->Part(), a2);

    TStandIn::watched = First();
    face->ShowPart(Second(), b);
    EXPECT_EQ(TStandIn::watchedReflowsAtMake, 0);
    EXPECT_EQ(TStandIn::watchedSlotsAtMake, 0);
    ASSERT_NE(view->Reflow(), nullptr);
    EXPECT_EQ(view->Reflow()->Text(), Second());
    EXPECT_EQ(view->Part(), b);
    EXPECT_EQ(TStandIn::LiveReflows(First()), 0);

    face->ShowPart(Second(), 0);
    EXPECT_EQ(view->Reflow(), nullptr);
    EXPECT_EQ(TStandIn::LiveReflows(Second()), 0);
    EXPECT_EQ(TStandIn::LiveSlots(Second()), 0);
    view->Release();
}

// Without a maker of part reflows a view shows nothing and the text is left as it was.
TEST_F(SmallTextViewTest, WithoutPartReflowsNothingIsMade) {
    SetPartReflowCalls({});
    const uint32_t a = First()->NewPart(0x101, 0, nullptr, false);
    CSmallTextView* view = NewView(true);
    view->ShowPart(First(), a);
    EXPECT_EQ(view->Reflow(), nullptr);
    EXPECT_EQ(TStandIn::LiveSlots(First()), 0);
    view->Release();
}

} // namespace
