// The small-text view: what a free-standing view and a view of an edit session tell apart, and
// a free-standing view moving between parts and texts with a reflow of its own, made through a
// stand-in for the reflow of one part.
#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/ink.h"
#include "text/editing/text_sel_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/small_reflow.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/window_target.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/tests/views/layout/recording_results.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"
#include "word/views/small_text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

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
    // A part of the first text whose words take several lines in 80 units.
    uint32_t WrappingPart() {
        const std::u16string chars = u"one two three four five six seven eight nine ten eleven";
        const uint32_t part = First()->NewPart(1, 0, nullptr, false);
        First()->Concat(part, chars.data(), static_cast<int32_t>(chars.size()), 0);
        return part;
    }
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

// An owner asked to select a part: it answers with its status, and when it agrees the window's
// selection of the text is made in the view.
class TSelectingOwner final : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue*, const TValue* parameter) override {
        if (tag != kSmallTextSelectPart) return 0;
        asked.push_back(parameter ? static_cast<uint32_t>(parameter->payload) : 0);
        if (answer >= 0 && view) text->MakeSelection(view, nullptr);
        return answer;
    }
    CSmallText* text = nullptr;
    CView* view = nullptr;
    int32_t answer = 0;
    std::vector<uint32_t> asked; // the address data of the parts asked for
};

// The views' selection in a window: a free-standing view keeps the window's selection of its
// text while that lives and asks its owner for one at a click; a session's view leaves
// selecting to its host.
class SmallTextViewSelectionTest : public SmallTextViewTest {
protected:
    void SetUp() override {
        SmallTextViewTest::SetUp();
        shown = new word_testing::TWindowTarget;
        window = shown->window;
        target = shown->target;
        owner = new TSelectingOwner;
        owner->text = First();
        First()->SetOwner(owner, nullptr, 0, nullptr);
    }
    void TearDown() override {
        target->RemoveSelection(nullptr, 0);
        delete shown;
        owner->Release();
        SmallTextViewTest::TearDown();
    }
    CSmallTextView* ViewInWindow(bool freeStanding) {
        CSmallTextView* view = NewView(freeStanding);
        window->AddSubView(view, nullptr, 0);
        owner->view = view;
        return view;
    }
    int32_t Click(CSmallTextView* view) {
        return view->HandleMouseDown(Sorvex::kMouseButtonLeft, TPoint(kViewUnit, kViewUnit), 0, 1,
                                     0, 0, nullptr, nullptr);
    }
    word_testing::TWindowTarget* shown = nullptr;
    CWindow* window = nullptr;
    CContextTarget* target = nullptr;
    TSelectingOwner* owner = nullptr;
};

TEST_F(SmallTextViewSelectionTest, AFreeStandingViewKeepsTheSelectionWhileItLives) {
    const uint32_t part = First()->NewPart(0x301, 0, nullptr, false);
    CSmallTextView* view = ViewInWindow(true);
    view->ShowPart(First(), part);
    EXPECT_EQ(view->CurrentSelection(), nullptr);
    EXPECT_EQ(view->HeldSelection(), nullptr);
    EXPECT_EQ(view->HiliteState(), kWordHiliteNone);
    CTextSelList* made = First()->MakeSelection(view, nullptr);
    EXPECT_EQ(view->CurrentSelection(), made);
    EXPECT_TRUE(view->Reflow()->IsActive()) << "laid out before selecting";
    EXPECT_EQ(view->HeldSelection(), made);
    EXPECT_NE(view->HiliteState(), kWordHiliteNone);
    // The target lets it go: the view keeps it alive but holds it no more.
    target->RemoveSelection(First(), 0);
    EXPECT_EQ(view->HeldSelection(), nullptr);
    view->CheckHilite();
    EXPECT_EQ(view->CurrentSelection(), nullptr);
    EXPECT_EQ(view->HiliteState(), kWordHiliteNone);
    view->Release();
}

// A click without a selection: a free-standing view asks its owner to select the part and
// tracks the mouse in the selection it then finds; refused, or in a session's view, the click
// is taken and nothing selected.
TEST_F(SmallTextViewSelectionTest, AClickWithoutASelectionAsksTheOwnerOfAFreeStandingView) {
    const uint32_t part = First()->NewPart(0x302, 0, nullptr, false);
    const struct Case {
        bool freeStanding;
        int32_t answer;
        size_t asked;
        bool selected;
    } cases[] = {
        {true, kStatusRefused, 1, false},
        {true, 0, 1, true},
        {false, 0, 0, false},
    };
    for (const Case& c : cases) {
        owner->asked.clear();
        owner->answer = c.answer;
        CSmallTextView* view = ViewInWindow(c.freeStanding);
        if (c.freeStanding) {
            view->ShowPart(First(), part);
        } else {
            CTextReflow* reflow = First()->NewViewReflow();
            TStandIn::SetPart(reflow, part, kSmallStylePartsView, TRect(0, 0, 80 * kViewUnit, 0));
            view->AttachReflow(reflow, false);
        }
        int32_t answer = 1;
        try {
            answer = Click(view);
        } catch (CException* e) {
            // The tests have no mouse tracker: the click got as far as tracking.
            EXPECT_TRUE(e->IsA(kCMissingInterfaceClassTag)) << c.freeStanding << c.answer;
            e->Release();
        }
        EXPECT_EQ(owner->asked.size(), c.asked);
        if (!owner->asked.empty()) {
            EXPECT_EQ(owner->asked[0], 0x302u);
        }
        CSelection* selection = target->GetSelection(First());
        EXPECT_EQ(selection != nullptr, c.selected);
        if (c.selected && selection) {
            EXPECT_EQ(static_cast<CTextSelList*>(selection)->TracksStarted(), 1);
        }
        if (!c.selected) {
            EXPECT_EQ(answer, 1);
        }
        target->RemoveSelection(nullptr, 0);
        view->Detach(); // a session's view too lets its reflow go
        window->RemoveSubView(view, 0);
        view->Release();
    }
}

} // namespace

// A free-standing view given a part takes the height its text needs in the view's width, its
// first baseline where one line of the default style has it, and never less than that line.
TEST_F(SmallTextViewTest, AFreeStandingViewTakesTheHeightOfItsPartsText) {
    SetPartReflowCalls(before);
    const struct {
        const char* what;
        std::u16string chars;
        bool freeStanding;
        Fixed width;
        bool sized;
    } cases[] = {
        {"one line", u"one", true, 80 * kViewUnit, true},
        {"empty", u"", true, 80 * kViewUnit, true},
        {"wrapped", u"one two three four five six seven eight nine ten eleven", true,
         80 * kViewUnit, true},
        {"a session's view", u"one two three four five six seven eight nine ten", false,
         80 * kViewUnit, false},
        {"no width", u"one", true, 0, false},
    };
    Fixed oneLine = 0;
    for (const auto& c : cases) {
        const uint32_t part = First()->NewPart(1, 0, nullptr, false);
        if (!c.chars.empty())
            First()->Concat(part, c.chars.data(), static_cast<int32_t>(c.chars.size()), 0);
        const TRect frame(0, 0, c.width, 14 * kViewUnit);
        auto* view = new CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, c.freeStanding);
        if (!c.freeStanding) view->AttachReflow(First()->NewViewReflow(), false);
        view->ShowPart(First(), part);
        if (!c.freeStanding) view->SetProperty(kSmallTextPartResized, nullptr, nullptr);
        if (CObject::IsA(view->Reflow(), kCSmallReflowClassTag)) {
            EXPECT_EQ(static_cast<CSmallReflow*>(view->Reflow())->OwnerSized(), c.freeStanding)
                << c.what << ": the view, not the part's area, sizes a free-standing view's reflow";
        }
        if (!c.sized) {
            EXPECT_EQ(view->CurrentHeight(), 0) << c.what;
        } else {
            TSmallTextMetrics m;
            First()->SmallTextMetrics(part, &m, c.width, kSmallTextUnbounded, true);
            const Fixed top = view->LineOffset() - m.firstBaseline;
            const Fixed needed = std::max(view->MinimumHeight(), top + m.height);
            EXPECT_EQ(view->CurrentHeight(), (needed + 0x8000) & ~0xFFFF) << c.what;
            EXPECT_EQ(view->CurrentHeight() & 0xFFFF, 0) << c.what << ": whole units";
            ASSERT_NE(view->Reflow(), nullptr) << c.what;
            EXPECT_EQ(view->Reflow()->Area().top, top) << c.what;
            EXPECT_EQ(view->Reflow()->Area().bottom - top, view->CurrentHeight()) << c.what;
            if (c.chars == u"one") oneLine = view->CurrentHeight();
            if (std::string(c.what) == "wrapped") {
                EXPECT_GT(m.lineCount, 1);
                EXPECT_GT(view->CurrentHeight(), oneLine);
            }
        }
        if (!c.freeStanding) {
            CTextReflow* reflow = view->Reflow();
            view->AttachReflow(nullptr, false);
            First()->DropPartReflow(reflow);
        }
        view->Release();
    }
}

// An owner that notes the tags it is told.
class CTagOwner final : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue*, const TValue*) override {
        tags.push_back(tag);
        return 0;
    }
    std::vector<uint32_t> tags;
};

// A view that notes whether its reflow was still laying out when it was told to refit.
class CNotingView final : public CSmallTextView {
public:
    explicit CNotingView(const TRect& frame)
        : CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, true) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kSmallTextPartResized && Reflow()) busyWhenTold.push_back(Reflow()->BusyCount());
        return CSmallTextView::SetProperty(tag, value, parameter);
    }
    std::vector<int32_t> busyWhenTold;
};

// After a layout in which its part's text changed size, a free-standing view's reflow tells
// the view, not the owner, and only once the layout has ended; while the text's notices are
// held it tells nobody.
TEST_F(SmallTextViewTest, AFreeStandingViewRefitsOnceItsPartsLayoutHasEnded) {
    SetPartReflowCalls(before);
    TempRef<CTagOwner> owner(new CTagOwner);
    const uint32_t part = First()->NewPart(7, 0, nullptr, false);
    First()->Concat(part, u"one", 3, 0);
    First()->SetOwner(owner.Get(), nullptr, 0, nullptr);
    auto* view = new CNotingView(TRect(0, 0, 80 * kViewUnit, 14 * kViewUnit));
    view->ShowPart(First(), part);
    ASSERT_NE(view->Reflow(), nullptr);
    const Fixed oneLine = view->CurrentHeight();
    const std::u16string more = u" two three four five six seven eight nine ten eleven";
    for (const bool held : {true, false}) {
        owner->tags.clear();
        view->busyWhenTold.clear();
        const Fixed was = view->CurrentHeight();
        if (held) First()->SuspendUpdates();
        First()->Concat(part, more.data(), static_cast<int32_t>(more.size()), 0);
        view->Reflow()->ClearLines();
        view->Reflow()->ReflowAll();
        if (held) {
            First()->ResumeUpdates();
            EXPECT_TRUE(view->busyWhenTold.empty()) << "held: the view is not told";
            EXPECT_EQ(view->CurrentHeight(), oneLine);
            continue;
        }
        ASSERT_FALSE(view->busyWhenTold.empty()) << "the view is told";
        EXPECT_EQ(view->busyWhenTold.front(), 0) << "after the layout, not during it";
        EXPECT_GT(view->CurrentHeight(), was) << "and takes the height of the longer text";
        EXPECT_EQ(std::count(owner->tags.begin(), owner->tags.end(), kSmallTextPartResized), 0)
            << "the owner is not told";
    }
    view->Release();
    First()->SetOwner(nullptr, nullptr, 0, nullptr);
}

// The height is whole units on the screen: a view scaled by its mapping takes the height that
// is whole once scaled, not its own units rounded.
TEST_F(SmallTextViewTest, AFreeStandingViewsHeightIsWholeUnitsOnTheScreen) {
    SetPartReflowCalls(before);
    const uint32_t part = WrappingPart();
    const TRect outer(0, 0, 400 * kViewUnit, 400 * kViewUnit);
    auto* holder = new CContainer(nullptr, nullptr, &outer, 0);
    for (const Fixed scale : {Fixed{kViewUnit}, Fixed{0x18000}, Fixed{0xC000}, Fixed{0x28000}}) {
        const TRect frame(0, 0, 80 * kViewUnit, 14 * kViewUnit);
        auto* view = new CSmallTextView(nullptr, holder, &frame, nullptr, 0, 0, true);
        view->ShowPart(First(), part);
        ASSERT_NE(view->Reflow(), nullptr) << scale;
        // Attaching resets the mapping: the view is scaled afterwards and sizes itself again.
        TSMatrix mapping;
        mapping.Scale(scale, scale);
        view->SetMapping(mapping, TPoint(0, 0));
        view->SetProperty(kSmallTextPartResized, nullptr, nullptr);
        TSmallTextMetrics m;
        First()->SmallTextMetrics(part, &m, 80 * kViewUnit, kSmallTextUnbounded, true);
        const Fixed needed =
            std::max(view->MinimumHeight(), view->LineOffset() - m.firstBaseline + m.height);
        const int64_t onScreen = int64_t{needed} * scale / kViewUnit;
        const int64_t whole = (onScreen + 0x8000) & ~int64_t{0xFFFF};
        EXPECT_NEAR(view->CurrentHeight(), static_cast<double>(int64_t{needed} * whole / onScreen),
                    2.0)
            << scale;
        TPoint ends[2] = {TPoint(0, 0), TPoint(0, view->CurrentHeight())};
        view->LocalToGlobal(ends, nullptr, 2);
        const Fixed shown = ends[1].y - ends[0].y;
        EXPECT_NEAR(shown, static_cast<double>(whole), 2.0) << scale << ": whole units shown";
        holder->RemoveSubView(view, 0);
        view->Release();
    }
    holder->Release();
}

// A free-standing view made wider lays its part out in its new width.
TEST_F(SmallTextViewTest, AResizedFreeStandingViewLaysItsPartOutInItsNewWidth) {
    SetPartReflowCalls(before);
    const uint32_t part = WrappingPart();
    const TRect frame(0, 0, 80 * kViewUnit, 14 * kViewUnit);
    auto* view = new CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, true);
    view->ShowPart(First(), part);
    ASSERT_NE(view->Reflow(), nullptr);
    EXPECT_EQ(view->Reflow()->Area().right - view->Reflow()->Area().left, 80 * kViewUnit);
    view->SetSizeDirect(TPoint(300 * kViewUnit, view->Size().y));
    view->HandleDeltaNoti(CView::kDeltaResized, nullptr);
    EXPECT_EQ(view->Reflow()->Area().right - view->Reflow()->Area().left, 300 * kViewUnit);
    view->Release();
}

// Laid out, a free-standing view wants 130 units of width unless the layout imposes one, and
// the height its part needs in that width; a session's view wants its reflow's area.
TEST_F(SmallTextViewTest, ALayoutGetsTheWidthItImposesAndTheHeightThePartThenNeeds) {
    SetPartReflowCalls(before);
    const uint32_t part = WrappingPart();
    const TRect frame(0, 0, 80 * kViewUnit, 14 * kViewUnit);
    auto* view = new CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, true);
    view->ShowPart(First(), part);
    auto* layoutable = static_cast<Sorvex::ISimpleLayoutable*>(
        view->AcquireInterface(Sorvex::IID_ISimpleLayoutable));
    ASSERT_NE(layoutable, nullptr);
    const struct {
        const char* what;
        int8_t kind;
        Fixed given;
        Fixed width;
    } cases[] = {
        {"free", 0, 0, 130 * kViewUnit},
        {"imposed narrower", 2, 60 * kViewUnit, 60 * kViewUnit},
        {"at least 130", 3, 60 * kViewUnit, 130 * kViewUnit},
        {"at least, wider", 5, 200 * kViewUnit, 200 * kViewUnit},
    };
    std::map<Fixed, float> heights;
    for (const auto& c : cases) {
        // Asked for its least size only, the view offers what it has and lays nothing out.
        const TRect areaBefore = view->Reflow()->Area();
        const Fixed heightBefore = view->CurrentHeight();
        TRecordingResults asked;
        layoutable->CalcDesires(c.kind, LayoutFixedToFloat(c.given), 0, 0, 0, nullptr, false,
                                &asked);
        ASSERT_EQ(asked.minimal.size(), 1u) << c.what;
        EXPECT_TRUE(asked.maximal.empty()) << c.what;
        EXPECT_EQ(LayoutFloatToFixed(asked.minimal[0].x), 130 * kViewUnit) << c.what;
        EXPECT_EQ(LayoutFloatToFixed(asked.minimal[0].y), heightBefore) << c.what;
        EXPECT_EQ(view->Reflow()->Area(), areaBefore) << c.what << ": nothing laid out";
        EXPECT_EQ(view->CurrentHeight(), heightBefore) << c.what;

        TRecordingResults results;
        layoutable->CalcDesires(c.kind, LayoutFixedToFloat(c.given), 0, 0, 0, nullptr, true,
                                &results);
        ASSERT_EQ(results.maximal.size(), 1u) << c.what;
        EXPECT_EQ(LayoutFloatToFixed(results.maximal[0].x), c.width) << c.what;
        EXPECT_EQ(LayoutFloatToFixed(results.maximal[0].y), view->CurrentHeight()) << c.what;
        EXPECT_EQ(view->Reflow()->Area().right - view->Reflow()->Area().left, c.width) << c.what;
        heights[c.width] = results.maximal[0].y;
    }
    EXPECT_GT(heights[60 * kViewUnit], heights[200 * kViewUnit]) << "narrower, more lines";
    layoutable->Release();
    view->Release();

    auto* session = new CSmallTextView(nullptr, nullptr, &frame, nullptr, 0, 0, false);
    session->AttachReflow(First()->NewViewReflow(), false);
    PartReflowCalls().setPart(session->Reflow(), part, kSmallStylePartsView,
                              TRect(0, 0, 90 * kViewUnit, 30 * kViewUnit));
    for (const bool maximal : {false, true}) {
        TRecordingResults results;
        session->CalcDesires(2, 10.0f, 0, 0, 0, nullptr, maximal, &results);
        ASSERT_EQ(results.minimal.size(), 1u);
        ASSERT_EQ(results.maximal.size(), 1u);
        EXPECT_EQ(LayoutFloatToFixed(results.minimal[0].x), 90 * kViewUnit);
        EXPECT_EQ(LayoutFloatToFixed(results.minimal[0].y), 30 * kViewUnit);
        EXPECT_EQ(LayoutFloatToFixed(results.maximal[0].x), 90 * kViewUnit);
    }
    CTextReflow* reflow = session->Reflow();
    session->AttachReflow(nullptr, false);
    First()->DropPartReflow(reflow);
    session->Release();
}
