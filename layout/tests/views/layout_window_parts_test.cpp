// The parts of a layout window: the rulers that measure from each page's origin (a ruler
// without a layout view, the gap of a spread, the rows' bands) and the page buttons (which are
// disabled where, and how a step goes past pages already in view).
#include "core/kernel/temp_ref.h"
#include "layout/pages/page.h"
#include "layout/tests/layout_fixture.h"
#include "layout/views/layout_pane_sep_view.h"
#include "ui/views/layout/layouter.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_view.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>
#include <vector>

namespace layout_window_parts_test {

constexpr Fixed kWinPoint = 0x10000;

// A test first arranges the pages, then makes the view, then a ruler, and joins the two with
// SetClientView. The fixture holds one reference to each object it makes and gives them up in
// TearDown, so the pointers its helpers return are borrowed.
class LayoutWindowPartsTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // The label height is asked of the class and not of a view, so it is dropped before each
        // test to keep one test's measurement out of the next.
        CLayoutView::ForgetLabelHeight();
    }
    void TearDown() override {
        // The order matters: rulers go first, while a view they may still have as client exists;
        // the view then leaves its super view before its reference is released, and the desk
        // follows. The base fixture comes last because the objects were made with the document's
        // home.
        rulers.clear();
        if (view) {
            if (view->SuperView()) view->SuperView()->RemoveSubView(view, 0);
            view->Release();
        }
        if (desk) desk->Release();
        LayoutTest::TearDown();
    }
    const CObject* Home() { return document->RuntimeOnlyHome(); }
    // The pages are added before the size is set, so that the loop reaches each of them; PageAt
    // counts from 1, whatever number the first page bears.
    void Arrange(int32_t pages, bool facing, int16_t firstNumber) {
        Grow(layout, pages);
        layout->SetDefaultPageSize(TPoint(600 * kWinPoint, 800 * kWinPoint));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
        const uint16_t flags = layout->PagesFlags();
        // Only the facing bit is set or cleared; the other page flags keep their values.
        layout->SetPagesFlags(facing ? flags | kPagesFacing : flags & ~kPagesFacing);
        layout->SetFirstPageNumber(firstNumber);
    }
    // A layout view of the size (points) in a view as a window would hold it.
    CLayoutView* View(int32_t width, int32_t height) {
        // Call this once in a test: the members hold a single view and a single desk, and TearDown
        // releases just those.
        view = new CLayoutView(Home(), layout, nullptr, false, false, false);
        desk = new CContainer(Home());
        desk->SetSizeDirect(TPoint(4000 * kWinPoint, 4000 * kWinPoint));
        view->SetSizeDirect(TPoint(width * kWinPoint, height * kWinPoint));
        desk->AddSubView(view, nullptr, 0);
        return view;
    }
    CLayoutRuler* Ruler(int orientation) {
        // The vector owns the ruler through its TempRef. A later call may move the TempRefs as the
        // vector grows, but the pointer returned is to the ruler itself and stays good.
        rulers.emplace_back();
        rulers.back().Attach(new CLayoutRuler(Home(), nullptr, orientation));
        return rulers.back().Get();
    }

    CContainer* desk = nullptr;
    CLayoutView* view = nullptr;
    std::vector<TempRef<CLayoutRuler>> rulers;
};

TEST_F(LayoutWindowPartsTest, ARulerWithoutLayoutViewIsAPlainRulerWithItsZeroAtZero) {
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        CLayoutRuler* ruler = Ruler(orientation);
        EXPECT_EQ(ruler->LayoutClient(), nullptr);
        EXPECT_TRUE(ruler->PageBands().empty());
        EXPECT_EQ(ruler->RulerStartOffset(TPoint(120 * kWinPoint, 240 * kWinPoint)), 0);
        // A click finds no page origin to take.
        EXPECT_EQ(ruler->HandleMouseDown(0, TPoint(5 * kWinPoint, 5 * kWinPoint), 0, 1, 0, 0,
                                         nullptr, nullptr),
                  0);
        // Another view is no layout view either.
        TempRef<CContainer> other;
        // A plain container is a view but not a CLayoutView, so the ruler must test the kind of
        // its client and not just whether there is one.
        other.Attach(new CContainer(Home()));
        ruler->SetClientView(other.Get());
        EXPECT_EQ(ruler->LayoutClient(), nullptr);
        EXPECT_EQ(ruler->RulerStartOffset(TPoint(120 * kWinPoint, 240 * kWinPoint)), 0);
        // The ruler lives on in the fixture until TearDown, while the container's reference ends
        // with this pass of the loop, so the client is taken away first.
        ruler->SetClientView(nullptr);
    }
}

TEST_F(LayoutWindowPartsTest, InASpreadThePointsOfTheGapTakeTheLeftPagesOrigin) {
    Arrange(4, true, 2); // 2 3 | 4 5
    // The spread needs 600 + 20 + 600 = 1220 points across, so 1400 show both of its pages whole.
    CLayoutView* shown = View(1400, 900);
    CLayoutRuler* ruler = Ruler(0);
    ruler->SetClientView(shown);
    ASSERT_EQ(ruler->LayoutClient(), shown);
    const std::vector<TRulerPageBand> bands = ruler->PageBands();
    ASSERT_EQ(bands.size(), 2u) << "the left and the right page of the central spread";
    // Bands are in the ruler's own units; dividing by this scale turns a length back into points
    // of the view.
    const double scale = ruler->ClientToRuler();
    const auto points = [&](Fixed along) { return along / 65536.0 / scale; };
    EXPECT_NEAR(points(bands[0].end - bands[0].start), 600.0, 0.01);
    EXPECT_NEAR(points(bands[1].end - bands[1].start), 600.0, 0.01);
    EXPECT_NEAR(points(bands[1].start - bands[0].end), 20.0, 0.01) << "the gap between the pages";
    // Along the left page, in the gap and on the right page.
    const Fixed inGap = (bands[0].end + bands[1].start) / 2;
    // The origin is the start of the last band that begins at or before the point, or of the first
    // band when none does. At a scale of 1, with the left page at s, the right one starts at s +
    // 620; the middle of the gap, s + 610, still counts from s, and s + 620 itself already counts
    // from the right page.
    const struct {
        Fixed along;
        Fixed origin;
    } cases[] = {
        {bands[0].start - 5 * kWinPoint, bands[0].start}, // before the first page: the first
        {bands[0].start + 10 * kWinPoint, bands[0].start},
        {inGap, bands[0].start},
        {bands[1].start, bands[1].start},
        {bands[1].end + 30 * kWinPoint, bands[1].start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.along / 65536.0);
        EXPECT_EQ(CLayoutRuler::OriginAt(bands, c.along), c.origin);
        // The horizontal ruler measures along x; its answer has to agree with the lookup in the
        // bands taken earlier.
        EXPECT_EQ(ruler->RulerStartOffset(TPoint(c.along, 0)), c.origin);
    }
    ruler->SetClientView(nullptr);
}

TEST_F(LayoutWindowPartsTest, TheVerticalRulerHasABandForEachRowInSight) {
    Arrange(3, false, 1);
    // Three rows of 800 points take 2400, which leaves 600 of the 3000 for the tabs and margins.
    CLayoutView* shown = View(700, 3000);
    CLayoutRuler* ruler = Ruler(1);
    ruler->SetClientView(shown);
    const std::vector<TRulerPageBand> bands = ruler->PageBands();
    ASSERT_EQ(bands.size(), 3u);
    const double scale = ruler->ClientToRuler();
    for (size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((bands[i].end - bands[i].start) / 65536.0 / scale, 800.0, 0.01);
        // RowTopExact counts rows from 0 here, as the bands do, so band i belongs to row i.
        EXPECT_NEAR(bands[i].start / 65536.0 / scale, shown->RowTopExact(static_cast<int16_t>(i)),
                    0.01);
        if (i > 0) {
            EXPECT_GT(bands[i].start, bands[i - 1].end) << "the tabs lie between";
        }
    }
    // A point between two pages counts from the page above it.
    const Fixed between = (bands[0].end + bands[1].start) / 2;
    // The vertical ruler measures along y, so the position goes into the second coordinate.
    EXPECT_EQ(ruler->RulerStartOffset(TPoint(0, between)), bands[0].start);
    EXPECT_EQ(ruler->RulerStartOffset(TPoint(0, bands[2].start + kWinPoint)), bands[2].start);
    ruler->SetClientView(nullptr);
}

using EControl = CLayoutPaneSepView::EControl;

TEST_F(LayoutWindowPartsTest, TheButtonsAreDisabledOnTheFirstAndLastPageAndAllWithOnePage) {
    // The top page is given by its number, not its place: three pages from 5 are 5, 6 and 7, so 5
    // has nothing before it and 7 nothing after it.
    const struct {
        int32_t pages;
        int16_t firstNumber;
        int16_t top;
        bool previous, number, next; // enabled
    } cases[] =
        {
            {1, 1, 1, false, false, false}, {3, 1, 1, false, true, true},
            {3, 1, 2, true, true, true},    {3, 1, 3, true, true, false},
            {3, 5, 5, false, true, true}, // numbered from 5: 5 is the first
            {3, 5, 7, true, true, false},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages from " << c.firstNumber << ", page "
                                          << c.top << " at the top");
        // The layout carries over from case to case; the case with one page stands first, before
        // the layout has three.
        Grow(layout, c.pages);
        layout->SetFirstPageNumber(c.firstNumber);
        TempRef<CLayoutPaneSepView> buttons;
        buttons.Attach(new CLayoutPaneSepView(Home(), layout));
        buttons->UpdatePageButtons(c.top);
        EXPECT_EQ(buttons->CurrentPage(), c.top);
        const auto enabled = [&](EControl control) {
            // Disabled is one bit of the state, so it is masked out and other bits do not affect
            // the answer.
            return (buttons->ControlState(control) & kPageButtonDisabled) == 0;
        };
        EXPECT_EQ(enabled(EControl::kPrevious), c.previous);
        EXPECT_EQ(enabled(EControl::kNumber), c.number);
        EXPECT_EQ(enabled(EControl::kNext), c.next);
    }
}

TEST_F(LayoutWindowPartsTest, TheControlsStandAtTheBottomOfTheViewInTheirOrder) {
    TempRef<CLayoutPaneSepView> buttons;
    buttons.Attach(new CLayoutPaneSepView(Home(), layout));
    TLayoutPB request;
    buttons->DesiredSizeSelf(&request);
    const Fixed total = request.desired.y;
    ASSERT_GT(total, 0);
    // The view is 40 points taller than the controls ask for. The spare height must all lie above
    // them, which puts the first control's top at 40 and the last one's bottom at the view's own.
    buttons->SetSizeDirect(TPoint(16 * kWinPoint, total + 40 * kWinPoint));
    const TRect previous = buttons->ControlRect(EControl::kPrevious);
    const TRect number = buttons->ControlRect(EControl::kNumber);
    const TRect next = buttons->ControlRect(EControl::kNext);
    EXPECT_EQ(previous.top, 40 * kWinPoint);
    EXPECT_EQ(previous.bottom, number.top);
    EXPECT_EQ(number.bottom, next.top);
    EXPECT_EQ(next.bottom, total + 40 * kWinPoint);
    EXPECT_EQ(previous.bottom - previous.top, next.bottom - next.top);
    EXPECT_EQ(buttons->ControlAt(TPoint(kWinPoint, 10 * kWinPoint)), EControl::kNone)
        << "above them";
    // The probes lie a point inside a control, away from the edge that two neighbours share.
    EXPECT_EQ(buttons->ControlAt(TPoint(kWinPoint, number.top + kWinPoint)), EControl::kNumber);
    EXPECT_EQ(buttons->ControlAt(TPoint(kWinPoint, next.bottom - kWinPoint)), EControl::kNext);
}

TEST_F(LayoutWindowPartsTest, NextGoesOnPastThePagesThatDoNotScrollTheView) {
    Grow(layout, 4);
    TempRef<CLayoutPaneSepView> buttons;
    buttons.Attach(new CLayoutPaneSepView(Home(), layout));
    buttons->UpdatePageButtons(1);
    std::vector<int16_t> asked;
    // Page 2 is already in view (revealing it does not scroll); page 3 is not.
    const auto reveal = [&](CPage* page) {
        // The page is noted before the answer is given, so the list also holds the page that ended
        // the step.
        asked.push_back(page->PageNumber());
        return page->PageNumber() == 3;
    };
    // The step starts after the current page and ends at the first page whose reveal returns true:
    // 2 says no, 3 says yes, and 4 is not asked.
    EXPECT_TRUE(buttons->StepPage(true, reveal));
    EXPECT_EQ(asked, (std::vector<int16_t>{2, 3}));
    // Nothing scrolls: every following page is asked, and the step reports it did nothing.
    asked.clear();
    // This sets the page the next step starts from.
    buttons->UpdatePageButtons(2);
    EXPECT_FALSE(buttons->StepPage(true, [&](CPage* page) {
        asked.push_back(page->PageNumber());
        return false;
    }));
    EXPECT_EQ(asked, (std::vector<int16_t>{3, 4}));
    // Back from page 2: page 1 only; from the first page: none.
    asked.clear();
    EXPECT_TRUE(buttons->StepPage(false, [&](CPage* page) {
        asked.push_back(page->PageNumber());
        return true;
    }));
    EXPECT_EQ(asked, (std::vector<int16_t>{1}));
    asked.clear();
    buttons->UpdatePageButtons(1);
    // The callback would return true if asked, so the false result can only come from there being
    // no page before the first.
    EXPECT_FALSE(buttons->StepPage(false, [&](CPage* page) {
        asked.push_back(page->PageNumber());
        return true;
    }));
    EXPECT_TRUE(asked.empty());
}

} // namespace layout_window_parts_test
