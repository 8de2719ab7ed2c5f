// The used area of a sheet: the cache of its maxima by request code, kept as cells get and lose
// content, joined with another sheet's, and put back by undo and redo.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives cells values, styles and backgrounds and checks the largest column, row and plane the
// sheet then reports. MaxUsedSpreadsheet answers a request, measuring afresh when its second
// argument is true, while Entry looks only at what the cache holds. The maxima are taken for
// column and row apart, so an answer such as (12, 20) may name a cell that is itself empty. The
// undo tests make their edits inside a TSafeSpUndoGroup and then compare the cache with the
// entries the record saved.
constexpr uint32_t kShownArea = kMaxUseShown | kMaxUseArea;

class SpUsedAreaTest : public SheetDispatchTest {
protected:
    // The cached entry of the code, (0, 0, 0) when the cache has none.
    T3DCoords Entry(uint32_t code) const {
        // Looks the entry up without measuring, so a test can see a cache that is out of date.
        // Coordinates start at 1, which keeps (0, 0, 0) apart from the (1, 1, 1) of an empty
        // sheet.
        const TFlag3DCoords* e = sheet->MaxUsed().Find(static_cast<int32_t>(code));
        return e ? static_cast<const T3DCoords&>(*e) : T3DCoords(0, 0, 0);
    }
    // Setting a value without content is what empties the cell.
    void Clear(const T3DCoords& cell) {
        const TValue empty;
        sheet->SetCellValue(cell, &empty);
    }
    // Gives the cells of the range a style that leaves zeros empty.
    void ZerosEmpty(const T3DRange& range) {
        if (!sheet->CellStyleMatrixList()) sheet->CreateCellStyleMatrixList(nullptr);
        // Starts from the default style and adds one flag, so that nothing else about the cells
        // changes.
        TCellStyle style = sheet->CellStyleMatrixList()->Default();
        style.flags |= kStyleZeroAsEmpty;
        sheet->CellStyleMatrixList()->SetRangeStyle(range, style);
    }
    void Fill(const T3DRange& range) {
        if (!sheet->BackgroundMatrixList()) sheet->CreateBgMatrixList(0);
        // Background 1 stands for a fill; 0 takes a fill away, as a test below does for the whole
        // sheet.
        sheet->BackgroundMatrixList()->SetRangeBackground(range, 1);
    }
};

TEST_F(SpUsedAreaTest, AnEmptySheetAnswersTheFirstCellForEveryRequest) {
    for (const uint32_t request : {kMaxUseContentArea, kMaxUseValueArea, kShownArea,
                                   kMaxUseScrolledFormats, kMaxUsePrinted, 0x0007000Fu})
        EXPECT_EQ(sheet->MaxUsedSpreadsheet(request, false), T3DCoords(1, 1, 1)) << request;
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(1, 1, 1));
}

TEST_F(SpUsedAreaTest, AValueRaisesTheMaximaAndClearingAnEdgeCellShrinksThem) {
    Set({3, 5, 1}, 4);
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(3, 5, 1));
    EXPECT_EQ(Entry(kMaxUseContentArea), T3DCoords(3, 5, 1));
    Set({2, 2, 1}, 1);
    Set({1, 3, 1}, 1);
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(3, 5, 1));
    // A cell inside the area leaves the maxima as they are.
    Clear({1, 3, 1});
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(3, 5, 1));
    Clear({3, 5, 1});
    // The cleared cell held both the largest column and the largest row, so the sheet has to
    // measure again. With (1, 3) cleared as well only (2, 2) is left; had it stayed, the answer
    // would be (2, 3).
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(2, 2, 1));
    EXPECT_EQ(Entry(kMaxUseContentArea), T3DCoords(2, 2, 1));
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(2, 2, 1));
}

TEST_F(SpUsedAreaTest, UnderTheReflowLockTheAreaIsMeasuredOnceWhenTheLockEnds) {
    Set({4, 6, 1}, 1);
    Set({2, 2, 1}, 1);
    {
        TSpReflowLock lock(sheet);
        Clear({4, 6, 1});
        // The cell is already empty but the cache still gives the old maxima: code that reads it
        // under the lock sees the state from before.
        EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(4, 6, 1));
    }
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(2, 2, 1));
}

TEST_F(SpUsedAreaTest, AZeroWhoseStyleLeavesZerosEmptyDoesNotRaiseWhatPrints) {
    // The style is set before any value, and an empty cell with this style does not raise the area
    // by itself.
    ZerosEmpty(T3DRange::Of(5, 5, 1, 6, 6, 2));
    Set({2, 2, 1}, 1);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kShownArea, false), T3DCoords(2, 2, 1));
    Set({5, 5, 1}, 0);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kShownArea, false), T3DCoords(2, 2, 1));
    // The zero is still a value, so it counts for the value area even where it does not show.
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUseValueArea, false), T3DCoords(5, 5, 1));
    // Measured afresh the zero still does not print; a value other than zero does.
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kShownArea, true), T3DCoords(2, 2, 1));
    Set({5, 5, 1}, 3);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kShownArea, false), T3DCoords(5, 5, 1));
}

TEST_F(SpUsedAreaTest, BackgroundsBeyondTheLastValueWidenWhatPrintsButNotTheValues) {
    Set({2, 2, 1}, 1);
    // Covers the single cell (8, 20), as the end of a range lies one past its last cell.
    Fill(T3DRange::Of(8, 20, 1, 9, 21, 2));
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false), T3DCoords(8, 20, 1));
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUseValueArea, false), T3DCoords(2, 2, 1));
    // The matrix tells the sheet that it changed: the cached maximum is measured again.
    Fill(T3DRange::Of(12, 3, 1, 13, 4, 2));
    // Column 12 comes from the second fill and row 20 from the first.
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false), T3DCoords(12, 20, 1));
    // With the fills gone over the whole sheet, only the value at (2, 2) is left to count.
    sheet->BackgroundMatrixList()->SetRangeBackground(gMaxRangeSp, 0);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false), T3DCoords(2, 2, 1));
}

// A fill counts for what prints unless its style is marked non-printing.
TEST_F(SpUsedAreaTest, AFillPrintsUnlessItsStyleDoesNot) {
    CDrawStyleList::RegisterClass();
    TempRef<CDrawStyleList> styles(new CDrawStyleList(nullptr, document));
    // Adds a fill style with the given mark and returns its index, which is above 0 when the style
    // was added.
    const auto fill = [&](uint8_t nonPrinting) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &nonPrinting, 1);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, 0, nullptr, a.Buffer(), a.BufferSize()));
    };
    const int16_t printed = fill(0), hidden = fill(1);
    ASSERT_GT(printed, 0);
    ASSERT_GT(hidden, 0);
    Set({2, 2, 1}, 1);
    // Made here directly, since Fill would always use background 1 and not the two styles under
    // test.
    sheet->CreateBgMatrixList(0);
    sheet->BackgroundMatrixList()->SetRangeBackground(T3DRange::Of(8, 20, 1, 9, 21, 2), printed);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false), T3DCoords(8, 20, 1));
    // This fill lies beyond the other in both directions, so it would show in the answer if it
    // were counted.
    sheet->BackgroundMatrixList()->SetRangeBackground(T3DRange::Of(12, 30, 1, 13, 31, 2), hidden);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUsePrinted, false), T3DCoords(8, 20, 1));
    // On screen the fill that does not print still counts.
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(kMaxUseScrolledFormats, false), T3DCoords(12, 30, 1));
}

TEST_F(SpUsedAreaTest, TwoSheetsMergeTheirEntriesByTheLargest) {
    CSpContents* other = new CSpContents(document, 0);
    other->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    Set({3, 4, 1}, 1);
    double d = 1;
    TValue one(kTypeDouble, &d, 8, false);
    ASSERT_GT(other->SetCellValue({5, 2, 1}, &one), 0);
    TFlag3DCoordsList joined;
    sheet->MergeTwoMaxSp(other, &joined);
    const TFlag3DCoords* e = joined.Find(static_cast<int32_t>(kMaxUseContentArea));
    ASSERT_NE(e, nullptr);
    // From (3, 4) and (5, 2) come column 5 of the other sheet and row 4 of this one.
    EXPECT_EQ(static_cast<const T3DCoords&>(*e), T3DCoords(5, 4, 1));
    TFlag3DCoordsList alone;
    // Without a second sheet the result is this sheet's own entries.
    sheet->MergeTwoMaxSp(nullptr, &alone);
    e = alone.Find(static_cast<int32_t>(kMaxUseContentArea));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<const T3DCoords&>(*e), T3DCoords(3, 4, 1));
    other->Release();
}

TEST_F(SpUsedAreaTest, UndoAndRedoPutTheMaximaOfTheFirstValueBack) {
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set({3, 5, 1}, 2);
        edit.Detach();
    }
    ASSERT_EQ(Entry(kMaxUseValueArea), T3DCoords(3, 5, 1));
    undo->Undo();
    EXPECT_EQ(Number({3, 5, 1}), -1);
    // The entry stays in the cache at the value of an empty sheet; a missing entry would read (0,
    // 0, 0).
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(1, 1, 1));
    EXPECT_EQ(Entry(kMaxUseContentArea), T3DCoords(1, 1, 1));
    undo->Redo();
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(3, 5, 1));
    EXPECT_EQ(Entry(kMaxUseContentArea), T3DCoords(3, 5, 1));
}

TEST_F(SpUsedAreaTest, UndoOfAClearBringsTheAreaBack) {
    Set({2, 2, 1}, 1);
    Set({6, 9, 1}, 1);
    NextStep();
    {
        TSafeSpUndoGroup edit(sheet, kSpActionDelete);
        // Clears (6, 9) alone, the cell that holds both maxima, so the area falls back to (2, 2).
        sheet->ClearRangeContents(T3DRange::Of(6, 9, 1, 7, 10, 2), false);
        edit.Detach();
    }
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(2, 2, 1));
    undo->Undo();
    EXPECT_EQ(Number({6, 9, 1}), 1);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(6, 9, 1));
    undo->Redo();
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(2, 2, 1));
}

// Undo and redo put the entries the record saved back, without measuring the sheet again: the
// cache is right and not marked for a new measure after each step, and the record holds the
// entries of the step back, saved as the cells left them when the saved ones went back; so
// again in a second round.
TEST_F(SpUsedAreaTest, UndoAndRedoPutTheSavedEntriesBackWithoutMeasuring) {
    struct TCase {
        const char* name;
        std::function<void()> edit;
        T3DCoords before, after;
    };
    // The edits reach the sheet through the fixture when they are called, so they act on the sheet
    // made anew for their case and not on the one present while the table is built.
    const TCase cases[] = {
        {"typing far out",
         [&] {
             Set({26, 100, 1}, 5);
         },
         {4, 3, 1},
         {26, 100, 1}},
        {"clearing the last cell",
         [&] { sheet->ClearRangeContents(T3DRange::Of(4, 3, 1, 5, 4, 2), false); },
         {4, 3, 1},
         {2, 2, 1}},
        {"inserting rows",
         [&] {
             // Two rows, 2 and 3, are put in and push the cells down: (4, 3) becomes (4, 5).
             T3DRange rows = T3DRange::Of(1, 2, 1, kSpEndLine, 4, kSpEndLine);
             uint32_t direction = kSpDirBottom;
             // A failed assertion returns only from the lambda, so the loop below would still go
             // on with its checks.
             ASSERT_EQ(sheet->InsertRange(rows, direction, true, nullptr), 0);
         },
         {4, 3, 1},
         {4, 5, 1}},
        {"deleting rows",
         [&] {
             // Only row 3 goes, and with it the cell (4, 3); (2, 2) lies above it and keeps its
             // place.
             const T3DRange rows = T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2);
             ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, kSpDirTop, true), 0);
         },
         {4, 3, 1},
         {2, 2, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh sheet and history. The calls stay paired, as the test framework
        // makes the first SetUp and the last TearDown.
        TearDown();
        SetUp();
        Set({2, 2, 1}, 1);
        Set({4, 3, 1}, 1);
        NextStep();
        CUndoSp* record = nullptr;
        {
            TSafeSpUndoGroup edit(sheet, kSpActionChange);
            c.edit();
            record = edit.Undoer();
            ASSERT_NE(record, nullptr);
            // Keeps the record alive for the test, which still reads its saved entries after the
            // scope has given it to the history.
            record->AddRef();
            edit.Detach();
        }
        // Asked before the counter is read, so a measure still owed by the edit itself is not put
        // down to undo or redo.
        EXPECT_EQ(sheet->MaxUsedSpreadsheet(), c.after);
        for (const bool undoing : {true, false, true, false}) {
            const int32_t measures = sheet->ValueMeasures();
            if (undoing)
                undo->Undo();
            else
                undo->Redo();
            // An unchanged counter shows that the maxima came from the record and not from a walk
            // over the cells.
            EXPECT_EQ(sheet->ValueMeasures(), measures) << undoing;
            const T3DCoords& now = undoing ? c.before : c.after;
            // Sheet and record trade places at each step. For the first case, after undo the sheet
            // says (4, 3) and the record (26, 100); after redo it is the other way round.
            const T3DCoords& other = undoing ? c.after : c.before;
            EXPECT_FALSE(sheet->ValueMaximaAreStale()) << undoing;
            EXPECT_EQ(Entry(kMaxUseValueArea), now) << undoing;
            EXPECT_EQ(Entry(kMaxUseContentArea), now) << undoing;
            const TFlag3DCoordsList* back = record->SavedMaxUsed();
            ASSERT_NE(back, nullptr) << undoing;
            const TFlag3DCoords* e = back->Find(static_cast<int32_t>(kMaxUseValueArea));
            ASSERT_NE(e, nullptr) << undoing;
            EXPECT_EQ(static_cast<const T3DCoords&>(*e), other) << undoing;
        }
        // Gives back the reference taken while the scope was open.
        record->Release();
    }
}

// A history that cannot take the record fails while the edit's group ends: the failure stays
// in the group, the edit stands and the sheet takes the next edit.
TEST_F(SpUsedAreaTest, AHistoryThatFailsToTakeTheRecordLeavesTheSheetSound) {
    class CFailingUndo : public CUndoBehavior {
    public:
        // Stands for a history that has no memory left when the record is handed in.
        void AddUndo(CUndoer*) override { ThrowError(kStatusOutOfMemory); }
    };
    // The fixture's own history is emptied, detached and released before its pointer is used for
    // the failing one, so that it is not lost.
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    undo = new CFailingUndo;
    sheet->AttachBehavior(undo);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set({7, 8, 1}, 3);
        edit.Detach();
    }
    // The hand-over fails inside the scope's destructor, which must keep the error in: by default
    // an exception leaving a destructor ends the program. The sheet must let go of the group all
    // the same, as the scope no longer exists.
    EXPECT_EQ(sheet->UndoGroup(), nullptr);
    EXPECT_EQ(Number({7, 8, 1}), 3);
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(7, 8, 1));
    {
        // A second edit shows that the failure left nothing behind that would stop a new group
        // from opening.
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set({9, 9, 1}, 4);
        edit.Detach();
    }
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(9, 9, 1));
}

TEST_F(SpUsedAreaTest, ASavedEntryIsPutBackOnlyOverAnEntryTheCacheHolds) {
    Set({3, 5, 1}, 1);
    TFlag3DCoordsList saved;
    // Wrong on purpose, as the cell (3, 5) still has its value: this tells an entry put back as
    // saved from one that was measured.
    saved.AddCoordsWithFlags(static_cast<int32_t>(kMaxUseValueArea), T3DCoords(1, 1, 1));
    saved.AddCoordsWithFlags(0x00020004, T3DCoords(9, 9, 1));
    sheet->RestoreMaxUsed(&saved);
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(1, 1, 1));
    // The cache had no entry for this code, so the saved one is passed over and not added.
    EXPECT_EQ(Entry(0x00020004), T3DCoords(0, 0, 0));
    // A null list changes nothing, so a record without saved entries can be passed on as it is.
    sheet->RestoreMaxUsed(nullptr);
    EXPECT_EQ(Entry(kMaxUseValueArea), T3DCoords(1, 1, 1));
}

TEST_F(SpUsedAreaTest, CellsMovedByAnInsertionMoveTheArea) {
    Set({2, 3, 1}, 1);
    T3DRange rows = T3DRange::Of(1, 2, 1, kSpEndLine, 4, kSpEndLine);
    uint32_t direction = kSpDirBottom;
    ASSERT_EQ(sheet->InsertRange(rows, direction, true, nullptr), 0);
    // Two rows come in above the value, which moves from row 3 to row 5; the column stays 2.
    EXPECT_EQ(sheet->MaxUsedSpreadsheet(), T3DCoords(2, 5, 1));
}

} // namespace
