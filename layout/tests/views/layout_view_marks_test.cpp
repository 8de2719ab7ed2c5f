// The layout view between its pages: which place between pages a point designates, the
// rectangles of the insertion mark and of a drop's feedback, clicks on the gaps, the desk and
// the pages, and a drag of pages over the view.
#include "components/component_list/component_list.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/token_iterator.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages_selection.h"
#include "layout/tests/layout_fixture.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/mivo_document.h"
#include "ui/testing/window_root_view.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;

double Pt(Fixed f) {
    return f / 65536.0;
}

TPoint At(double x, double y) {
    return TPoint(static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536));
}

// A view that stands for a window: it gives its views their context target.
class CTargetDesk : public CContainer {
public:
    CTargetDesk(const CObject* owner, CContextTarget* target) : CContainer(owner), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    int32_t HiliteLimit() override { return 5; }
    CContextTarget* target;
};

// A drag that records what the views under it decide.
class CRecordingDrag : public CObject, public IDropAcceptance, public IDropTypes {
public:
    const TTypesArray* DropTypes() const override { return nullptr; }
    void AcceptDropType(int32_t, bool) override { ++typesTaken; }
    void AcceptSourceSel() override { ++sourceTaken; }
    void SetTargetDrop() override {}
    void SetCantMove(bool) override {}
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }
    int32_t typesTaken = 0;
    int32_t sourceTaken = 0;
};

class LayoutViewMarksTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        CLayoutView::ForgetLabelHeight();
        target = new CContextTarget;
    }
    void TearDown() override {
        target->MakeEmpty(); // the selection goes before the views it names
        DropView();
        target->Release();
        LayoutTest::TearDown();
    }
    void DropView() {
        if (view) {
            if (view->SuperView()) view->SuperView()->RemoveSubView(view, 0);
            view->Release();
        }
        if (desk) desk->Release();
        view = nullptr;
        desk = nullptr;
    }
    // Pages of 600 x 800 points, single or facing, in a view that shows them all.
    CLayoutView* Arrange(int32_t pages, bool facing, int16_t firstNumber, double width = 1400,
                         double height = 4000) {
        Grow(layout, pages);
        layout->SetDefaultPageSize(TPoint(600 * kPt, 800 * kPt));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
        const uint16_t flags = layout->PagesFlags();
        layout->SetPagesFlags(facing ? flags | kPagesFacing : flags & ~kPagesFacing);
        layout->SetFirstPageNumber(firstNumber);
        DropView();
        const CObject* home = document->RuntimeOnlyHome();
        desk = new CTargetDesk(home, target);
        desk->SetSizeDirect(TPoint(4000 * kPt, 6000 * kPt));
        view = new CLayoutView(home, layout, nullptr, false, false, false);
        view->SetSizeDirect(At(width, height));
        desk->AddSubView(view, nullptr, 0);
        return view;
    }
    // The top of row r's pages, and the middle of the gap above it.
    double Top(int16_t r) const { return view->RowTopExact(r); }
    double GapAbove(int16_t r) const { return Top(r) - Pt(view->RowGap()) / 2; }
    CPageView* Row(int16_t r) {
        for (int32_t i = 1; i <= view->SubViewCount(); ++i) {
            auto* row = static_cast<CPageView*>(view->Index2SubView(i));
            if (!row->IsHidden() && row->Row() == r) return row;
        }
        return nullptr;
    }
    CPagesSelection* Selection() {
        CSelection* found = target->GetSelection(layout);
        return CObject::IsA(found, kCPagesSelectionClassTag) ? static_cast<CPagesSelection*>(found)
                                                             : nullptr;
    }

    CContextTarget* target = nullptr;
    CTargetDesk* desk = nullptr;
    CLayoutView* view = nullptr;
};

struct TPlace {
    const char* where;
    double x, y;
    int32_t page; // the page's index in the layout; 0: none
    int16_t position;
    bool found;
};

void ExpectPlaces(CLayoutView* view, CPages* layout, const std::vector<TPlace>& places,
                  CPagesSelection* selection = nullptr, bool pageDrag = false) {
    for (const TPlace& p : places) {
        CPage* page = nullptr;
        int16_t position = 0;
        const bool found =
            view->LocateInsertion(selection, At(p.x, p.y), pageDrag, &page, &position);
        EXPECT_EQ(found, p.found) << p.where;
        if (!p.found || !found) continue;
        EXPECT_EQ(page, p.page ? layout->PageAt(p.page) : nullptr) << p.where;
        EXPECT_EQ(position, p.position) << p.where;
    }
}

// Single pages: only the gaps between the rows designate a place, before the row's page, or
// after the last page below the last row.
TEST_F(LayoutViewMarksTest, InASingleSidedLayoutOnlyTheGapsBetweenRowsArePlaces) {
    Arrange(3, false, 1);
    const double x = 300;
    ExpectPlaces(view, layout,
                 {
                     {"above the first row", x, GapAbove(0), 1, kInsertBefore, true},
                     {"between rows 1 and 2", x, GapAbove(1), 2, kInsertBefore, true},
                     {"below the last row", x, GapAbove(3), 3, kInsertAfter, true},
                     {"on the second page", x, Top(1) + 400, 0, 0, false},
                     {"on the desk below the pages", x, Top(3) + 100, 0, 0, false},
                 });
}

// Facing pages 2 3 | 4 _: the band between a spread's pages is before its right page; the
// band right of a lone left page is after it; the rest of the row is no place.
TEST_F(LayoutViewMarksTest, InAFacingLayoutTheSpreadBandIsAPlace) {
    Arrange(3, true, 2);
    ASSERT_NE(Row(0), nullptr);
    ASSERT_NE(Row(1), nullptr);
    const double spine0 = Pt(Row(0)->Location().x + Row(0)->LeftWidth());
    const double spine1 = Pt(Row(1)->Location().x + Row(1)->LeftWidth());
    ExpectPlaces(
        view, layout,
        {
            {"in the spread band", spine0 + 10, Top(0) + 400, 2, kInsertBefore, true},
            {"right on the spine", spine0, Top(0) + 400, 0, 0, false},
            {"at the band's far edge", spine0 + kInsertBarWidth, Top(0) + 400, 0, 0, false},
            {"on the left page", spine0 - 100, Top(0) + 400, 0, 0, false},
            {"beside the lone left page", spine1 + 5, Top(1) + 400, 3, kInsertAfter, true},
            {"above the first row", spine0 - 100, GapAbove(0), 1, kInsertBefore, true},
            {"below the last row", spine1 - 100, GapAbove(2), 3, kInsertAfter, true},
        });
}

// The selection's mark before a spread's right page is as wide as the gap at the zoom; a
// drop's feedback there keeps at least 20 points below half size.
TEST_F(LayoutViewMarksTest, TheSpreadBarOfTheMarkFollowsTheZoomAndTheDropFeedbackStaysWide) {
    Arrange(2, true, 2);
    CPage* right = layout->PageAt(2);
    const struct {
        Fixed zoom;
        double mark, feedback;
    } cases[] = {
        {0x4000, 5, 20},  // a quarter
        {0x8000, 10, 10}, // half
        {0x10000, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Pt(c.zoom));
        view->SetZoomValue(c.zoom);
        TRect mark;
        ASSERT_TRUE(view->InsertionMarkRect(right, kInsertBefore, &mark));
        EXPECT_NEAR(Pt(mark.right - mark.left), c.mark, 1e-3);
        TRect rects[2];
        ASSERT_EQ(view->DropFeedbackRects(right, kInsertBefore, rects), 1);
        EXPECT_NEAR(Pt(rects[0].right - rects[0].left), c.feedback, 1e-3);
        // Both stand on the spine: the feedback about the middle of the mark.
        EXPECT_NEAR(Pt(rects[0].left + rects[0].right) / 2, Pt(mark.left + mark.right) / 2, 1e-3);
    }
}

// After a page the mark is a band of the gap's height below its row; before it, above.
TEST_F(LayoutViewMarksTest, TheMarkBeforeAndAfterAPageFillsTheGapAboveOrBelowIt) {
    Arrange(2, false, 1);
    const double gap = Pt(view->RowGap());
    CPage* first = layout->PageAt(1);
    TRect before, after;
    ASSERT_TRUE(view->InsertionMarkRect(first, kInsertBefore, &before));
    ASSERT_TRUE(view->InsertionMarkRect(first, kInsertAfter, &after));
    EXPECT_NEAR(Pt(before.bottom), Top(0), 1e-3);
    EXPECT_NEAR(Pt(before.bottom - before.top), gap, 1e-3);
    EXPECT_NEAR(Pt(after.top), Top(0) + 800, 1e-3);
    EXPECT_NEAR(Pt(after.bottom - after.top), gap, 1e-3);
    EXPECT_NEAR(Pt(after.right - after.left), 600, 1e-3);
    // A page out of sight has no mark.
    Arrange(6, false, 1, 1400, 900);
    TRect none;
    EXPECT_FALSE(view->InsertionMarkRect(layout->PageAt(6), kInsertBefore, &none));
}

// A click in a gap makes the window's page selection with the mark there; a click on the
// desk that designates no place drops it; clicks on pages select them.
TEST_F(LayoutViewMarksTest, ClicksSetTheMarkClearItAndSelectPages) {
    Arrange(3, false, 1);
    EXPECT_EQ(view->DispatchMouseDown(1, At(300, GapAbove(3)), 0, 1, 0, 0, nullptr, nullptr), 1);
    CPagesSelection* selection = Selection();
    ASSERT_NE(selection, nullptr);
    uint16_t flags = 0;
    EXPECT_EQ(selection->InsertMarkPage(&flags), layout->PageAt(3));
    EXPECT_EQ(flags, kInsertAfter);

    // The page views take clicks on their tabs and on their pages.
    CPageView* second = Row(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->DispatchMouseDown(1, At(100, 100), 0, 1, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Selection(), selection) << "the window keeps one page selection";
    EXPECT_EQ(selection->InsertMark(), 0) << "a selected page drops the mark";
    EXPECT_TRUE(selection->Contains(layout->PageAt(2)));
    Row(0)->DispatchMouseDown(1, At(100, 100), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(selection->Count(), 2);

    view->DispatchMouseDown(1, At(300, Top(3) + 100), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(selection->Count(), 0);
    EXPECT_EQ(selection->InsertMark(), 0);
}

// A click anywhere on a tab, as the mouse tools look for the view under it, reaches the tab's
// page view, not the gap above the page that the tab is drawn in.
TEST_F(LayoutViewMarksTest, TheWholeTabIsFoundUnderTheMouse) {
    Arrange(2, false, 1);
    CPageView* row = Row(1);
    ASSERT_NE(row, nullptr);
    const double label = Pt(CLayoutView::LabelHeight());
    TPoint origin(0, 0);
    row->TransformCoordSystem(&origin, false, 1); // the row's origin in the layout view
    for (const double above : {label - 0.5, label * 0.75, label / 2, 1.0}) {
        TViewHitTest test;
        test.message = kHitTestMouseDown;
        test.buttons = 1;
        test.point = TPoint(origin.x + 5 * kPt, origin.y - static_cast<Fixed>(above * kPt));
        EXPECT_EQ(view->FindViewAt(&test, 0x7FFF, 0), row) << above << " points above the page";
    }
}

// The tab above a page belongs to its page view; the hit stops there (not in the contents).
TEST_F(LayoutViewMarksTest, ATabIsHitByItsPageView) {
    Arrange(1, false, 1);
    CPageView* row = Row(0);
    ASSERT_NE(row, nullptr);
    const double label = Pt(CLayoutView::LabelHeight());
    EXPECT_EQ(row->TabAt(At(5, -label / 2)), kPageTabLeft);
    EXPECT_EQ(row->TabAt(At(5, 1)), -1) << "inside the page";
    EXPECT_EQ(row->TabAt(At(5, -label - 1)), -1) << "above the tab";
    EXPECT_EQ(row->TabAt(At(590, -label / 2)), -1) << "beside the tab";
    TViewHitTest test;
    test.message = kHitTestMouseDown;
    test.buttons = 1;
    test.point = At(5, -label / 2);
    bool hit = false, goOn = true;
    EXPECT_TRUE(row->DoHitTest(&test, &hit, &goOn));
    EXPECT_TRUE(hit);
    EXPECT_FALSE(goOn);
}

// Pages dragged over the gaps are taken, and the same place again is marked unchanged; pages
// of a master-page list are not taken by a layout.
TEST_F(LayoutViewMarksTest, ADragOfPagesIsTakenBetweenPagesOfTheSameKindOnly) {
    Arrange(3, false, 1);
    TempRef<CPagesSelection> dragged;
    dragged.Attach(new CPagesSelection(layout, layout, nullptr, nullptr));
    dragged->AddPage(layout->PageAt(1));
    CRecordingDrag drag;
    TValue result, previous;
    TViewHitTest test;
    test.message = kHitTestDrag;
    test.dragger = &drag;
    test.source = dragged.Get();
    test.result = &result;
    test.point = At(300, GapAbove(2));
    bool hit = false, goOn = true;
    EXPECT_TRUE(view->DoHitTest(&test, &hit, &goOn));
    EXPECT_TRUE(hit);
    EXPECT_EQ(drag.sourceTaken, 1);
    TPageDropPosition position;
    ASSERT_TRUE(CLayoutView::ReadDropPosition(result, &position));
    EXPECT_EQ(position.page, layout->PageAt(3));
    EXPECT_EQ(position.code, kInsertBefore);

    // The same place: unchanged; another place: a new value.
    previous = result;
    test.previous = &previous;
    test.previousView = view;
    test.point = At(310, GapAbove(2) + 1);
    EXPECT_TRUE(view->DoHitTest(&test, &hit, &goOn));
    EXPECT_EQ(test.unchanged, 1);
    test.point = At(300, GapAbove(1));
    EXPECT_TRUE(view->DoHitTest(&test, &hit, &goOn));
    EXPECT_EQ(test.unchanged, 0);
    ASSERT_TRUE(CLayoutView::ReadDropPosition(result, &position));
    EXPECT_EQ(position.page, layout->PageAt(2));

    // Master pages over a layout.
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    ASSERT_NE(masters, nullptr);
    TempRef<CPagesSelection> masterDrag;
    masterDrag.Attach(new CPagesSelection(masters, masters, nullptr, nullptr));
    masterDrag->AddPage(masters->PageAt(1));
    test.source = masterDrag.Get();
    hit = false;
    drag.sourceTaken = 0;
    view->DoHitTest(&test, &hit, &goOn);
    EXPECT_EQ(drag.sourceTaken, 0);
    EXPECT_FALSE(test.dropHit && hit && drag.sourceTaken);
}

// The place a drag of pages was taken at becomes a page token of the layout, and the pages
// dropped there move together: before, after, and a place the pages already stand at.
TEST_F(LayoutViewMarksTest, PagesDroppedBetweenPagesMoveThere) {
    Arrange(3, false, 1);
    CPage* first = layout->PageAt(1);
    CPage* second = layout->PageAt(2);
    CPage* third = layout->PageAt(3);
    TempRef<CPagesSelection> dragged;
    dragged.Attach(new CPagesSelection(layout, layout, nullptr, nullptr));
    auto drop = [&](CPage* page, int16_t code, uint32_t tag) {
        TValue position;
        CLayoutView::MakeDropPosition(page, code, &position);
        TToken place;
        view->GetHitToken(&place, position);
        EXPECT_EQ(*place, layout);
        TToken self(dragged.Get(), nullptr);
        TMessage message(tag, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &self, kElemContainer,
                         kEncodeCopy, &place);
        return dragged->Message(&message);
    };
    auto order = [&] {
        std::vector<CPage*> pages;
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            pages.push_back(layout->PageAt(i));
        return pages;
    };
    struct TCase {
        std::vector<int32_t> selected; // indices into the pages as they stand
        int32_t at;                    // the page the place is next to
        int16_t code;
        std::vector<CPage*> expected;
    };
    const std::vector<TCase> cases = {
        {{1}, 3, kInsertBefore, {second, first, third}},
        {{1, 2}, 3, kInsertAfter, {third, second, first}},
        {{1}, 1, kInsertBefore, {third, second, first}},
        {{3}, 1, kInsertBefore, {first, third, second}},
    };
    for (const TCase& c : cases) {
        dragged->Clear(true);
        for (int32_t i : c.selected)
            dragged->AddPage(layout->PageAt(i));
        EXPECT_EQ(drop(layout->PageAt(c.at), c.code, kMsgMoveData), 0);
        EXPECT_EQ(order(), c.expected) << "case " << &c - cases.data();
        // The selection still names the pages it dragged, now at their new places.
        EXPECT_EQ(dragged->Count(), static_cast<int16_t>(c.selected.size()));
    }
    EXPECT_EQ(layout->PageCount(), 3);
    // A place of no page list is refused: nothing there takes pages.
    TValue none;
    TToken nowhere;
    EXPECT_ERROR_STATUS(view->GetHitToken(&nowhere, none), kStatusNotHandled);
}

// Points of a page come out in the view's coordinates: from the page's corner, zoomed, and
// in the arrangement's without the scroll offsets.
TEST_F(LayoutViewMarksTest, PointsOfAPageAreConvertedIntoTheView) {
    Arrange(2, true, 2, 1400, 1000);
    CPageView* row = Row(0);
    ASSERT_NE(row, nullptr);
    CPage* left = layout->PageAt(1);
    CPage* right = layout->PageAt(2);
    const TPoint points[2] = {At(0, 0), At(10, 20)};
    double out[4] = {};
    view->TransformPagePoints(right, false, points, 2, out);
    const double rowX = Pt(row->Location().x), rowY = Pt(row->Location().y);
    EXPECT_NEAR(out[0], rowX + 600 + kSpreadGap, 1e-3);
    EXPECT_NEAR(out[1], rowY, 1e-3);
    EXPECT_NEAR(out[2], rowX + 600 + kSpreadGap + 10, 1e-3);
    EXPECT_NEAR(out[3], rowY + 20, 1e-3);
    view->TransformPagePoints(left, false, points, 2, out);
    EXPECT_NEAR(out[2], rowX + 10, 1e-3);

    view->SetZoomValue(0x8000);
    row = Row(0);
    ASSERT_NE(row, nullptr);
    view->TransformPagePoints(right, false, points + 1, 1, out);
    EXPECT_NEAR(out[0], Pt(row->Location().x) + 300 + kSpreadGap / 2 + 5, 1e-3);
    EXPECT_NEAR(out[1], Pt(row->Location().y) + 10, 1e-3);

    // Scrolled by 100 pixels: the view's coordinates move, the arrangement's stay.
    view->TransformPagePoints(left, true, points, 1, out);
    const double before = out[1];
    view->SetScrollOffset(1, 100);
    view->TransformPagePoints(left, true, points, 1, out);
    EXPECT_NEAR(out[1], before, 1e-3);

    // Through the message: a token of the page list with a page reference.
    TToken token;
    layout->MakeToken(&token, right);
    double sent[2] = {};
    TValue count(kTypeInt32, 1u);
    TValue asked(kTypeContPoint, reinterpret_cast<uintptr_t>(&points[1]));
    TValue answers(0x00045850, reinterpret_cast<uintptr_t>(sent));
    TMessage message(kMsgTransformForTenant, nullptr, 0, 4, kElemDirectObject, kEncodeCopy, &token,
                     0x01451A77u, kEncodeCopy, &count, 0x01451A97u, kEncodeCopy, &asked,
                     0x01451A87u, kEncodeCopy, &answers);
    EXPECT_EQ(view->Message(&message), 0);
    view->TransformPagePoints(right, false, points + 1, 1, out);
    EXPECT_NEAR(sent[0], out[0], 1e-3);
    EXPECT_NEAR(sent[1], out[1], 1e-3);
    // A token of something else is not the view's to convert.
    TToken other(document, nullptr);
    TMessage wrong(kMsgTransformForTenant, nullptr, 0, 4, kElemDirectObject, kEncodeCopy, &other,
                   0x01451A77u, kEncodeCopy, &count, 0x01451A97u, kEncodeCopy, &asked, 0x01451A87u,
                   kEncodeCopy, &answers);
    EXPECT_ERROR_STATUS(view->Message(&wrong), 0x8003B018);
}

// A point on a page far down a long layout, beyond the 32767 points a fixed-point number
// holds once the page's place is added, still scrolls into sight.
TEST_F(LayoutViewMarksTest, RevealingAPointFarDownALongLayoutScrollsThere) {
    Arrange(45, false, 1, 700, 900);
    CPage* last = layout->PageAt(45);
    const TPoint nearFoot = At(10, 790);
    EXPECT_TRUE(view->RevealPoints(&nearFoot, 1, 0, last));
    const double label = Pt(CLayoutView::LabelHeight());
    ASSERT_GT(view->RowEdges()[44], 32767.0);
    EXPECT_NEAR(view->ScrollOffset(1), view->RowEdges()[44] + 790 - 1.5 * label, 2.0);
}

// Points of pages far from the part in sight, beyond the 32767 points of a fixed-point number,
// come out where their rows stand: in the arrangement and in the view's own coordinates, both
// with the view at the top of a long layout and with it scrolled down to its end.
TEST_F(LayoutViewMarksTest, PointsOfAPageFarOutOfSightComeOutWhereItsRowStands) {
    Arrange(45, false, 1, 700, 900);
    ASSERT_GT(view->RowEdges()[44], 32767.0 + 900);
    const TPoint corner = At(10, 790);
    struct TCase {
        const char* what;
        int16_t page;
        int32_t scrolledTo; // pixels
    };
    const double down = CLayoutView::PointToPixel(1);
    const int32_t end = static_cast<int32_t>(view->RowEdges()[44] * down);
    for (const TCase& c : {TCase{"the last page, from the top", 45, 0},
                           TCase{"the first page, from the end", 1, end},
                           TCase{"the last page, in sight", 45, end}}) {
        view->SetScrollOffset(1, c.scrolledTo);
        const int16_t row = static_cast<int16_t>(c.page - 1);
        double out[2] = {};
        view->TransformPagePoints(layout->PageAt(c.page), true, &corner, 1, out);
        EXPECT_NEAR(out[1], view->RowEdges()[row] + 790, 0.01) << c.what;
        view->TransformPagePoints(layout->PageAt(c.page), false, &corner, 1, out);
        EXPECT_NEAR(out[1], view->RowEdges()[row] + 790 - c.scrolledTo / down, 0.01) << c.what;
        EXPECT_NEAR(out[0], view->ColumnEdges()[0] + 10, 0.01) << c.what;
    }
}

// Revealing a page's corner scrolls it into sight with its tab, once; points of the view
// itself beyond its edge scroll too.
TEST_F(LayoutViewMarksTest, RevealingPointsScrollsOnlyWhatIsOutOfSight) {
    Arrange(6, false, 1, 700, 900);
    const TPoint corner = At(1.0 / 65536, 0);
    CPage* fifth = layout->PageAt(5);
    EXPECT_TRUE(view->RevealPoints(&corner, 1, 0, fifth));
    const double gap = Pt(view->RowGap());
    const double label = Pt(CLayoutView::LabelHeight());
    EXPECT_NEAR(view->ScrollOffset(1), view->RowEdges()[4] - 1.5 * label, 1.0);
    EXPECT_NE(view->FindPageViewOf(fifth), nullptr);
    EXPECT_FALSE(view->RevealPoints(&corner, 1, 0, fifth)) << "already in sight";
    EXPECT_NEAR(view->RowTopExact(4), 1.5 * label, 1.0);
    (void)gap;
    // Back to the top through a point of the view above its edge.
    const TPoint above = At(20, -6000);
    EXPECT_TRUE(view->RevealPoints(&above, 1, 0, nullptr));
    EXPECT_EQ(view->ScrollOffset(1), 0);

    // Through the message, which also says that it scrolled.
    TToken token;
    layout->MakeToken(&token, fifth);
    struct {
        int32_t count = 1;
        TPoint point;
    } polygon;
    polygon.point = corner;
    TValue shape(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(&polygon));
    bool scrolled = false;
    TValue scrolledOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&scrolled));
    TMessage message(kMsgScrollIntoView, nullptr, 0, 3, kElemScrollPolygon, kEncodeCopy, &shape,
                     kElemScrollContainer, kEncodeCopy, &token, 0x014B6827u, kEncodeCopy,
                     &scrolledOut);
    EXPECT_EQ(view->Message(&message), 0);
    EXPECT_TRUE(scrolled);
    EXPECT_GT(view->ScrollOffset(1), 0);
}

// A selection's reveal comes in the coordinates of its view (a text frame's on a page, which
// passes it up unchanged): the view brings that place into sight, not the same numbers of its
// own.
TEST_F(LayoutViewMarksTest, ASelectionsRevealIsTakenInItsOwnViewOnAPage) {
    Arrange(6, false, 1, 700, 900);
    CPage* fifth = layout->PageAt(5);
    CView* contents = nullptr;
    bool made = false;
    ASSERT_NE(view->FindPageView(fifth, &contents, &made), nullptr);
    ASSERT_NE(contents, nullptr);
    TempRef<CMivoSel> selection;
    selection.Attach(new CMivoSel(layout, nullptr, layout, 0, contents));
    struct {
        int32_t count = 1;
        TPoint point;
    } polygon;
    polygon.point = At(1.0 / 65536, 0); // the top of the page's contents
    TValue shape(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(&polygon));
    bool scrolled = false;
    TValue scrolledOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&scrolled));
    TMessage message(kMsgScrollIntoView, selection.Get(), 0, 2, kElemScrollPolygon, kEncodeCopy,
                     &shape, 0x014B6827u, kEncodeCopy, &scrolledOut);
    EXPECT_EQ(view->Message(&message), 0);
    EXPECT_TRUE(scrolled) << "the fifth page lies out of sight";
    const double label = Pt(CLayoutView::LabelHeight());
    EXPECT_NEAR(view->ScrollOffset(1), view->RowEdges()[4] - 1.5 * label, 2.0);
    // From a sender that is no selection the points stay the view's own: in sight already.
    scrolled = true;
    TMessage plain(kMsgScrollIntoView, nullptr, 0, 2, kElemScrollPolygon, kEncodeCopy, &shape,
                   0x014B6827u, kEncodeCopy, &scrolledOut);
    EXPECT_EQ(view->Message(&plain), 0);
    EXPECT_FALSE(scrolled);
}

// A page scrolled out of sight whose contents show the window's selection is kept, and leaves
// the screen with its views: they take no focus, and so draw nothing (a selection's hilite) over
// the pages now shown where it stood. Back in sight, they are shown again.
TEST_F(LayoutViewMarksTest, APageKeptForItsSelectionLeavesTheScreenWithItsViews) {
    Arrange(6, false, 1, 700, 900);
    // The view enters a shown window.
    desk->RemoveSubView(view, 0);
    desk->SetVisibleOnScreen(true);
    desk->AddSubView(view, nullptr, 0);
    CPage* first = layout->PageAt(1);
    CPageView* row = view->FindPageViewOf(first);
    ASSERT_NE(row, nullptr);
    CView* contents = row->PageForView(first);
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(contents->VisibleOnScreen());
    TempRef<CMivoSel> selection;
    selection.Attach(new CMivoSel(layout, nullptr, layout, 0, contents));
    target->SetSelection(selection.Get(), 0);
    ASSERT_EQ(target->TopSelection(), selection.Get());

    ASSERT_TRUE(view->RevealPage(layout->PageAt(5), 0));
    EXPECT_EQ(view->FindPageViewOf(first), nullptr) << "out of sight";
    EXPECT_EQ(row->SuperView(), view) << "kept for the selection";
    EXPECT_TRUE(row->IsHidden());
    EXPECT_FALSE(contents->VisibleOnScreen());
    TempRef<IFocus> none(contents->Focus(0));
    EXPECT_EQ(none.Get(), nullptr);

    ASSERT_TRUE(view->RevealPage(first, 0));
    ASSERT_EQ(view->FindPageViewOf(first), row);
    EXPECT_TRUE(contents->VisibleOnScreen());
}

// A page taller than the view, in a window larger than it: what draws in the page (a text's
// hilite among it) stays inside the view's frame, off the rulers that stand beside the view.
TEST_F(LayoutViewMarksTest, APageTallerThanTheViewDrawsOnlyInsideTheViewsFrame) {
    static constexpr char16_t kWindowClass[] = u"LayoutViewClipTestWindow";
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = kWindowClass;
    RegisterClassExW(&c);
    HWND window = CreateWindowExW(0, kWindowClass, u"", kWSPopup | kWSVisible, 0, 0, 1000, 1200,
                                  nullptr, nullptr, nullptr, nullptr);
    auto* root = new ui_testing::CWindowRootView(window);
    Arrange(2, false, 1, 700, 300);
    desk->RemoveSubView(view, 0);
    root->SetSizeDirect(TPoint(1000 * kPt, 1200 * kPt));
    root->SetVisibleOnScreen(true);
    view->SetLocation(TPoint(40 * kPt, 30 * kPt));
    root->AddSubView(view, nullptr, 0);
    CPage* first = layout->PageAt(1);
    CPageView* row = view->FindPageViewOf(first);
    CView* contents = row ? row->PageForView(first) : nullptr;
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(contents->VisibleOnScreen());
    {
        TempRef<IFocus> focus;
        focus.Attach(contents->Focus(0));
        ASSERT_NE(focus.Get(), nullptr);
        const RShape clip = focus->GetClipShape();
        ASSERT_TRUE(clip.Record() && clip.GetRegion());
        const HostGraphics::TRect bounds = clip.GetRegion()->Bounds();
        EXPECT_GE(bounds.x, 40);
        EXPECT_GE(bounds.y, 30);
        EXPECT_LE(bounds.x + bounds.width, 40 + 700);
        EXPECT_LE(bounds.y + bounds.height, 30 + 300) << "not down the page below the view";
    }
    root->RemoveSubView(view, 0);
    root->Release();
    DestroyWindow(window);
    UnregisterClassW(kWindowClass, nullptr);
}

} // namespace

// ---- the selection's own gestures ----

namespace {

using PagesSelectionGestureTest = LayoutTest;

// Extending from page 2 to page 6 selects 2 to 6; extending onto a selected page takes it out.
TEST_F(PagesSelectionGestureTest, ExtendingSelectsThePagesBetweenAndDeselectsASelectedPage) {
    Grow(layout, 8);
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(layout, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(2));
    selection->ExtendToPage(layout->PageAt(6));
    ASSERT_EQ(selection->Count(), 5);
    for (int16_t i = 1; i <= 5; ++i)
        EXPECT_EQ(selection->PageAt(i), layout->PageAt(i + 1));
    selection->ExtendToPage(layout->PageAt(4));
    EXPECT_EQ(selection->Count(), 4);
    EXPECT_FALSE(selection->Contains(layout->PageAt(4)));
    // Backwards from the first selected page, a mark dropped first.
    selection->Clear(false);
    selection->SetInsertMark(layout->PageAt(8), kInsertAfter);
    selection->ExtendToPage(layout->PageAt(7));
    EXPECT_EQ(selection->InsertMark(), 0);
    EXPECT_EQ(selection->Count(), 1);
    selection->ExtendToPage(layout->PageAt(5));
    EXPECT_EQ(selection->Count(), 3);
    EXPECT_EQ(selection->PageAt(1), layout->PageAt(5));
}

// The selection's token names its pages, or the layout without any; Select All takes every
// visible page; deleting hides the selected pages but never all of them.
TEST_F(PagesSelectionGestureTest, TheSelectionNamesDeletesAndSelectsAllItsPages) {
    Grow(layout, 4);
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(layout, layout, nullptr, nullptr));
    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(**static_cast<const TToken*>(&token), static_cast<CObject*>(layout));
    TValue count;
    EXPECT_EQ(selection->GetProperty(kPropSelCanDelete, &count, nullptr, false),
              kErrNothingSelected);

    selection->AddPage(layout->PageAt(3));
    selection->AddPage(layout->PageAt(2));
    selection->GetSelectionToken(&token);
    std::vector<CObject*> named;
    TTokenIterator walk(&token, kTokenIterateAsStored);
    TToken* each = nullptr;
    while (walk.PlusPlus(&each))
        named.push_back(**each);
    EXPECT_EQ(named, (std::vector<CObject*>{layout->PageAt(2), layout->PageAt(3)}));
    EXPECT_EQ(selection->GetProperty(kPropSelPieceCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.payload, 2u);

    TMessage clear(kMsgSelDelete, nullptr);
    EXPECT_EQ(selection->Message(&clear), 0);
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_EQ(selection->Count(), 0);

    TMessage all(kMsgSelectAllCommand, nullptr);
    EXPECT_EQ(selection->Message(&all), 0);
    EXPECT_EQ(selection->Count(), 2);
    EXPECT_EQ(selection->ClearPages(kMsgSelDelete), kErrCannotDeleteAllPages);
    EXPECT_EQ(layout->VisiblePageCount(), 2) << "the layout keeps its pages";
    EXPECT_EQ(selection->Count(), 2);

    TValue converts;
    EXPECT_EQ(selection->GetProperty(kPropConvertClass, &converts, nullptr, false), 0);
    EXPECT_EQ(converts.payload, kCMasterPageClassTag);
}

} // namespace
