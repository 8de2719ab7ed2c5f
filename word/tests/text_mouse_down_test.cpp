// A mouse-down in a text view as the selection decides it: the resize of a floating object by
// its handles, a click into the selection with and without a drag, a context click, the text's
// own click tracking and the set-data message a resize posts.
#include "core/kernel/message.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_click_view.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "word/testing/typing_place.h"

#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the resize arithmetic and the modifier lookup by direct calls, then drives a real text
// selection through TrackMouse with a scripted view in place of a window. A test sets the view's
// fields first, sends a click, and reads back the view's counters, the selected range and the
// messages that were recorded; the counters show which branch the selection took. Positions travel
// as 16.16 fixed-point coordinates, so P(3) is 3 << 16 and stands for text position 3 in a click.
// Make has to run before Click or Range, because it creates the selection and gives the view its
// reflow and text blocks.
constexpr Fixed P(int32_t points) {
    return points << 16;
}

TEST(FloatingFrameResizeTest, TheHandlesMoveTheirEdgesAndKeepEightPoints) {
    const TRect frame(P(10), P(20), P(110), P(70)); // 100 x 50
    // The same extent as the frame, so the proportional factors can be read off the table:
    // dragging the corner to x = 160 gives (160 - 10) / 100 = 1.5, and the height becomes 50 * 1.5
    // = 75, which puts the bottom at 95.
    const TPoint size(P(100), P(50));
    struct TCase {
        int32_t handle;
        TPoint point;
        bool proportional;
        TRect expected;
    };
    // In the row that ends in + 12, 8 / 100 rounds to 5243 in 16.16; 5243 * 100 is 524300, which
    // is 12 units more than P(8) = 524288. The height would shrink to 4 points by that factor and
    // is held at 8.
    const TCase cases[] = {
        // Towards the origin and beyond: never below 8 x 8.
        {kHandleCorner, TPoint(P(0), P(0)), false, TRect(P(10), P(20), P(18), P(28))},
        {kHandleCorner, TPoint(P(12), P(21)), false, TRect(P(10), P(20), P(18), P(28))},
        {kHandleCorner, TPoint(P(60), P(40)), false, TRect(P(10), P(20), P(60), P(40))},
        // The side edge moves the right edge only, the bottom edge the bottom only.
        {kHandleSide, TPoint(P(200), P(300)), false, TRect(P(10), P(20), P(200), P(70))},
        {kHandleSide, TPoint(P(-50), P(300)), false, TRect(P(10), P(20), P(18), P(70))},
        {kHandleBottom, TPoint(P(200), P(90)), false, TRect(P(10), P(20), P(110), P(90))},
        // Mostly horizontal: the width's factor (1.5) scales the height too.
        {kHandleCorner, TPoint(P(160), P(75)), true, TRect(P(10), P(20), P(160), P(95))},
        // Mostly vertical: the height's factor (0.5) scales the width.
        {kHandleCorner, TPoint(P(100), P(45)), true, TRect(P(10), P(20), P(60), P(45))},
        // Proportions keep the 8-point minimum as well (the width is 100 times the 16.16
        // quotient nearest 8 / 100).
        {kHandleCorner, TPoint(P(11), P(69)), true, TRect(P(10), P(20), P(18) + 12, P(28))},
        // The side edge keeps no proportions.
        {kHandleSide, TPoint(P(160), P(75)), true, TRect(P(10), P(20), P(160), P(70))},
    };
    for (const TCase& c : cases) {
        const TRect r = ResizedFloatingFrame(frame, c.handle, c.point, c.proportional, size);
        EXPECT_EQ(r, c.expected) << "handle " << c.handle << " to " << (c.point.x >> 16) << ","
                                 << (c.point.y >> 16) << " proportional " << c.proportional;
    }
}

TEST(FloatingFrameResizeTest, TheProgramsTableMakesShiftKeepTheProportions) {
    // Declared before the application is created, so the resources outlive its release at the end
    // of the test.
    TEnglishProgramResources english;
    auto* app = new CApplication;
    app->LoadModifications();
    uint32_t out[4] = {};
    // An assertion that stops the test, because out[0] means something only when the lookup found
    // an entry.
    ASSERT_EQ(app->LookupModifications(kModsFrameResize, 0x02, 1, out), 1);
    EXPECT_EQ(out[0], kModKeepProportions);
    EXPECT_EQ(app->LookupModifications(kModsFrameResize, 0, 1, out), 0);
    app->Release();
}

// A view whose answers a test scripts; it notes what the selection asked of it.
class TScriptedClickView final : public ITextClickView {
public:
    CView* ClickedView() override { return nullptr; }
    CObject* ClickReflow() override { return reflow; }
    uint16_t ClickViewOptions() override { return 0; }
    // Each call hands out a reference of its own, so a release by the caller leaves the test's
    // reference alone. Null is passed on as "no focus".
    IFocus* AcquireClickFocus() override {
        if (focus) focus->AddRef();
        return focus;
    }
    // The point is ignored: a test decides which handle is hit by setting the field, and the frame
    // is filled in whatever the handle is.
    int32_t ClickFrameHandle(const TPoint&, TRect* frame) override {
        *frame = floatingFrame;
        return handle;
    }
    // Derived from floatingFrame, so the size reported always agrees with the frame that
    // ClickFrameHandle gives.
    bool FloatingElementSize(CTextSelList*, TPoint* size) override {
        *size = TPoint(floatingFrame.right - floatingFrame.left,
                       floatingFrame.bottom - floatingFrame.top);
        return true;
    }
    // Succeeds at once with the scripted frame. A resize back to the start is therefore a
    // successful one with an equal frame, not a cancelled one.
    bool TrackFrameResize(IFocus*, int32_t, const TRect&, const TPoint&, TRect* result) override {
        ++resizes;
        *result = resizedTo;
        return true;
    }
    bool FloatingObjectAt(const TPoint&, TTextRange*) override { return false; }
    // Answers an empty range with a separate text point for each end. It needs blocks, which Make
    // sets.
    bool TextRangeAt(const TPoint& point, bool, TTextRange* range) override {
        // A point's x is the text position.
        const int32_t at = point.x >> 16;
        range->start = blocks->NewTPAt(at, 0);
        range->end = blocks->NewTPAt(at, 0);
        return true;
    }
    // The moved answer is what separates a plain click from a drag. The callback is tested before
    // the call because calling an empty std::function throws.
    TTextDragResult TrackTextDrag(CTextSelList*, IFocus*, TEventData*) override {
        ++drags;
        if (dragMoves && moveText) moveText();
        TTextDragResult r;
        r.moved = dragMoves;
        r.released = true;
        return r;
    }
    // Only counts, so the selection stays as it was and a following click in the same test still
    // meets the old range.
    void TrackTextClick(CTextSelList*, const TPoint&, uint32_t, uint8_t, TEventData*) override {
        ++textClicks;
    }
    void SetClickCursor(uint32_t cursor) override { cursors.push_back(cursor); }
    void ShowContextMenu(CTextSelList*, const TPoint&) override { ++contextMenus; }

    // The view owns none of these three pointers; the fixture or the test keeps the objects alive
    // for as long as a click can use them.
    CObject* reflow = nullptr;
    IFocus* focus = nullptr;
    CTextBlockList* blocks = nullptr;
    int32_t handle = 0;
    TRect floatingFrame;
    TRect resizedTo;
    bool dragMoves = false;
    std::function<void()> moveText;
    int resizes = 0, drags = 0, textClicks = 0, contextMenus = 0;
    std::vector<uint32_t> cursors;
};

std::vector<TValue> gSetData;

class TextMouseDownTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        gSetData.clear();
    }
    // The selection and the reflow go first because both were built on the text that typing
    // provides. Threads are ended and timed actions flushed before typing is deleted, and the base
    // fixture, whose members are used up to here, comes last. The null checks serve a test that
    // never called Make.
    void TearDown() override {
        if (selection) selection->Release();
        if (reflow) CObject::ZombieFree(reflow);
        loom->KillThreads();
        CTimedAction::FlushCache();
        delete typing;
        gSetData.clear();
        DispatchTest::TearDown();
    }
    // Equal positions make a caret, different ones a range. The characters go in first, since the
    // text points are made at positions inside them. Meant for one call per test: selection and
    // reflow are assigned without letting go of earlier ones.
    void Make(const std::u16string& chars, int32_t from, int32_t to) {
        typing->place.Insert(0, chars);
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &r, 0);
        auto* flow = new CTextReflow(text, 1, 1);
        text->AddReflow(flow);
        reflow = flow;
        // This hold is given back by ZombieFree in TearDown.
        reflow->ZombieHold();
        view.reflow = reflow;
        view.blocks = blocks;
    }
    // Click(3) sends x = 3 << 16, which TextRangeAt shifts back to 3. The result is TrackMouse's
    // own answer: 1 for a click that was taken, 0 for one that was not.
    int32_t Click(int32_t at, uint8_t clicks = 1, uint8_t flags = 0) {
        main->OpenGroup(true);
        const int32_t r =
            selection->TrackMouse(0, TPoint(P(at), 0), 0, clicks, &view, nullptr, flags);
        main->CloseGroup(true);
        return r;
    }
    // Records are counted from 1, and only the first is read. Text points are turned into
    // positions so that they can be compared with plain numbers.
    std::pair<int32_t, int32_t> Range() {
        const TTextSelection r = selection->RecordAt(1);
        return {blocks->PosOfTP(r.range.start), blocks->PosOfTP(r.range.end)};
    }

    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextSelList* selection = nullptr;
    CObject* reflow = nullptr;
    TScriptedClickView view;
};

TEST_F(TextMouseDownTest, WithoutAViewOrALiveReflowNothingIsTaken) {
    Make(u"hello world", 2, 2);
    // Called directly, because Click always passes the scripted view.
    EXPECT_EQ(selection->TrackMouse(0, TPoint(), 0, 1, nullptr, nullptr), 0);
    // Clears the view's pointer only; the fixture keeps its own, so TearDown still frees the
    // reflow.
    view.reflow = nullptr;
    EXPECT_EQ(Click(3), 0);
    EXPECT_EQ(view.textClicks, 0);
}

TEST_F(TextMouseDownTest, AClickInsideTheSelectionWithoutAMovePlacesTheCaret) {
    Make(u"hello world", 0, 5);
    EXPECT_EQ(Click(3), 1);
    // Drag tracking runs even for a plain click: the selection collapses to a caret at 3 only
    // after tracking reports that nothing moved.
    EXPECT_EQ(view.drags, 1);
    EXPECT_EQ(view.textClicks, 0);
    EXPECT_EQ(view.cursors, (std::vector<uint32_t>{0x15E1837}));
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(Range(), std::make_pair(3, 3));
    EXPECT_TRUE(text->TextFlags() & kTextFlagClickEndsTyping);
}

TEST_F(TextMouseDownTest, AClickInsideTheSelectionWithAMoveDragsTheText) {
    Make(u"hello world", 0, 5);
    // No moveText callback is set, so the drag reports a move while the characters and positions
    // stay unchanged.
    view.dragMoves = true;
    EXPECT_EQ(Click(3), 1);
    EXPECT_EQ(view.drags, 1);
    // The range stays selected: the drag decides where it goes.
    EXPECT_EQ(Range(), std::make_pair(0, 5));
}

TEST_F(TextMouseDownTest, AContextClickInsideKeepsTheSelectionAndOpensTheMenu) {
    Make(u"hello world", 0, 5);
    // The same place and click count as in the drag tests, so the flag alone keeps the drag from
    // starting.
    EXPECT_EQ(Click(3, 1, kClickContextBits), 1);
    EXPECT_EQ(view.drags, 0);
    EXPECT_EQ(view.textClicks, 0);
    EXPECT_EQ(view.contextMenus, 1);
    EXPECT_EQ(Range(), std::make_pair(0, 5));
}

TEST_F(TextMouseDownTest, AClickOutsideTheSelectionOrADoubleClickGoesToTheTextsTracking) {
    Make(u"hello world", 0, 5);
    EXPECT_EQ(Click(8), 1);
    EXPECT_EQ(view.textClicks, 1);
    EXPECT_EQ(view.drags, 0);
    // Position 3 is still inside 0 to 5, so here it is the click count of 2 that rules out a drag.
    EXPECT_EQ(Click(3, 2), 1);
    EXPECT_EQ(view.textClicks, 2);
    EXPECT_EQ(view.drags, 0);
    EXPECT_EQ(view.contextMenus, 0);
}

// What is kept of one recorded message. A field stays at its default when the message lacks the
// element or the value has another size.
struct TPostedSetData {
    uint32_t valueType = 0;
    TRect size;
    uintptr_t part = 0;
};
// At namespace scope because the recorder is a lambda without captures.
std::vector<TPostedSetData> gPosted;

TEST_F(TextMouseDownTest, AResizePostsTheNewSizeAndAResizeBackPostsNothing) {
    // The object character sits at position 2. The literal is split after it because a hex escape
    // takes every hex digit that follows, and c and d are hex digits.
    Make(u"ab\xFFFC"
         u"cd",
         2, 3);
    CCalculatedText* list = text->FloatingObjects(true);
    TTextElemRecord element;
    element.head.range.start = blocks->NewTPAt(2, 0);
    element.head.range.end = blocks->NewTPAt(3, 0);
    ASSERT_NE(list->CreateTextElem(&element), 0u);
    // Without an object at the selection the clicks below would never reach the resize.
    ASSERT_TRUE(selection->FloatingObjectAtCaret());
    gPosted.clear();
    dispatcher->Start();
    const TMessageRecorder before = app->SetRecorder([](int phase, TMessage* m, CObject*) {
        // Masking the low four bits lets the tags 0x7D010 to 0x7D01F through, and only in phase 1.
        if (phase != 1 || !m || (m->MessageTag() & ~0xFu) != 0x7D010) return;
        TempRef<TValue> value(m->LookupElement(0x7D017));
        TempRef<TValue> target(m->LookupElement(0x3B017));
        TPostedSetData posted;
        if (value) {
            posted.valueType = value->Type();
            // The payload is read as a rectangle only when its size matches exactly.
            if (value->size == sizeof(TRect))
                posted.size = *reinterpret_cast<const TRect*>(value->payload);
        }
        if (target) {
            const TValue* part = static_cast<TToken*>(target.Get())->PartCode();
            if (part) posted.part = part->payload;
        }
        // A message seen again with the same part and size is dropped, so the list counts distinct
        // resizes and not recorder calls.
        for (const TPostedSetData& p : gPosted)
            if (p.part == posted.part && p.size == posted.size) return;
        gPosted.push_back(posted);
    });
    // Without a focus no handle is asked for.
    view.handle = kHandleCorner;
    view.floatingFrame = TRect(P(10), P(10), P(60), P(40));
    view.resizedTo = view.floatingFrame;
    EXPECT_EQ(Click(2), 1);
    EXPECT_EQ(view.resizes, 0);
    TOffscreenFocus offscreen;
    view.focus = offscreen.focus;
    // The selection is a caret at 2 by now, just before the object, and the handle is tracked all
    // the same.
    EXPECT_EQ(Click(2), 1);
    EXPECT_EQ(view.resizes, 1);
    // Posted messages have to be delivered before the list is read, or its being empty would prove
    // nothing.
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(gPosted.empty()) << "a resize back to the same frame posts nothing";
    // The first click placed the caret; the object is selected again.
    selection->RemoveAllSelections();
    TTextSelection again;
    again.range.start = blocks->NewTPAt(2, 0);
    again.range.end = blocks->NewTPAt(3, 0);
    selection->AddSelection(again, true);
    // Only the extent is posted, with its origin at zero: 90 - 10 = 80 wide and 58 - 10 = 48 high.
    view.resizedTo = TRect(P(10), P(10), P(90), P(58));
    EXPECT_EQ(Click(2), 1);
    EXPECT_EQ(view.resizes, 2);
    EXPECT_TRUE(Settle());
    ASSERT_EQ(gPosted.size(), 1u);
    EXPECT_EQ(gPosted[0].valueType, kTypeSizeRect);
    EXPECT_EQ(gPosted[0].size, TRect(0, 0, P(80), P(48)));
    EXPECT_EQ(gPosted[0].part, kPartFloatingSize);
    EXPECT_EQ(Range(), std::make_pair(2, 3)) << "the resize keeps the selection";
    // The view is a fixture member and outlives the local offscreen focus, so it must not keep the
    // pointer.
    view.focus = nullptr;
    app->SetRecorder(before);
}

} // namespace
