/*
 * Exercises CSplitPanesContainer, from separator positions and drags to painting, measuring and
 * stored state. PanesOf builds a container with one CTestPane; the tests then add separators, call
 * the container directly or feed it posted mouse messages, and read the result from Edges, PaneAt
 * and what the test panes recorded. Axis 0 stands for columns and axis 1 for rows, and panes count
 * from 1. An edge lies at the far side of an 8-unit separator strip, so the last edge is the
 * container's size plus 8. Adding a separator changes the edges; a layout pass then gives the
 * panes their frames.
 */
#include "ui/panes/split_panes_container.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "host/messages/message_numbers.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/panes/split_pane_interfaces.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/tests/recording_focus.h"
#include "core/dictionaries/tagged_access.h"
#include "ui/panes/pane_separator.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A pane that splits into another of its kind and records whether it is active.
class CTestPane final : public CContainer, public Sorvex::ISplitPane {
public:
    CTestPane() { SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true); }
    // Answers for the split-pane interface itself and leaves other ids to CContainer. The returned
    // pointer carries a reference of its own, hence the AddRef, and the cast picks the ISplitPane
    // base, whose address can differ from that of the CContainer base.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_ISplitPane) {
            AddRef();
            return static_cast<Sorvex::ISplitPane*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    // Forwarding to CContainer keeps one reference count for the object, whichever base the caller
    // holds a pointer to.
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    // The arguments are ignored: a split yields a fresh, inactive CTestPane. The unchecked casts
    // from PaneAt to CTestPane in the tests rely on this.
    CView* SplitPane(int32_t, int32_t, CView*) override { return new CTestPane; }
    void AbsorbPane(int32_t, CView*) override { ++absorbed; }
    void SetPaneActive(bool on) override { active = on; }
    bool IsPaneActive() override { return active; }
    // A null view clears the pointer, which is how a test sees that this pane has lost the bar
    // view. The pane does not own the view.
    void SetPaneBarView(CView* view, int32_t) override { barView = view; }
    // Measured, the pane prefers 100 x 50 and needs 40 x 30.
    void DesiredSizeSelf(TLayoutPB* pb) override {
        // An axis of fixed kind keeps the size the caller put into desired. With x fixed at 300
        // and y free, an ordinary query leaves x at 300 and writes y = 50.
        const TPoint size = pb->minimumOnly ? TPoint(IntToFixed(40), IntToFixed(30))
                                            : TPoint(IntToFixed(100), IntToFixed(50));
        if (pb->kindX != kLayoutPBFixed) pb->desired.x = size.x;
        if (pb->kindY != kLayoutPBFixed) pb->desired.y = size.y;
    }
    bool active = false;
    int absorbed = 0;
    CView* barView = nullptr;
};

// Gives a laid-out container of one pane with a minimum of 60 both ways. The explicit minimum
// matters: without it the container takes 40 x 30 from its CTestPane, while the drag and split
// numbers in the tests are worked out for 60. The pane lives on in the container after the local
// reference ends.
TempRef<CSplitPanesContainer> PanesOf(int32_t width, int32_t height) {
    TempRef<CSplitPanesContainer> panes(CreateSplitPanesContainer(nullptr, nullptr, 7));
    panes->SetSizeDirect({IntToFixed(width), IntToFixed(height)});
    panes->SetMinimumPaneSize(60, 60);
    TempRef<CTestPane> first(new CTestPane);
    panes->AddSubView(first.Get(), nullptr, 0);
    panes->LayoutPanes();
    return panes;
}

// Turns the outcome of a call into a number: 0 if nothing is thrown, the code of a
// CErrorException, or -1 for another CException. As run is a plain function pointer, a lambda
// passed here cannot capture, so the container comes in as its argument.
int32_t StatusOf(void (*run)(CSplitPanesContainer*), CSplitPanesContainer* panes) {
    try {
        run(panes);
        return 0;
    } catch (CException* e) {
        const int32_t status = CObject::IsA(e, kCErrorExceptionClassTag)
                                   ? static_cast<CErrorException*>(e)->ErrorCode()
                                   : -1;
        // The exception is a counted object thrown by pointer, so the handler that ends it
        // releases it, after the code has been read.
        e->Release();
        return status;
    }
}

// Coordinates are fixed point with 65536 to the unit: a stored 19529728 reads as 298.
float Left(CView* v) {
    return static_cast<float>(v->Location().x / 65536.0);
}
float Width(CView* v) {
    return static_cast<float>(v->Size().x / 65536.0);
}

} // namespace

TEST(SplitPanes, SeparatorPlacesPanesAndResizeSharesInProportion) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    // A single pane 400 wide spans 0 to 408, because a span counts the strip of 8 behind its pane
    // even at the far end, where there is no separator.
    EXPECT_EQ(panes->Edges(0), (std::vector<float>{0, 408}));
    panes->AddSeparator(0, 1, 208);
    panes->LayoutPanes();
    ASSERT_EQ(panes->Columns(), 2);
    EXPECT_EQ(panes->Edges(0), (std::vector<float>{0, 208, 408}));
    // A pane's width is its span less the strip: 208 - 0 - 8 = 200 for the first, 408 - 208 - 8 =
    // 192 for the second.
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 1)), 200);
    EXPECT_FLOAT_EQ(Left(panes->PaneAt(1, 2)), 208);
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 2)), 192);
    panes->SetSizeDirect({IntToFixed(600), IntToFixed(300)});
    panes->LayoutPanes();
    // The extra 200 units go to both panes: the first grows from 200 to 298, and the second gets
    // what is left, 608 - 306 - 8 = 294.
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 1)), 298);
    EXPECT_FLOAT_EQ(Left(panes->PaneAt(1, 2)), 306);
    EXPECT_EQ(panes->Edges(0).back(), 608);
}

TEST(SplitPanes, HitOnTheSeparatorStrip) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 208);
    int32_t column = 0, row = 0;
    // The strip of the separator at 208 runs from 200 to 208, both ends included. It is reported
    // as 2, the number of the pane after it, and 0 means no separator on that axis. No layout pass
    // comes first, so the hit has to be found from the edges, not from the panes' frames.
    panes->HitSeparator(200, 10, &column, &row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
    panes->HitSeparator(199.99f, 10, &column, &row);
    EXPECT_EQ(column, 0);
    panes->HitSeparator(208, 10, &column, &row);
    EXPECT_EQ(column, 2);
    panes->HitSeparator(300, 10, &column, &row);
    EXPECT_EQ(column, 0);
}

TEST(SplitPanes, SeparatorDragStopsAtTheMinimumAndJoinsBelowTwoThirds) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 208);
    panes->LayoutPanes();
    // The pane before spans 208: dragging 150 back stops where it spans 60 (a pane of 52).
    panes->BeginSeparatorDrag(0, 2, 204);
    // Movement counts from the point of the press: 54 - 204 = -150 asks for an edge at 58, which
    // is held at the minimum of 60. Since 58 is not below 40, two thirds of that minimum, the
    // cursor does not change to the join one.
    EXPECT_EQ(panes->DragSeparatorTo(204 - 150), kCursorSplitColumns);
    EXPECT_FLOAT_EQ(panes->Edges(0)[1], 60);
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 1)), 52);
    // On below 40: the join cursor; back above it: the column cursor again.
    EXPECT_EQ(panes->DragSeparatorTo(204 - 148 - 25), kCursorJoinPanes);
    // The cursor follows the edge asked for, not the one held at 60: the previous step asked for
    // 208 - 173 = 35, this one asks for 208 - 153 = 55.
    EXPECT_EQ(panes->DragSeparatorTo(204 - 148 - 5), kCursorSplitColumns);
    panes->EndSeparatorDrag(false);
    EXPECT_EQ(panes->Columns(), 2);
    // Released with the join cursor: the separator goes.
    panes->BeginSeparatorDrag(0, 2, 56);
    // The edge now stands at 60, so a pull of 30 asks for 30, below 40. The join itself waits for
    // EndSeparatorDrag, after which the remaining pane takes the full 400.
    EXPECT_EQ(panes->DragSeparatorTo(56 - 30), kCursorJoinPanes);
    panes->EndSeparatorDrag(false);
    EXPECT_EQ(panes->Columns(), 1);
    EXPECT_EQ(panes->SubViewCount(), 1);
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 1)), 400);
}

TEST(SplitPanes, EscapeDuringASeparatorDragKeepsTheSeparator) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 208);
    panes->BeginSeparatorDrag(0, 2, 204);
    EXPECT_EQ(panes->DragSeparatorTo(20), kCursorJoinPanes);
    // True ends the drag as cancelled. The request was 208 - 184 = 24, which would join on
    // release; cancelling drops the join but not the movement, so the edge stays at 60 instead of
    // returning to 208.
    panes->EndSeparatorDrag(true);
    EXPECT_EQ(panes->Columns(), 2);
    EXPECT_FLOAT_EQ(panes->Edges(0)[1], 60);
}

TEST(SplitPanes, SplitBoxPositions) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    // Within 10 units of the first pane's start: nothing.
    EXPECT_FALSE(panes->SplitBoxPosition(0, 10, nullptr, nullptr));
    // Both outputs may be null when the caller just wants to know whether a split is possible.
    EXPECT_TRUE(panes->SplitBoxPosition(0, 10.5f, nullptr, nullptr));
    panes->AddSeparator(0, 1, 208);
    panes->AddSeparator(0, 2, 316);
    ASSERT_EQ(panes->Edges(0), (std::vector<float>{0, 208, 316, 408}));
    struct Case {
        float v;
        bool possible;
    };
    // The middle pane spans 316 - 208 = 108, less than two spans of 60, yet it can be split. Its
    // frame runs from 208 to 308, and the box must be more than 30 inside both ends: 238 and 278
    // fail, 238.5 and 277.5 pass. Each accepted position names pane 2 and gives the same place,
    // 248.
    for (const Case& c : {Case{238, false}, Case{238.5f, true}, Case{260, true}, Case{277.5f, true},
                          Case{278, false}}) {
        int32_t q = 0;
        float at = 0;
        EXPECT_EQ(panes->SplitBoxPosition(0, c.v, &q, &at), c.possible) << c.v;
        if (c.possible) {
            EXPECT_EQ(q, 2);
            EXPECT_FLOAT_EQ(at, 248);
        }
    }
}

TEST(SplitPanes, EscapeAfterAPossibleSplitStillSplits) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->BeginSplitBoxDrag(1);
    EXPECT_TRUE(panes->MoveSplitBox(150));
    // There is no cancel argument here: the last move decides. It found a place at 150, so a row
    // edge appears there.
    panes->EndSplitBoxDrag();
    EXPECT_EQ(panes->Rows(), 2);
    EXPECT_EQ(panes->SubViewCount(), 2);
    EXPECT_FLOAT_EQ(panes->Edges(1)[1], 150);
    // A drag that ends where no split is possible splits nothing.
    panes->BeginSplitBoxDrag(0);
    EXPECT_FALSE(panes->MoveSplitBox(5));
    panes->EndSplitBoxDrag();
    EXPECT_EQ(panes->Columns(), 1);
}

TEST(SplitPanes, DoubleClickBelowTheMinimumIsRefused) {
    TempRef<CSplitPanesContainer> panes = PanesOf(100, 300);
    // A double click halves the span. Half of 100 + 8 is 54, below 60, so the columns are refused
    // by an exception and stay at one; half of 300 + 8 is 154, so the same call on the rows
    // succeeds.
    EXPECT_EQ(StatusOf([](CSplitPanesContainer* p) { p->SplitBoxDoubleClick(0, 1); }, panes.Get()),
              kStatusPaneTooSmall);
    EXPECT_EQ(panes->Columns(), 1);
    EXPECT_EQ(StatusOf([](CSplitPanesContainer* p) { p->SplitBoxDoubleClick(1, 1); }, panes.Get()),
              0);
    EXPECT_EQ(panes->Rows(), 2);
}

TEST(SplitPanes, JoiningKeepsTheActivePane) {
    TempRef<CSplitPanesContainer> panes = PanesOf(600, 300);
    panes->AddSeparator(0, 1, 208);
    panes->AddSeparator(0, 2, 408);
    panes->LayoutPanes();
    // This pointer is borrowed and is used again after the join, which works because the active
    // pane is the one that survives.
    CView* third = panes->PaneAt(1, 3);
    panes->SetActivePane(third);
    EXPECT_TRUE(static_cast<CTestPane*>(third)->active);
    EXPECT_FALSE(static_cast<CTestPane*>(panes->PaneAt(1, 1))->active);
    // Separator 3 lies between panes 2 and 3. The active pane is kept whichever side it is on, so
    // the third pane moves up to column 2 and pane 2 goes.
    panes->JoinAtSeparator(0, 3);
    ASSERT_EQ(panes->Columns(), 2);
    EXPECT_EQ(panes->PaneAt(1, 2), third);
    EXPECT_EQ(panes->ActivePane(), third);
}

TEST(SplitPanes, PaneWithoutTheInterfaceIsRefused) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    TempRef<CContainer> plain(new CContainer);
    bool threw = false;
    try {
        // The check has to come before the view is taken in, as the count must still be 1 after
        // the throw. A null view is refused as well, with a status of its own.
        panes->AddSubView(plain.Get(), nullptr, 0);
    } catch (CException* e) {
        threw = true;
        e->Release();
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(panes->SubViewCount(), 1);
    EXPECT_EQ(
        StatusOf([](CSplitPanesContainer* p) { p->AddSubView(nullptr, nullptr, 0); }, panes.Get()),
        kStatusMissing);
}

TEST(SplitPanes, StateRoundTripRestoresFourPanes) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 102);
    panes->AddSeparator(1, 1, 154);
    panes->LayoutPanes();
    ASSERT_EQ(panes->SubViewCount(), 4);
    const TScrlPaneState state = panes->SaveState();
    EXPECT_EQ(state.Bytes().size(), 40u);
    const TScrlPaneState read =
        TScrlPaneState::FromStored(state.Bytes().data(), state.Bytes().size());
    // A separator is read back as a fraction of the whole span, strip included: 102 / 408 = 0.25
    // and 154 / 308 = 0.5. The tolerance allows for the rounding of the stored value.
    EXPECT_NEAR(read.SeparatorFraction(0, 1), 102.0 / 408, 1.0 / 16384);
    EXPECT_NEAR(read.SeparatorFraction(1, 1), 154.0 / 308, 1.0 / 16384);
    EXPECT_EQ(read.GetZoom(1, 1), kPaneZoomOne);

    TempRef<CSplitPanesContainer> again = PanesOf(800, 600);
    // The container starts with one pane and makes the other three itself. The fractions scale to
    // its own size: 0.25 x 808 = 202 and 0.5 x 608 = 304.
    again->RestoreState(read);
    EXPECT_EQ(again->SubViewCount(), 4);
    EXPECT_EQ(again->Columns(), 2);
    EXPECT_EQ(again->Rows(), 2);
    EXPECT_NEAR(again->Edges(0)[1], 102.0 / 408 * 808, 1.0);
    EXPECT_NEAR(again->Edges(1)[1], 154.0 / 308 * 608, 1.0);
}

namespace {

// A container of 400 x 300 with a column separator at 208, at the origin of a headless host
// window, so that the mouse drives it through the tracker.
class SplitPanesMouseTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        host = std::make_unique<TTrackingWindow>(u"VorlanoSplitPanesTest", 400, 300);
        panes = PanesOf(400, 300);
        panes->AddSeparator(0, 1, 208);
        panes->LayoutPanes();
        host->window->AddSubView(panes.Get(), nullptr, 0);
    }
    // The host window goes before the fixture drops its own reference to the panes. The
    // multi-click state belongs to the class, not to an object, so without the reset a press in
    // one test could count towards a double click in the next.
    void TearDown() override {
        host.reset();
        panes = TempRef<CSplitPanesContainer>();
        CMouseTracker::ResetMultiClick();
        LoomTest::TearDown();
    }
    // Packs the point as mouse messages carry it, y in the high word and x in the low one: (150,
    // 40) becomes 0x00280096. The mask keeps a negative x from spilling into y.
    void Post(uint32_t message, int32_t x, int32_t y, WPARAM w = 0) {
        PostMessageW(host->hwnd, message, w,
                     static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                                         (static_cast<uint32_t>(x) & 0xFFFF)));
    }
    // A press at (x, 40) dragged to `to` and released there, or cancelled with Escape; the
    // queue holds only this drag's messages, and the button is down again.
    int32_t Drag(int32_t x, int32_t to, bool escape = false) {
        // The move and the release are queued before the press, because the tracking runs inside
        // HandleMouseDown and takes them from the queue; posted after it they would come too late.
        // Draining first keeps leftovers of an earlier drag out.
        host->Drain();
        NoteHostKeyInput(kVKLButton, true, false);
        Post(kWMMouseMove, to, 40);
        if (escape)
            PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, 0);
        else
            Post(kWMLButtonUp, to, 40);
        return Press(x, 40);
    }
    // Returns what the container answers: 1 when it took the press, 0 when it left it to others. A
    // drag or a join has finished by the time this returns.
    int32_t Press(int32_t x, int32_t y, uint8_t clicks = 1, int32_t button = kTrackLeftButton) {
        return panes->HandleMouseDown(button, TPoint{IntToFixed(x), IntToFixed(y)}, 0, clicks, 0, 0,
                                      nullptr, nullptr);
    }

    std::unique_ptr<TTrackingWindow> host;
    TempRef<CSplitPanesContainer> panes;
};

} // namespace

TEST_F(SplitPanesMouseTest, DraggingASeparatorMovesItAndReleasingFarEnoughJoins) {
    // The pointer moves by 150 - 204 = -54, taking the edge from 208 to 154. The strip is then 146
    // to 154, which is why the next drag presses at 150.
    EXPECT_EQ(Drag(204, 150), 1);
    EXPECT_EQ(panes->Edges(0), (std::vector<float>{0, 154, 408}));
    // Pulled to 30 the pane before would span 34, below two thirds of 60: released, it goes.
    EXPECT_EQ(Drag(150, 30), 1);
    EXPECT_EQ(panes->Columns(), 1);
    EXPECT_EQ(panes->SubViewCount(), 1);
}

TEST_F(SplitPanesMouseTest, EscapeKeepsTheSeparatorWhereItWasDragged) {
    // The move asks for an edge at 208 - 184 = 24, far enough to join, but Escape leaves the
    // separator at the minimum of 60.
    EXPECT_EQ(Drag(204, 20, true), 1);
    EXPECT_EQ(panes->Columns(), 2);
    EXPECT_FLOAT_EQ(panes->Edges(0)[1], 60);
}

TEST_F(SplitPanesMouseTest, DoubleClickJoinsAndOtherClicksAreNotTaken) {
    EXPECT_EQ(Press(100, 40), 0);                       // inside a pane
    EXPECT_EQ(Press(204, 40, 1, kTrackRightButton), 0); // not the left button
    EXPECT_EQ(panes->Columns(), 2);
    CView* second = panes->PaneAt(1, 2);
    // Making the second pane active shows that the join keeps the active pane rather than the
    // first one.
    panes->SetActivePane(second);
    EXPECT_EQ(Press(204, 40, 2), 1);
    EXPECT_EQ(panes->Columns(), 1);
    EXPECT_EQ(panes->PaneAt(1, 1), second);
}

TEST_F(SplitPanesMouseTest, HitTestsOnASeparatorStopAtTheContainerWithItsCursor) {
    // The row strip is now 142 to 150 and the column strip 200 to 208, so (204, 146) lies on both;
    // the row separator's cursor wins there.
    panes->AddSeparator(1, 1, 150);
    panes->LayoutPanes();
    struct Case {
        int32_t x, y;
        bool onSeparator;
        uint32_t cursor;
    } const cases[] = {
        {204, 40, true, kCursorSplitColumns},
        {100, 146, true, kCursorSplitRows},
        {204, 146, true, kCursorSplitRows},
        {100, 40, false, 0},
    };
    for (const Case& k : cases) {
        TValue cursor;
        TViewHitTest test;
        test.point = TPoint{IntToFixed(k.x), IntToFixed(k.y)};
        test.message = kHitTestEveryView;
        test.result = &cursor;
        bool hit = false, goOn = true;
        EXPECT_TRUE(panes->DoHitTest(&test, &hit, &goOn)) << k.x << "," << k.y;
        // On a separator the search ends at the container, so the panes are not asked; elsewhere
        // it goes on to them. The return value is true either way and does not tell the two apart.
        EXPECT_EQ(goOn, !k.onSeparator) << k.x << "," << k.y;
        if (k.onSeparator) {
            EXPECT_EQ(static_cast<uint32_t>(cursor.GetInt32()), k.cursor) << k.x << "," << k.y;
        }
        TViewHitTest down;
        down.point = test.point;
        down.message = kHitTestMouseDown;
        // Both flags are outputs, so they are reset; otherwise the answer to the cursor query
        // could pass for this one. A mouse-down test counts as a hit on a separator but not over a
        // pane.
        hit = false;
        goOn = true;
        panes->DoHitTest(&down, &hit, &goOn);
        EXPECT_EQ(hit, k.onSeparator) << k.x << "," << k.y;
    }
}

namespace {

// Keeps each drawn line with its style attributes, and each filled rectangle, in units.
class TSeparatorFocus final : public TRecordingFocus {
public:
    TSeparatorFocus() : TRecordingFocus(TRect(0, 0, IntToFixed(400), IntToFixed(300))) {}
    // Tries the shape as a line first, then as a rectangle, and ignores other shapes. Rectangles
    // get style 0, so comparing them does not depend on their style.
    int32_t DrawShape(RShape shape) override {
        TLine l;
        TRect r;
        if (shape.GetLine(&l))
            lines.push_back({Units(l.x0), Units(l.y0), Units(l.x1), Units(l.y1),
                             static_cast<int32_t>(shape.GetStyle().Attributes())});
        else if (shape.GetRectangle(&r))
            strips.push_back({Units(r.left), Units(r.top), Units(r.right), Units(r.bottom), 0});
        return 0;
    }
    // Division drops any fraction towards zero, so the expected lists can hold whole numbers.
    static int32_t Units(Fixed v) { return static_cast<int32_t>(v / 65536); }
    struct TDrawn {
        int32_t x0, y0, x1, y1, style;
        bool operator==(const TDrawn&) const = default;
    };
    std::vector<TDrawn> lines, strips;
};

} // namespace

TEST(SplitPanes, SeparatorsAreDrawnBeforeThePanesBrokenWhereTheyCross) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    EXPECT_TRUE(panes->StateA() & CView::kStateDrawsBefore);
    {
        TSeparatorFocus one;
        panes->Draw(&one, CView::kPassBefore);
        EXPECT_TRUE(one.lines.empty() && one.strips.empty()); // one pane draws nothing
    }
    panes->AddSeparator(0, 1, 208);
    panes->AddSeparator(1, 1, 150);
    panes->LayoutPanes();
    TSeparatorFocus after;
    // The separators belong to the before pass; drawing them in the after pass too would paint
    // them twice.
    panes->Draw(&after, CView::kPassAfter);
    EXPECT_TRUE(after.lines.empty() && after.strips.empty());
    TSeparatorFocus focus;
    panes->Draw(&focus, CView::kPassBefore);
    using D = TSeparatorFocus::TDrawn;
    // The vectors compare in drawing order: the row separator comes first, then the column
    // separator. The strips run unbroken through the crossing while the lines stop at it. The row
    // lines reach one unit into the column strip, to 201 and from 207, whereas the column lines
    // end exactly at 142 and 150.
    EXPECT_EQ(focus.strips, (std::vector<D>{{0, 142, 400, 150, 0}, {200, 0, 208, 300, 0}}));
    EXPECT_EQ(focus.lines, (std::vector<D>{
                               // The row separator, broken at the column separator.
                               {0, 142, 201, 142, 4},
                               {0, 150, 201, 150, 8},
                               {207, 142, 400, 142, 4},
                               {207, 150, 400, 150, 8},
                               // The column separator, broken at the row separator.
                               {200, 0, 200, 142, 8},
                               {208, 0, 208, 142, 4},
                               {200, 150, 200, 300, 8},
                               {208, 150, 208, 300, 4},
                           }));
}

namespace {

// The cast is unchecked; it holds because the first pane and those made by SplitPane are CTestPane
// objects. Row comes before column, as in PaneAt.
CTestPane* TestPane(CSplitPanesContainer* panes, int32_t row, int32_t column) {
    return static_cast<CTestPane*>(panes->PaneAt(row, column));
}

// Hides the platform's split box for a scope: boxes made meanwhile have none.
class TNoPlatformSplitBox {
public:
    // Keeps the registered function and a copy of its parameters, then registers null under the
    // same tag. The copy has to be taken first, as the destructor rebuilds the entry from it. An
    // index of 0 or less means nothing was found, and no parameters are kept.
    TNoPlatformSplitBox() {
        index = gConstructorList->FindConstructor(kPaneSeparatorImplTag, &fn);
        if (index > 0) parameters = *gConstructorList->Parameters(index);
        gConstructorList->RegisterConstructor(kPaneSeparatorImplTag, nullptr);
    }
    // Registering again may give another index, so the parameters are added at the one returned
    // here, not at the saved one.
    ~TNoPlatformSplitBox() {
        const int32_t at = gConstructorList->RegisterConstructor(kPaneSeparatorImplTag, fn);
        for (const TParameterRecord& p : parameters)
            gConstructorList->AddParameter(at, p.paramTag, p.typeId, p.paramFlags, p.size,
                                           p.defaultValue);
    }
    // A copy would restore the registration a second time and add the parameters twice.
    TNoPlatformSplitBox(const TNoPlatformSplitBox&) = delete;
    TNoPlatformSplitBox& operator=(const TNoPlatformSplitBox&) = delete;

private:
    TGenericFunction fn = nullptr;
    int32_t index = 0;
    std::vector<TParameterRecord> parameters;
};

} // namespace

TEST_F(SplitPanesMouseTest, DraggingTheSplitBoxSplitsWhereItIsLetGo) {
    // The box sits in the second pane (208..400); its own point 0, 0 is at x = 380.
    TempRef<CPaneSeperator> splitBox(new CPaneSeperator(nullptr, panes->PaneAt(1, 2), 0));
    splitBox->SetLocation({IntToFixed(172), IntToFixed(20)});
    splitBox->SetSizeDirect({IntToFixed(16), IntToFixed(16)});
    EXPECT_TRUE(splitBox->Connected());
    for (bool escape : {false, true}) {
        host->Drain();
        NoteHostKeyInput(kVKLButton, true, false);
        Post(kWMMouseMove, 300, 40);
        if (escape)
            PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, 0);
        else
            Post(kWMLButtonUp, 300, 40);
        const TPoint at(0, 0);
        // The whole drag runs inside this call, which is why its messages are queued above. The
        // point is in the box's own coordinates: 0, 0 here is 208 + 172 = 380 in the container.
        panes->TrackSplitBox(splitBox.Get(), 0, kTrackLeftButton, &at, 0, 0, 1);
        if (!escape) {
            // Over 208..400 with a minimum of 60, 300 is a place to split: it is split there.
            EXPECT_EQ(panes->Edges(0), (std::vector<float>{0, 208, 300, 408}));
            // Back to two columns, so that the round with Escape starts from the same layout.
            panes->RemoveSeparator(0, 2, 3);
            panes->LayoutPanes();
        } else {
            // Escape after a possible split still splits.
            EXPECT_EQ(panes->Columns(), 3) << "escape";
        }
        // A negative position means no split feedback is showing; both ways of ending the drag
        // have to clear it.
        EXPECT_LT(panes->SplitFeedbackPosition(), 0.0f);
    }
}

TEST_F(SplitPanesMouseTest, ADoubleClickOnTheSplitBoxHalvesItsPane) {
    // With the platform's box the press goes through it; without one the view takes it itself.
    for (bool platform : {true, false}) {
        SCOPED_TRACE(platform);
        std::unique_ptr<TNoPlatformSplitBox> hidden;
        // Declared before the box and filled before the box is made: the box is created without
        // the platform's implementation, and it is destroyed before the registration comes back.
        if (!platform) hidden = std::make_unique<TNoPlatformSplitBox>();
        TempRef<CPaneSeperator> splitBox(new CPaneSeperator(nullptr, panes->PaneAt(1, 1), 1));
        EXPECT_TRUE(splitBox->Connected());
        EXPECT_EQ(splitBox->Implementation() != nullptr, platform);
        // The third argument after the point's zero is the click count, 2. Half of the span 300 +
        // 8 puts the new edge at 154.
        EXPECT_EQ(
            splitBox->DispatchMouseDown(kTrackLeftButton, TPoint(), 0, 2, 0, 0, nullptr, nullptr),
            1);
        EXPECT_EQ(panes->Rows(), 2);
        EXPECT_FLOAT_EQ(panes->Edges(1)[1], 154);
        // Taken out of the panes, the box lets them go.
        CView* pane = splitBox->SuperView();
        // The constructor has already put the box into the pane, so it is taken out through its
        // super view. The separator is removed as well, because the second round needs a single
        // row again.
        pane->RemoveSubView(splitBox.Get(), 0);
        EXPECT_FALSE(splitBox->Connected());
        panes->RemoveSeparator(1, 1, 2);
        panes->LayoutPanes();
        ASSERT_EQ(panes->Rows(), 1);
    }
}

TEST(SplitPanes, TheBarViewGoesToTheBottomPaneOfTheWidestColumn) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    TempRef<CView> zoom(new CView);
    panes->SetBarView(zoom.Get(), 0);
    panes->LayoutPanes();
    EXPECT_EQ(TestPane(panes.Get(), 1, 1)->barView, zoom.Get());
    panes->AddSeparator(0, 1, 120); // columns 0..112 and 120..400
    panes->AddSeparator(1, 1, 150);
    panes->LayoutPanes();
    // The columns are 112 and 280 wide, so the second is the widest and its bottom pane is row 2,
    // column 2. The layout pass moves the view there and gives the earlier holder a null.
    EXPECT_EQ(panes->BarHolder(0), panes->PaneAt(2, 2));
    EXPECT_EQ(TestPane(panes.Get(), 2, 2)->barView, zoom.Get());
    EXPECT_EQ(TestPane(panes.Get(), 1, 1)->barView, nullptr);
    // Forgotten, the holder is told.
    panes->SetBarView(nullptr, 0);
    EXPECT_EQ(TestPane(panes.Get(), 2, 2)->barView, nullptr);
    EXPECT_EQ(panes->BarHolder(0), nullptr);
}

TEST(SplitPanes, MeasuredThePanesSitSideBySideWithTheirSeparators) {
    TempRef<CSplitPanesContainer> panes(CreateSplitPanesContainer(nullptr, nullptr, 7));
    panes->SetSizeDirect({IntToFixed(400), IntToFixed(300)});
    TempRef<CTestPane> first(new CTestPane);
    panes->AddSubView(first.Get(), nullptr, 0);
    // The minimum is learnt from the last pane.
    EXPECT_EQ(panes->MinimumPaneSize(0), 40);
    EXPECT_EQ(panes->MinimumPaneSize(1), 30);
    panes->LayoutPanes();
    panes->AddSeparator(0, 1, 200);
    panes->AddSeparator(1, 1, 150);
    TLayoutPB pb;
    pb.query = 1;
    pb.kindX = pb.kindY = kLayoutPBFree;
    panes->DesiredSizeSelf(&pb);
    // Free on both axes, the panes' wishes add up with one strip between them: 100 + 8 + 100 = 208
    // and 50 + 8 + 50 = 108.
    EXPECT_EQ(pb.desired, TPoint(IntToFixed(208), IntToFixed(108)));
    pb = TLayoutPB();
    pb.query = 1;
    pb.minimumOnly = 1;
    panes->DesiredSizeSelf(&pb);
    // The minimum is that of a single pane, not a sum over the columns and rows.
    EXPECT_EQ(pb.desired, TPoint(IntToFixed(40), IntToFixed(30)));
}

TEST(SplitPanes, ALayoutPassSharesTheNewSizeAmongThePanes) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 208);
    panes->LayoutPanes();
    TLayoutPB pb;
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = {IntToFixed(600), IntToFixed(300)};
    // With fixed kinds, desired is the size given, not a question. The call places the panes
    // itself, without LayoutPanes: 298 + 8 + 294 = 600.
    panes->DesiredSizeSelf(&pb);
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 1)), 298);
    EXPECT_FLOAT_EQ(Left(panes->PaneAt(1, 2)), 306);
    EXPECT_FLOAT_EQ(Width(panes->PaneAt(1, 2)), 294);
}

TEST(SplitPanes, TheWindowStateKeepsTheLayoutAndTheZoom) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    panes->AddSeparator(0, 1, 208);
    panes->AddSeparator(1, 1, 154);
    panes->LayoutPanes();
    TTaggedMallocAccess access(0);
    // A zoom stored before stays.
    TScrlPaneState before(0, 0);
    before.SetZoom(0x18000);
    access.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, before.Bytes().data(),
                        before.DataSize());
    TPersStatePB pb;
    pb.access = &access;
    // Saving replaces the separators in the stored record but has to read it first, since its zoom
    // is carried over.
    panes->FlattenExtra(kFlattenSavePersState, &pb);
    int32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(
        access.FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(size, 40); // 12 + 6 x 2 + 4 x 4
    const TScrlPaneState saved = TScrlPaneState::FromStored(bytes, static_cast<size_t>(size));
    // The record counts separators, not panes: 1 here stands for the two columns that the
    // container reports as 2.
    EXPECT_EQ(saved.Columns(), 1);
    EXPECT_EQ(saved.Rows(), 1);
    EXPECT_EQ(saved.GetZoom(1, 1), 0x18000);

    TempRef<CSplitPanesContainer> reopened = PanesOf(400, 300);
    // The same access serves for saving and restoring, so this container reads what the first one
    // wrote. Being of the same size, it gets the same edges back.
    reopened->FlattenExtra(kFlattenRestorePersState, &pb);
    reopened->LayoutPanes();
    EXPECT_EQ(reopened->SubViewCount(), 4);
    EXPECT_EQ(reopened->Edges(0), (std::vector<float>{0, 208, 408}));
    EXPECT_EQ(reopened->Edges(1), (std::vector<float>{0, 154, 308}));

    // A record that does not make one leaves the panes alone.
    const uint8_t corrupt[6] = {0, 0, 0xFF, 0, 0, 0};
    // These 6 bytes are shorter than the 12 that a record begins with. The restore must neither
    // throw nor split, so the container keeps its one pane.
    access.SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, corrupt, sizeof corrupt);
    TempRef<CSplitPanesContainer> third = PanesOf(400, 300);
    third->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(third->SubViewCount(), 1);
}

TEST(SplitPanes, TheActivePaneAnswersForTheScrollAndZoomController) {
    TempRef<CSplitPanesContainer> panes = PanesOf(400, 300);
    // AcquireInterface hands out a counted pointer, and the TempRef takes over that reference.
    TempRef<ISorvexScrollZoomController> controller(static_cast<ISorvexScrollZoomController*>(
        panes->AcquireInterface(IID_ISorvexScrollZoomController)));
    ASSERT_TRUE(controller);
    // The test pane has no controller of its own.
    EXPECT_EQ(controller->AcquireControllerInterface(IID_IVLUnknown), nullptr);
    // Both questions are passed to the active pane; where it offers no controller the answer is
    // null rather than an exception.
    EXPECT_EQ(controller->AcquireContentInterface(IID_IVLUnknown), nullptr);
    TempRef<Sorvex::ISplitPanesContainer> container(static_cast<Sorvex::ISplitPanesContainer*>(
        panes->AcquireInterface(Sorvex::IID_ISplitPanesContainer)));
    ASSERT_TRUE(container);
    panes->AddSeparator(0, 1, 208);
    // Set through the interface, the active pane shows up in the container's own ActivePane, since
    // both pointers lead to one object.
    container->SetActivePane(panes->PaneAt(1, 2));
    EXPECT_EQ(panes->ActivePane(), panes->PaneAt(1, 2));
    EXPECT_TRUE(panes->HasFeature(0x710B7));
}
