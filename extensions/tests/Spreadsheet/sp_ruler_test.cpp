// The strips of a sheet selected in a layout window: each ruler of the window gets one while the
// sheet's selection is the window's, over the sheet's frame, labelling the columns and rows where
// the sheet shows them; the corner where they meet; a boundary dragged on a strip sizes the
// column as one undo step; and the strips go when the selection leaves the window.
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/views/sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_ruler_resize.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_sub_ruler_corner.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/rulers/ruler.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include "components/commands/mouse_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A layout window: a horizontal ruler along the top, a vertical one down the left, and the
// sheet's frame (200 by 100 points, container 1) at (100, 80) among them.
class SpRulerTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        dispatcher->Start();
        // Columns A..C are 50, 30 and 40 points wide, the others 64; rows 16 high.
        Width(1, 50);
        Width(2, 30);
        Width(3, 40);
        for (int16_t row = 1; row <= 20; ++row)
            Height(row, 16);
        frame = new CWindow(nullptr, 0);
        target = new CContextTarget;
        frame->SetContextTarget(target);
        box = new CContainer(nullptr);
        frame->AddSubView(box, nullptr, 0);
        box->ResizeSelf(0, 0, Pt(600), Pt(400), 0);
        for (int axis = 0; axis < 2; ++axis) {
            rulers[axis] = new CRuler(nullptr, nullptr, axis);
            box->AddSubView(rulers[axis], nullptr, 0);
            rulers[axis]->ResizeSelf(axis ? 0 : Pt(16), axis ? Pt(16) : 0, axis ? Pt(16) : Pt(600),
                                     axis ? Pt(400) : Pt(16), 0);
        }
        const int16_t key[2] = {1, 0};
        auto* noting = new TNotingSpView(document, sheet, key, box,
                                         TRect(Pt(100), Pt(80), Pt(300), Pt(180)), 0, false);
        noting->focus = new TSheetFocus;
        view = noting;
        ASSERT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
        ASSERT_TRUE(CObject::IsA(view->WindowSel(), kCSpSelectionClassTag));
        selection = static_cast<CSpSelection*>(view->WindowSel());
        selection->AddRef();
    }
    void TearDown() override {
        target->MakeEmpty();
        if (selection) selection->Release();
        box->RemoveSubView(view, 0);
        view->Release();
        for (CRuler* r : rulers) {
            box->RemoveSubView(r, 0);
            r->Release();
        }
        frame->RemoveSubView(box, 0);
        box->Release();
        frame->SetContextTarget(nullptr);
        target->Release();
        frame->Release();
        SheetDispatchTest::TearDown();
    }
    void Form(int16_t index, bool rows, int32_t points) {
        TColRowForm form;
        sheet->GetColRowForm(index, rows, &form, false);
        form.size = Pt(points);
        form.flags = static_cast<uint16_t>(form.flags & ~kColRowAutomatic);
        sheet->SetColRowForm(index, static_cast<int16_t>(index + 1), rows, form);
    }
    void Width(int16_t column, int32_t points) { Form(column, false, points); }
    void Height(int16_t row, int32_t points) { Form(row, true, points); }
    // The window's rulers ask the selection for their strips, as when it became the target.
    void Install() {
        for (CRuler* r : rulers)
            r->RequestAdornments();
    }
    CSpRuler* Strip(int axis) {
        CSubRuler* sub = selection->SubRuler(rulers[axis]);
        return CObject::IsA(sub, kCSpRulerClassTag) ? static_cast<CSpRuler*>(sub) : nullptr;
    }
    int StripsIn(CContainer* c) {
        int n = 0;
        for (int32_t i = 1; CView* v = c->Index2SubView(i); ++i)
            n += CObject::IsA(v, kCSpRulerClassTag) ? 1 : 0;
        return n;
    }
    bool Holds(CContainer* c, CView* v) {
        for (int32_t i = 1; CView* s = c->Index2SubView(i); ++i)
            if (s == v) return true;
        return false;
    }

    CWindow* frame = nullptr;
    CContextTarget* target = nullptr;
    CContainer* box = nullptr;
    CRuler* rulers[2] = {nullptr, nullptr}; // horizontal, vertical
    CSpView* view = nullptr;
    CSpSelection* selection = nullptr; // one reference
};

TEST_F(SpRulerTest, EachRulerGetsAStripOverTheSheetsFrameAndTheStripsGoWithTheSelection) {
    Install();
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_FALSE(across->Vertical());
    EXPECT_TRUE(down->Vertical());
    EXPECT_EQ(across->MainRuler(), rulers[0]);
    EXPECT_EQ(across->SheetView(), view);
    // Beside their rulers, as long as the frame is along them, where it lies.
    EXPECT_EQ(across->SuperView(), box);
    EXPECT_EQ(down->SuperView(), box);
    EXPECT_EQ(across->Location().x, Pt(100));
    EXPECT_EQ(across->Size().x, Pt(200));
    EXPECT_EQ(across->Location().y, Pt(16)) << "below the horizontal ruler";
    EXPECT_EQ(across->Size().y, TSpRulerMetrics::Current().bandThickness);
    EXPECT_EQ(down->Location().y, Pt(80));
    EXPECT_EQ(down->Size().y, Pt(100));
    EXPECT_EQ(down->Location().x, Pt(16)) << "right of the vertical ruler";
    EXPECT_EQ(down->Size().x, SpRowLabelBandWidth(view->VisibleRange().rowEnd - 1, 0));
    // Asked again, the rulers keep their strips.
    Install();
    EXPECT_EQ(StripsIn(box), 2);

    // Where the two strips meet, the corner.
    CSpSubRulerCorner* corner = selection->SubRulerCorner();
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(Holds(box, corner));
    EXPECT_EQ(corner->Location(), TPoint(down->Location().x, across->Location().y));
    EXPECT_EQ(corner->Size(), TPoint(down->Size().x, across->Size().y));

    // The selection leaves the window: the strips and the corner go.
    target->MakeEmpty();
    EXPECT_EQ(selection->FirstSubRuler(), nullptr);
    EXPECT_EQ(StripsIn(box), 0);
    EXPECT_EQ(selection->SubRulerCorner(), nullptr);
    EXPECT_FALSE(Holds(box, corner));
    EXPECT_EQ(rulers[0]->SubRuler(), nullptr);
}

TEST_F(SpRulerTest, OneStripGoingHidesTheCornerAndTheLastFreesIt) {
    Install();
    CSpSubRulerCorner* corner = selection->SubRulerCorner();
    ASSERT_NE(corner, nullptr);
    selection->RemoveSubRulers(rulers[1]);
    ASSERT_EQ(selection->SubRulerCorner(), corner) << "kept while a strip is left";
    EXPECT_FALSE(Holds(box, corner));
    EXPECT_EQ(corner->Ruler(true), nullptr);
    EXPECT_EQ(corner->Ruler(false), Strip(0));
    // The vertical strip back: the corner shows again.
    rulers[1]->RequestAdornments();
    EXPECT_TRUE(Holds(box, corner));
    selection->RemoveSubRulers(nullptr);
    EXPECT_EQ(selection->SubRulerCorner(), nullptr);
}

TEST_F(SpRulerTest, AClickOnTheCornerSelectsTheWholeSheet) {
    Install();
    CSpSubRulerCorner* corner = selection->SubRulerCorner();
    ASSERT_NE(corner, nullptr);
    selection->SelectLines(view, false, 2, 0);
    corner->HandleMouseDown(1, TPoint(Pt(2), Pt(2)), 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(selection->RangeCount(), 1);
    T3DRange all;
    selection->GetRange(1, &all);
    // Every column and every row.
    EXPECT_TRUE(all.colStart == kSpWholeStart || all.colStart <= kSpFirstLine) << all.colStart;
    EXPECT_TRUE(all.rowStart == kSpWholeStart || all.rowStart <= kSpFirstLine) << all.rowStart;
}

// The strip's labels are drawn where the sheet's columns are: the separator between two
// labels lies on the strip at each column boundary of the frame, the band in between is light.
TEST_F(SpRulerTest, TheStripDrawsItsColumnBoundariesWhereTheSheetHasThem) {
    Install();
    CSpRuler* across = Strip(0);
    ASSERT_NE(across, nullptr);
    constexpr int32_t kWide = 200, kHigh = 20;
    // The standard inks as the program's start gives them, over a white picture.
    TOffscreenFocus picture(kWide, kHigh, 0xFFFFFFFF);
    across->Draw(picture.focus, CView::kPassBefore);
    const auto brightness = [&](int x, int y) {
        const uint32_t argb = picture.Pixel(x, y);
        return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
    };
    // The column boundaries in the strip, from the frame's boundaries through the window: a
    // dark line (within a pixel) between two light label cells.
    const int y = 11; // below the letters, above the band's edge
    for (int16_t column = 2; column <= 4; ++column) {
        TPoint p(view->CachedOffset(column, false), 0);
        view->TransformPoints(&p, across, 1);
        const int x = static_cast<int>(p.x >> 16);
        ASSERT_GT(x, 6);
        ASSERT_LT(x, kWide - 6);
        const int line = std::min(brightness(x - 1, y), brightness(x, y));
        EXPECT_LT(line, brightness(x - 6, y) - 150) << "boundary before column " << column;
        EXPECT_LT(line, brightness(x + 6, y) - 150) << "boundary before column " << column;
    }
    // No line inside a label cell.
    for (const int x : {25, 65, 100})
        EXPECT_GT(std::min(brightness(x - 1, y), brightness(x, y)), 3 * 200) << x;
    EXPECT_EQ(across->Handler().HitAt(Pt(25), false).index, 1);
    EXPECT_EQ(across->Handler().HitAt(Pt(65), false).index, 2);
}

TEST_F(SpRulerTest, ADragOnTheStripSizesTheColumnAsOneUndoStep) {
    Install();
    CSpRuler* across = Strip(0);
    ASSERT_NE(across, nullptr);
    const Fixed b = sheet->GetWidth(2, false);
    ASSERT_EQ(b, Pt(30));
    // The boundary after B lies 80 points into the strip, as in the frame.
    const TSpRulerHit hit = across->Handler().HitAt(Pt(80), true);
    ASSERT_TRUE(hit.boundary);
    ASSERT_EQ(hit.index, 3);
    ASSERT_EQ(hit.pane, view);
    TSpRulerResize drag(across->Information(), view, hit.index);
    EXPECT_EQ(drag.Boundary(), Pt(80));
    const Fixed at = drag.PositionFor(Pt(100));
    EXPECT_EQ(drag.SizeAt(at), Pt(50));
    drag.Commit(drag.ChangeAt(at));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sheet->GetWidth(2, false), Pt(50));
    EXPECT_EQ(sheet->GetWidth(3, false), Pt(40)) << "the column after it stays";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(sheet->GetWidth(2, false), b);
    EXPECT_FALSE(undo->CanUndo()) << "one step";
    undo->Redo();
    EXPECT_EQ(sheet->GetWidth(2, false), Pt(50));
}

// A selection of the same kind taking the window's place keeps the strips: they follow its
// frame, and the corner is the new selection's.
TEST_F(SpRulerTest, TheSelectionTakingThePlaceGetsTheStripsAndTheCorner) {
    Install();
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_TRUE(across && down);
    const int16_t key[2] = {2, 0};
    auto* other = new TNotingSpView(document, sheet, key, box,
                                    TRect(Pt(200), Pt(220), Pt(350), Pt(300)), 0, false);
    other->focus = new TSheetFocus;
    TempRef<CSpSelection> next(new CSpSelection(sheet, 2, other, 0, target));
    selection->Notify(2, 0x01, 0, next.Get());
    EXPECT_EQ(selection->FirstSubRuler(), nullptr);
    EXPECT_EQ(selection->SubRulerCorner(), nullptr);
    EXPECT_EQ(next->SubRuler(rulers[0]), across);
    EXPECT_EQ(next->SubRuler(rulers[1]), down);
    ASSERT_NE(next->SubRulerCorner(), nullptr);
    EXPECT_TRUE(Holds(box, next->SubRulerCorner()));
    EXPECT_EQ(across->SheetView(), other);
    next->UpdateRulers(false);
    EXPECT_EQ(across->Location().x, Pt(200));
    EXPECT_EQ(across->Size().x, Pt(150));
    EXPECT_EQ(down->Location().y, Pt(220));
    EXPECT_EQ(down->Size().y, Pt(80));
    next->RemoveSubRulers(nullptr);
    EXPECT_EQ(next->SubRulerCorner(), nullptr);
    EXPECT_EQ(StripsIn(box), 0);
    next.Reset();
    box->RemoveSubView(other, 0);
    other->Release();
}

// A press on a strip's label selects its whole column or row; the cursor over a boundary after
// the first line is the resize cursor, elsewhere the plain one.
TEST_F(SpRulerTest, APressOnALabelSelectsItsLineAndBoundariesShowTheResizeCursor) {
    Install();
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_TRUE(across && down);
    const Fixed mid = across->Size().y / 2;
    across->HandleMouseDown(1, TPoint(Pt(65), mid), 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(selection->RangeCount(), 1);
    T3DRange r;
    selection->GetRange(1, &r);
    EXPECT_EQ(r.colStart, 2);
    EXPECT_EQ(r.colEnd, 3);
    EXPECT_TRUE(r.rowStart == kSpWholeStart || r.rowStart <= kSpFirstLine) << r.rowStart;
    // The whole column is tinted on the column strip only, over its label.
    const std::vector<TRect> tint =
        across->Handler().HiliteRects(selection, TRect(0, 0, across->Size().x, across->Size().y));
    ASSERT_EQ(tint.size(), 1u);
    EXPECT_EQ(tint[0].left, Pt(50));
    EXPECT_EQ(tint[0].right, Pt(80));
    EXPECT_TRUE(down->Handler()
                    .HiliteRects(selection, TRect(0, 0, down->Size().x, down->Size().y))
                    .empty());
    down->HandleMouseDown(1, TPoint(down->Size().x / 2, Pt(24)), 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(selection->RangeCount(), 1);
    selection->GetRange(1, &r);
    EXPECT_EQ(r.rowStart, 2);
    EXPECT_EQ(r.rowEnd, 3);
    struct Case {
        CSpRuler* strip;
        int32_t along;
        uint32_t cursor;
    } cases[] = {
        {across, 80, kSpCursorResize}, {across, 65, kSpCursorOutside},
        {across, 1, kSpCursorOutside}, {down, 32, kSpCursorResize},
        {down, 24, kSpCursorOutside},
    };
    for (const Case& c : cases) {
        TValue answer;
        TRect zone;
        TViewHitTest test;
        test.message = kHitTestEveryView;
        test.point = c.strip->Vertical() ? TPoint(c.strip->Size().x / 2, Pt(c.along))
                                         : TPoint(Pt(c.along), mid);
        test.result = &answer;
        test.rect = &zone;
        bool hit = false, goOn = true;
        c.strip->DoHitTest(&test, &hit, &goOn);
        EXPECT_EQ(answer.Type() == kTypeSpCursorId ? static_cast<uint32_t>(answer.payload) : 0u,
                  c.cursor)
            << c.strip->Vertical() << " at " << c.along;
        // The pointer's mouse command asks with its hit and no result: the hit takes the answer.
        TMouseHit tool;
        TViewHitTest asked;
        asked.message = kHitTestEveryView;
        asked.point = test.point;
        asked.tool = &tool;
        c.strip->DoHitTest(&asked, &hit, &goOn);
        EXPECT_EQ(tool.answer.Type() == kTypeSpCursorId ? static_cast<uint32_t>(tool.answer.payload)
                                                        : 0u,
                  c.cursor)
            << "the mouse command's hit, " << c.strip->Vertical() << " at " << c.along;
    }
}

// A frame that comes to show other columns has them labelled on its strip, where it shows them.
// The window scrolls: the frame has moved with its drawing when the rulers hear of the scroll.
// Each strip lies beside its ruler where the frame now is, moved once, not once more by the
// scroll.
TEST_F(SpRulerTest, AScrollOfTheWindowLeavesTheStripsWhereTheFrameNowIs) {
    Install();
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    // The frame moves, and the strips may follow it before the scroll reaches the rulers.
    view->SetLocation(TPoint(Pt(100), Pt(68)));
    selection->UpdateRulers(true);
    rulers[1]->Scrolled(nullptr, 1, -12);
    EXPECT_EQ(down->Location().y, Pt(68)) << "along the vertical ruler";
    EXPECT_EQ(down->Size().y, Pt(100));
    EXPECT_EQ(across->Location().x, Pt(100)) << "the other strip stays";
    view->SetLocation(TPoint(Pt(76), Pt(68)));
    rulers[0]->Scrolled(nullptr, 0, -24);
    EXPECT_EQ(across->Location().x, Pt(76)) << "placed from the frame, without following first";
    selection->UpdateRulers(true);
    EXPECT_EQ(across->Location().x, Pt(76)) << "along the horizontal ruler";
    EXPECT_EQ(across->Size().x, Pt(200));
    EXPECT_EQ(down->Location().y, Pt(68));
}

TEST_F(SpRulerTest, TheStripFollowsTheColumnsTheFrameShows) {
    Install();
    CSpRuler* across = Strip(0);
    ASSERT_NE(across, nullptr);
    const TSpRulerMetrics m = TSpRulerMetrics::Current();
    ASSERT_FALSE(across->Handler().Labels(m).empty());
    EXPECT_EQ(across->Handler().Labels(m).front().text, u"A");
    view->SetViewRange(3, 1, 0, 0, nullptr, 0);
    const std::vector<TSpRulerLabel> labels = across->Handler().Labels(m);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, u"C");
    EXPECT_EQ(labels[0].start, 0);
    EXPECT_EQ(labels[0].end, Pt(40));
    EXPECT_EQ(labels[1].text, u"D");
    EXPECT_EQ(labels[1].end, Pt(104));
}

// A framed sheet's reveal keeps the cell cursor clear of the strips, which lie over the window's
// view: the shape the window brings into sight takes the strips' room before the cell. The
// shape's other users (a menu placed at its corner) get the cell's own.
TEST_F(SpRulerTest, TheRevealShapeTakesTheStripsRoomBeforeTheCell) {
    selection->SetFocusView(view);
    selection->SetEditCellCoords(T3DCoords(2, 3, 1));
    const auto bounds = [&](uint16_t how) {
        TPolygon* shape = selection->CalcRevealShape(how);
        TRect r;
        if (shape) shape->Bounds(&r);
        std::free(shape);
        return r;
    };
    TRect cell;
    view->CellRect(T2DCoords{2, 3}, &cell, 0);
    selection->RemoveSubRulers(nullptr);
    ASSERT_EQ(selection->FirstSubRuler(), nullptr);
    EXPECT_EQ(bounds(kSpRevealClearOfStrips), cell) << "without strips, the cell alone";
    Install();
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(bounds(0), cell) << "not a reveal: the cell alone";
    const TRect shown = bounds(kSpRevealClearOfStrips);
    EXPECT_EQ(shown.top, cell.top - across->Size().y) << "the column letters' band above it";
    EXPECT_EQ(shown.left, cell.left - down->Size().x) << "the row numbers' band left of it";
    EXPECT_EQ(shown.right, cell.right);
    EXPECT_EQ(shown.bottom, cell.bottom);
    selection->SetFocusView(nullptr);
}

namespace {
// A framed sheet's selection that notes how its reveal shape is asked for.
class TRevealNotingSelection : public CSpSelection {
public:
    using CSpSelection::CSpSelection;
    TPolygon* CalcRevealShape(uint16_t how) override {
        asked.push_back(how);
        return nullptr;
    }
    std::vector<uint16_t> asked;
};
} // namespace

TEST_F(SpRulerTest, AFramedSheetsRevealAsksForTheShapeClearOfTheStrips) {
    auto* framed = new TRevealNotingSelection(sheet, 1, nullptr, 0);
    ASSERT_NE(framed->ContainerNumber(), 0);
    framed->RevealSelection(0);
    framed->RevealSelection(1);
    EXPECT_EQ(framed->asked,
              (std::vector<uint16_t>{kSpRevealClearOfStrips,
                                     static_cast<uint16_t>(1 | kSpRevealClearOfStrips)}));
    framed->Release();
}

// A selection read back with its document has no view: its strips are placed without one. The
// sheet's view of its frame coming into the window becomes its view, and the strips follow the
// frame as the window shows it.
TEST_F(SpRulerTest, AViewComingIntoTheWindowIsTheViewOfASelectionWithoutOne) {
    box->RemoveSubView(view, 0);
    selection->SetFocusView(nullptr);
    Install();
    ASSERT_NE(Strip(0), nullptr);
    ASSERT_NE(Strip(1), nullptr);
    // The window shows the frame elsewhere than where the selection says it lies.
    view->ResizeSelf(Pt(150), Pt(120), Pt(330), Pt(200), 0);
    box->AddSubView(view, nullptr, 0);
    EXPECT_EQ(selection->FocusView(), view);
    CSpRuler* across = Strip(0);
    CSpRuler* down = Strip(1);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(across->Location().x, Pt(150));
    EXPECT_EQ(across->Size().x, Pt(180));
    EXPECT_EQ(down->Location().y, Pt(120));
    EXPECT_EQ(down->Size().y, Pt(80));
}

} // namespace
