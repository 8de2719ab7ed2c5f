// The commands a sheet selection answers itself: merging and unmerging, manual page breaks,
// fitting rows into the pane, the sheet's change notices, and the fill message passed on.
#include "components/commands/command.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/hooks/selection_export.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint32_t kMsgMerge = 0x01645040;
constexpr uint32_t kMsgUnmerge = 0x01645050;
constexpr uint32_t kMsgSetBreak = 0x0164C020;
constexpr uint32_t kMsgClearBreak = 0x0164C030;
constexpr uint32_t kMsgFitRows = 0x0164C040;
constexpr uint32_t kMsgChanged = 0x0003C334;
constexpr int32_t kNothingSelected = static_cast<int32_t>(0x80087818);
constexpr int32_t kNoRowRoom = static_cast<int32_t>(0x81645118);

int32_t Thrown(const std::function<int32_t()>& f) {
    try {
        return f();
    } catch (CException* e) {
        const int32_t s =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return s;
    }
}

class SpSelectionHandlersTest : public SpViewTest {
protected:
    CSpSelection* NewSelection() {
        auto* s = new CSpSelection(sheet, 0, nullptr, 0);
        selections.push_back(s);
        return s;
    }
    void TearDown() override {
        for (CSpSelection* s : selections)
            s->Release();
        SpViewTest::TearDown();
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    static T3DRange Rows(int16_t first, int16_t end) {
        return T3DRange::Of(kSpWholeStart, first, 1, kSpWholeEnd, end, 2);
    }
    int32_t Send(CSpSelection* s, uint32_t tag, bool query = false) {
        TMessage m(tag, nullptr);
        if (query) m.MakeQuery();
        return Thrown([&] { return s->Message(&m); });
    }
    bool Break(int16_t row) {
        TColRowForm form;
        sheet->GetColRowForm(row, true, &form, false);
        return (form.flags & kColRowPageBreak) != 0;
    }
    std::vector<CSpSelection*> selections;
};

// Insert Cells of the menu acts on the selected rows: the cells below move, and their fill with
// them. Its question is the selection's own: whether anything is selected, moving nothing.
TEST_F(SpSelectionHandlersTest, TheMenusInsertActsOnTheSelectedRows) {
    CSpSelection* s = NewSelection();
    EXPECT_EQ(Send(s, kMsgSpInsertElements, true), kNothingSelected);
    sheet->CreateBgMatrixList(0);
    const double three = 3;
    TValue number(kTypeDouble, &three, 8, false);
    ASSERT_GT(sheet->SetCellValue({2, 3, 1}, &number), 0);
    sheet->BackgroundMatrixList()->SetRangeBackground(R(2, 3, 3, 4), 9);
    s->AddRange(Rows(2, 3));
    EXPECT_EQ(Send(s, kMsgSpInsertElements, true), 0);
    TValue before;
    sheet->GetCell({2, 3, 1}, &before);
    EXPECT_EQ(before.GetDouble(), 3) << "the question moved the cells";
    ASSERT_EQ(Send(s, kMsgSpInsertElements), 0);
    TValue got;
    sheet->GetCell({2, 4, 1}, &got);
    EXPECT_EQ(got.GetDouble(), 3);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({2, 4, 1}), 9);
    EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({2, 3, 1}), 0);
}

// The menu's sort of a selection takes each row's cell style and fill along with its value.
TEST_F(SpSelectionHandlersTest, TheMenusSortTakesTheFormattingAlong) {
    CSpSelection* s = NewSelection();
    s->AddRange(R(1, 1, 2, 4));
    sheet->CreateCellStyleMatrixList(nullptr);
    sheet->CreateBgMatrixList(0);
    const double values[] = {3, 1, 2};
    for (int16_t row = 1; row <= 3; ++row) {
        const double v = values[row - 1];
        TValue number(kTypeDouble, &v, 8, false);
        ASSERT_GT(sheet->SetCellValue({1, row, 1}, &number), 0);
        TCellStyle style;
        style.charStyle = static_cast<int16_t>(v);
        sheet->CellStyleMatrixList()->SetRangeStyle(R(1, row, 2, row + 1), style);
        sheet->BackgroundMatrixList()->SetRangeBackground(R(1, row, 2, row + 1),
                                                          static_cast<int16_t>(10 + v));
    }
    ASSERT_EQ(Send(s, kMsgSpSortArea), 0);
    for (int16_t row = 1; row <= 3; ++row) {
        TValue got;
        sheet->GetCell({1, row, 1}, &got);
        EXPECT_EQ(got.GetDouble(), row);
        EXPECT_EQ(sheet->CellStyleOf({1, row, 1}).charStyle, row);
        EXPECT_EQ(sheet->BackgroundMatrixList()->BackgroundAt({1, row, 1}), 10 + row);
    }
}

// Remove Cells of the menu: a block's cells go with the cells below moving up or those to the
// right moving left, as the command's value says; whole rows go whatever it says.
TEST_F(SpSelectionHandlersTest, TheMenusRemoveCellsTakesTheBlockOrTheLines) {
    struct Case {
        const char* what;
        T3DRange selected;
        uint32_t direction;
        // The numbers of A1..C3 afterwards, row by row (-1 none).
        std::vector<double> grid;
    } cases[] = {
        {"up", R(2, 1, 3, 2), 0x746F7020, {11, 22, 13, 21, 32, 23, 31, -1, 33}},
        {"left", R(2, 1, 3, 2), 0x6C656674, {11, 13, -1, 21, 22, 23, 31, 32, 33}},
        {"whole rows", Rows(1, 2), 0x6C656674, {21, 22, 23, 31, 32, 33, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        for (int16_t r = 1; r <= 3; ++r)
            for (int16_t col = 1; col <= 3; ++col) {
                const double d = r * 10 + col;
                TValue v(kTypeDouble, &d, 8, false);
                ASSERT_GT(sheet->SetCellValue({col, r, 1}, &v), 0);
            }
        CSpSelection* s = NewSelection();
        s->AddRange(c.selected);
        TMessage query(0x01645070, nullptr);
        query.MakeQuery();
        EXPECT_EQ(Thrown([&] { return s->Message(&query); }), 0);
        TMessage m(0x01645070, nullptr);
        TValue way(0x0008D000, static_cast<uintptr_t>(c.direction));
        m.SetElement(kElemPerformParameter, &way, true);
        ASSERT_GE(Thrown([&] { return s->Message(&m); }), 0);
        std::vector<double> grid;
        for (int16_t r = 1; r <= 3; ++r)
            for (int16_t col = 1; col <= 3; ++col) {
                TValue got;
                sheet->GetCell({col, r, 1}, &got);
                grid.push_back(got.Type() == kTypeDouble ? got.GetDouble() : -1);
            }
        EXPECT_EQ(grid, c.grid);
        // The selection stays on the place, as cells to go on with.
        EXPECT_EQ(s->TitleLine(), 0);
        ASSERT_EQ(s->RangeCount(), 1);
        EXPECT_EQ(s->Ranges().At(0), c.selected);
    }
    // Two ranges, or none, are nothing to remove.
    CSpSelection* none = NewSelection();
    EXPECT_EQ(Send(none, 0x01645070, true), kNothingSelected);
    none->AddRange(R(1, 1, 2, 2));
    none->AddRange(R(3, 3, 4, 4));
    EXPECT_EQ(Send(none, 0x01645070, true), kStatusSpBadTarget);
}

// The menu's sort of whole rows, ascending and descending, orders them by their first column
// and takes their heights along.
TEST_F(SpSelectionHandlersTest, TheMenusSortOfWholeRowsTakesTheirHeights) {
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "descending" : "ascending");
        CSpSelection* s = NewSelection();
        s->AddRange(Rows(1, 4));
        const double values[] = {3, 1, 2};
        for (int16_t row = 1; row <= 3; ++row) {
            TValue number(kTypeDouble, &values[row - 1], 8, false);
            ASSERT_GT(sheet->SetCellValue({1, row, 1}, &number), 0);
            TColRowForm form;
            sheet->GetColRowForm(row, true, &form, false);
            form.size = static_cast<Fixed>(values[row - 1] * 10) << 16;
            sheet->SetColRowForm(row, static_cast<int16_t>(row + 1), true, form);
        }
        TMessage m(kMsgSpSortArea, nullptr);
        TValue order(0x0008D000, static_cast<uintptr_t>(kSortDescending));
        if (down) m.SetElement(kElemPerformParameter, &order, true);
        ASSERT_EQ(Thrown([&] { return s->Message(&m); }), 0);
        for (int16_t row = 1; row <= 3; ++row) {
            const double want = down ? 4 - row : row;
            TValue got;
            sheet->GetCell({1, row, 1}, &got);
            EXPECT_EQ(got.GetDouble(), want) << row;
            EXPECT_EQ(sheet->GetWidth(row, true), static_cast<Fixed>(want * 10) << 16) << row;
        }
    }
}

TEST_F(SpSelectionHandlersTest, MergingAndUnmergingAnswerWhatTheyCannotDo) {
    CSpSelection* s = NewSelection();
    EXPECT_EQ(Send(s, kMsgMerge), kNothingSelected);
    s->AddRange(R(2, 2, 3, 3));
    // The range is only the edit cell: nothing to merge, and nothing is posted.
    EXPECT_EQ(Send(s, kMsgMerge), kStatusSpNotAUnion);
    EXPECT_EQ(Send(s, kMsgMerge, true), kStatusSpNotAUnion);
    EXPECT_EQ(sheet->Unions(), nullptr);
    s->ReplaceRange(1, R(2, 2, 4, 4));
    EXPECT_EQ(Send(s, kMsgMerge, true), 0);

    // Unmerging needs a merged cell that starts inside the selection.
    EXPECT_EQ(Send(s, kMsgUnmerge, true), kStatusSpNotHandled);
    TRefRange u;
    u.InitFrom(R(6, 6, 8, 8));
    sheet->CreateUnionList()->AddReference(u);
    EXPECT_EQ(Send(s, kMsgUnmerge, true), kStatusSpNotHandled);
    s->ClearRanges(1);
    s->AddRange(R(6, 6, 7, 7));
    EXPECT_EQ(Send(s, kMsgUnmerge, true), 0);
    EXPECT_EQ(sheet->Unions()->Entries().front().range, R(6, 6, 8, 8));
    EXPECT_EQ(Send(s, kMsgUnmerge), 0);
    T3DRange merged;
    EXPECT_FALSE(sheet->IsCellInUnion({6, 6, 1}, &merged));
}

TEST_F(SpSelectionHandlersTest, PageBreaksGoOnWholeLinesAndClearOnlyWhereSet) {
    CSpSelection* s = NewSelection();
    s->AddRange(R(2, 2, 4, 4));
    EXPECT_EQ(Send(s, kMsgSetBreak), kStatusSpBadAddress);
    EXPECT_EQ(Send(s, kMsgSetBreak, true), kStatusSpBadAddress);

    s->ReplaceRange(1, Rows(3, 4));
    EXPECT_EQ(Send(s, kMsgSetBreak, true), 0);
    EXPECT_FALSE(Break(3));
    EXPECT_GT(Send(s, kMsgSetBreak), 0);
    EXPECT_TRUE(Break(3));

    // Two row ranges, one of them with a break: only that one is cleared.
    s->AddRange(Rows(7, 8));
    EXPECT_EQ(Send(s, kMsgClearBreak, true), 0);
    EXPECT_TRUE(Break(3));
    EXPECT_GT(Send(s, kMsgClearBreak), 0);
    EXPECT_FALSE(Break(3));
    EXPECT_FALSE(Break(7));
    // Nothing left to clear.
    EXPECT_EQ(Send(s, kMsgClearBreak, true), kStatusSpBadAddress);
}

TEST_F(SpSelectionHandlersTest, FittingHiddenRowsNeedsTheCountHiddenFlag) {
    CSpSelection* s = NewSelection();
    auto* view = View();
    s->SetFocusView(view);
    EXPECT_EQ(Send(s, kMsgFitRows), kNothingSelected);
    s->AddRange(R(1, 2, 2, 4));
    TColRowForm form;
    sheet->GetColRowForm(2, true, &form, false);
    form.flags |= kColRowHidden;
    sheet->SetColRowForm(2, 4, true, form);

    TValue result;
    EXPECT_EQ(Thrown([&] { return s->FitRowsToPane(nullptr, &result, false); }), kNoRowRoom);
    // Counted with the hidden rows, the 100 points of the view below row 1 (16 points) are
    // shared by the two rows.
    ASSERT_EQ(Thrown([&] { return s->FitRowsToPane(nullptr, &result, true); }), 0);
    EXPECT_EQ(result.Type(), 0x01494000u);
    EXPECT_EQ(static_cast<Fixed>(static_cast<uint32_t>(result.payload)), Pt(42));
    // More than one range is no fit.
    s->AddRange(R(5, 5, 6, 6));
    EXPECT_EQ(Thrown([&] { return s->FitRowsToPane(nullptr, &result, true); }), kStatusSpBadTarget);
    s->SetFocusView(nullptr);
}

TEST_F(SpSelectionHandlersTest, ChangeNoticesOfAnotherSheetPassOn) {
    CSpSelection* s = NewSelection();
    CSpContents* other = new CSpContents(document, 0);
    TMessage m(kMsgChanged, nullptr);
    EXPECT_EQ(s->ContentsChanged(&m, other, 0x1645059), kStatusSpNotMine);
    EXPECT_EQ(s->ContentsChanged(&m, sheet, 0x1645059), 0);
    // A notice of a kind the selection does not follow passes on too.
    EXPECT_EQ(s->ContentsChanged(&m, sheet, 0x12345678), kStatusSpNotMine);
    other->Release();
}

TEST_F(SpSelectionHandlersTest, TheFillMessageReachesTheSheetWithTheSelection) {
    CSpSelection* s = NewSelection();
    EXPECT_EQ(Send(s, kMsgSpFillDown), kNothingSelected);
    for (int16_t r = 1; r <= 2; ++r) {
        const double d = r;
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue({1, r, 1}, &v), 0);
    }
    s->AddRange(R(1, 1, 2, 5));
    EXPECT_EQ(Send(s, kMsgSpFillDown, true), 0);
    s->AddRange(R(4, 4, 5, 5));
    EXPECT_EQ(Send(s, kMsgSpFillDown), kStatusSpBadTarget);
    s->RemoveRangeAt(2);
    EXPECT_EQ(Send(s, kMsgSpFillDown), 0);
    TValue v;
    sheet->GetCell({1, 4, 1}, &v);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 4);
}

} // namespace

namespace {

TEST_F(SpSelectionHandlersTest, RemovingLinesAndPlanes) {
    CSpSelection* s = NewSelection();
    s->AddRange(R(1, 3, 2, 4));
    // One plane is none to remove.
    EXPECT_EQ(Send(s, 0x01645090, true), kStatusSpNotHandled);
    for (const int16_t row : {3, 5}) {
        const double d = row;
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue({1, row, 1}, &v), 0);
    }
    s->ReplaceRange(1, Rows(3, 4));
    EXPECT_GE(s->DeleteTitleLines(nullptr, true, kSpRows), 0);
    TValue moved;
    sheet->GetCell({1, 4, 1}, &moved);
    EXPECT_DOUBLE_EQ(moved.GetDouble(), 5);
    EXPECT_EQ(s->TitleLine(), -3);
    // Two ranges are no removal.
    CSpSelection* two = NewSelection();
    two->AddRange(R(1, 1, 2, 2));
    two->AddRange(R(4, 4, 5, 5));
    EXPECT_EQ(two->DeleteTitleLines(nullptr, true, kSpRows), kStatusSpBadTarget);
}

} // namespace

TEST_F(SpSelectionHandlersTest, HiddenLinesNextToTheSelectionReachTheSheetsEdges) {
    CSpSelection* s = NewSelection();
    auto hide = [&](int16_t first, int16_t end) {
        TColRowForm form;
        sheet->GetColRowForm(first, true, &form, false);
        form.flags |= kColRowHidden;
        sheet->SetColRowForm(first, end, true, form);
    };
    hide(1, 4);
    hide(10, kSpEndLine);
    hide(6, 8);
    TRangeList out;
    out.Add(R(1, 1, 2, 2));
    // Without neighbours the list is emptied and holds the selected ranges only.
    s->AddRange(R(2, 4, 3, 10));
    s->GetTitleLineRanges(false, kSpRows, &out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out.At(0), R(2, 4, 3, 10));
    // With neighbours: the hidden rows above reach row 1, those below reach the sheet's end.
    s->GetTitleLineRanges(true, kSpRows, &out);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out.At(1), Rows(1, 4));
    EXPECT_EQ(out.At(2), Rows(10, kSpEndLine));
    // No column is hidden.
    s->GetTitleLineRanges(true, kSpColumns, &out);
    EXPECT_EQ(out.Count(), 1);

    // A title row: the hidden run at it, else the one just before it.
    struct {
        int16_t row;
        T3DRange expected;
        bool any;
    } const cases[] = {
        {6, Rows(6, 8), true},
        {8, Rows(6, 8), true},
        {9, T3DRange(), false},
        {1, Rows(1, 4), true},
    };
    for (const auto& c : cases) {
        s->SelectTitleLine(static_cast<int16_t>(-c.row));
        s->GetTitleLineRanges(false, kSpRows, &out);
        ASSERT_EQ(out.Count(), c.any ? 1 : 0) << c.row;
        if (c.any) {
            EXPECT_EQ(out.At(0), c.expected) << c.row;
        }
        // A title row has no hidden columns next to it.
        s->GetTitleLineRanges(false, kSpColumns, &out);
        EXPECT_EQ(out.Count(), 0) << c.row;
    }
}

TEST_F(SpSelectionHandlersTest, FormulaAndExportCommandsRefuseWithoutWhatTheyNeed) {
    CSpSelection* s = NewSelection();
    constexpr uint32_t kMsgSpecial = 0x015E09F0;
    constexpr uint32_t kMsgPalette = 0x0145A054;
    constexpr uint32_t kMsgTransferFormat = 0x00087834;
    EXPECT_EQ(Send(s, kMsgExportSelection), kNothingSelected);
    EXPECT_EQ(Send(s, kMsgPalette), 0);
    // A special formula: a query or no code answers 0; without an edit cell nothing is made.
    auto special = [&](int32_t code, bool query) {
        TMessage m(kMsgSpecial, nullptr, 0, 1, 0x0003B017u, kEncode32, 0x00034800u,
                   static_cast<uint32_t>(code));
        if (query) m.MakeQuery();
        return Thrown([&] { return s->Message(&m); });
    };
    EXPECT_EQ(special(3, true), 0);
    EXPECT_EQ(special(0, false), 0);
    EXPECT_EQ(special(-2, false), 0);
    EXPECT_EQ(special(3, false), kNothingSelected);

    // A request for other than a text access, or offers without a mail-merge field, ask
    // nothing and leave the requested class as it was.
    for (const uint32_t requested : {0x00070042u, 0x01653840u}) {
        TValue offered;
        offered.AddToList(0x3E800, static_cast<uintptr_t>(0x01659840), true);
        if (requested != 0x00070042u)
            offered.AddToList(0x3E800, static_cast<uintptr_t>(0x014AF040), true);
        TMessage m(kMsgTransferFormat, nullptr, 0, 2, 0x00087857u, kEncode32, 0x3E800u, requested,
                   0x00087867u, kEncodeCopy, &offered);
        EXPECT_EQ(Thrown([&] { return s->Message(&m); }), 0);
        TempRef<TValue> now(m.LookupElement(0x00087857));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->GetTag(), requested);
    }
}

// Answers the question how selected cells go into a text with the two check boxes given.
class TFieldAnswer final : public IAskUserService {
public:
    TFieldAnswer() : previous(gAskUserService) { gAskUserService = this; }
    ~TFieldAnswer() override { gAskUserService = previous; }
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked = question;
        const struct {
            uint32_t tag;
            int value;
        } boxes[] = {{0x0166004A, asField}, {0x0166005A, marked}};
        for (const auto& b : boxes) {
            if (b.value < 0) continue;
            TValue v(kTypeBoolean, static_cast<uintptr_t>(b.value));
            record->SetElement(b.tag, &v, true);
        }
    }
    uint32_t asked = 0;
    int asField = -1, marked = -1; // -1: the box not answered

private:
    IAskUserService* previous;
};

TEST_F(SpSelectionHandlersTest, ATextTakesTheCellsAsFieldsWhenTheUserSaysSo) {
    CApplication* own = gApplication ? nullptr : new CApplication;
    CSpSelection* s = NewSelection();
    constexpr uint32_t kTextAccess = 0x00070042, kField = 0x014AF040, kMarked = 0x014AF840;
    const struct {
        int asField, marked;
        uint32_t requested; // what the text is asked to take
    } cases[] = {
        {-1, -1, kTextAccess},
        {0, 1, kTextAccess},
        {1, 0, kField},
        {1, 1, kMarked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asField << " " << c.marked);
        TFieldAnswer answer;
        answer.asField = c.asField;
        answer.marked = c.marked;
        TValue offered;
        offered.AddToList(0x3E800, static_cast<uintptr_t>(kTextAccess), true);
        offered.AddToList(0x3E800, static_cast<uintptr_t>(kField), true);
        TMessage m(0x00087834, nullptr, 0, 2, 0x00087857u, kEncode32, 0x3E800u, kTextAccess,
                   0x00087867u, kEncodeCopy, &offered);
        EXPECT_EQ(Thrown([&] { return s->Message(&m); }), 0);
        EXPECT_EQ(answer.asked, 0x016600D7u);
        TempRef<TValue> now(m.LookupElement(0x00087857));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->GetTag(), c.requested);
    }
    if (own) own->Release();
}

namespace {

TRect Bounds(TPolygon* shape) {
    TRect r;
    if (shape) shape->Bounds(&r);
    std::free(shape);
    return r;
}

} // namespace

// What revealing the selection shows (the window that holds a framed sheet scrolls to it): the
// edit cell's rectangle in the focus view, a selected title column's whole column, A1 without
// an edit cell; nothing without a focus sheet view.
TEST_F(SpSelectionHandlersTest, TheRevealShapeIsTheEditCellInTheFocusView) {
    CSpSelection* s = NewSelection();
    EXPECT_EQ(s->CalcRevealShape(0), nullptr) << "no focus view";
    auto* view = View(Pt(400), Pt(300));
    s->SetFocusView(view);
    const auto cell = [&](int16_t col, int16_t row) {
        TRect r;
        view->CellRect(T2DCoords{col, row}, &r, 0);
        return r;
    };
    EXPECT_EQ(Bounds(s->CalcRevealShape(0)), cell(1, 1)) << "no edit cell: A1";
    s->SetEditCellCoords(T3DCoords(3, 5, 1));
    s->AddRange(R(3, 5, 4, 6));
    EXPECT_EQ(Bounds(s->CalcRevealShape(0)), cell(3, 5));
    // The view's last rows, where a frame larger than its window's view is cut off.
    s->SetEditCellCoords(T3DCoords(6, 18, 1));
    const TRect low = Bounds(s->CalcRevealShape(0));
    EXPECT_EQ(low, cell(6, 18));
    EXPECT_GT(low.top, Pt(250));
    s->SelectTitleLine(2);
    const TRect column = Bounds(s->CalcRevealShape(0));
    EXPECT_EQ(column.left, cell(2, 1).left);
    EXPECT_EQ(column.right, cell(2, 1).right);
    EXPECT_LE(column.top, cell(2, 1).top);
    s->SetFocusView(nullptr);
}
