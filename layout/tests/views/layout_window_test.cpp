// What drives a layout window: the view controller with the zoom all its panes share (the zoom
// property, its steps, limits and fits), the scroll synchronisers that keep the bars, the
// views, the rulers and the page buttons in step, and the hit hiliter that shows where dragged
// pages would go.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "layout/pages/page.h"
#include "layout/tests/layout_fixture.h"
#include "layout/views/layout_hit_hiliter.h"
#include "layout/views/layout_pane_sep_view.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view.h"
#include "layout/views/layout_view_controller.h"
#include "layout/views/page_view.h"
#include "storage/documents/mivo_document.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/testing/recording_scroll_bar.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/views/container.h"
#include "ui/zoom/zoom_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace layout_window_test {

using Sorvex::TInterfaceList;
using Sorvex::XBase;

constexpr Fixed kPt = 0x10000;

using XBar = ui_testing::XRecordingScrollBar;

class LayoutWindowTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        CLayoutView::ForgetLabelHeight();
        desk = new CContainer(Home());
        desk->SetSizeDirect(TPoint(4000 * kPt, 4000 * kPt));
    }
    void TearDown() override {
        for (XLayoutScrollSynchronizer* s : synchronizers)
            s->Release();
        synchronizers.clear();
        for (CLayoutView* view : views) {
            if (view->SuperView()) view->SuperView()->RemoveSubView(view, 0);
            view->Release();
        }
        views.clear();
        if (controller) {
            controller->Disconnect();
            controller->Release();
        }
        desk->Release();
        LayoutTest::TearDown();
    }
    const CObject* Home() { return document->RuntimeOnlyHome(); }
    void Arrange(int32_t pages, int32_t width = 600, int32_t height = 800) {
        Grow(layout, pages);
        layout->SetDefaultPageSize(TPoint(width * kPt, height * kPt));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
    }
    XLayoutViewController* Controller(bool overview = false) {
        controller = new XLayoutViewController(layout, desk, overview);
        return controller;
    }
    XLayoutScrollSynchronizer* Synchronizer(int32_t direction) {
        synchronizers.push_back(new XLayoutScrollSynchronizer(direction));
        return synchronizers.back();
    }
    // A layout view of the window's size (points) in the window, as a pane holds it: attached
    // to the synchronisers given, then placed and measured.
    CLayoutView* View(int32_t width, int32_t height, XLayoutScrollSynchronizer* across = nullptr,
                      XLayoutScrollSynchronizer* down = nullptr) {
        auto* view = new CLayoutView(
            Home(), layout,
            controller ? controller->AcquireInterface(IID_IVLSplitViewController) : nullptr, false,
            false, false);
        if (controller) controller->Release(); // the acquired reference; the view holds its own
        views.push_back(view);
        view->SetSizeDirect(TPoint(width * kPt, height * kPt));
        if (across) across->AddScroller(view);
        if (down) down->AddScroller(view);
        desk->AddSubView(view, nullptr, 0);
        if (across) across->RefreshExtents();
        if (down) down->RefreshExtents();
        return view;
    }
    // A window of 400 x 300 points over the pages, with its controller and both scroll bars'
    // synchronisers: the view, and the vertical synchroniser in `down`.
    CLayoutView* ZoomingWindow(int32_t pages, XLayoutScrollSynchronizer** down) {
        Arrange(pages);
        Controller();
        XLayoutScrollSynchronizer* across = Synchronizer(0);
        *down = Synchronizer(1);
        return View(400, 300, across, *down);
    }
    int32_t Pixels(double points, int direction = 1) {
        return static_cast<int32_t>(points * CLayoutView::PointToPixel(direction));
    }

    CContainer* desk = nullptr;
    XLayoutViewController* controller = nullptr;
    std::vector<CLayoutView*> views;
    std::vector<XLayoutScrollSynchronizer*> synchronizers;
};

// ---- the controller ----

// The zoom property takes factors within 0x1999 .. 0xA0000 (others throw), steps through the
// zoom steps (cut to the limits), answers 0 for the present zoom, and every view of the window
// takes the new zoom.
TEST_F(LayoutWindowTest, TheControllersZoomPropertyKeepsItsLimitsAndZoomsEveryView) {
    Arrange(3);
    XLayoutViewController* c = Controller();
    CLayoutView* first = View(500, 400);
    CLayoutView* second = View(500, 400);
    const struct {
        const char* what;
        TValue value;
        bool thrown;
        Fixed zoom;
    } cases[] = {
        {"the least", TValue(kTypeFixedZoom, static_cast<uint32_t>(0x1999)), false, 0x1999},
        {"below it", TValue(kTypeFixedZoom, static_cast<uint32_t>(0x1998)), true, 0x1999},
        {"the most", TValue(kTypeFixedZoom, static_cast<uint32_t>(0xA0000)), false, 0xA0000},
        {"beyond it", TValue(kTypeFixedZoom, static_cast<uint32_t>(0xA0001)), true, 0xA0000},
        {"a step in at the most stays there", TValue(kTypeEnumeration, kZoomStepIn), false,
         0xA0000},
        {"full size", TValue(kTypeFixedZoom, static_cast<uint32_t>(0x10000)), false, 0x10000},
        {"a step out", TValue(kTypeEnumeration, kZoomStepOut), false,
         CalcZoomInOut(0x10000, kZoomStepOut, kZoomStepsId, nullptr)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int32_t thrown = ErrorStatusOf([&] { c->SetProperty(kPropZoom, &k.value, nullptr); });
        EXPECT_EQ(thrown != 0, k.thrown);
        EXPECT_EQ(c->GetZoom(), k.zoom);
        EXPECT_EQ(first->Zoom(), k.zoom);
        EXPECT_EQ(second->Zoom(), k.zoom);
    }
    const TValue same(kTypeFixedZoom, static_cast<uint32_t>(c->GetZoom()));
    EXPECT_EQ(c->SetProperty(kPropZoom, &same, nullptr), 0) << "the zoom it has";
    TValue now;
    ASSERT_EQ(c->GetProperty(kPropZoom, &now, nullptr, false), 0);
    EXPECT_EQ(static_cast<Fixed>(now.payload), c->GetZoom());
    // A view that comes later (a new pane) takes the window's zoom.
    EXPECT_EQ(View(500, 400)->Zoom(), c->GetZoom());
}

// Fitting the page is one view's: with two panes it is refused; with one the page's width and
// height fit the view, and a fit never leaves the limits.
TEST_F(LayoutWindowTest, AFitZoomNeedsOnePaneAndFitsThePageIntoIt) {
    Arrange(2, 600, 800);
    XLayoutViewController* c = Controller();
    CLayoutView* view = View(632, 4000);
    const TValue fitWidth(kTypeEnumeration, kZoomFitWidth);
    EXPECT_EQ(c->SetProperty(kPropZoom, &fitWidth, nullptr), kStatusZoomChanged);
    // (632 - 32) points for 600 + 20 points of column.
    EXPECT_NEAR(c->GetZoom() / 65536.0, 600.0 / 620.0, 1e-3);
    view->SetSizeDirect(TPoint(4000 * kPt, 300 * kPt));
    const TValue fitPage(kTypeEnumeration, kZoomFitPage);
    c->SetProperty(kPropZoom, &fitPage, nullptr);
    const double label = CLayoutView::LabelHeight() / 65536.0;
    EXPECT_NEAR(c->GetZoom() / 65536.0, (300.0 - 3 * label) / 800.0, 2e-3) << "the height";
    view->SetSizeDirect(TPoint(40 * kPt, 40 * kPt));
    c->SetProperty(kPropZoom, &fitPage, nullptr);
    EXPECT_EQ(c->GetZoom(), kLayoutMinZoom) << "a tiny pane: the least zoom";
    View(500, 400);
    EXPECT_EQ(c->SetProperty(kPropZoom, &fitPage, nullptr), kStatusNotAvailable);
}

TEST_F(LayoutWindowTest, AnOverviewWindowStartsSmallAndRefusesTheZoomProperty) {
    XLayoutViewController* c = Controller(true);
    EXPECT_EQ(c->GetZoom(), kLayoutMinZoom);
    TValue zoom;
    EXPECT_EQ(c->GetProperty(kPropZoom, &zoom, nullptr, false), kStatusPropertyRefused);
    const TValue full(kTypeFixedZoom, static_cast<uint32_t>(0x10000));
    EXPECT_EQ(c->SetProperty(kPropZoom, &full, nullptr), kStatusPropertyRefused);
    EXPECT_EQ(c->GetZoom(), kLayoutMinZoom);
}

// The zoom goes with the window's state and comes back with it; a state without it leaves the
// zoom as it is.
TEST_F(LayoutWindowTest, TheZoomIsKeptInTheWindowsStateAndComesBackFromIt) {
    Arrange(2);
    XLayoutViewController* c = Controller();
    ASSERT_TRUE(c->SetZoom(0x28000, false, nullptr, nullptr));
    TTaggedMallocAccess block(0);
    c->StoreState(&block);
    TempRef<XLayoutViewController> again(new XLayoutViewController(layout, desk, false));
    TTaggedMallocAccess empty(0);
    again->RestoreState(&empty);
    EXPECT_EQ(again->GetZoom(), 0x10000);
    again->RestoreState(&block);
    EXPECT_EQ(again->GetZoom(), 0x28000);
    again->Disconnect();
}

// Zooming keeps the centre of what the window shows in place.
TEST_F(LayoutWindowTest, ZoomingKeepsThePointInTheMiddleOfTheViewWhereItIs) {
    XLayoutScrollSynchronizer* down = nullptr;
    CLayoutView* view = ZoomingWindow(6, &down);
    XLayoutViewController* c = controller;
    down->ScrollTo(Pixels(1500));
    int16_t row = 0;
    Fixed along = 0;
    const double middle = 1500 + 150;
    view->ViewToArrangement(static_cast<Fixed>(middle * kPt), 1, &row, &along);
    ASSERT_TRUE(c->SetZoom(0x20000, true, nullptr, nullptr));
    // The same place of the same row now lies in the middle again.
    const double now = view->ArrangementToView(row, along, 1) / 65536.0;
    EXPECT_NEAR(down->Position() / CLayoutView::PointToPixel(1) + 150, now, 1.0);
    EXPECT_EQ(view->ScrollOffset(1), down->Position());
}

// Far down a long layout, beyond the 32767 points of a fixed-point number, zooming in and out
// keeps the place in the middle of the window where it is, as it does near the top.
TEST_F(LayoutWindowTest, ZoomingFarDownALongLayoutKeepsTheMiddleInPlace) {
    XLayoutScrollSynchronizer* down = nullptr;
    CLayoutView* view = ZoomingWindow(45, &down);
    XLayoutViewController* c = controller;
    const double far = view->RowEdges()[40] + 200;
    ASSERT_GT(far, 32767.0);
    for (const Fixed zoom : {Fixed{0x20000}, Fixed{0x8000}, Fixed{0x40000}}) {
        c->SetZoom(kLayoutFullZoom, true, nullptr, nullptr);
        down->ScrollTo(Pixels(far));
        const double middle = down->Position() / CLayoutView::PointToPixel(1) + 150;
        int16_t row = 0;
        Fixed along = 0;
        view->ViewToArrangementExact(middle, 1, &row, &along);
        EXPECT_EQ(row, 41) << zoom;
        ASSERT_TRUE(c->SetZoom(zoom, true, nullptr, nullptr)) << zoom;
        const double now = view->ArrangementToViewExact(row, along, 1);
        EXPECT_NEAR(down->Position() / CLayoutView::PointToPixel(1) + 150, now, 1.0) << zoom;
        EXPECT_EQ(view->ScrollOffset(1), down->Position()) << zoom;
    }
}

// The exact conversions between positions and rows take places beyond 32767 points and bring
// them back; the fixed-point forms agree with them within their reach.
TEST_F(LayoutWindowTest, PositionsFarDownALongLayoutGoToTheirRowAndBack) {
    Arrange(45);
    CLayoutView* view = View(400, 300);
    view->SetZoomValue(0x18000);
    const std::vector<double>& rows = view->RowEdges();
    const double gap = rows[0];
    // Within a row, in the gap below its pages (which does not zoom), above the first row and
    // below the last.
    for (const double p : {rows[3] + 10.0, rows[38] - gap / 2, rows[38] + 1.0, rows[44] + 700.0,
                           rows[20] + 5.0, gap / 3, rows[45] + 40.0}) {
        int16_t row = 0;
        Fixed along = 0;
        view->ViewToArrangementExact(p, 1, &row, &along);
        EXPECT_GE(p, rows[row - 1] - gap) << p;
        EXPECT_NEAR(view->ArrangementToViewExact(row, along, 1), p, 0.01) << p;
        if (p < 32767.0) {
            int16_t fixedRow = 0;
            Fixed fixedAlong = 0;
            view->ViewToArrangement(static_cast<Fixed>(std::lround(p * 65536.0)), 1, &fixedRow,
                                    &fixedAlong);
            EXPECT_EQ(fixedRow, row) << p;
            EXPECT_NEAR(fixedAlong, along, 2) << p;
        }
    }
}

// ---- the synchronisers ----

// Horizontally a narrow arrangement stands in the middle (a negative position the bar is not
// told); vertically a short one stays at the top; a wide one scrolls within its extent.
TEST_F(LayoutWindowTest, ANarrowArrangementIsCentredAndAShortOneStaysAtTheTop) {
    Arrange(1, 300, 200);
    TempRef<XBar> bar(new XBar);
    XLayoutScrollSynchronizer* across = Synchronizer(0);
    XLayoutScrollSynchronizer* down = Synchronizer(1);
    across->AttachScrollbar(bar.Get());
    CLayoutView* view = View(800, 900, across, down);
    const int32_t extent = Pixels(16 + 300 + 20 + 16, 0);
    EXPECT_EQ(across->Extent(), extent);
    EXPECT_EQ(across->Position(), (extent - Pixels(800, 0)) / 2);
    EXPECT_LT(across->Position(), 0);
    EXPECT_EQ(view->ScrollOffset(0), across->Position());
    for (const XBar::TState& s : bar->states)
        if (s.mask == 4) {
            EXPECT_GE(s.position, 0) << "no negative position for the bar";
        }
    EXPECT_FALSE(down->ScrollTo(500)) << "a short arrangement stays at 0";
    EXPECT_EQ(down->Position(), 0);
    EXPECT_FALSE(across->ScrollTo(across->Position())) << "the same place again";
}

// A pane lays its view out without a change of the view's own: the resize of the pane around
// it measures the bars' extents, as does a resize of the view itself.
TEST_F(LayoutWindowTest, APanesResizeMeasuresTheBarsOfItsView) {
    Arrange(3);
    XLayoutScrollSynchronizer* down = Synchronizer(1);
    auto* view = new CLayoutView(Home(), layout, nullptr, false, false, false);
    views.push_back(view);
    down->AddScroller(view);
    desk->AddSubView(view, nullptr, 0);
    view->SetSizeDirect(TPoint(400 * kPt, 300 * kPt));
    EXPECT_EQ(down->Visible(), 0) << "not measured yet";
    view->DeltaNotification(desk, CView::kDeltaAncestorResized, nullptr);
    EXPECT_EQ(down->Visible(),
              static_cast<int32_t>(std::lround(300 * CLayoutView::PointToPixel(1))));
    EXPECT_GT(down->Extent(), down->Visible());
    view->SetSizeDirect(TPoint(400 * kPt, 200 * kPt));
    view->DeltaNotification(view, CView::kDeltaResized, nullptr);
    EXPECT_EQ(down->Visible(),
              static_cast<int32_t>(std::lround(200 * CLayoutView::PointToPixel(1))));
}

// Line and page steps move by 12 pixels and by the visible length less a line; a view
// shorter than 24 pixels pages by a line.
TEST_F(LayoutWindowTest, StepsMoveByALineOrByAPageLessALine) {
    Arrange(10);
    XLayoutScrollSynchronizer* down = Synchronizer(1);
    View(400, 300, nullptr, down);
    ASSERT_GT(down->Extent(), down->Visible());
    EXPECT_TRUE(down->ScrollLine(nullptr, 1, true, 0));
    EXPECT_EQ(down->Position(), kScrollLineStep);
    EXPECT_TRUE(down->ScrollPage(nullptr, 1, true, 0));
    EXPECT_EQ(down->Position(), kScrollLineStep + down->Visible() - kScrollLineStep);
    EXPECT_TRUE(down->ScrollLines(nullptr, 1, -2, 0));
    EXPECT_EQ(down->Position(), down->Visible() - 2 * kScrollLineStep);

    XLayoutScrollSynchronizer* small = Synchronizer(1);
    View(400, 10, nullptr, small);
    ASSERT_LT(small->Visible(), kScrollPageByLineBelow);
    EXPECT_TRUE(small->ScrollPage(nullptr, 1, true, 0));
    EXPECT_EQ(small->Position(), kScrollLineStep);
}

// A position given before the window is measured is kept for the first measurement; a second
// pane on the same synchroniser scrolls to where the first is.
TEST_F(LayoutWindowTest, AnEarlyPositionWaitsForTheFirstMeasurementAndNewPanesFollow) {
    Arrange(10);
    XLayoutScrollSynchronizer* down = Synchronizer(1);
    EXPECT_FALSE(down->ScrollTo(Pixels(900)));
    CLayoutView* view = View(400, 300, nullptr, down);
    EXPECT_EQ(down->Position(), Pixels(900));
    EXPECT_EQ(view->ScrollOffset(1), Pixels(900));
    CLayoutView* second = View(400, 300, nullptr, down);
    EXPECT_EQ(second->ScrollOffset(1), Pixels(900));
    down->ScrollTo(Pixels(100));
    EXPECT_EQ(view->ScrollOffset(1), Pixels(100));
    EXPECT_EQ(second->ScrollOffset(1), Pixels(100));
}

// Scrolling down tells the page buttons which page is at the top: disabled and enabled to
// suit; the vertical ruler follows the first view.
TEST_F(LayoutWindowTest, ScrollingKeepsThePageButtonsAndTheRulerOnThePageInSight) {
    Arrange(5);
    XLayoutScrollSynchronizer* down = Synchronizer(1);
    TempRef<CLayoutPaneSepView> buttons;
    buttons.Attach(new CLayoutPaneSepView(Home(), layout));
    down->AttachBarView(buttons.Get());
    EXPECT_EQ(buttons->Synchronizer(), down);
    TempRef<CLayoutRuler> ruler;
    ruler.Attach(new CLayoutRuler(Home(), nullptr, 1));
    down->SetRuler(ruler.Get(), true);
    CLayoutView* view = View(700, 600, nullptr, down);
    EXPECT_EQ(ruler->ClientView(), view);
    EXPECT_EQ(buttons->WindowLayoutView(), view);
    down->CheckTopPage();
    const double row = view->RowEdges()[1] - view->RowEdges()[0];
    const struct {
        int32_t topPoints;
        int16_t page;
        bool previous, next;
    } cases[] = {
        {0, 1, false, true},
        {static_cast<int32_t>(2 * row), 3, true, true},
        {static_cast<int32_t>(10 * row), 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        down->ScrollTo(Pixels(c.topPoints));
        EXPECT_EQ(down->TopPage(), c.page);
        EXPECT_EQ(buttons->CurrentPage(), c.page);
        using EControl = CLayoutPaneSepView::EControl;
        EXPECT_EQ((buttons->ControlState(EControl::kPrevious) & kPageButtonDisabled) == 0,
                  c.previous);
        EXPECT_EQ((buttons->ControlState(EControl::kNext) & kPageButtonDisabled) == 0, c.next);
    }
    // "Next" brings the following page to the top, with its tab above it.
    down->ScrollTo(0);
    ASSERT_TRUE(buttons->RevealPageAtTop(layout->PageAt(2)));
    EXPECT_EQ(buttons->CurrentPage(), 2);
    // The synchroniser goes: the buttons and the view forget it.
    synchronizers.clear();
    down->Release();
    EXPECT_EQ(buttons->Synchronizer(), nullptr);
    EXPECT_EQ(view->Synchronizer(1), nullptr);
}

// ---- the hit hiliter ----

class XCountingHilites final : public ui_testing::XHiliteServiceFake {
public:
    void DrawHilite(RShape shape, IFocus*) override {
        TRect r;
        shape.LocalBounds(&r);
        drawn.push_back(r);
    }
    std::vector<TRect> drawn;
};

// A drop position between pages gives a hiliter that draws the insertion mark's rectangles;
// another value gives none; a page out of sight draws nothing; a view that closed during the
// drag leaves a hiliter that shows, draws and answers nothing.
TEST_F(LayoutWindowTest, TheHitHiliterDrawsTheMarkOfItsPlaceWhileTheViewLives) {
    Arrange(10);
    CLayoutView* view = View(700, 1000);
    TempRef<XCountingHilites> service(new XCountingHilites);
    TValue drop;
    CLayoutView::MakeDropPosition(layout->PageAt(2), kInsertAfter, &drop);
    TempRef<Sorvex::IAcquireHitHiliter> source(static_cast<Sorvex::IAcquireHitHiliter*>(
        view->AcquireInterface(Sorvex::IID_IAcquireHitHiliter)));
    ASSERT_TRUE(source);
    const TValue other(kTypeTag, 5u);
    EXPECT_EQ(source->AcquireHitHiliter(service.Get(), &other), nullptr);
    TempRef<Sorvex::IHitHiliter> hiliter(source->AcquireHitHiliter(service.Get(), &drop));
    ASSERT_TRUE(hiliter);
    auto* mine = static_cast<XLayoutHitHiliter*>(hiliter.Get());
    TRect expected[2];
    const int32_t count = view->DropFeedbackRects(layout->PageAt(2), kInsertAfter, expected);
    ASSERT_GT(count, 0);
    mine->DrawOverlay(nullptr);
    EXPECT_TRUE(service->drawn.empty()) << "no focus, no drawing";
    TOffscreenFocus canvas(16, 16, 0);
    mine->DrawOverlay(canvas.focus);
    ASSERT_EQ(static_cast<int32_t>(service->drawn.size()), count);
    EXPECT_EQ(service->drawn[0], expected[0]);
    {
        TempRef<CView> shown(mine->AcquireView());
        EXPECT_EQ(shown.Get(), view);
    }
    // Far below, page 9 has no page view in sight.
    TempRef<XLayoutHitHiliter> away(
        new XLayoutHitHiliter(service.Get(), view, layout->PageAt(9), kInsertBefore));
    TRect none[2];
    EXPECT_EQ(away->MarkRects(none), 0);
    // The window closes during the drag (what asked the view for the hiliter lets it go).
    source.Attach(nullptr);
    desk->RemoveSubView(view, 0);
    views.clear();
    view->Release();
    service->drawn.clear();
    EXPECT_EQ(mine->LiveView(), nullptr);
    EXPECT_EQ(mine->AcquireView(), nullptr);
    mine->Show();
    EXPECT_FALSE(mine->Showing());
    mine->DrawOverlay(canvas.focus);
    EXPECT_TRUE(service->drawn.empty());
}

} // namespace layout_window_test
