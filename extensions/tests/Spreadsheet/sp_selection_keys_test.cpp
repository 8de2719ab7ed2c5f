// The keys of a sheet selection: the arrows, Tab and Return move the edit cell as the key map
// says (wrapping over rows, passing merged and hidden cells, inside a block for Tab), Shift
// with an arrow grows the range, and a master-locked document without unlocked cells refuses
// every move.
#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include <gtest/gtest.h>

namespace {

// Drives a sheet selection through its key handler and checks where the edit cell and the ranges
// end up. A test first shapes the sheet with merged or hidden lines where it needs them, then sets
// a starting selection, sends keys and reads the edit cell or the first range back. The sheet
// comes from the base fixture, while the selection is made anew for every test, so nothing
// selected carries over. Within a test the state does carry on: a key starts from where the one
// before it left the selection.
class SpSelectionKeysTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        view = View();
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    // The selection was built on the fixture's sheet, so its reference is given up before the base
    // class takes the fixture down, in the reverse order of SetUp.
    void TearDown() override {
        selection->Release();
        SpViewTest::TearDown();
    }
    // Ends are exclusive and the third coordinate is fixed to one plane, 1 up to 2. So R(2, 2, 4,
    // 4) is B2:C3, and a single cell needs its end one past its start.
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    // Replaces what was selected by one range with a chosen edit cell. An AddRange after it adds a
    // further block rather than starting over.
    void Select(const T3DRange& range, const T3DCoords& cell) {
        selection->ClearRanges(1);
        selection->SetEditCellCoords(cell);
        selection->AddRange(range);
    }
    void At(int16_t col, int16_t row) {
        Select(R(col, row, col + 1, row + 1), T3DCoords(col, row, 1));
    }
    int32_t Key(uint16_t key, uint8_t modifiers = 0) {
        return selection->HandleKeyEvent(false, key, modifiers, nullptr, nullptr);
    }
    T3DCoords Cell() const { return selection->EditCell(); }
    void Merge(const T3DRange& range) {
        TRefRange u;
        u.InitFrom(range);
        sheet->CreateUnionList()->AddReference(u);
    }
    // The end is exclusive: Hide(3, 5, false) hides columns 3 and 4. The form is read from the
    // first line only and written to the whole span, so the other lines take over that line's form
    // too.
    void Hide(int16_t first, int16_t end, bool rows) {
        TColRowForm form;
        sheet->GetColRowForm(first, rows, &form, false);
        form.flags |= kColRowHidden;
        sheet->SetColRowForm(first, end, rows, form);
    }
    // Gives 0 when the key throws nothing, the code of a CErrorException, or -1 for another kind
    // of CException. The handler's own result is dropped.
    int32_t Status(uint16_t key) {
        try {
            Key(key);
        } catch (CException* e) {
            const auto* error = dynamic_cast<CErrorException*>(e);
            // The code is read before Release, since the exception may be gone after it.
            const int32_t code = error ? error->ErrorCode() : -1;
            e->Release();
            return code;
        }
        return 0;
    }

    TNotingSpView* view = nullptr;
    CSpSelection* selection = nullptr;
};

TEST_F(SpSelectionKeysTest, ArrowsWrapOverTheWholeSheet) {
    struct TCase {
        const char* what;
        T3DCoords from;
        uint16_t key;
        T3DCoords to;
    };
    // The sheet has 16000 columns and rows. Running off a row goes on in the next one, (16000, 5)
    // to (1, 6), and running off a column goes on in the next column, (4, 16000) to (5, 1).
    const TCase cases[] = {
        {"right", {2, 2, 1}, kSpKeyRight, {3, 2, 1}},
        {"right from column 16000", {16000, 5, 1}, kSpKeyRight, {1, 6, 1}},
        {"right from the last cell", {16000, 16000, 1}, kSpKeyRight, {1, 1, 1}},
        {"left from column 1", {1, 6, 1}, kSpKeyLeft, {16000, 5, 1}},
        {"left from the first cell", {1, 1, 1}, kSpKeyLeft, {16000, 16000, 1}},
        {"down from row 16000", {4, 16000, 1}, kSpKeyDown, {5, 1, 1}},
        {"up from row 1", {4, 1, 1}, kSpKeyUp, {3, 16000, 1}},
        {"Tab on one cell", {2, 2, 1}, kSpKeyTab, {3, 2, 1}},
        {"Return on one cell", {2, 2, 1}, kSpKeyReturn, {2, 3, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        At(c.from.col, c.from.row);
        EXPECT_EQ(Key(c.key), kKeyHandled);
        EXPECT_EQ(Cell(), c.to);
        ASSERT_EQ(selection->RangeCount(), 1);
        T3DRange r;
        selection->GetRange(1, &r);
        EXPECT_EQ(r, R(c.to.col, c.to.row, c.to.col + 1, c.to.row + 1))
            << "the cell is the selection";
    }
}

TEST_F(SpSelectionKeysTest, AMergedCellTakesTheCursorOnlyAtItsFirstCell) {
    Merge(R(2, 2, 4, 4)); // B2:C3
    struct TCase {
        const char* what;
        T3DCoords from;
        uint16_t key;
        T3DCoords to;
    };
    // Only B2 can take the cursor among B2:C3. From A3 to the right, B3 and C3 are both passed and
    // D3 is reached; from C1 down, C2 and C3 are passed and C4 is reached.
    const TCase cases[] = {
        {"right from A2", {1, 2, 1}, kSpKeyRight, {2, 2, 1}},
        {"right from A3", {1, 3, 1}, kSpKeyRight, {4, 3, 1}},
        {"left from D2", {4, 2, 1}, kSpKeyLeft, {2, 2, 1}},
        {"left from D3", {4, 3, 1}, kSpKeyLeft, {1, 3, 1}},
        {"right from B2, the merged cell", {2, 2, 1}, kSpKeyRight, {4, 2, 1}},
        {"down from B1", {2, 1, 1}, kSpKeyDown, {2, 2, 1}},
        {"down from C1", {3, 1, 1}, kSpKeyDown, {3, 4, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A merged cell is selected as its whole range, which At, making a range of one cell,
        // can't give.
        if (c.from == T3DCoords(2, 2, 1))
            Select(R(2, 2, 4, 4), c.from);
        else
            At(c.from.col, c.from.row);
        Key(c.key);
        EXPECT_EQ(Cell(), c.to);
    }
}

TEST_F(SpSelectionKeysTest, HiddenLinesAreNeverTheCursorsCell) {
    Hide(3, 5, false); // columns C and D
    Hide(4, 6, true);  // rows 4 and 5
    At(2, 2);
    Key(kSpKeyRight);
    EXPECT_EQ(Cell(), T3DCoords(5, 2, 1));
    Key(kSpKeyLeft);
    EXPECT_EQ(Cell(), T3DCoords(2, 2, 1));
    At(2, 3);
    Key(kSpKeyDown);
    EXPECT_EQ(Cell(), T3DCoords(2, 6, 1));
    Key(kSpKeyUp);
    EXPECT_EQ(Cell(), T3DCoords(2, 3, 1));
}

TEST_F(SpSelectionKeysTest, TabInABlockMovesOnlyTheEditCellRowByRowAndWrapsOverTheBlocks) {
    Select(R(2, 2, 4, 4), T3DCoords(2, 2, 1)); // B2:C3
    selection->AddRange(R(6, 6, 7, 7));        // F6
    // The first block is read row by row, C2, B3, C3, then the walk enters F6 in the second block
    // and returns to B2.
    const T3DCoords walk[] = {{3, 2, 1}, {2, 3, 1}, {3, 3, 1}, {6, 6, 1}, {2, 2, 1}};
    for (const T3DCoords& next : walk) {
        Key(kSpKeyTab);
        EXPECT_EQ(Cell(), next);
        EXPECT_EQ(selection->RangeCount(), 2) << "the selection stays";
    }
    Key(kSpKeyTab, kSpModifierShift);
    EXPECT_EQ(Cell(), T3DCoords(6, 6, 1)) << "backwards from the first block to the last";
    EXPECT_EQ(selection->CurrentRangeIndex(), 2);
    Select(R(2, 2, 4, 4), T3DCoords(2, 2, 1));
    Key(kSpKeyReturn);
    EXPECT_EQ(Cell(), T3DCoords(2, 3, 1)) << "Return walks down the column";
}

TEST_F(SpSelectionKeysTest, TabStepsPassMergedAndHiddenCellsInsideTheBlock) {
    Merge(R(3, 2, 5, 3));                      // C2:D2
    Hide(3, 4, true);                          // row 3
    Select(R(2, 2, 6, 5), T3DCoords(2, 2, 1)); // B2:E4
    // C2:D2 is entered at C2 and D2 is passed, giving E2. Row 3 is hidden, so the next row of the
    // block is row 4, starting at B4.
    const T3DCoords walk[] = {{3, 2, 1}, {5, 2, 1}, {2, 4, 1}, {3, 4, 1}};
    for (const T3DCoords& next : walk) {
        Key(kSpKeyTab);
        EXPECT_EQ(Cell(), next);
    }
}

TEST_F(SpSelectionKeysTest, TabInABlockOfHiddenRowsActsAsTheArrow) {
    // Rows 2 and 3 are hidden, which leaves B2:C3 without a cell for Tab to go to. Moving right
    // from B2 instead, the first visible cell in reading order is A4.
    Hide(2, 4, true);
    Select(R(2, 2, 4, 4), T3DCoords(2, 2, 1));
    Key(kSpKeyTab);
    EXPECT_EQ(Cell(), T3DCoords(1, 4, 1)) << "the arrow passes the hidden rows in reading order";
    EXPECT_EQ(selection->RangeCount(), 1);
    T3DRange r;
    selection->GetRange(1, &r);
    EXPECT_EQ(r, R(1, 4, 2, 5)) << "and the cell becomes the selection";
}

TEST_F(SpSelectionKeysTest, ShiftWithAnArrowGrowsTheRangeAndKeepsTheEditCell) {
    At(2, 3);
    Key(kSpKeyRight, kSpModifierShift);
    Key(kSpKeyRight, kSpModifierShift);
    T3DRange r;
    selection->GetRange(1, &r);
    EXPECT_EQ(r, R(2, 3, 5, 4));
    EXPECT_EQ(Cell(), T3DCoords(2, 3, 1));
    // Two steps right moved the exclusive end column from 3 to 5; one step left brings it to 4,
    // while the edit cell's side stays at column 2.
    Key(kSpKeyLeft, kSpModifierShift);
    selection->GetRange(1, &r);
    EXPECT_EQ(r, R(2, 3, 4, 4)) << "the moving corner comes back";
    Key(kSpKeyDown, kSpModifierShift);
    selection->GetRange(1, &r);
    EXPECT_EQ(r, R(2, 3, 4, 5));

    // Growing doesn't wrap as the plain arrow does: at column 1 the range stays as it is instead
    // of running on to column 16000.
    At(1, 3);
    Key(kSpKeyLeft, kSpModifierShift);
    selection->GetRange(1, &r);
    EXPECT_EQ(r, R(1, 3, 2, 4)) << "Shift+Left at column 1 changes nothing";

    // Whole rows 3 and 4: both column bounds hold kSpWholeStart in place of a column number, so
    // there is no column edge to move.
    Select(T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeStart, 5, 2), T3DCoords(1, 3, 1));
    Key(kSpKeyRight, kSpModifierShift);
    selection->GetRange(1, &r);
    EXPECT_EQ(r.colStart, kSpWholeStart) << "Shift+Right on whole rows changes nothing";
    EXPECT_EQ(r.rowEnd, 5);

    // From C3 the end column would go from 4 to 5, which would cut D2:E4 in two; it goes to 6 so
    // that the merged cell is taken whole.
    Merge(R(4, 2, 6, 5)); // D2:E4
    At(3, 3);
    Key(kSpKeyRight, kSpModifierShift);
    selection->GetRange(1, &r);
    EXPECT_EQ(r.colEnd, 6) << "the moving edge passes the whole merged cell";
}

TEST_F(SpSelectionKeysTest, NoCellAfterAFullWrapFails) {
    // With an exclusive end, 16001 covers all 16000 columns, so a search over the whole sheet
    // finds no visible cell and has to stop by itself.
    Hide(1, 16001, false);
    Hide(1, 2, true);
    At(1, 2);
    // Every column is hidden: no cell takes the cursor.
    EXPECT_EQ(Status(kSpKeyRight), kStatusSpNoCellLeft);
    // The failed move leaves the edit cell where it was.
    EXPECT_EQ(Cell(), T3DCoords(1, 2, 1));
}

TEST_F(SpSelectionKeysTest, AnyKeyWithATitleSelectedGoesToTheBaseClass) {
    At(2, 2);
    // The title replaces the cells as what is selected, so there is no cell to move from, even
    // though an edit cell was set before. SelectNext, called directly, refuses as well.
    selection->SelectTitleLine(3);
    EXPECT_EQ(Key(kSpKeyRight), kKeyNotHandled);
    EXPECT_EQ(Key(kSpKeyTab), kKeyNotHandled);
    EXPECT_FALSE(selection->SelectNext(false));
}

} // namespace
