// The layout view and its page views: the arrangement of the pages in rows, the zoom and its
// limits, page views only for the rows in sight, scrolling to a page, which page a point hits
// and what a page view draws around its page.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "layout/tests/layout_fixture.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/container.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr Fixed kViewPoint = 0x10000;

double Points(Fixed f) {
    return f / 65536.0;
}

class LayoutViewTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        CLayoutView::ForgetLabelHeight();
        Resize(600, 800);
    }
    void TearDown() override {
        for (CLayoutView* view : views) {
            if (view->SuperView()) view->SuperView()->RemoveSubView(view, 0);
            view->Release();
        }
        if (desk) desk->Release();
        LayoutTest::TearDown();
    }
    // Every page of the layout takes the size.
    void Resize(int32_t width, int32_t height) {
        layout->SetDefaultPageSize(TPoint(width * kViewPoint, height * kViewPoint));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
    }
    void Arrange(int32_t pages, bool facing, int16_t firstNumber) {
        Grow(layout, pages);
        Resize(600, 800);
        const uint16_t flags = layout->PagesFlags();
        layout->SetPagesFlags(facing ? flags | kPagesFacing : flags & ~kPagesFacing);
        layout->SetFirstPageNumber(firstNumber);
    }
    const CObject* Home() { return document->RuntimeOnlyHome(); }
    // A layout view (the test keeps it); `inDesk` puts it into a view of the size, in points,
    // as a window would.
    CLayoutView* View(bool overview = false, int32_t width = 0, int32_t height = 0) {
        auto* view = new CLayoutView(Home(), layout, nullptr, false, overview, false);
        views.push_back(view);
        if (width > 0) {
            if (!desk) {
                desk = new CContainer(Home());
                desk->SetSizeDirect(TPoint(4000 * kViewPoint, 4000 * kViewPoint));
            }
            view->SetSizeDirect(TPoint(width * kViewPoint, height * kViewPoint));
            desk->AddSubView(view, nullptr, 0);
        }
        return view;
    }
    static std::vector<int16_t> FirstIndexes(CLayoutView* view) {
        std::vector<int16_t> out;
        for (int32_t i = 1; i <= view->SubViewCount(); ++i) {
            auto* row = static_cast<CPageView*>(view->Index2SubView(i));
            if (!row->IsHidden()) out.push_back(row->FirstPageIndex());
        }
        return out;
    }

    std::vector<CLayoutView*> views;
    CContainer* desk = nullptr;
};

// Single pages one a row; facing pages two a row, the first one on the right when the first
// page number is odd (the place before it stays empty).
TEST_F(LayoutViewTest, ThePagesAreArrangedInRowsOfOneOrOfASpread) {
    const struct {
        int32_t pages;
        bool facing;
        int16_t firstNumber;
        int16_t columns;
        int16_t rows;
    } cases[] = {
        {1, true, 1, 2, 1},  // _ 1
        {3, false, 1, 1, 3}, // the layout grows from case to case
        {4, true, 1, 2, 3},  // _ 1 | 2 3 | 4 _
        {4, true, 2, 2, 2},  // 2 3 | 4 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, facing " << c.facing
                                          << ", first number " << c.firstNumber);
        Arrange(c.pages, c.facing, c.firstNumber);
        CLayoutView* view = View();
        const double gap = Points(view->RowGap());
        ASSERT_GT(gap, 0);
        EXPECT_DOUBLE_EQ(gap, 1.5 * Points(CLayoutView::LabelHeight()));
        const std::vector<double>& columns = view->ColumnEdges();
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_DOUBLE_EQ(columns[0], kArrangementLeft);
        EXPECT_NEAR(columns[1], kArrangementLeft + c.columns * 600.0 + kArrangementRight, 1e-9);
        const std::vector<double>& rows = view->RowEdges();
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows + 1));
        EXPECT_DOUBLE_EQ(rows[0], gap);
        for (int16_t r = 1; r <= c.rows; ++r)
            EXPECT_NEAR(rows[r] - rows[r - 1], gap + 800.0, 1e-9) << "row " << r;
        // The view asks for the whole arrangement and a margin.
        TLayoutPB request;
        view->DesiredSizeSelf(&request);
        EXPECT_NEAR(Points(request.desired.y), rows.back() + kArrangementMargin, 1e-4);
    }
}

TEST_F(LayoutViewTest, AtTwiceTheZoomEveryRowAndColumnIsTwiceAsLargeAndTheGapStays) {
    Arrange(2, false, 1);
    CLayoutView* view = View();
    const double gap = Points(view->RowGap());
    view->SetZoomValue(2 * kLayoutFullZoom);
    EXPECT_EQ(view->Zoom(), 2 * kLayoutFullZoom);
    EXPECT_NEAR(view->ColumnEdges()[1], kArrangementLeft + 2 * (600.0 + kArrangementRight), 1e-9);
    EXPECT_NEAR(view->RowEdges()[1], gap + gap + 1600.0, 1e-9);
    // Positions go into the arrangement and back unchanged.
    int16_t index = 0;
    Fixed offset = 0;
    view->ViewToArrangement(static_cast<Fixed>((view->RowEdges()[1] + 100) * 65536), 1, &index,
                            &offset);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(view->ArrangementToView(index, offset, 1),
              static_cast<Fixed>((view->RowEdges()[1] + 100) * 65536));
}

// The zoom takes 0x1999 to 0xA0000 and refuses what lies beyond; an overview has no zoom of
// its own to give or take and starts at the smallest.
TEST_F(LayoutViewTest, TheZoomKeepsItsLimitsAndAnOverviewRefusesIt) {
    CLayoutView* view = View();
    const struct {
        Fixed zoom;
        bool taken;
    } cases[] = {{0x1998, false}, {0x1999, true}, {0xA0000, true}, {0xA0001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const Fixed before = view->Zoom();
        const TValue value(kTypeFixedZoom, static_cast<uint32_t>(c.zoom));
        const int32_t thrown =
            ErrorStatusOf([&] { view->SetProperty(kPropZoom, &value, nullptr); });
        EXPECT_EQ(thrown == 0, c.taken);
        EXPECT_EQ(view->Zoom(), c.taken ? c.zoom : before);
        if (!c.taken) continue;
        TValue now;
        ASSERT_EQ(view->GetProperty(kPropZoom, &now, nullptr, false), 0);
        EXPECT_EQ(static_cast<Fixed>(static_cast<uint32_t>(now.payload)), c.zoom);
        EXPECT_EQ(view->SetProperty(kPropZoom, &value, nullptr), 0) << "the same zoom again";
    }
    CLayoutView* overview = View(true);
    EXPECT_EQ(overview->Zoom(), kLayoutMinZoom);
    TValue zoom;
    EXPECT_EQ(overview->GetProperty(kPropZoom, &zoom, nullptr, false), kStatusPropertyRefused);
    const TValue full(kTypeFixedZoom, static_cast<uint32_t>(kLayoutFullZoom));
    EXPECT_EQ(overview->SetProperty(kPropZoom, &full, nullptr), kStatusPropertyRefused);
    EXPECT_EQ(overview->Zoom(), kLayoutMinZoom);
}

// Only the rows in sight have page views; scrolling gives them to the rows that come into
// sight, and scrolling to a page brings its row (with its tab) to the top.
TEST_F(LayoutViewTest, OnlyTheRowsInSightHavePageViewsAndScrollingFollows) {
    Arrange(10, false, 1);
    CLayoutView* view = View(false, 700, 1000);
    const double gap = Points(view->RowGap());
    const double rowHeight = gap + 800.0;
    // Rows 1 and 2 reach into the first 1000 points (and the tab room below them).
    EXPECT_EQ(FirstIndexes(view), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(view->FirstVisibleRow(), 0);
    EXPECT_EQ(view->LastVisibleRow(), 2);

    EXPECT_TRUE(view->RevealPage(layout->PageAt(5), 0));
    const double top = 4 * rowHeight; // the row of page 5 less the gap above it
    EXPECT_EQ(view->ScrollOffset(1), static_cast<int32_t>(std::lround(top)));
    std::vector<int16_t> expected;
    for (int16_t r = 0; r < 10; ++r) {
        const double from = gap + r * rowHeight, to = from + rowHeight;
        if (to > top && from < top + 1000 + Points(CLayoutView::LabelHeight()) + 1)
            expected.push_back(static_cast<int16_t>(r + 1));
    }
    EXPECT_EQ(FirstIndexes(view), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), 5), expected.end());
    EXPECT_EQ(view->FindPageViewOf(layout->PageAt(5)) != nullptr, true);
    EXPECT_EQ(view->FindPageViewOf(layout->PageAt(1)), nullptr) << "scrolled out of sight";
    EXPECT_FALSE(view->RevealPage(layout->PageAt(5), 0)) << "already there";
    // Back at the top, the first rows have their views again.
    EXPECT_TRUE(view->SetScrollOffset(1, 0));
    EXPECT_EQ(FirstIndexes(view), (std::vector<int16_t>{1, 2}));
    // A view that is in no view tree makes none.
    EXPECT_EQ(View()->SubViewCount(), 0);
}

// A page deleted for good leaves the row that shows it at once, before it is freed: the row
// does not wait for the arrangement, which a page view would otherwise make from a page that is
// gone. The other rows keep their pages.
TEST_F(LayoutViewTest, APageDeletedForGoodLeavesItsRowAtOnce) {
    Arrange(3, false, 1);
    CLayoutView* view = View(false, 700, 3000);
    CPage* second = layout->PageAt(2);
    CPageView* row = view->FindPageViewOf(second);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->LeftPage(), second);
    ASSERT_TRUE(row->ShowsPage(second));
    CPage* third = layout->PageAt(3);
    // Held here, the page stays readable; the arrangement waits for the end of the changes.
    second->AddRef();
    TempRef<CPage> held(second);
    {
        TPagesBracket changes(layout);
        layout->DeletePage(second);
        EXPECT_EQ(layout->PageCount(), 2);
        EXPECT_FALSE(layout->HoldsPage(second));
        for (int32_t i = 1; i <= view->SubViewCount(); ++i)
            EXPECT_FALSE(static_cast<CPageView*>(view->Index2SubView(i))->ShowsPage(second))
                << "the row let the page go before the arrangement, row " << i;
    }
    CPageView* first = view->FindPageViewOf(layout->PageAt(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LeftPage(), layout->PageAt(1));
    EXPECT_NE(view->FindPageViewOf(third), nullptr) << "the page after it moved up";
}

// A row made hidden for a page out of sight (asked for the page's coordinates, as the text
// does when it flows onto a new page) is shown, with the page's views, once scrolling brings it
// into sight: a view left unshown inside a shown window takes no click.
TEST_F(LayoutViewTest, ARowMadeForAPageOutOfSightIsShownWhenItComesIntoSight) {
    Arrange(10, false, 1);
    desk = new CContainer(Home());
    desk->SetSizeDirect(TPoint(4000 * kViewPoint, 4000 * kViewPoint));
    desk->SetVisibleOnScreen(true);
    CLayoutView* view = View(false, 700, 1000);
    ASSERT_TRUE(view->VisibleOnScreen());
    CPage* fifth = layout->PageAt(5);
    bool made = false;
    CView* contents = nullptr;
    CPageView* row = view->FindPageView(fifth, &contents, &made);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(row->IsHidden());
    EXPECT_FALSE(row->VisibleOnScreen());
    // Hidden, it still lies where the layout shows its page, so that what is converted through
    // its views (the place of a ruler strip for a selection there) is true.
    EXPECT_GT(row->Location().y, 0);
    EXPECT_EQ(row->Location(), row->LayoutOrigin());

    EXPECT_TRUE(view->RevealPage(fifth, 0));
    CPageView* shown = view->FindPageViewOf(fifth);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->IsHidden());
    EXPECT_TRUE(shown->VisibleOnScreen());
    CView* shownContents = shown->PageForView(fifth);
    ASSERT_NE(shownContents, nullptr);
    EXPECT_TRUE(shownContents->VisibleOnScreen()) << "the page's own views are shown with it";
}

// A page given another size (Page Setup's Landscape) keeps its own view, which takes the new
// size: a press on the part of the page beyond the old size reaches the page's drawing, as the
// rest of the page does, instead of the page's row around it.
TEST_F(LayoutViewTest, APageShownInARowTakesItsNewSizeInItsOwnView) {
    Arrange(1, false, 1);
    desk = new CContainer(Home());
    desk->SetSizeDirect(TPoint(4000 * kViewPoint, 4000 * kViewPoint));
    desk->SetVisibleOnScreen(true);
    CLayoutView* view = View(false, 1200, 1000);
    CPage* page = layout->PageAt(1);
    CPageView* row = view->FindPageViewOf(page);
    ASSERT_NE(row, nullptr);
    CView* contents = row->PageForView(page);
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->Size(), TPoint(600 * kViewPoint, 800 * kViewPoint));

    const TPoint landscape(800 * kViewPoint, 600 * kViewPoint);
    TValue size(kTypePoint, &landscape, static_cast<int16_t>(sizeof landscape), false);
    ASSERT_GE(layout->SetProperty(kPropPageSize, &size, nullptr), 0);
    ASSERT_EQ(page->PageSize(), landscape);
    row = view->FindPageViewOf(page);
    ASSERT_NE(row, nullptr);
    contents = row->PageForView(page);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->Size(), landscape) << "the page's view is as large as the page";
}

// A window opens on the first page. A spread whose first page stands alone on the right has an
// empty place on its left: the window's scroller starts at the first page, with room beside
// it, instead of on the grey desk there. A layout whose first page is the leftmost starts at
// the left; a window wide enough for the whole spread shows it whole, centred.
TEST_F(LayoutViewTest, ANewWindowOfTheLayoutShowsItsFirstPage) {
    const struct {
        const char* what;
        bool facing;
        int16_t firstNumber;
        int32_t windowWidth;
        int32_t start; // the scroller's horizontal position once measured
    } cases[] = {
        // The right page's left edge: the arrangement's margin, the left place, the gap
        // between the pages, less the room left beside the page.
        {"facing, the first page on the right", true, 1, 400,
         int32_t(kArrangementLeft + 600 + kArrangementRight - 16)},
        {"facing, the first page on the left", true, 2, 400, 0},
        {"single pages", false, 1, 400, 0},
        // 16 + 1200 + 20 + 16 points of arrangement in a window of 1400: centred.
        {"facing, a window wider than the spread", true, 1, 1400, (1252 - 1400) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Arrange(3, c.facing, c.firstNumber);
        // As a window's pane makes its content: the view attached to the pane's synchroniser,
        // then placed into the pane and measured.
        auto* across = new XLayoutScrollSynchronizer(0);
        CLayoutView* view = View();
        across->AddScroller(view);
        if (!desk) {
            desk = new CContainer(Home());
            desk->SetSizeDirect(TPoint(4000 * kViewPoint, 4000 * kViewPoint));
        }
        view->SetSizeDirect(TPoint(c.windowWidth * kViewPoint, 300 * kViewPoint));
        desk->AddSubView(view, nullptr, 0);
        across->RefreshExtents();
        const double f = CLayoutView::PointToPixel(0);
        const int32_t extent = static_cast<int32_t>((1252 - (c.facing ? 0 : 600)) * f);
        EXPECT_EQ(across->Extent(), extent);
        const int32_t start =
            c.start >= 0 ? static_cast<int32_t>(std::lround(c.start * f))
                         : (extent - static_cast<int32_t>(std::lround(c.windowWidth * f))) / 2;
        EXPECT_EQ(across->Position(), start);
        EXPECT_EQ(view->ScrollOffset(0), start);
        // A second pane of the window (a split) shares the synchroniser: it keeps the place
        // the user scrolled to.
        across->ScrollTo(0);
        CLayoutView* second = View();
        second->SetSizeDirect(TPoint(c.windowWidth * kViewPoint, 300 * kViewPoint));
        across->AddScroller(second);
        desk->AddSubView(second, nullptr, 0);
        EXPECT_EQ(across->Position(), c.windowWidth < 1252 ? 0 : start);
        EXPECT_EQ(second->ScrollOffset(0), across->Position());
        across->Release();
        EXPECT_EQ(view->Synchronizer(0), nullptr) << "the synchroniser lets go of its views";
    }
}

// Asked for the view of a page by its reference, the layout view answers the page's own view,
// making its row when it is out of sight; a reference of no page is refused.
TEST_F(LayoutViewTest, APagesReferenceGivesThePagesOwnViewInItsRow) {
    Arrange(10, false, 1);
    CLayoutView* view = View(false, 700, 1000);
    for (int32_t index : {1, 7}) {
        SCOPED_TRACE(index);
        CPage* page = layout->PageAt(index);
        TValue reference(kPageRefValueType, static_cast<uint32_t>(page->MakePageRef(0)));
        TValue shown;
        ASSERT_EQ(view->GetProperty(kPropPageViewOfPage, &shown, &reference, false), 0);
        auto* contents = dynamic_cast<CView*>(shown.ObjectPayload());
        ASSERT_NE(contents, nullptr);
        auto* row = dynamic_cast<CPageView*>(contents->SuperView());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->SuperView(), view);
        EXPECT_EQ(row->PageForView(page), contents);
        TValue again;
        ASSERT_EQ(view->GetProperty(kPropPageViewOfPage, &again, &reference, false), 0);
        EXPECT_EQ(again.ObjectPayload(), contents) << "the same view once it is made";
    }
    TValue none(kPageRefValueType, 0x7777u);
    TValue shown;
    EXPECT_EQ(view->GetProperty(kPropPageViewOfPage, &shown, &none, false),
              static_cast<int32_t>(0x8003C058));
    EXPECT_EQ(view->GetProperty(kPropPageViewOfPage, &shown, nullptr, false),
              static_cast<int32_t>(0x8003C058));
}

// A spread's two pages lie side by side with a band between them that hits no page.
TEST_F(LayoutViewTest, APointHitsThePageItFallsOnAndTheBandBetweenASpreadHitsNothing) {
    Arrange(2, true, 2); // pages 2 and 3: one spread
    CLayoutView* view = View(false, 1400, 1000);
    ASSERT_EQ(view->SubViewCount(), 1);
    auto* row = static_cast<CPageView*>(view->Index2SubView(1));
    ASSERT_TRUE(row->Facing());
    CPage* left = layout->PageAt(1);
    CPage* right = layout->PageAt(2);
    EXPECT_EQ(row->LeftPage(), left);
    EXPECT_EQ(row->RightPage(), right);
    EXPECT_EQ(row->PageRect(kPageTabRight).left, static_cast<Fixed>((600 + kSpreadGap) * 65536));
    const struct {
        double x, y;
        CPage* page;
    } cases[] = {
        {1, 1, left},
        {599, 799, left},
        {601, 400, nullptr},
        {600 + kSpreadGap / 2, 400, nullptr},
        {600 + kSpreadGap + 1, 400, right},
        {1219, 799, right},
        {300, 801, nullptr},
        {1221, 400, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            row->PageAt(TPoint(static_cast<Fixed>(c.x * 65536), static_cast<Fixed>(c.y * 65536))),
            c.page)
            << c.x << "," << c.y;
    EXPECT_TRUE(row->ShowsPage(left));
    EXPECT_TRUE(row->ShowsPage(right));
    EXPECT_EQ(view->FindPageViewOf(right), row);
}

// Drawn into an offscreen world: the desk around the pages, the white paper, the shadow
// right of and below the page and the tab above it.
TEST_F(LayoutViewTest, APageViewDrawsPaperShadowAndTabAroundItsPage) {
    Arrange(1, false, 1);
    Resize(100, 100);
    CLayoutView* view = View(false, 300, 300);
    view->RecalcArrangement(view->Zoom(), false, false);
    ASSERT_EQ(view->SubViewCount(), 1);
    auto* row = static_cast<CPageView*>(view->Index2SubView(1));
    ASSERT_EQ(row->PageRect(kPageTabLeft), TRect(0, 0, 100 * kViewPoint, 100 * kViewPoint));
    const uint32_t kBackground = 0xFF2050A0;

    TOffscreenFocus desk(64, 64, kBackground);
    view->Draw(desk.focus, CView::kPassBefore);
    EXPECT_EQ(desk.CountOther(desk.Pixel(5, 5)), 0) << "the desk is one colour";
    EXPECT_NE(desk.Pixel(5, 5), kBackground);
    EXPECT_NE(desk.Pixel(5, 5), 0xFFFFFFFFu);

    TOffscreenFocus canvas(200, 200, kBackground);
    canvas.focus->ConcatMatrix(Matrix(1, 0, 0, 1, 40, 40)); // the tab lies above the page
    row->Draw(canvas.focus, CView::kPassBefore);
    row->Draw(canvas.focus, CView::kPassAfter);
    // The paper inside the frame.
    EXPECT_EQ(canvas.Pixel(40 + 50, 40 + 50), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(40 + 5, 40 + 95), 0xFFFFFFFFu);
    // The shadow: a grey line just right of the page and just below it.
    for (const auto& [x, y] : {std::pair{40 + 101, 40 + 50}, std::pair{40 + 50, 40 + 101}}) {
        const uint32_t p = canvas.Pixel(x, y);
        EXPECT_NE(p, kBackground) << x << "," << y;
        EXPECT_NE(p, 0xFFFFFFFFu) << x << "," << y;
    }
    // Beyond the shadow the world is untouched.
    EXPECT_EQ(canvas.Pixel(40 + 110, 40 + 50), kBackground);
    EXPECT_EQ(canvas.Pixel(40 + 50, 40 + 110), kBackground);
    // The tab: filled above the page's left corner, nothing above the page's far end.
    const int32_t tabMiddle = 40 - static_cast<int32_t>(Points(CLayoutView::LabelHeight()) / 2);
    EXPECT_NE(canvas.Pixel(40 + 4, tabMiddle), kBackground);
    EXPECT_NE(canvas.Pixel(40 + 4, tabMiddle), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(40 + 98, tabMiddle), kBackground);
}

// A page drawn for a print or an export is its paper alone: no tab above it, no frame and no
// shadow; the screen keeps them all.
TEST_F(LayoutViewTest, APrintedPageViewDrawsNoTabFrameOrShadow) {
    Arrange(1, false, 1);
    Resize(100, 100);
    CLayoutView* view = View(false, 300, 300);
    view->RecalcArrangement(view->Zoom(), false, false);
    ASSERT_EQ(view->SubViewCount(), 1);
    auto* row = static_cast<CPageView*>(view->Index2SubView(1));
    const uint32_t kBackground = 0xFF2050A0;
    const int32_t tabMiddle = 40 - static_cast<int32_t>(Points(CLayoutView::LabelHeight()) / 2);
    for (const bool printing : {false, true}) {
        TOffscreenFocus canvas(200, 200, kBackground);
        canvas.focus->SetFlags(kFocusPrinting, printing);
        ASSERT_EQ(canvas.focus->IsPrinting(), printing);
        canvas.focus->ConcatMatrix(Matrix(1, 0, 0, 1, 40, 40));
        row->Draw(canvas.focus, CView::kPassBefore);
        row->Draw(canvas.focus, CView::kPassAfter);
        // Above the page, where the tab stands on screen, and beside it, the shadow.
        EXPECT_EQ(canvas.Pixel(40 + 4, tabMiddle) == kBackground, printing) << printing;
        EXPECT_EQ(canvas.Pixel(40 + 101, 40 + 50) == kBackground, printing) << printing;
        // The frame on the page's edge; the paper inside it either way.
        EXPECT_EQ(canvas.Pixel(39, 40 + 50) == kBackground, printing) << printing;
        EXPECT_EQ(canvas.Pixel(40 + 50, 40 + 50), 0xFFFFFFFFu) << printing;
    }
}

} // namespace
