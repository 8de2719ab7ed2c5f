// The sheet in a window of its own: the window view's zoom, the controller the panes share and
// the scroll synchronisers that move the panes by whole columns and rows.
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/views/open_sp_proxy.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_view_controller.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"
#include "ui/zoom/zoom_steps.h"

namespace {

constexpr int32_t kChanged = 0x3C028;

class OpenSpViewTest : public SpViewTest {
protected:
    // A window view of 200 by 100 points (one reference kept by the fixture).
    COpenSpView* Window(XSpViewController* controller = nullptr) {
        auto* v = new COpenSpView(document, sheet, controller, 0);
        v->ResizeSelf(0, 0, Pt(200), Pt(100), 0);
        views.push_back(v);
        return v;
    }
    // The column and row synchronizers the view scrolls through, as in its window.
    struct TScrollers {
        explicit TScrollers(COpenSpView* view) {
            columns.Attach(new XSpScrollSynchronizer(0));
            rows.Attach(new XSpScrollSynchronizer(1));
            columns->AddScroller(view);
            rows->AddScroller(view);
            view->UpdateScrollers();
        }
        TempRef<XSpScrollSynchronizer> columns, rows;
    };
    // Whether setting the zoom throws the range check's exception.
    static bool RangeRefused(COpenSpView* view, Fixed zoom) {
        const TValue value(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
        try {
            view->SetProperty(kPropSpZoom, &value, nullptr);
        } catch (CException* e) {
            const bool range = e->IsA(kCRangeExceptionClassTag);
            e->Release();
            return range;
        }
        return false;
    }
};

TEST_F(OpenSpViewTest, TheZoomPropertyKeepsItsLimitsAndAnswersOnlyAChange) {
    COpenSpView* view = Window();
    const TValue twice(kTypeFixed, 0x20000);
    EXPECT_EQ(view->SetProperty(kPropSpZoom, &twice, nullptr), kChanged);
    EXPECT_EQ(view->Zoom(), 0x20000);
    // The cells the view shows are those of half its size.
    EXPECT_EQ(view->SheetExtent(), TPoint(Pt(100), Pt(50)));
    // The same zoom again changes nothing.
    EXPECT_EQ(view->SetProperty(kPropSpZoom, &twice, nullptr), 0);
    TValue answer;
    EXPECT_EQ(view->GetProperty(kPropSpZoom, &answer, nullptr, false), 0);
    EXPECT_EQ(answer.GetFixed(), 0x20000);
    // Factors beyond 0.1 ... 10.0 are refused, the limits themselves taken.
    const struct {
        Fixed zoom;
        bool refused;
    } cases[] = {{0xCCC, true}, {kSpZoomMin, false}, {kSpZoomMax, false}, {0xA0001, true}};
    for (const auto& c : cases)
        EXPECT_EQ(RangeRefused(view, c.zoom), c.refused) << std::hex << c.zoom;
    // A step in at the upper limit stays there and still answers a change.
    ASSERT_EQ(view->Zoom(), kSpZoomMax);
    const TValue stepIn(kTypeEnumeration, kZoomStepIn);
    EXPECT_EQ(view->SetProperty(kPropSpZoom, &stepIn, nullptr), kChanged);
    EXPECT_EQ(view->Zoom(), kSpZoomMax);
    // A point beyond the zoomed cells is no hit.
    TViewHitTest test;
    test.point = TPoint(Pt(21), Pt(5));
    bool hit = false, goOn = false;
    EXPECT_FALSE(view->DoHitTest(&test, &hit, &goOn));
}

TEST_F(OpenSpViewTest, ASizeTheLayoutSetUntoldIsMeasuredAgainBeforeTheViewDraws) {
    COpenSpView* view = Window();
    view->ResizeSelf(0, 0, Pt(40), Pt(20), 0);
    const T2DRange small = view->VisibleRange();
    // A pane's layout may set the view's frame and tell no one: the cells measured for the
    // small frame are no longer what it shows.
    view->SetSizeDirect({Pt(400), Pt(300)});
    TempRef<TSheetFocus> focus;
    focus.Attach(new TSheetFocus);
    view->Draw(focus.Get(), static_cast<uint16_t>(CView::kPassBefore | CView::kPassAfter));
    const T2DRange shown = view->VisibleRange();
    EXPECT_GT(shown.colEnd, small.colEnd);
    EXPECT_GT(shown.rowEnd, small.rowEnd);
    bool farCell = false;
    for (const TSheetFocus::TDrawn& d : focus->drawn)
        farCell |= d.bounds.right > Pt(300) && d.bounds.bottom > Pt(200);
    EXPECT_TRUE(farCell) << "the cells of the whole frame drawn, not those of the old one";
}

TEST_F(OpenSpViewTest, ThePanesShareTheControllersZoomAndItsFirstView) {
    TempRef<XSpViewController> controller;
    controller.Attach(new XSpViewController(sheet, nullptr));
    ASSERT_TRUE(controller->SetZoom(0x18000));
    COpenSpView* first = Window(controller.Get());
    EXPECT_EQ(first->Zoom(), 0x18000);
    COpenSpView* second = Window(controller.Get());
    EXPECT_EQ(controller->ViewCount(), 2);
    EXPECT_EQ(controller->FirstView(), first);
    // A change reaches every pane; a factor out of range is limited, the same one refused.
    EXPECT_TRUE(controller->SetZoom(0x200000));
    EXPECT_EQ(first->Zoom(), kSpZoomMax);
    EXPECT_EQ(second->Zoom(), kSpZoomMax);
    EXPECT_FALSE(controller->SetZoom(kSpZoomMax));
    // A pane's own zoomable interface sets the window's zoom through the controller.
    TempRef<ISorvexZoomableView> zoomable(
        static_cast<ISorvexZoomableView*>(second->AcquireInterface(IID_ISorvexZoomableView)));
    ASSERT_TRUE(zoomable);
    zoomable->SetZoom(0x10000, nullptr);
    EXPECT_EQ(first->Zoom(), 0x10000);
    // The first pane goes: the other becomes the controller's view.
    views.erase(views.begin());
    first->Release();
    EXPECT_EQ(controller->ViewCount(), 1);
    EXPECT_EQ(controller->FirstView(), second);
    // Without a controller the zoomable interface sets nothing.
    COpenSpView* alone = Window();
    alone->SetZoom(0x30000, nullptr);
    EXPECT_EQ(alone->Zoom(), 0x10000);
}

TEST_F(OpenSpViewTest, TheControllersKeysAreReadOnlyAndAClosedWindowRefusesTheZoom) {
    TempRef<XSpViewController> controller;
    controller.Attach(new XSpViewController(sheet, nullptr));
    // Setting a key is refused with the program's error, not a status that reads as success.
    EXPECT_ERROR_STATUS(controller->SetValue(ViewZoomKey(), 0, nullptr),
                        static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(controller->GetValue(ViewZoomKey() + 1, 0, IID_IVLUnknown), nullptr);
    controller->Disconnect();
    const TValue twice(kTypeFixed, 0x20000);
    EXPECT_EQ(controller->SetProperty(kPropSpZoom, &twice, nullptr), kStatusRefused);
    EXPECT_FALSE(controller->SetZoom(0x20000));
    EXPECT_EQ(controller->GetZoom(), 0x10000);
}

TEST_F(OpenSpViewTest, TheSynchronizerScrollsByWholeColumnsAndInsideWideOnes) {
    COpenSpView* view = Window();
    TempRef<XSpScrollSynchronizer> columns;
    columns.Attach(new XSpScrollSynchronizer(0));
    // Before the range is measured a position is only kept; a view that joins takes it.
    EXPECT_FALSE(columns->MoveTo(3, 0));
    columns->AddScroller(view);
    EXPECT_EQ(view->Synchronizer(0), columns.Get());
    EXPECT_EQ(view->VisibleRange().colStart, 3);
    EXPECT_FALSE(columns->MoveTo(2, 0));
    EXPECT_EQ(view->VisibleRange().colStart, 3);
    // The first measure applies the kept one: 18 columns at least, 200 of their 1016 points
    // in view.
    columns->UpdateScrollRange();
    EXPECT_EQ(columns->RangeMaximum(), 18 * 0x10000);
    EXPECT_EQ(columns->PageSize(), 3 * 0x10000);
    EXPECT_EQ(view->VisibleRange().colStart, 2);
    ASSERT_TRUE(columns->MoveTo(3, 0));
    // A line step passes a column that fits whole; back at column 1 the walk ends.
    EXPECT_TRUE(columns->Step(1));
    EXPECT_EQ(view->VisibleRange().colStart, 4);
    EXPECT_TRUE(columns->Step(-5));
    EXPECT_EQ(columns->FirstIndex(), 1);
    EXPECT_FALSE(columns->Step(-1));
    // Column 5, four times the pane's width, is walked through in two thirds of the pane.
    Width(5, 800);
    ASSERT_TRUE(columns->MoveTo(5, 0));
    const struct {
        int16_t index;
        Fixed offset;
    } steps[] = {{5, Pt(132)}, {5, Pt(264)}, {5, Pt(396)}, {5, Pt(528)},
                 {5, Pt(660)}, {5, Pt(792)}, {6, 0}};
    for (const auto& s : steps) {
        columns->Step(1);
        EXPECT_EQ(columns->FirstIndex(), s.index);
        EXPECT_EQ(columns->Offset(), s.offset);
    }
    EXPECT_EQ(view->ScrollOffset().x, 0);
    EXPECT_EQ(view->VisibleRange().colStart, 6);
    // Back into the wide column: near its end.
    columns->Step(-1);
    EXPECT_EQ(columns->FirstIndex(), 5);
    EXPECT_EQ(columns->Offset(), Pt(800 - 132));
    EXPECT_EQ(view->ScrollOffset().x, Pt(800 - 132));
}

TEST_F(OpenSpViewTest, APageStepMovesAtLeastOneColumnAndTheThumbNamesAColumn) {
    COpenSpView* view = Window();
    TempRef<XSpScrollSynchronizer> columns;
    columns.Attach(new XSpScrollSynchronizer(0));
    columns->AddScroller(view);
    columns->UpdateScrollRange();
    // From column 1 the columns 1..3 (120 points) and 4 fill 200 points: column 5 comes next.
    EXPECT_TRUE(columns->ScrollPage(nullptr, 0, true, 0));
    EXPECT_EQ(columns->FirstIndex(), 5);
    EXPECT_TRUE(columns->ScrollPage(nullptr, 0, false, 0));
    EXPECT_LT(columns->FirstIndex(), 5);
    // A column wider than the pane is paged past by at least one column.
    Width(7, 900);
    ASSERT_TRUE(columns->MoveTo(7, 0));
    EXPECT_TRUE(columns->ScrollPage(nullptr, 0, true, 0));
    EXPECT_EQ(columns->FirstIndex(), 8);
    // The thumb at 6.5 columns: column 7 from its middle, since it is wider than the pane.
    EXPECT_TRUE(columns->ScrollTo(nullptr, 0, 0, 0x68000, 0));
    EXPECT_EQ(columns->FirstIndex(), 7);
    EXPECT_EQ(columns->Offset(), Pt(450));
    EXPECT_EQ(view->VisibleRange().colStart, 7);
}

TEST_F(OpenSpViewTest, RevealingACellScrollsOnlyWhereItIsNotFullySeen) {
    COpenSpView* view = Window();
    TScrollers scrollers(view);
    XSpScrollSynchronizer* columns = scrollers.columns.Get();
    // Column 3 and row 2 are seen whole: nothing moves.
    view->RevealCell(3, 2);
    EXPECT_EQ(view->VisibleRange().colStart, 1);
    EXPECT_EQ(view->VisibleRange().rowStart, 1);
    // Column 10 (64 points after column 9 of 64) comes in with about a third of the pane
    // before it; row 30 likewise (16 points each: four rows fit in a third of 100).
    view->RevealCell(10, 30);
    EXPECT_EQ(view->VisibleRange().colStart, 9);
    EXPECT_EQ(view->VisibleRange().rowStart, 28);
    // Column 5, the last and partly seen one of columns 1..5 (184 points, then 64 more), is
    // scrolled to as well.
    ASSERT_TRUE(columns->MoveTo(1, 0));
    view->RevealCell(5, 28);
    EXPECT_GT(view->VisibleRange().colStart, 1);
    EXPECT_EQ(view->VisibleRange().rowStart, 28);
    // The scroll-into-view message of a window view with no selection moves nothing.
    const int16_t before = view->VisibleRange().colStart;
    EXPECT_TRUE(view->HasFeature(kFeatureScroller));
    EXPECT_EQ(view->ScrollIntoView(0), 0);
    EXPECT_EQ(view->VisibleRange().colStart, before);
}

TEST_F(OpenSpViewTest, ViewsAndSynchronizersLetGoOfEachOther) {
    COpenSpView* view = Window();
    auto* rows = new XSpScrollSynchronizer(1);
    rows->AddScroller(view);
    // A view of another kind is not taken.
    TNotingSpView* plain = View();
    rows->AddScroller(plain);
    ASSERT_EQ(rows->Views().size(), 1u);
    EXPECT_EQ(view->Synchronizer(1), rows);
    rows->Release();
    EXPECT_EQ(view->Synchronizer(1), nullptr);
    // A view that goes first leaves the synchroniser's list.
    TempRef<XSpScrollSynchronizer> columns;
    columns.Attach(new XSpScrollSynchronizer(0));
    columns->AddScroller(view);
    views.erase(std::find(views.begin(), views.end(), view));
    view->Release();
    EXPECT_TRUE(columns->Views().empty());
    EXPECT_FALSE(columns->Step(1));
}

TEST_F(OpenSpViewTest, TheSheetMakesItsWindowViewAndItsWindowsProxy) {
    CObject* made = nullptr;
    EXPECT_EQ(sheet->CreateViewMsg(kViewKindOwnWindow, nullptr, nullptr, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCOpenSpViewClassTag));
    views.push_back(made);
    CObject* none = nullptr;
    EXPECT_EQ(sheet->CreateViewMsg(kViewKindContainer, nullptr, nullptr, &none),
              kStatusSpNotHandled);
    EXPECT_EQ(none, nullptr);
    // While the module is loaded a sheet's window is built by the sheet's own proxy.
    RegisterSheetWindows();
    XOpenComponentProxy* proxy = MakeOpenProxy(sheet);
    UnregisterSheetWindows();
    EXPECT_NE(dynamic_cast<XOpenSpProxy*>(proxy), nullptr);
    static_cast<IVLOpenContentProxy*>(proxy)->Release();
    XOpenComponentProxy* standard = MakeOpenProxy(sheet);
    EXPECT_EQ(dynamic_cast<XOpenSpProxy*>(standard), nullptr);
    static_cast<IVLOpenContentProxy*>(standard)->Release();
}

// The window view of a sheet in a window with a context target, as the program opens one.
class OpenSpViewWindowTest : public OpenSpViewTest {
protected:
    void SetUp() override {
        OpenSpViewTest::SetUp();
        view = new TFocusedOpenSpView(document, sheet, nullptr, 0);
        view->ResizeSelf(0, 0, Pt(200), Pt(100), 0);
        views.push_back(view);
        window.Open(view);
        frame = window.frame;
        target = window.target;
    }
    void TearDown() override {
        window.Close();
        OpenSpViewTest::TearDown();
    }
    TTargetWindow window;
    CSpSelection* Shown() {
        CMivoSel* s = view->WindowSel();
        return CObject::IsA(s, kCSpSelectionClassTag) ? static_cast<CSpSelection*>(s) : nullptr;
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }

    CWindow* frame = nullptr;
    CContextTarget* target = nullptr;
    COpenSpView* view = nullptr;
};

TEST_F(OpenSpViewWindowTest, TheWindowGetsOneSelectionOfA1OnFirstNeedAndShowsIt) {
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(view->AquireSel(0), kSpAquireSelTaken) << "asking makes nothing";
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    CSpSelection* made = Shown();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(target->TopSelection(), made);
    EXPECT_EQ(made->RangeCount(), 1);
    EXPECT_EQ(made->EditCell(), T3DCoords(1, 1, 1));
    EXPECT_NE(view->HiliteMode(), kSpHiliteNone) << "the view shows the new selection";
    EXPECT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    EXPECT_EQ(Shown(), made) << "the window keeps its one selection";
    // The sheet's views are walked by those who check the hilite.
    std::unique_ptr<TIterator> each(sheet->GetViewsIterator(nullptr, 0));
    ASSERT_NE(each, nullptr);
    CObject* found = nullptr;
    int count = 0;
    while (each->UPlusPlus(&found))
        count += found == view;
    EXPECT_EQ(count, 1);
}

// A selection that comes with its ranges, as one read with its document, before the window's
// view was told of them: the view shows its ranges and its cell cursor, and lets go of them all
// when the ranges go.
TEST_F(OpenSpViewWindowTest, ASelectionThatComesWithItsRangesIsShownAndLeftWhole) {
    frame->RemoveSubView(view, 0);
    TempRef<CSpSelection> read(new CSpSelection(sheet, 0, nullptr, 0, target));
    read->AddRange(R(2, 2, 4, 4));
    read->AddRange(R(5, 5, 7, 7));
    frame->AddSubView(view, nullptr, 0);
    target->SetSelection(read.Get(), 0);
    ASSERT_EQ(Shown(), read.Get());
    EXPECT_EQ(view->CursorCell(), (T2DCoords{2, 2}));
    EXPECT_NE(view->CursorOverlay(), nullptr) << "the current range spans cells";
    EXPECT_EQ(read->FocusView(), view) << "the keys move the cell cursor in the window's view";
    TPolygons* contours = view->SelectionShape().GetPolygons(nullptr);
    ASSERT_NE(contours, nullptr);
    EXPECT_EQ(contours->contourCount, 2) << "both ranges are tinted";
    // The ranges go: the view lets go of their shapes, which it draws again without them.
    read->ClearRanges(0);
    EXPECT_EQ(view->SelectionShape().Type(), kShapeEmpty);
    target->MakeEmpty();
}

// The cell cursor moved by the keys past the pane's edge brings its cell into view; moved back
// inside, the pane stays.
TEST_F(OpenSpViewWindowTest, TheKeysBringTheCellCursorIntoView) {
    TScrollers scrollers(view);
    ASSERT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    CSpSelection* s = Shown();
    ASSERT_NE(s, nullptr);
    const auto seenWhole = [&](int16_t col, int16_t row) {
        const T2DRange shown = view->VisibleRange();
        TRect cell;
        view->RangeToRect(Range(col, row, col + 1, row + 1), &cell);
        const TPoint extent = view->SheetExtent();
        return col >= shown.colStart && row >= shown.rowStart && cell.right <= extent.x &&
               cell.bottom <= extent.y;
    };
    struct TMove {
        uint16_t key;
        int times;
        int16_t col, row;
        bool scrolls;
    } moves[] = {
        {kSpKeyDown, 3, 1, 4, false}, // rows 1..6 are seen whole in 100 points
        {kSpKeyDown, 6, 1, 10, true}, {kSpKeyRight, 5, 6, 10, true}, // columns A..E take 248 points
        {kSpKeyUp, 1, 6, 9, false},   {kSpKeyUp, 8, 6, 1, true},
    };
    for (const TMove& m : moves) {
        SCOPED_TRACE(testing::Message() << m.col << "," << m.row);
        const T2DRange before = view->VisibleRange();
        for (int i = 0; i < m.times; ++i)
            s->HandleKeyEvent(false, m.key, 0, nullptr, nullptr);
        ASSERT_EQ(s->EditCell(), T3DCoords(m.col, m.row, 1));
        EXPECT_TRUE(seenWhole(m.col, m.row));
        const T2DRange after = view->VisibleRange();
        EXPECT_EQ(after.colStart != before.colStart || after.rowStart != before.rowStart,
                  m.scrolls);
    }
    target->MakeEmpty();
}

TEST_F(OpenSpViewWindowTest, APressSelectsTheCellInTheWindowsSelection) {
    // Columns A..C are 50, 30 and 40 points wide, rows 16 high: (130, 20) lies in D2.
    EXPECT_EQ(view->HandleMouseDown(1, TPoint(Pt(130), Pt(20)), 0, 1, 0, 0, nullptr, nullptr), 1);
    CSpSelection* made = Shown();
    ASSERT_NE(made, nullptr) << "the first press makes the window's selection";
    EXPECT_EQ(made->EditCell(), T3DCoords(4, 2, 1));
    T3DRange r;
    made->GetRange(1, &r);
    EXPECT_EQ(r, R(4, 2, 5, 3));
    view->HandleMouseDown(1, TPoint(Pt(10), Pt(40)), kSpModifierShift, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Shown(), made);
    made->GetRange(1, &r);
    EXPECT_EQ(r, R(1, 2, 5, 4)) << "Shift reaches the range to the cell";
    view->SetCursorCell(nullptr);
}

TEST_F(OpenSpViewWindowTest, ADragReachesFromTheEditCellToTheCellUnderThePointer) {
    ASSERT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    CSpSelection* s = Shown();
    ASSERT_NE(s, nullptr);
    struct TCase {
        T3DCoords edit, to;
        T3DRange expected;
        bool changed;
    };
    const TCase cases[] = {
        {{2, 2, 1}, {4, 5, 1}, R(2, 2, 5, 6), true},  // down and right
        {{4, 5, 1}, {2, 2, 1}, R(2, 2, 5, 6), true},  // up and left: the edit cell stays a corner
        {{3, 3, 1}, {3, 3, 1}, R(3, 3, 4, 4), false}, // the edit cell itself: one cell
        {{3, 3, 1}, {3, 7, 1}, R(3, 3, 4, 8), true},  // along the column only
    };
    for (const TCase& c : cases) {
        s->ClearRanges(1);
        s->SetEditCellCoords(c.edit);
        s->AddRange(T3DRange::Of(c.edit.col, c.edit.row, 1, c.edit.col + 1, c.edit.row + 1, 2));
        EXPECT_EQ(s->ExtendFromEditCell(c.to), c.changed);
        T3DRange r;
        s->GetRange(s->CurrentRangeIndex(), &r);
        EXPECT_EQ(r, c.expected) << c.to.col << "," << c.to.row;
        EXPECT_EQ(s->EditCell(), c.edit) << "the drag keeps the edit cell";
    }
}

} // namespace
