// The text under a point of a word view by unit, a scripted mouse selection that moves into a
// second view of the same text, a range revealed and selected in a view, also in a text that
// first has to open one, and a click on a hyperlink that Escape calls off.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "host/processes/desktop_launch.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/context_target.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/testing/closing_window.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/windows/window.h"
#include "ui/desktop/desktop.h"
#include "core/kernel/application_hooks.h"
#include "runtime/tests/dispatch_fixture.h"
#include "word/testing/reflow_test_host.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/window_target.h"
#include "word/text_selection_value.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

constexpr uint32_t kMsgRevealAndSelect = 0x7D134;

// A pointer path for TrackSelection.
class TScriptedSteps final : public ISelectionTrackSteps {
public:
    std::vector<std::pair<CView*, TPoint>> path;
    size_t next = 0;
    bool NextStep(CView** view, TPoint* point) override {
        if (next >= path.size()) return false;
        *view = path[next].first;
        *point = path[next].second;
        ++next;
        return true;
    }
};

class WordViewTrackingTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
        place->Insert(0, u"one two three\rfour five");
        const TRect area{0, 0, 400 << 16, 100 << 16};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
    }
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    CWordView* NewView(CView* super = nullptr) {
        const TRect frame{0, 0, 400 << 16, 100 << 16};
        return new CWordView(nullptr, super, &frame, reflow, 1, 0, 0);
    }
    CWordContents* Text() { return place->Text(); }
    int32_t Pos(int32_t tp) { return place->Blocks()->PosOfTP(tp); }
    // The point of the first line that a caret hit test places at the position.
    TPoint PointAt(CWordView* view, int32_t position) {
        for (int32_t x = 0; x < 400; ++x) {
            const TPoint at{x << 16, 5 << 16};
            TTextRange r{};
            if (Text()->HitTestRange(at, &r, view, kSelectNewChars, true) != 0) break;
            const int32_t p = Pos(r.start);
            Free(r);
            if (p == position) return at;
        }
        ADD_FAILURE() << "no point for " << position;
        return {};
    }
    std::pair<int32_t, int32_t> Span(const TTextRange& r) { return {Pos(r.start), Pos(r.end)}; }
    void Free(const TTextRange& r) {
        place->Blocks()->DisposeTP(const_cast<int32_t*>(&r.start));
        place->Blocks()->DisposeTP(const_cast<int32_t*>(&r.end));
    }
    std::pair<int32_t, int32_t> OnlyRecord(CTextSelList* selection) {
        EXPECT_EQ(selection->Count(), 1);
        if (selection->Count() < 1) return {-1, -1};
        const TTextSelection r = selection->RecordAt(1);
        return {Pos(r.range.start), Pos(r.range.end)};
    }

    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
};

TEST_F(WordViewTrackingTest, APointGivesThePositionTheCharacterTheWordOrTheParagraph) {
    CWordView* view = NewView();
    const TPoint inTwo = PointAt(view, 5);
    const struct {
        uint32_t unit;
        bool caret;
        std::pair<int32_t, int32_t> span;
    } cases[] = {
        {kSelectNewChars, true, {5, 5}},        {kSelectAddChars, false, {5, 6}},
        {kSelectNewWords, false, {4, 7}},       {kSelectExtendWords, true, {4, 7}},
        {kSelectNewParagraphs, false, {0, 14}}, {0x12345, false, {5, 5}},
    };
    for (const auto& c : cases) {
        TTextRange r{};
        ASSERT_EQ(Text()->HitTestRange(inTwo, &r, view, c.unit, c.caret), 0) << c.unit;
        EXPECT_EQ(Span(r), c.span) << std::hex << c.unit;
        Free(r);
    }
    // A view that shows no reflow of this text has no range.
    CWordView* empty = new CWordView(nullptr, nullptr, nullptr, nullptr, 1, 0, 0);
    TTextRange r{};
    EXPECT_EQ(Text()->HitTestRange(inTwo, &r, empty, kSelectNewChars, true), kStatusNoTextRange);
    EXPECT_EQ(r.start, 0);
    empty->Release();
    view->Release();
}

TEST_F(WordViewTrackingTest, ADragMovingIntoASecondViewOfTheTextIsTrackedThere) {
    CWordView* first = NewView();
    CWordView* second = NewView();
    TempRef<CView> stranger(new CView);
    auto* selection = new CTextSelList(Text(), nullptr, nullptr, 0, nullptr, nullptr);
    TScriptedSteps steps;
    // Down in "two" of the first view, over a view of nothing, on into "three" of the second,
    // then back before the anchor.
    const TPoint down = PointAt(first, 4);
    steps.path = {{stranger.Get(), PointAt(first, 6)},
                  {second, PointAt(second, 10)},
                  {nullptr, PointAt(second, 1)}};
    CView* tracked = Text()->TrackSelection(selection, down, 0, first, 1, 0, &steps);
    EXPECT_EQ(tracked, second);
    EXPECT_EQ(steps.next, steps.path.size());
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(1, 4)) << "the span to the anchor, ordered";
    EXPECT_TRUE(selection->RecordAt(1).backwards);

    // Option bit 0x4 stops after one step; the selection starts anew.
    TScriptedSteps one;
    one.path = {{second, PointAt(second, 10)}, {second, PointAt(second, 12)}};
    tracked = Text()->TrackSelection(selection, down, 0, first, 1, kTrackOneStep, &one);
    EXPECT_EQ(tracked, second);
    EXPECT_EQ(one.next, 1u);
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(4, 10));
    EXPECT_FALSE(selection->RecordAt(1).backwards);
    selection->Release();
    second->Release();
    first->Release();
}

// Opens a view of the text in the window when the text is asked to open one.
class COpenViewBehavior : public CBehavior {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static uintptr_t Open(CObject* self, TMessage*) {
        auto* me = static_cast<COpenViewBehavior*>(self);
        ++me->opened;
        if (me->late) return 0; // the window that will hold the view is still being made
        const TRect frame{0, 0, 400 << 16, 100 << 16};
        me->view = new CWordView(nullptr, me->window, &frame, me->reflow, 1, 0, 0);
        return 0;
    }
    CWindow* window = nullptr;
    CTextReflow* reflow = nullptr;
    CWordView* view = nullptr;
    int opened = 0;
    bool late = false;
};
TClass COpenViewBehavior::sClass(ClassId(0xF3752), kCBehaviorClassTag, 0, nullptr);

class WordViewRevealTest : public WordViewTrackingTest {
protected:
    void SetUp() override {
        WordViewTrackingTest::SetUp();
        shown = new word_testing::TWindowTarget;
        window = shown->window;
        target = shown->target;
    }
    void TearDown() override {
        delete shown;
        WordViewTrackingTest::TearDown();
    }
    int32_t Reveal(int32_t from, int32_t to) {
        TTextRange r{place->Blocks()->NewTPAt(from, 0), place->Blocks()->NewTPAt(to, 0), 0};
        TempRef<TValue> part(Text()->SelectionValue(&r, nullptr, 0));
        TToken token(Text(), part.Get());
        TMessage reveal(kMsgRevealAndSelect, nullptr);
        reveal.SetElement(kElemDirectObject, &token, true);
        return Text()->Message(&reveal);
    }
    CTextSelList* SelectionOfTarget() {
        CSelection* s = target->GetSelection(Text());
        return CObject::IsA(s, kCTextSelListClassTag) ? static_cast<CTextSelList*>(s) : nullptr;
    }
    word_testing::TWindowTarget* shown = nullptr;
    CWindow* window = nullptr;
    CContextTarget* target = nullptr;
};

TEST_F(WordViewRevealTest, ARangeAViewShowsIsSelectedInThatViewsSelection) {
    CWordView* view = NewView(window);
    EXPECT_EQ(Reveal(4, 7), 0);
    CTextSelList* selection = SelectionOfTarget();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(4, 7));
    // Again: the same list takes the new range in place of the old.
    EXPECT_EQ(Reveal(8, 13), 0);
    EXPECT_EQ(SelectionOfTarget(), selection);
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(8, 13));
    view->Release();
}

// Each test's kernel has its own method tables.
bool RegisterOpener() {
    return CObject::RegisterMessageMethod(&COpenViewBehavior::sClass, kMsgOpenTextView,
                                          &COpenViewBehavior::Open) > 0;
}

TEST_F(WordViewRevealTest, ARangeNoViewShowsOpensAViewFirst) {
    ASSERT_TRUE(RegisterOpener());
    auto* opener = new COpenViewBehavior;
    opener->window = window;
    opener->reflow = reflow;
    Text()->AttachBehavior(opener);
    EXPECT_EQ(Reveal(4, 7), 0);
    EXPECT_EQ(opener->opened, 1);
    ASSERT_NE(opener->view, nullptr);
    CTextSelList* selection = SelectionOfTarget();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(4, 7));
    // Shown now: no second view.
    EXPECT_EQ(Reveal(0, 3), 0);
    EXPECT_EQ(opener->opened, 1);
    EXPECT_EQ(OnlyRecord(selection), std::make_pair(0, 3));
    Text()->DetachBehavior(opener);
    opener->view->Release();
    opener->Release();
}

// A click into a view of a text in a window that has no selection of the text yet: the view
// is asked to take the selection, and the window's target gets one of the text.
TEST_F(WordViewRevealTest, AViewAskedToTakeTheSelectionGivesItsWindowOneOfTheText) {
    CWordView* view = NewView(window);
    ASSERT_EQ(SelectionOfTarget(), nullptr);
    EXPECT_EQ(view->AquireSel(0), 0) << "not asked to take it";
    EXPECT_EQ(SelectionOfTarget(), nullptr);
    EXPECT_EQ(view->AquireSel(1), kAquireSelTaken);
    CTextSelList* made = SelectionOfTarget();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(view->TextSelection(), made) << "the one the view tracks the mouse in";
    EXPECT_EQ(view->AquireSel(1), kAquireSelTaken);
    EXPECT_EQ(SelectionOfTarget(), made) << "taken again, not made anew";
    view->Release();
}

// A view drawn before its window had a selection of the text shows none; the selection made
// by a click becomes the window's current one, and the view takes the hilite state for it.
TEST_F(WordViewRevealTest, AViewTakesTheHiliteOfTheSelectionThatBecomesCurrent) {
    CWordView* view = NewView(window);
    view->SetHiliteState(kWordHiliteNone);
    ASSERT_EQ(view->DesiredHilite(), kWordHiliteNone);
    EXPECT_EQ(view->AquireSel(1), kAquireSelTaken);
    ASSERT_NE(view->DesiredHilite(), kWordHiliteNone);
    EXPECT_EQ(view->HiliteState(), view->DesiredHilite());
    view->Release();
}

// The selection leaving the window's target hears of it while it is still on the stack: once it
// is off, the view shows no hilite of it, and what it showed is erased.
TEST_F(WordViewRevealTest, AViewShowsNoHiliteOnceItsSelectionLeftTheTarget) {
    CWordView* view = NewView(window);
    view->SetVisibleOnScreen(true);
    ASSERT_EQ(view->AquireSel(1), kAquireSelTaken);
    CTextSelList* selection = SelectionOfTarget();
    ASSERT_NE(selection, nullptr);
    ASSERT_NE(view->HiliteState(), kWordHiliteNone);
    target->RemoveSelection(Text(), 0);
    ASSERT_EQ(SelectionOfTarget(), nullptr);
    EXPECT_EQ(view->DesiredHilite(), kWordHiliteNone);
    EXPECT_EQ(view->HiliteState(), kWordHiliteNone);
    view->Release();
}

// A finished layout moves the characters: the views that show a selection of the text draw its
// hilite and caret again (a withdrawn caret becomes current), the views of no selection do not.
TEST_F(WordViewRevealTest, AFinishedLayoutRedrawsTheHiliteOfTheViewsShowingTheSelection) {
    CWordView* view = NewView(window);
    view->SetVisibleOnScreen(true);
    CWordView* loose = NewView();
    loose->SetVisibleOnScreen(true);
    ASSERT_EQ(view->AquireSel(1), kAquireSelTaken);
    CTextSelList* selection = view->TextSelection();
    ASSERT_NE(selection, nullptr);
    TTextSelection caret;
    caret.range.start = place->Blocks()->NewTPAt(3, 0);
    caret.range.end = place->Blocks()->NewTPAt(3, 0);
    selection->AddSelection(caret, true);
    view->HideHilite(nullptr);
    loose->HideHilite(nullptr);
    ASSERT_EQ(view->CaretState(), kCaretWithdrawn);
    Text()->InvalidateReflowViews(reflow, nullptr);
    EXPECT_EQ(view->CaretState(), kCaretCurrent);
    EXPECT_EQ(loose->CaretState(), kCaretWithdrawn);
    loose->Release();
    view->Release();
}

TEST_F(WordViewRevealTest, AViewWithoutAContextTargetMakesNoSelection) {
    CWordView* loose = NewView();
    EXPECT_ERROR_STATUS(Text()->MakeSelection(loose, nullptr), kStatusMissing);
    loose->Release();
}

// Two views' questions wait on a window that closes meanwhile (each asker holds the target too):
// neither gets a selection of the closed window.
TEST_F(WordViewTrackingTest, ViewsAskingWhileTheirWindowClosesGetNoSelection) {
    ui_testing::TClosingWindow closing;
    CWordView* view = NewView();
    closing.Show(view);
    int32_t status[2] = {0, 0};
    const auto ask = [&](int n) {
        try {
            Text()->MakeSelection(view, nullptr);
        } catch (CException* e) {
            status[n] = e->IsA(kCErrorExceptionClassTag)
                            ? static_cast<CErrorException*>(e)->ErrorCode()
                            : -1;
            e->Release();
        }
    };
    EXPECT_TRUE(closing.CloseWhileAsked({[&] { ask(0); }, [&] { ask(1); }}));
    EXPECT_EQ(status[0], kStatusMissing) << "the first asker got a selection of the closed window";
    EXPECT_EQ(status[1], kStatusMissing) << "the second asker got a selection of the closed window";
    view->Release();
}

} // namespace

namespace {

// Records the area each scroll message asks the view to show.
class CScrollRecorder : public CBehavior {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    struct TRecord {
        int32_t kind;
        TRect area, again;
    };
    static uintptr_t Scroll(CObject* self, TMessage* message) {
        TempRef<TValue> area(message->LookupElement(kElemScrollRecord));
        if (area && area->Type() == kRecordTypeScrollTo && area->payload)
            static_cast<CScrollRecorder*>(self)->asked.push_back(
                *reinterpret_cast<const TRecord*>(area->payload));
        return 0;
    }
    std::vector<TRecord> asked;
};
TClass CScrollRecorder::sClass(ClassId(0xF3753), kCBehaviorClassTag, 0, nullptr);

// Two document windows on a desktop, the text's view in the one behind.
class WordViewFrontTest : public WordViewRevealTest {
protected:
    void SetUp() override {
        WordViewRevealTest::SetUp();
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
        window->SetDocumentWindow(true);
        desktop->AddSubView(window, nullptr, 0);
        other = new CWindow(nullptr, 0);
        other->SetDocumentWindow(true);
        desktop->AddSubView(other, nullptr, 0); // at the front
        other->Release();
    }
    void TearDown() override {
        desktop->RemoveAllSubViews(true);
        desktop->Release();
        gDesktop = previousDesktop;
        WordViewRevealTest::TearDown();
    }
    CObject* previousDesktop = nullptr;
    CDesktop* desktop = nullptr;
    CWindow* other = nullptr;
};

TEST_F(WordViewFrontTest, TheWindowShowingTheRangeComesToTheFrontAndItsViewScrollsThere) {
    ASSERT_GT(CObject::RegisterMessageMethod(&CScrollRecorder::sClass, kMsgScrollViewTo,
                                             &CScrollRecorder::Scroll),
              0);
    CWordView* view = NewView(window);
    auto* recorder = new CScrollRecorder;
    view->AttachBehavior(recorder);
    ASSERT_EQ(desktop->FrontDocumentWindow(), other);
    EXPECT_EQ(Reveal(8, 13), 0);
    EXPECT_EQ(desktop->FrontDocumentWindow(), window);
    EXPECT_EQ(OnlyRecord(SelectionOfTarget()), std::make_pair(8, 13));
    // "three", then a caret before it: each asks for its area, a point wider on either side.
    EXPECT_EQ(Reveal(8, 8), 0);
    ASSERT_EQ(recorder->asked.size(), 2u);
    const CScrollRecorder::TRecord word = recorder->asked[0], caret = recorder->asked[1];
    for (const auto& r : {word, caret}) {
        EXPECT_EQ(r.kind, kScrollKindRect);
        EXPECT_EQ(std::make_pair(r.area.left, r.area.right),
                  std::make_pair(r.again.left, r.again.right));
        EXPECT_LT(r.area.top, r.area.bottom);
    }
    EXPECT_GE(caret.area.right - caret.area.left, 2 << 16) << "a caret still shows";
    EXPECT_LE(caret.area.left, word.area.left) << "both start before the word";
    EXPECT_GT(word.area.right, caret.area.right + (2 << 16)) << "the word is wider";
    view->DetachBehavior(recorder);
    recorder->Release();
    view->Release();
}

// A program with a message dispatcher, whose queue the test reads.
class WordViewPendingRevealTest : public WordViewRevealTest {
protected:
    void SetUp() override {
        WordViewRevealTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        dispatcher = app->MsgDispatcher();
        ASSERT_TRUE(RegisterOpener());
        opener = new COpenViewBehavior;
        opener->late = true;
        Text()->AttachBehavior(opener);
    }
    void TearDown() override {
        Text()->DetachBehavior(opener);
        opener->Release();
        held.clear();
        dispatcher->FlushQueue();
        loom->KillThreads();
        app->Release();
        loom->Release();
        WordViewRevealTest::TearDown();
    }
    // The reveal posted to the text, taken from the queue (null: none posted); what else was
    // posted (the reflows' own work) goes too.
    TMessage* TakePosted() {
        TMessage* found = nullptr;
        for (TQueueElement* e = dispatcher->MainQueue()->Peek(); e && !found; e = e->next) {
            auto* element = reinterpret_cast<TMsgQueueElement*>(e);
            if (element->kind == kElementMessage && element->receiver == Text() &&
                element->message && element->message->MessageTag() == kMsgRevealAndSelect)
                found = element->message;
        }
        if (found) {
            found->AddRef();
            held.emplace_back(found);
        }
        dispatcher->FlushQueue();
        return found;
    }
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CMsgDispatcher* dispatcher = nullptr;
    COpenViewBehavior* opener = nullptr;
    std::vector<TempRef<TMessage>> held;
};

TEST_F(WordViewPendingRevealTest, ARevealWaitsForTheViewItAskedForAndSelectsOnceItIsThere) {
    EXPECT_EQ(Reveal(4, 7), 0);
    EXPECT_EQ(opener->opened, 1);
    TMessage* pending = TakePosted();
    ASSERT_NE(pending, nullptr);
    // Still no view: posted again, without asking for a second one.
    EXPECT_EQ(Text()->Message(pending), 0);
    EXPECT_EQ(opener->opened, 1);
    EXPECT_EQ(TakePosted(), pending);
    // The view is there now: the range is selected in it and nothing waits any more.
    CWordView* view = NewView(window);
    EXPECT_EQ(Text()->Message(pending), 0);
    EXPECT_EQ(TakePosted(), nullptr);
    ASSERT_NE(SelectionOfTarget(), nullptr);
    EXPECT_EQ(OnlyRecord(SelectionOfTarget()), std::make_pair(4, 7));
    view->Release();
}

// A text in a frame whose layout does not show the range yet (the page that will take it may
// come only after the change) waits for its frames first, without a window of its own; a wait
// in vain ends in that window, which then shows the range.
TEST_F(WordViewPendingRevealTest, ATextInAFrameWaitsForItsFramesBeforeOpeningAWindowOfItsOwn) {
    CObject* placeholder = nullptr;
    RClusterItem hostCluster(place->container, &placeholder, word_testing::kReflowHostClusterType,
                             1);
    auto* host = new word_testing::CReflowTestHost(placeholder);
    hostCluster.SetClusterHead(host, &placeholder);
    host->Release();
    TToken frame(host, nullptr);
    ASSERT_EQ(Text()->InstallInContainer(&frame), 0);
    opener->late = false;
    opener->window = window;
    opener->reflow = reflow;
    EXPECT_EQ(Reveal(4, 7), 0);
    EXPECT_EQ(opener->opened, 0) << "no window of the text's own while its frames may show it";
    int deliveries = 0;
    while (TMessage* pending = TakePosted()) {
        ASSERT_LT(++deliveries, 20000) << "posted for ever";
        EXPECT_EQ(Text()->Message(pending), 0);
    }
    EXPECT_GT(deliveries, 0);
    EXPECT_EQ(opener->opened, 1);
    ASSERT_NE(SelectionOfTarget(), nullptr);
    EXPECT_EQ(OnlyRecord(SelectionOfTarget()), std::make_pair(4, 7));
    if (opener->view) opener->view->Release();
    opener->view = nullptr;
}

// A long text whose frames place it a step at a time, the layout idle between the steps (a
// page asked for, then laid out): the reveal waits through all the steps, far more than a
// view's wait, without a window of the text's own; once the steps stop short of the range
// the wait ends (in the window of its own).
TEST_F(WordViewPendingRevealTest, ARevealWaitsWhileTheFramesStillPlaceMoreOfTheText) {
    std::u16string more;
    for (int i = 0; i < 60; ++i)
        more += u"\rline of the long text";
    place->Insert(place->Blocks()->TextLength(), more);
    CObject* placeholder = nullptr;
    RClusterItem hostCluster(place->container, &placeholder, word_testing::kReflowHostClusterType,
                             1);
    auto* host = new word_testing::CReflowTestHost(placeholder);
    hostCluster.SetClusterHead(host, &placeholder);
    host->Release();
    TToken frame(host, nullptr);
    ASSERT_EQ(Text()->InstallInContainer(&frame), 0);
    CTextReflow* share = nullptr;
    for (int32_t slot = 1; !share && slot <= Text()->Containers()->Count(); ++slot)
        share = Text()->SlotReflow(slot);
    ASSERT_NE(share, nullptr);
    // The frame grows a few lines at a time, as a chain that gains a page at a time.
    Fixed height = 30 << 16;
    auto layOut = [&] {
        host->extent = TPoint(200 << 16, height);
        share->SetContainerArea(&host->extent, true, true);
        share->ReflowNow(false);
        return Pos(share->LastTP());
    };
    const int32_t end = place->Blocks()->TextLength();
    const int32_t first = layOut();
    ASSERT_LT(first, end - 10);
    opener->late = false;
    opener->window = window;
    opener->reflow = reflow;
    EXPECT_EQ(Reveal(end - 5, end - 1), 0);
    EXPECT_EQ(opener->opened, 0);
    // The steps stop short of the range: the frames here have no views to show it in.
    const int32_t stop = end / 2;
    int deliveries = 0;
    int steps = 0;
    int32_t placed = first;
    while (TMessage* pending = TakePosted()) {
        ASSERT_LT(++deliveries, 20000) << "posted for ever";
        EXPECT_EQ(Text()->Message(pending), 0);
        if (deliveries % 8 == 0 && placed < stop) {
            height += 30 << 16;
            const int32_t now = layOut();
            ASSERT_GT(now, placed);
            placed = now;
            ++steps;
        }
        if (placed < stop) {
            ASSERT_EQ(opener->opened, 0) << "placed to " << placed;
        }
    }
    EXPECT_GT(steps, 5);
    EXPECT_GT(deliveries, 8 * steps) << "the steps outlast a view's wait";
    EXPECT_EQ(opener->opened, 1);
    if (opener->view) opener->view->Release();
    opener->view = nullptr;
}

TEST_F(WordViewPendingRevealTest, AViewThatNeverComesEndsTheWaiting) {
    EXPECT_EQ(Reveal(4, 7), 0);
    int deliveries = 0;
    while (TMessage* pending = TakePosted()) {
        ASSERT_LT(++deliveries, 1000) << "posted for ever";
        EXPECT_EQ(Text()->Message(pending), 0);
    }
    EXPECT_GT(deliveries, 0);
    EXPECT_EQ(opener->opened, 1);
    EXPECT_EQ(SelectionOfTarget(), nullptr);
}

// A click on a hyperlink in a word view of a window, as the pointer gives it: let go where it
// went down, the link is followed (the desktop launcher gets its address); Escape pressed
// before the button comes up calls the click off, and nothing is followed.
class WordViewLinkClickTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        place = new TStyledTextPlace;
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
        place->Insert(0, u"see https://example.org/x here");
        const TRect area{0, 0, 400 << 16, 100 << 16};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        CTextBlockList* blocks = place->Blocks();
        const TTextRange over{blocks->NewTPAt(4, 0), blocks->NewTPAt(25, 0), 0};
        ASSERT_NE(place->Text()->NewHyperlinkElement(over), 0u);
        blocks->FreeTP(over.start);
        blocks->FreeTP(over.end);
        host = std::make_unique<TTrackingWindow>(u"VorlanoWordLinkClick", 400, 100);
        const TRect frame{0, 0, 400 << 16, 100 << 16};
        view = new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0);
        host->window->AddSubView(view, nullptr, 0);
        selection = new CTextSelList(place->Text(), nullptr, nullptr, 0, nullptr, nullptr);
    }
    void TearDown() override {
        for (int i = 0; i < 500 && HostLaunch::PendingLaunches() > 0; ++i)
            usleep(20000);
        selection->Release();
        host.reset(); // the window lets go of the view
        view->Release();
        delete place;
        DispatchTest::TearDown();
        // Killed with the loom's threads, it goes after them.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
    // A point of the line inside the link's address.
    TPoint InTheLink() {
        for (int32_t x = 0; x < 400; ++x) {
            const TPoint at{x << 16, 5 << 16};
            TTextRange r{};
            if (place->Text()->HitTestRange(at, &r, view, kSelectNewChars, true) != 0) break;
            const int32_t p = place->Blocks()->PosOfTP(r.start);
            place->Blocks()->DisposeTP(&r.start);
            place->Blocks()->DisposeTP(&r.end);
            if (p == 10) return at;
        }
        ADD_FAILURE() << "no point in the link";
        return {};
    }
    // A press at the point, with the message that ends it waiting in the window's queue.
    void Press(const TPoint& at, uint32_t ending, WPARAM key) {
        const int32_t x = at.x >> 16, y = at.y >> 16;
        PostMessageW(host->hwnd, ending, key,
                     static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                                         (static_cast<uint32_t>(x) & 0xFFFF)));
        view->TrackTextClick(selection, at, Sorvex::kMouseButtonLeft, 1, nullptr);
        host->Drain();
    }

    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
    std::unique_ptr<TTrackingWindow> host;
    CWordView* view = nullptr;
    CTextSelList* selection = nullptr;
};

TEST_F(WordViewLinkClickTest, EscapeBeforeTheButtonComesUpFollowsNoLink) {
    const TPoint at = InTheLink();
    {
        TestChild::TFakeTool browser(HostLaunch::kOpenTool);
        ASSERT_FALSE(browser.Folder().empty());
        Press(at, kWMKeyDown, kVKEscape);
        // A launcher counts from its start until it is reaped, after it has written: once none
        // is left, a followed link would have left its file.
        for (int i = 0; i < 1000 && HostLaunch::PendingLaunches() > 0; ++i)
            usleep(20000);
        ASSERT_EQ(HostLaunch::PendingLaunches(), 0u);
        EXPECT_FALSE(std::filesystem::exists(browser.Output())) << "the click was called off";
    }
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    ASSERT_FALSE(browser.Folder().empty());
    Press(at, kWMLButtonUp, 0);
    EXPECT_EQ(browser.Argument(20000), "https://example.org/x") << "let go, the link is followed";
}

} // namespace
