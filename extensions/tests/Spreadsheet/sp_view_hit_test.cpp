// What a sheet view answers to hit tests: borders within 2 points of a cell's edges, the cursor
// over cells, protected cells, rich text and the outside, the targets of dropped line and fill
// styles, of offered data and of dragged cells, and presses that rich text takes.
#include "core/kernel/token.h"
#include "desktop/drag_drop/dragger.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "core/tests/exception_expect.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Styles 5 and 6 are a line and a fill, any other is of neither kind.
uint16_t TestStyleKind(CSpContents*, int32_t style) {
    return style == 5 ? kSpStyleKindLine : style == 6 ? kSpStyleKindFill : 0x8;
}

T3DCoords sRichCell;
bool TestRichText(CSpView*, const T3DCoords& cell, const TPoint&, bool) {
    return cell == sRichCell;
}

class SpViewHitTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        view = View();
        savedKinds = CSpView::StyleKindFinder();
        savedRich = CSpView::RichTextHitTester();
        CSpView::StyleKindFinder() = &TestStyleKind;
    }
    void TearDown() override {
        CSpView::StyleKindFinder() = savedKinds;
        CSpView::RichTextHitTester() = savedRich;
        if (drag) drag->Release();
        for (CSpSelection* s : selections)
            s->Release();
        SpViewTest::TearDown();
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    // A test of the kind at the point; its answer in `result`.
    bool Test(uint32_t message, Fixed x, Fixed y, bool* hit = nullptr) {
        test = TViewHitTest();
        test.point = TPoint(x, y);
        test.message = message;
        test.dragger = drag;
        test.result = &result;
        result.Dispose();
        bool taken = false, goOn = true;
        const bool inside = view->DoHitTest(&test, &taken, &goOn);
        if (hit) *hit = taken;
        return inside;
    }
    uint32_t Cursor(uint32_t message, Fixed x, Fixed y) {
        Test(message, x, y);
        return result.Type() == kTypeSpCursorId ? static_cast<uint32_t>(result.payload) : 0;
    }
    CDragger* Drag() {
        if (!drag) drag = new CDragger(nullptr);
        return drag;
    }
    TSpBorderDescriptor Border() const {
        TSpBorderDescriptor b;
        if (result.Type() == kSpHitBorder && result.size >= static_cast<int16_t>(sizeof b))
            std::memcpy(static_cast<void*>(&b), reinterpret_cast<const void*>(result.payload),
                        sizeof b);
        return b;
    }
    T3DRange RangeResult(int index = 0) const {
        T3DRange r;
        std::memcpy(static_cast<void*>(&r),
                    reinterpret_cast<const uint8_t*>(result.payload) + index * sizeof r, sizeof r);
        return r;
    }
    CSpSelection* Selection() {
        auto* s = new CSpSelection(sheet, 0, nullptr, 0);
        selections.push_back(s);
        return s;
    }

    TNotingSpView* view = nullptr;
    CDragger* drag = nullptr;
    TViewHitTest test;
    TValue result;
    CSpView::TStyleKindFinder savedKinds = nullptr;
    CSpView::TRichTextHitTester savedRich = nullptr;
    std::vector<CSpSelection*> selections;
};

TEST_F(SpViewHitTest, BordersLieWithinTwoPointsOfACellsEdges) {
    // Column B runs from 50 to 80 points.
    const Fixed h = sheet->GetWidth(1, true);
    struct TCase {
        const char* what;
        Fixed x, y;
        uint16_t borders;
        int16_t col;
    };
    const TCase cases[] = {
        {"exactly 2 points from the left edge", Pt(52), h / 2, kSpOnBorder | kSpVerticalBorder, 2},
        {"2 points and one unit", Pt(52) + 1, h / 2, 0, 2},
        {"2 points from the right edge", Pt(78), h / 2,
         kSpOnBorder | kSpVerticalBorder | kSpTrailingBorder, 2},
        {"near the top", Pt(65), Pt(1), kSpOnBorder, 2},
        {"2 points from the bottom", Pt(65), h - Pt(2), kSpOnBorder | kSpTrailingBorder, 2},
        {"in the middle", Pt(65), h / 2, 0, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TViewHitTest t;
        t.point = TPoint(c.x, c.y);
        TSpCellHit record;
        record.test = &t;
        ASSERT_TRUE(view->HitCell(&record, true));
        EXPECT_EQ(record.borders, c.borders);
        EXPECT_EQ(record.range, R(c.col, 1, c.col + 1, 2));
    }
}

TEST_F(SpViewHitTest, TheCursorTellsCellsProtectedCellsRichTextAndTheOutsideApart) {
    TCellStyle guarded;
    guarded.flags = kSpProtectAll;
    sheet->CellStyleMatrixList()->SetRangeStyle(R(2, 2, 3, 3), guarded);
    sRichCell = T3DCoords(3, 1, 1);
    CSpView::RichTextHitTester() = &TestRichText;
    EXPECT_EQ(Cursor(kSpHitCursorCell, Pt(10), Pt(8)), kSpCursorCell);
    EXPECT_EQ(Cursor(kHitTestEveryView, Pt(60), Pt(20)), kSpCursorProtected);
    EXPECT_EQ(Cursor(kHitTestEveryView, Pt(90), Pt(8)), kSpCursorRichText);
    EXPECT_EQ(Cursor(kHitTestEveryView, Pt(10), Pt(8)), 0u) << "a plain cell leaves the cursor be";
    view->SetViewRange(1, 1, 3, 3, nullptr, 1);
    EXPECT_EQ(Cursor(kHitTestEveryView, Pt(150), Pt(60)), kSpCursorOutside);
    EXPECT_FALSE(Test(kHitTestEveryView, Pt(250), Pt(8))) << "beyond the view's extent";
}

// The selection shown gives its own cursors: over its fill handle, over the rest of its frame, over
// the edit cell that a click edits; the rest of the cells show the view's own.
TEST_F(SpViewHitTest, TheSelectionShowsTheFillHandlesAndTheEditCellsCursors) {
    view->SetHiliteMode(8);
    CSpSelection* s = Selection();
    s->SetEditCellCoords(T3DCoords(1, 1, 1));
    s->AddRange(R(1, 1, 3, 3));
    TRect marks[4];
    view->MarkRects(marks);
    ASSERT_LT(marks[2].left, marks[2].right) << "the right side's mark";
    TRect cell;
    view->RangeToRect(R(2, 2, 3, 3), &cell);
    TRect frame;
    view->RangeToRect(R(1, 1, 3, 3), &frame);
    struct TCase {
        const char* what;
        TPoint at;
        bool answered;
        uint32_t cursor;
    } const cases[] = {
        {"the fill handle",
         TPoint((marks[2].left + marks[2].right) / 2, (marks[2].top + marks[2].bottom) / 2), true,
         kSpCursorFillHandle},
        {"the edit cell", TPoint(Pt(10), Pt(6)), true, kSpCursorEditCell},
        {"the rest of the frame, where a press drags the cells",
         TPoint(frame.left + (frame.right - frame.left) / 4, frame.bottom), true,
         kSpCursorDragCells},
        {"another selected cell",
         TPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), true,
         kSpCursorViewDefault},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Cursor(kHitTestEveryView, c.at.x, c.at.y), c.cursor) << c.what;
        EXPECT_EQ(result.Type() == kTypeSpCursorId, c.answered) << c.what;
    }
    view->SetCursorCell(nullptr);
}

// The edit cell shows the editing cursor exactly where a click would edit it: the protection
// counts only in a master-locked document, a formula-protected cell refuses typing only over
// its formula, unless its style keeps the formula under typed values.
TEST_F(SpViewHitTest, TheEditCellsCursorShowsWhereAClickEditsIt) {
    view->SetHiliteMode(8);
    CSpSelection* s = Selection();
    const T3DCoords a1(1, 1, 1);
    s->SetEditCellCoords(a1);
    s->AddRange(R(1, 1, 2, 2));
    const double number = 4;
    const TValue value(kTypeDouble, &number, 8, false);
    ASSERT_GT(sheet->SetCellValue(a1, &value), 0);
    const int32_t index = sheet->GetValueIndex(a1);
    ASSERT_GT(index, 0);
    CCellDataList* cells = sheet->ValueTree()->CellData();
    struct TCase {
        const char* what;
        uint32_t flags;
        bool formula;
        bool locked;
        uint32_t cursor;
    } const cases[] = {
        {"protected, in an unlocked document", kSpProtectAll, false, false, kSpCursorEditCell},
        {"values kept, in an unlocked document", kSpProtectValues, false, false, kSpCursorEditCell},
        {"protected", kSpProtectAll, false, true, kSpCursorProtected},
        {"values kept", kSpProtectValues, false, true, kSpCursorViewDefault},
        {"formula protected, holding a formula", kStyleFormulaProtected, true, true,
         kSpCursorViewDefault},
        {"formula and format protected, holding a formula",
         kStyleFormulaProtected | kStyleFormatProtected, true, true, kSpCursorViewDefault},
        {"formula protected, holding a value", kStyleFormulaProtected, false, true,
         kSpCursorEditCell},
        {"formula protected, keeping its formula", kStyleFormulaProtected | kStyleKeepFormula, true,
         true, kSpCursorEditCell},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TCellStyle style;
        style.flags = c.flags;
        sheet->CellStyleMatrixList()->SetRangeStyle(R(1, 1, 2, 2), style);
        cells->SetFormula(index, c.formula ? 0x99 : 0, sheet, &a1);
        document->SetMasterLock(c.locked ? 1 : 0);
        EXPECT_EQ(Cursor(kHitTestEveryView, Pt(10), Pt(6)), c.cursor);
        EXPECT_EQ(result.Type(), kTypeSpCursorId);
        // The cursor and the opening of an edit session agree.
        EXPECT_EQ(sheet->CanChangeCell(a1, sheet->TypingRight(a1)), c.cursor == kSpCursorEditCell);
    }
    cells->SetFormula(index, 0, sheet, &a1);
    document->SetMasterLock(0);
    view->SetCursorCell(nullptr);
}

TEST_F(SpViewHitTest, ALineStyleDroppedOnABorderTargetsTheBorderOrTheUnion) {
    Drag()->SetDropStyle(5);
    bool hit = false;
    Test(kHitTestDrag, Pt(1), Pt(8), &hit);
    EXPECT_TRUE(hit);
    EXPECT_TRUE(drag->PropertyAccepted());
    EXPECT_EQ(Border().side, kSpBorderLeft) << "the left border of column 1";
    EXPECT_EQ(static_cast<T2DRange>(Border().range), static_cast<T2DRange>(R(1, 1, 2, 2)));

    Test(kHitTestDrag, Pt(185), Pt(8), &hit); // column E starts at 184
    EXPECT_EQ(Border().side, kSpBorderInnerColumn) << "the boundary between columns 4 and 5";
    EXPECT_EQ(static_cast<T2DRange>(Border().range), static_cast<T2DRange>(R(4, 1, 6, 2)));
    EXPECT_EQ(Border().kind, kSpHitRange);

    TRefRange u;
    u.InitFrom(R(2, 1, 4, 3)); // B1:C2
    sheet->CreateUnionList()->AddReference(u);
    Test(kHitTestDrag, Pt(79), Pt(8), &hit);
    EXPECT_EQ(result.Type(), kSpHitRange) << "a border inside a union targets the union";
    EXPECT_EQ(RangeResult(), R(2, 1, 4, 3));
    test.previous = &result;
}

TEST_F(SpViewHitTest, AFillTakesTheCellAndOtherStyleKindsAreRefused) {
    Drag()->SetDropStyle(6);
    bool hit = false;
    Test(kHitTestDrag, Pt(60), Pt(20), &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(result.Type(), kSpHitCell);
    EXPECT_EQ(RangeResult(), R(2, 2, 3, 3));

    CDragger* other = new CDragger(nullptr);
    drag->Release();
    drag = other;
    drag->SetDropStyle(7);
    Test(kHitTestDrag, Pt(60), Pt(20), &hit);
    EXPECT_FALSE(hit);
    EXPECT_FALSE(drag->PropertyAccepted());
    EXPECT_TRUE(result.IsEmpty());
}

TEST_F(SpViewHitTest, OfferedDataTakesTheSheetRangeOverANumber) {
    Drag()->AddDropType(0xAF040);
    drag->AddDropType(kSpHitRange);
    bool hit = false;
    Test(kHitTestDrag, Pt(60), Pt(20), &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(drag->AcceptedType(), 1);
    CDragger* numbers = new CDragger(nullptr);
    numbers->AddDropType(0x70042);
    numbers->AddDropType(0xAF040);
    drag->Release();
    drag = numbers;
    Test(kHitTestDrag, Pt(60), Pt(20), &hit);
    EXPECT_EQ(drag->AcceptedType(), 1) << "a value ranks before 0x70042";
    EXPECT_EQ(result.Type(), kSpHitCell);
}

// Files dragged from another program: the cell under the pointer takes them, the sheet being
// the view the drop lands in.
TEST_F(SpViewHitTest, FilesFromAnotherProgramAreTakenAtTheCell) {
    Drag()->AddDropType(0x1F6840);
    bool hit = false;
    Test(kHitTestDrag, Pt(60), Pt(20), &hit);
    EXPECT_TRUE(hit);
    EXPECT_TRUE(test.dropHit);
    EXPECT_EQ(drag->AcceptedType(), 0);
    EXPECT_EQ(result.Type(), kSpHitCell);
    EXPECT_EQ(RangeResult(), R(2, 2, 3, 3));
    // The drop goes to the token the view names for that answer: the cell let go on, not the
    // cell the sheet's selection is at.
    TToken place;
    view->GetHitToken(&place, result);
    EXPECT_EQ(*place, static_cast<CObject*>(sheet));
    TRangeList ranges;
    ASSERT_TRUE(sheet->ValueToRanges(&place, &ranges));
    ASSERT_EQ(ranges.Count(), 1);
    EXPECT_EQ(ranges.At(0), R(2, 2, 3, 3));
}

// Several files from another program are not taken at a cell, where each would replace the one
// before; one file is.
TEST_F(SpViewHitTest, SeveralFilesFromAnotherProgramAreRefusedAtACell) {
    // A drag of that many files, as another program's drag names them.
    class TFilesDragger final : public CDragger {
    public:
        explicit TFilesDragger(int32_t files) : CDragger(nullptr), files(files) {}
        int32_t DroppedFileCount() const override { return files; }
        std::string DroppedFile(int32_t i) const override { return "/tmp/f" + std::to_string(i); }

    private:
        int32_t files;
    };
    for (const int32_t files : {1, 2, 5}) {
        SCOPED_TRACE(files);
        if (drag) drag->Release();
        drag = new TFilesDragger(files);
        drag->AddDropType(0x1F6840);
        bool hit = false;
        result.Dispose();
        test.dropHit = false;
        Test(kHitTestDrag, Pt(60), Pt(20), &hit);
        EXPECT_EQ(hit, files == 1);
        EXPECT_EQ(test.dropHit, files == 1);
        EXPECT_EQ(result.Type(), files == 1 ? kSpHitCell : 0u);
    }
}

// Every answer of the drop test becomes, through the view's hit-token message, a token of the
// sheet whose part holds the answer's range (a border's with its side): the second range of
// two (where the selection's second range lands), and a single cell named as a cell.
TEST_F(SpViewHitTest, TheDropTestsAnswersNameTheirCellsInTheHitToken) {
    const T3DRange one = R(3, 4, 4, 5), block = R(2, 2, 5, 3);
    const T3DRange both[2] = {block, one};
    TSpBorderDescriptor border;
    border.kind = kSpHitCell;
    border.side = 2;
    border.range = one;
    struct TCase {
        const char* what;
        TValue hit;
        uint32_t part;
        int16_t bytes;
        T3DRange range;
    };
    const TCase cases[] = {
        {"a cell", TValue(kSpHitCell, &one, sizeof one, false), kSpHitCell, 12, one},
        {"a range", TValue(kSpHitRange, &block, sizeof block, false), kSpHitRange, 12, block},
        {"a one-cell range", TValue(kSpHitRange, &one, sizeof one, false), kSpHitCell, 12, one},
        {"two ranges", TValue(kSpHitRange, both, sizeof both, false), kSpHitCell, 12, one},
        {"a border", TValue(kSpHitBorder, &border, sizeof border, false), kSpHitBorder, 22, one},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TToken place;
        view->GetHitToken(&place, c.hit);
        EXPECT_EQ(*place, static_cast<CObject*>(sheet));
        const TValue* part = place.PartCode();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Type(), c.part);
        ASSERT_EQ(part->size, c.bytes);
        T3DRange got;
        std::memcpy(static_cast<void*>(&got), reinterpret_cast<const void*>(part->payload),
                    sizeof got);
        EXPECT_EQ(got, c.range);
    }
    // A hit value shorter than its kind holds names nothing.
    const int16_t half = 4;
    TToken none;
    view->GetHitToken(&none, TValue(kSpHitCell, &one, half, false));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(SpViewHitTest, DraggedCellsInsertAtAColumnBoundaryOnlyWithOneRange) {
    CSpSelection* cells = Selection();
    cells->AddRange(R(2, 2, 4, 4));
    Drag()->SetDragSelection(cells, nullptr, nullptr);
    bool hit = false;
    Test(kHitTestDrag, Pt(185), Pt(24), &hit);
    EXPECT_TRUE(hit);
    EXPECT_TRUE(drag->DropsAsInsertion());
    ASSERT_EQ(result.Type(), kSpHitBorder);
    EXPECT_EQ(Border().side, kSpBorderLeft);
    EXPECT_EQ(Border().range.colStart, 5);

    cells->AddRange(R(7, 7, 8, 8));
    Test(kHitTestDrag, Pt(185), Pt(24), &hit);
    EXPECT_FALSE(drag->DropsAsInsertion()) << "two ranges: no insertion";
    ASSERT_EQ(result.Type(), kSpHitRange);
    EXPECT_EQ(result.size, 24) << "the descriptor carries both ranges";
    EXPECT_EQ(RangeResult(1).colEnd - RangeResult(1).colStart, 1);
}

TEST_F(SpViewHitTest, TheSameDescriptorAgainIsMarkedUnchanged) {
    Drag()->SetDropStyle(6);
    Test(kHitTestDrag, Pt(60), Pt(20));
    TValue before = result;
    test = TViewHitTest();
    test.point = TPoint(Pt(61), Pt(21));
    test.message = kHitTestDrag;
    test.dragger = drag;
    test.result = &result;
    test.previous = &before;
    test.previousView = view;
    bool hit = false, goOn = true;
    view->DoHitTest(&test, &hit, &goOn);
    EXPECT_EQ(test.unchanged, 1);
    test.point = TPoint(Pt(10), Pt(8));
    view->DoHitTest(&test, &hit, &goOn);
    EXPECT_EQ(test.unchanged, 0);
}

TEST_F(SpViewHitTest, APressThatRichTextTakesDoesNotReachTheSelection) {
    CSpSelection* s = Selection();
    s->SetEditCellCoords(T3DCoords(1, 1, 1));
    s->AddRange(R(1, 1, 2, 2));
    sRichCell = T3DCoords(3, 1, 1);
    CSpView::RichTextHitTester() = &TestRichText;
    EXPECT_EQ(view->HandleMouseDown(1, TPoint(Pt(90), Pt(8)), 0, 1, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s->EditCell(), T3DCoords(1, 1, 1));
    view->HandleMouseDown(1, TPoint(Pt(130), Pt(20)), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(s->EditCell(), T3DCoords(4, 2, 1)) << "a click selects the cell";
    T3DRange r;
    s->GetRange(1, &r);
    EXPECT_EQ(r, R(4, 2, 5, 3));
    view->HandleMouseDown(1, TPoint(Pt(10), Pt(40)), kSpModifierShift, 1, 0, 0, nullptr, nullptr);
    s->GetRange(1, &r);
    EXPECT_EQ(r, R(1, 2, 5, 4)) << "Shift reaches the range to the cell";
    view->SetCursorCell(nullptr); // the cursor's overlay holds the view
}

// A press on the selection's frame that is let go before the pointer moves is a click on the
// cell there: no drag is begun, so it needs no dragger (a host without drag and drop has none).
TEST_F(SpViewHitTest, APressOnTheFrameLetGoUnmovedIsAClickWithoutADrag) {
    // No dragger can be made, as in a host without drag and drop.
    struct TNoDraggers {
        TMakeTrackerDragger saved = gMakeTrackerDragger;
        TNoDraggers() { gMakeTrackerDragger = nullptr; }
        ~TNoDraggers() { gMakeTrackerDragger = saved; }
    } noDraggers;
    TTrackingWindow host(u"VorlanoSpFrameClickTest", 300, 200);
    host.window->AddSubView(view, nullptr, 0);
    CSpSelection* s = Selection();
    s->SetEditCellCoords(T3DCoords(2, 2, 1));
    s->AddRange(R(2, 2, 4, 4));   // B2:C3, x 50 to 120 and y 16 to 48
    const int32_t x = 70, y = 16; // on its top edge, away from the side marks
    const auto at =
        static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x));
    bool onMark = true;
    TPoint grabbed;
    ASSERT_NE(s->HitRangeBorder(view, TPoint(Pt(x), Pt(y)), &onMark, &grabbed), 0);
    ASSERT_FALSE(onMark);
    ASSERT_NE(view->Window(), nullptr);
    TEventData press{host.hwnd, kWMLButtonDown, kMKLButton, at, 0, {}};
    PostMessageW(host.hwnd, kWMLButtonUp, 0, at);
    EXPECT_EQ(ErrorStatusOf([&] {
                  view->HandleMouseDown(1, TPoint(Pt(x), Pt(y)), 0, 1, 0, 0, nullptr, &press);
              }),
              0);
    ASSERT_EQ(s->RangeCount(), 1);
    T3DRange r;
    s->GetRange(1, &r);
    EXPECT_EQ(r, R(2, 2, 3, 3)) << "the click selects the cell";
    view->SetCursorCell(nullptr); // the cursor's overlay holds the view
}

TEST_F(SpViewHitTest, AClickOnACellSelectsItWhileAWholeLineIsSelectedThroughItsTitle) {
    CSpSelection* s = Selection();
    s->SetEditCellCoords(T3DCoords(1, 1, 1));
    s->AddRange(R(1, 1, 2, 2));
    struct TCase {
        const char* what;
        int16_t title;
        uint32_t modifiers;
    } const cases[] = {
        {"column C through its title", 3, 0},
        {"row 2 through its title", -2, 0},
        {"a Shift click reaches from no cell: it selects the cell alone", 3, kSpModifierShift},
    };
    for (const TCase& c : cases) {
        s->SelectTitleLine(c.title);
        ASSERT_EQ(s->RangeCount(), 0) << c.what;
        view->HandleMouseDown(1, TPoint(Pt(130), Pt(20)), c.modifiers, 1, 0, 0, nullptr, nullptr);
        EXPECT_EQ(s->TitleLine(), 0) << c.what;
        EXPECT_EQ(s->EditCell(), T3DCoords(4, 2, 1)) << c.what;
        ASSERT_EQ(s->RangeCount(), 1) << c.what;
        T3DRange r;
        s->GetRange(1, &r);
        EXPECT_EQ(r, R(4, 2, 5, 3)) << c.what;
    }
    // The lines' titles and the select-all corner take the press too.
    s->SelectTitleLine(-2);
    s->SelectLines(view, true, 3, 0);
    EXPECT_EQ(s->TitleLine(), 0);
    ASSERT_EQ(s->RangeCount(), 1);
    T3DRange rows;
    s->GetRange(1, &rows);
    EXPECT_EQ(rows.rowStart, 3);
    EXPECT_EQ(rows.rowEnd, 4);
    s->SelectTitleLine(3);
    s->SelectAll();
    EXPECT_EQ(s->TitleLine(), 0);
    EXPECT_EQ(s->RangeCount(), 1);
    view->SetCursorCell(nullptr);
}

} // namespace
