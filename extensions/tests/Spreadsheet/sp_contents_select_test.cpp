// The sheet selecting ranges itself (cells that landed from elsewhere, what undo and redo select
// again): the sheet's selection takes the ranges, its edit cell the first range's first cell,
// and its edit text (what the entry line shows) is the cell's as it is now.
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

T3DRange SelectBlock(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
    return T3DRange::Of(cs, rs, 1, ce, re, 2);
}

class SpContentsSelectTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        cells = new CSpSelection(sheet, 0, nullptr, 0);
        // The sheet's only selection; it leaves the list as it goes.
        sheet->SetSelections(cells);
        dispatcher->Start();
    }
    void TearDown() override {
        cells->Release();
        SheetDispatchTest::TearDown();
    }
    // What the entry line shows: the text of the selection's entry part.
    std::u16string EntryText() {
        CSmallText* server = sheet->RichTextServer();
        return server && cells->EntryTextPart() ? server->Text(cells->EntryTextPart()) : u"";
    }
    CSpSelection* cells = nullptr;
};

TEST_F(SpContentsSelectTest, TheSheetsSelectionTakesTheRangesAndTheFirstCell) {
    const struct {
        const char* what;
        std::vector<T3DRange> ranges;
        T3DCoords edit; // the edit cell afterwards
        int32_t count;  // the ranges selected afterwards
    } cases[] = {
        {"one block", {SelectBlock(3, 3, 5, 6)}, T3DCoords(3, 3, 1), 1},
        {"two ranges", {SelectBlock(6, 2, 7, 3), SelectBlock(2, 8, 4, 9)}, T3DCoords(6, 2, 1), 2},
        {"no ranges leave the selection as it is", {}, T3DCoords(1, 1, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cells->SelectRanges(TRangeList(SelectBlock(1, 1, 2, 2)));
        TRangeList ranges;
        for (const T3DRange& r : c.ranges)
            ranges.Add(r);
        sheet->Select(&ranges);
        EXPECT_EQ(cells->EditCell(), c.edit);
        ASSERT_EQ(cells->RangeCount(), c.count);
        if (c.edit.col != 1) {
            EXPECT_EQ(cells->Ranges().At(0), c.ranges.front());
        }
    }
}

// Undo of cells pasted in selects their place again, and the edit text is the cell's text as
// undo left it, not the pasted one.
TEST_F(SpContentsSelectTest, UndoOfPastedCellsSelectsThemWithTheirTextsAsUndoLeftThem) {
    Set(T3DCoords(2, 2, 1), 7);
    NextStep();
    cells->SelectRanges(TRangeList(SelectBlock(2, 2, 3, 3)));
    TRangeList landed;
    {
        TSafeSpUndoGroup group(sheet, 0);
        group.Begin(kSpActionDelete, nullptr);
        sheet->PasteCells(sheet, TRangeList(SelectBlock(2, 2, 3, 3)),
                          TRangeList(SelectBlock(4, 4, 5, 5)), kSpPasteAll, 0, true, nullptr,
                          &landed, false);
    }
    ASSERT_TRUE(Settle());
    ASSERT_EQ(landed.Count(), 1);
    sheet->Select(&landed);
    EXPECT_EQ(cells->EditCell(), T3DCoords(4, 4, 1));
    EXPECT_EQ(EntryText(), u"7");
    undo->Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Number(T3DCoords(4, 4, 1)), -1);
    EXPECT_EQ(cells->EditCell(), T3DCoords(4, 4, 1));
    EXPECT_EQ(EntryText(), u"") << "the entry line shows the cell as undo left it";
}

} // namespace
