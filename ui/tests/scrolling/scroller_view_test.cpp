/*
 * Exercises the scroller view without a real screen: scrolling and clamping, the states sent to
 * connected bars, the events interface, scroll commands, measuring and layout, cloning, hit tests
 * and drawing. Most tests build a view with ScrollerOver, give it an extent directly or through a
 * content view, move it and read back positions, content location or recorded calls. Small test
 * doubles stand in for the bar and the content, so that what the scroller passes to them can be
 * compared. The scroll targeteers are shared between tests, so a test that sets one clears it
 * again before it ends.
 */
#include "ui/scrolling/scroller_view.h"
#include "ui/scrolling/scroll_targeteer.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/layout/layout_interfaces.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/semaphore.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Sorvex::TInterfaceList;
using Sorvex::XBase;

namespace {

// A bar that records the states it is sent.
class XScrollerTestBar final : public XBase<TInterfaceList<ISorvexScrollbar>> {
public:
    bool IsZombie() override { return false; }
    void SetScrollTarget(IVLUnknown*) override {}
    int32_t Direction() override { return 0; }
    // Keeps each call in order, so states.back() is the latest state sent and an empty list means
    // the bar was never told anything.
    void SetState(int32_t t, int32_t v, int32_t p, uint32_t mask) override {
        states.push_back({t, v, p, mask});
    }
    void GetState(int32_t*, int32_t*, int32_t*) override {}
    void SetOption(int32_t) override {}
    int32_t Option() override { return 0; }
    struct TState {
        int32_t total, visible, position;
        uint32_t mask;
        // Compares the four members, so a test can check a whole state at once, including the
        // values that a partial update leaves at 0.
        bool operator==(const TState&) const = default;
    };
    std::vector<TState> states;
};

// A scroller of the given size in units over a content of the given extent.
TempRef<CScrollerView> ScrollerOver(int32_t width, int32_t height, float extentX, float extentY,
                                    uint16_t flags = 0) {
    // Sizes are 16.16 fixed point in the frame but plain floats in the extent. Tests that add a
    // content pass an extent of 0, since the content's size then replaces it.
    const TRect frame(0, 0, IntToFixed(width), IntToFixed(height));
    TempRef<CScrollerView> scroller(new CScrollerView(nullptr, nullptr, &frame, 0, 0, flags));
    scroller->SetDataExtent(extentX, extentY);
    return scroller;
}

using ScrollerViewRegistered = KernelTest;

// Wraps the acquired reference so that it is released with the TempRef. A test that takes the raw
// pointer from AcquireEvents must release it itself.
TempRef<ISorvexScrollEvents> EventsOf(CScrollerView* scroller) {
    return TempRef<ISorvexScrollEvents>(scroller->AcquireEvents());
}

} // namespace

TEST(ScrollerView, PositionsAreClampedToTheExtent) {
    struct Case {
        float extent;
        int32_t view, asked, reached;
    };
    // The furthest position is the extent less the view, rounded up, so that a fraction of a unit
    // at the end can still be reached: 1000.4 - 300 gives 701, while 1000.0 - 300 gives 700. A
    // content smaller than its view stays at 0, as does any negative request.
    const Case cases[] = {
        {100.0f, 300, 50, 0},     {100.0f, 300, -20, 0},    {1000.4f, 300, 5000, 701},
        {1000.4f, 300, 700, 700}, {1000.0f, 300, 701, 700}, {1000.0f, 300, -1, 0},
    };
    for (const Case& c : cases) {
        TempRef<CScrollerView> scroller = ScrollerOver(c.view, c.view, c.extent, c.extent);
        scroller->ScrollTo(1, c.asked);
        EXPECT_EQ(scroller->Position(1), c.reached) << c.extent << " " << c.asked;
    }
}

TEST(ScrollerView, BarsGetTruncatedTotalAndVisible) {
    TempRef<CScrollerView> scroller = ScrollerOver(300, 300, 0, 0);
    // The raw pointer is the test's own reference, held until the Release at the end so that the
    // recorded states can be read throughout.
    XScrollerTestBar* bar = new XScrollerTestBar;
    scroller->ConnectScrollbar(bar, 1);
    scroller->SetDataExtent(1000.4f, 1000.4f);
    ASSERT_FALSE(bar->states.empty());
    // The bar's total is cut to 1000, although the scroller itself reckons with 1000.4. The
    // position of 701 reached next is therefore one more than the bar's own 1000 - 300.
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{1000, 300, 0, 3}));
    EXPECT_TRUE(scroller->ScrollTo(1, 2000));
    // A plain scroll sends the position alone: the mask names it, and the total and visible size
    // are left at 0, not to be taken as real sizes.
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{0, 0, 701, kScrollBarPosition}));
    // A smaller extent pulls the position back and tells the bar.
    scroller->SetDataExtent(1000.4f, 500.0f);
    EXPECT_EQ(scroller->Position(1), 200);
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{500, 300, 200, 3}));
    bar->Release();
}

TEST(ScrollerView, LineStepAndPageScrolls) {
    // The view is wide and very low on purpose: the two axes give the normal page step and its
    // lower limit.
    TempRef<CScrollerView> scroller = ScrollerOver(400, 20, 5000, 5000);
    TempRef<ISorvexScrollEvents> events = EventsOf(scroller.Get());
    scroller->ScrollTo(0, 5);
    // A line is 12 units; going back from 5 would give -7, which is clamped to 0.
    events->ScrollLine(nullptr, 0, false, 0);
    EXPECT_EQ(scroller->Position(0), 0);
    scroller->ScrollTo(0, 100);
    // The third argument is a step code: 0 goes one line back (100 to 88) and 3 one line forward
    // (88 to 100).
    EXPECT_TRUE(events->StepScroll(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(scroller->Position(0), 88);
    events->StepScroll(nullptr, 0, 3, 0, 0);
    EXPECT_EQ(scroller->Position(0), 100);
    // A page is the visible size less one line, but at least a line. The height of 20 would leave
    // 8, so the step is 12; the width of 400 gives 388, taking 100 to 488.
    events->ScrollPage(nullptr, 1, true, 0);
    EXPECT_EQ(scroller->Position(1), 12);
    events->ScrollPage(nullptr, 0, true, 0);
    EXPECT_EQ(scroller->Position(0), 488);
    // Three lines of 12 units on top of the 12 already scrolled make 48.
    events->ScrollLines(nullptr, 1, 3, 0);
    EXPECT_EQ(scroller->Position(1), 48);
    events->ScrollBy(nullptr, 1, -1000);
    EXPECT_EQ(scroller->Position(1), 0);
    // An axis that is neither 0 nor 1 does nothing.
    EXPECT_FALSE(events->ScrollBy(nullptr, 2, 10));
}

TEST(ScrollerView, AxisTurnedOffDoesNotScroll) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000, kScrollerNoHorizontal);
    EXPECT_FALSE(scroller->ScrollTo(0, 50));
    EXPECT_TRUE(scroller->ScrollTo(1, 50));
    EXPECT_EQ(scroller->ScrollAxes(), kScrollAxisBitV | kScrollAxesShared);
    EXPECT_EQ(scroller->AcquireAxisInterface(0, IID_ISorvexScrollEvents), nullptr);
    // Asking for either axis succeeds as long as one of them scrolls, whereas asking for the
    // disabled axis itself gives null.
    TempRef<IVLUnknown> either(
        scroller->AcquireAxisInterface(kScrollAxisEither, IID_ISorvexScrollEvents));
    EXPECT_TRUE(either);
}

TEST(ScrollerView, PositionProperties) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000);
    TValue to(kTypeInt32, 300);
    // The result tells whether anything changed: a non-zero code for the first set, 0 when the
    // same position is set again. The value of 300 is below the limit of 1000 - 100 = 900, so it
    // is read back unclamped.
    EXPECT_EQ(scroller->SetProperty(0xFD84A, &to, nullptr), 0x3C028);
    EXPECT_EQ(scroller->SetProperty(0xFD84A, &to, nullptr), 0);
    TValue out;
    EXPECT_EQ(scroller->GetProperty(0xFD84A, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 300);
}

TEST(ScrollerView, ContentMovesAndOnlyOneIsTaken) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 0, 0);
    TempRef<CContainer> content(new CContainer);
    content->SetSizeDirect({IntToFixed(500), IntToFixed(800)});
    scroller->AddSubView(content.Get(), nullptr, 0);
    // Adding the content sets the extent from its size; nobody calls SetDataExtent here.
    EXPECT_FLOAT_EQ(scroller->Extent(0), 500.0f);
    EXPECT_FLOAT_EQ(scroller->Extent(1), 800.0f);
    TempRef<CContainer> second(new CContainer);
    // The scroller holds a single content. A second one is left out without an error, and the
    // first stays in place.
    scroller->AddSubView(second.Get(), nullptr, 0);
    EXPECT_EQ(scroller->SubViewCount(), 1);
    EXPECT_EQ(scroller->Content(), content.Get());
    scroller->ScrollTo(1, 40);
    // Scrolling moves the content the opposite way, so its location is the negated position. The
    // request for 1000 below is clamped to 500 - 100 = 400 first, hence -400.
    EXPECT_EQ(content->Location().y, IntToFixed(-40));
    scroller->ScrollTo(0, 1000);
    EXPECT_EQ(content->Location().x, IntToFixed(-400));
}

TEST(ScrollerView, EventsOutliveTheViewAsAZombie) {
    ISorvexScrollEvents* events = nullptr;
    {
        TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000);
        // Held as a raw reference so that it survives the block. The block's end drops the view,
        // and the events object remains as a zombie.
        events = scroller->AcquireEvents();
        TempRef<ISorvexScrollEvents> again(scroller->AcquireEvents());
        EXPECT_EQ(again.Get(), events);
        EXPECT_FALSE(events->IsZombie());
        EXPECT_TRUE(events->ScrollLine(nullptr, 1, true, 0));
        EXPECT_EQ(scroller->Position(1), 12);
    }
    EXPECT_TRUE(events->IsZombie());
    // Without its view the object refuses to scroll by answering false rather than throwing. It
    // still answers for IVLUnknown, but no longer leads to the view's other interfaces.
    EXPECT_FALSE(events->ScrollLine(nullptr, 1, true, 0));
    TempRef<IVLUnknown> unknown(events->AcquireInterface(IID_IVLUnknown));
    EXPECT_TRUE(unknown);
    EXPECT_EQ(events->AcquireInterface(IID_ISorvexScrollableView), nullptr);
    events->Release();
}

TEST(ScrollTargeteer, CommandsGoToTheTargetOfTheirAxis) {
    TempRef<CScrollerView> scroller = ScrollerOver(300, 300, 5000, 5000);
    CScrollTargeteer& h = HorizontalScrollTargeteer();
    CScrollTargeteer& v = VerticalScrollTargeteer();
    // The targeteers are shared objects, and this expects them to be empty at the start. A query
    // without a target gives the same status as a command.
    EXPECT_EQ(h.ScrollCommand(kScrollCodeEnd, false), kStatusNoScrollTarget);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, true), kStatusNoScrollTarget);
    TempRef<CContainer> content(new CContainer);
    content->SetSizeDirect({IntToFixed(5000), IntToFixed(5000)});
    scroller->AddSubView(content.Get(), nullptr, 0);
    // The starting point is the content, not the scroller: the targeteers find the scroller that
    // encloses it, and both end up with the same target.
    SetScrollTargeteers(content.Get());
    ASSERT_NE(h.Target(), nullptr);
    EXPECT_EQ(v.Target(), h.Target());
    // Page codes carry an axis of their own, so the horizontal targeteer accepts page down but
    // moves nothing. Home and End carry none and act on the axis of the targeteer that gets them.
    EXPECT_EQ(h.ScrollCommand(kScrollCodePageDown, false), 0); // the other axis's page: nothing
    EXPECT_EQ(scroller->Position(0), 0);
    EXPECT_EQ(scroller->Position(1), 0);
    EXPECT_EQ(v.ScrollCommand(kScrollCodePageDown, false), 0);
    // A page is 300 - 12 = 288. End goes to 5000 - 300 = 4700, and a page left from there gives
    // 4412.
    EXPECT_EQ(scroller->Position(1), 288);
    EXPECT_EQ(h.ScrollCommand(kScrollCodeEnd, false), 0);
    EXPECT_EQ(scroller->Position(0), 4700);
    EXPECT_EQ(h.ScrollCommand(kScrollCodePageLeft, false), 0);
    EXPECT_EQ(scroller->Position(0), 4412);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, true), 0); // a query moves nothing
    EXPECT_EQ(scroller->Position(1), 288);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, false), 0);
    EXPECT_EQ(scroller->Position(1), 0);
    // Clears the shared targeteers while the scroller still exists, so that the next test finds
    // them empty.
    SetScrollTargeteers(nullptr);
    EXPECT_EQ(h.Target(), nullptr);
    EXPECT_EQ(v.Target(), nullptr);
}

namespace {

// A content of a fixed size that lays out nothing.
class CFixedContent final : public CContainer {
public:
    explicit CFixedContent(int32_t width, int32_t height)
        : preferred(IntToFixed(width), IntToFixed(height)) {
        SetSizeDirect(preferred);
        SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    }
    // An axis marked fixed keeps the size handed in; the others get the preferred size. The base
    // class is not called, so no layout of children takes place.
    void DesiredSizeSelf(TLayoutPB* pb) override {
        if (pb->kindX != kLayoutPBFixed) pb->desired.x = preferred.x;
        if (pb->kindY != kLayoutPBFixed) pb->desired.y = preferred.y;
    }
    TPoint preferred;
};

TPoint Units(int32_t x, int32_t y) {
    return TPoint(IntToFixed(x), IntToFixed(y));
}

// Measures the scroller as the layout service does: free (its minimum) or preferred.
TPoint Measured(CScrollerView* scroller, bool minimumOnly, uint8_t kind = kLayoutPBFree,
                TPoint given = TPoint()) {
    TLayoutPB pb;
    // Marks the call as a measurement. The layout test further down leaves this unset and gets the
    // content moved and resized instead.
    pb.query = 1;
    pb.kindX = pb.kindY = kind;
    // Matters for a fixed kind, where the size handed in is also the answer.
    pb.desired = given;
    pb.minimumOnly = minimumOnly ? 1 : 0;
    scroller->DesiredSizeSelf(&pb);
    return pb.desired;
}

} // namespace

TEST(ScrollerView, MeasuredTheScrollingAxesNeedNothing) {
    struct Case {
        const char* what;
        uint16_t flags;
        bool withContent, minimumOnly;
        uint8_t kind;
        TPoint given, answer;
    };
    // A minimum counts 0 on an axis that scrolls, because any content can be scrolled through a
    // smaller view, and the content's own size on one that does not. The preferred size is the
    // content's 500 by 900, whatever the scroller's present 200 by 100. Without a content it is 30
    // by 30.
    const Case cases[] = {
        {"empty, preferred", 0, false, false, kLayoutPBFree, {}, Units(30, 30)},
        {"empty, minimum", 0, false, true, kLayoutPBFree, {}, Units(0, 0)},
        {"both scroll, minimum", 0, true, true, kLayoutPBFree, {}, Units(0, 0)},
        {"both scroll, preferred", 0, true, false, kLayoutPBFree, {}, Units(500, 900)},
        {"both scroll, exactly", 0, true, false, kLayoutPBFixed, Units(120, 80), Units(120, 80)},
        // Only the vertical axis scrolls: the width is the content's, the height free.
        {"vertical only, minimum",
         kScrollerNoHorizontal,
         true,
         true,
         kLayoutPBFree,
         {},
         Units(500, 0)},
        {"horizontal only, preferred",
         kScrollerNoVertical,
         true,
         false,
         kLayoutPBFree,
         {},
         Units(500, 900)},
    };
    for (const Case& c : cases) {
        TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, c.flags);
        if (c.withContent) {
            // This reference ends with the inner block, so the measuring below relies on the
            // scroller keeping its content alive.
            TempRef<CFixedContent> content(new CFixedContent(500, 900));
            scroller->AddSubView(content.Get(), nullptr, 0);
        }
        EXPECT_EQ(Measured(scroller.Get(), c.minimumOnly, c.kind, c.given), c.answer) << c.what;
    }
}

namespace {

// A content of a fixed size that notes the per-axis values its layouter gave it.
class CAxisValueContent final : public CContainer {
public:
    CAxisValueContent() {
        SetSizeDirect(Units(500, 900));
        SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    }
    void DesiredSizeSelf(TLayoutPB* pb) override {
        // 99 occurs in none of the cases. Finding it afterwards means that the content was not
        // measured or was measured without a results object. Repeated calls overwrite the pair, so
        // the last one counts.
        seen[0] = pb->results ? pb->results->GetAxisValue(0) : 99;
        seen[1] = pb->results ? pb->results->GetAxisValue(1) : 99;
        if (pb->kindX != kLayoutPBFixed) pb->desired.x = Units(500, 0).x;
        if (pb->kindY != kLayoutPBFixed) pb->desired.y = Units(0, 900).y;
    }
    int8_t seen[2] = {99, 99};
};

} // namespace

// Measured by the layout service, the scroller hands the layouter's per-axis values on to its
// content for the axes it does not scroll (0 for the others), and a negative value for an axis
// it scrolls asks no size of it.
TEST(ScrollerView, TheLayoutersAxisValuesReachTheContentOnTheAxesThatDoNotScroll) {
    struct Case {
        const char* what;
        uint16_t flags;
        int8_t h, v;
        int8_t seenH, seenV;
        float width, height;
    };
    // A negative value has its effect on a scrolling axis only: -1 for the height gives 0 instead
    // of 900. Where nothing scrolls, -4 is passed on to the content and the height stays 900.
    const Case cases[] = {
        {"vertical scrolls", kScrollerNoHorizontal, 5, 7, 5, 0, 500, 900},
        {"vertical scrolls, negative there", kScrollerNoHorizontal, 5, -1, 5, 0, 500, 0},
        {"both scroll", 0, 3, 4, 0, 0, 500, 900},
        {"both scroll, negative across", 0, -2, 4, 0, 0, 0, 900},
        {"none scrolls", kScrollerNoHorizontal | kScrollerNoVertical, 3, -4, 3, -4, 500, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, c.flags);
        scroller->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
        TempRef<CAxisValueContent> content(new CAxisValueContent);
        scroller->AddSubView(content.Get(), nullptr, 0);
        TLayouter layouter(nullptr);
        // The order matters: the scroller is added to a started layout, and its constraints and
        // axis values are set before the size is asked for, since that question triggers the
        // measuring.
        layouter.StartLayout(scroller.Get());
        Sorvex::ILayoutInfo* info = layouter.Add(scroller.Get());
        info->SetConstraints(Sorvex::kLayoutFree, 0, Sorvex::kLayoutFree, 0, 0);
        info->SetAxisValues(c.h, c.v);
        // Starts at -1 so that an expected 0 has to have been written by the call.
        Sorvex::TLayoutPoint size{-1, -1};
        ASSERT_TRUE(info->GetMaximalSize(&size));
        EXPECT_EQ(content->seen[0], c.seenH);
        EXPECT_EQ(content->seen[1], c.seenV);
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, c.height);
        layouter.FinishLayout(false, 0);
    }
}

TEST(ScrollerView, LaidOutTheContentTakesItsSizeAtTheScrollPosition) {
    TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, kScrollerNoHorizontal);
    XScrollerTestBar* bar = new XScrollerTestBar;
    scroller->ConnectScrollbar(bar, 1);
    TempRef<CFixedContent> content(new CFixedContent(500, 900));
    scroller->AddSubView(content.Get(), nullptr, 0);
    scroller->ScrollTo(1, 40);
    TLayoutPB pb;
    // Both axes are fixed to the scroller's own size, as when a parent has already decided it.
    pb.kindX = pb.kindY = kLayoutPBFixed;
    pb.desired = Units(200, 100);
    scroller->DesiredSizeSelf(&pb);
    // The width is the scroller's (it does not scroll), the height the content's.
    EXPECT_EQ(scroller->Extent(0), 200.0f);
    EXPECT_EQ(scroller->Extent(1), 900.0f);
    // The earlier position of 40 survives the layout, being below the limit of 900 - 100 = 800,
    // and the content is placed at -40 again. Its width shrinks from 500 to 200.
    EXPECT_EQ(content->Location(), Units(0, -40));
    EXPECT_EQ(content->Size(), Units(200, 900));
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{900, 100, 40, 3}));
    bar->Release();
}

// Runs in the kernel fixture, like the constructor test at the end; the other tests do without it.
TEST_F(ScrollerViewRegistered, AClonedScrollerStartsAtTheTopWithAClonedContent) {
    TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, kScrollerNoHorizontal);
    TempRef<CContainer> content(new CContainer);
    content->SetSizeDirect(Units(200, 700));
    scroller->AddSubView(content.Get(), nullptr, 0);
    scroller->ScrollTo(1, 300);
    TClonePB pb;
    TempRef<CObject> copy(scroller->Clone(&pb));
    // An ASSERT rather than an EXPECT, because the cast below is valid only if the copy really is
    // a scroller.
    ASSERT_TRUE(CObject::IsA(copy.Get(), kCScrollerViewClassTag));
    auto* clone = static_cast<CScrollerView*>(copy.Get());
    EXPECT_NE(clone, scroller.Get());
    EXPECT_FALSE(clone->Scrolls(0));
    EXPECT_TRUE(clone->Scrolls(1));
    ASSERT_NE(clone->Content(), nullptr);
    EXPECT_NE(clone->Content(), content.Get());
    // The extent matches the cloned content's height, while the position of 300 is not carried
    // over.
    EXPECT_EQ(clone->Extent(1), 700.0f);
    EXPECT_EQ(clone->Position(1), 0);
    EXPECT_EQ(clone->Size(), scroller->Size());
}

TEST(ScrollerView, AHitTestNotesTheScrollerAndAClickMakesItTheLastClicked) {
    TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, kScrollerNoHorizontal);
    scroller->SetVisibleOnScreen(true);
    TScrollableViewsHit found;
    TViewHitTest test;
    test.point = Units(10, 10);
    // This kind of hit test only collects: the scroller is noted under each axis it scrolls, so
    // the horizontal slot stays null, and the last clicked target does not change.
    test.message = kHitTestEveryView;
    test.scrollables = &found;
    bool hit = false, goOn = true;
    ASSERT_TRUE(scroller->DoHitTest(&test, &hit, &goOn));
    EXPECT_EQ(found.views[0], nullptr);
    EXPECT_EQ(found.views[1], scroller.Get());
    EXPECT_EQ(gScrollerTargeteer.TargetObject(), nullptr);
    test.message = kHitTestMouseDown;
    ASSERT_TRUE(scroller->DoHitTest(&test, &hit, &goOn));
    EXPECT_EQ(gScrollerTargeteer.TargetObject(), scroller.Get());
    // The targeteer is global, so the target is cleared before the scroller goes away.
    gScrollerTargeteer.ClearTargetPiece(true);
}

TEST(ScrollerView, OpaqueContentShiftsItsPixels) {
    for (bool pixels : {true, false}) {
        TempRef<TRecordingRoot> root(new TRecordingRoot(IntToFixed(300), IntToFixed(300)));
        TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0, kScrollerNoHorizontal);
        scroller->SetPixelScrolling(pixels);
        root->AddSubView(scroller.Get(), nullptr, 0);
        TempRef<CContainer> content(new CContainer);
        content->SetSizeDirect(Units(200, 700));
        scroller->AddSubView(content.Get(), nullptr, 0);
        // Throws away what adding the views has recorded, so that the checks below see the effect
        // of the scroll alone.
        root->ForgetLast();
        root->marked.clear();
        ASSERT_TRUE(scroller->ScrollTo(1, 50));
        EXPECT_EQ(content->Location(), Units(0, -50));
        ASSERT_NE(root->Last(), nullptr) << pixels;
        if (pixels) {
            // The visible area is moved as a block of pixels, 50 units up and over the scroller's
            // full 200 by 100. With pixel scrolling off, areas are marked instead and no shift is
            // recorded.
            ASSERT_EQ(root->Last()->scrolled.size(), 1u);
            EXPECT_EQ(root->Last()->scrolled[0].dx, 0);
            EXPECT_EQ(root->Last()->scrolled[0].dy, -50);
            EXPECT_EQ(root->Last()->scrolled[0].rect,
                      TRect(0, 0, IntToFixed(200), IntToFixed(100)));
            EXPECT_EQ(scroller->PixelScrolls(), 1);
        } else {
            EXPECT_TRUE(root->Last()->scrolled.empty());
            EXPECT_FALSE(root->marked.empty());
        }
        root->RemoveSubView(scroller.Get(), 0);
    }
}

TEST(ScrollerView, SettingAPositionTakesTheWindowsSemaphore) {
    TempRef<CWindow> window(new CWindow(nullptr, 80));
    TempRef<CScrollerView> scroller = ScrollerOver(200, 100, 0, 0);
    window->AddSubView(scroller.Get(), nullptr, 0);
    // The window has no semaphore until one is needed; setting the position through the property
    // is what brings it into being.
    EXPECT_EQ(window->Semaphore(), nullptr);
    TValue at;
    at.Set(kTypeInt32, 5);
    scroller->SetProperty(0xFD84A, &at, nullptr);
    EXPECT_NE(window->Semaphore(), nullptr);
    window->RemoveSubView(scroller.Get(), 0);
}

TEST_F(ScrollerViewRegistered, TheConstructorTakesEightParametersAndTheScrollIntoViewMessage) {
    TGenericFunction fn = nullptr;
    const int32_t index = gConstructorList->FindConstructor(kCScrollerViewClassTag, &fn);
    // Index 0 stands for a class that was not found.
    ASSERT_NE(index, 0);
    ASSERT_NE(fn, nullptr);
    const std::vector<TParameterRecord>* parameters = gConstructorList->Parameters(index);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 8u);
    EXPECT_EQ((*parameters)[7].paramTag, kParamScrollerFlags);
    using TMaker = CObject* (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                uintptr_t, uintptr_t);
    const TRect frame(0, 0, IntToFixed(100), IntToFixed(50));
    // The registered function is untyped, so the cast must match its eight word-sized parameters
    // exactly. The frame travels as an address in third place and has to live through the call;
    // the scroller flags come last.
    TempRef<CObject> made(reinterpret_cast<TMaker>(fn)(0, 0, reinterpret_cast<uintptr_t>(&frame), 0,
                                                       0, 0, 0, kScrollerNoVertical));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCScrollerViewClassTag));
    auto* scroller = static_cast<CScrollerView*>(made.Get());
    EXPECT_EQ(scroller->Tag(), kCScrollerViewClassTag);
    EXPECT_TRUE(scroller->DoesLayout());
    // The scroller lays out its content but is not a layout root itself.
    EXPECT_FALSE(scroller->ViewFlags() & kViewLayoutRoot);
    EXPECT_TRUE(scroller->HasFeature(kFeatureContainsControls));
    TMessage message(kMsgScrollIntoView, nullptr);
    // The message is answered with 0 even though this scroller has no content to bring into view.
    EXPECT_EQ(scroller->Message(&message), 0);
}
