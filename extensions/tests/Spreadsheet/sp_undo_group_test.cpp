// The undo scope of an edit of a sheet: the record it collects reaches the document's undo
// history only when the edit was marked done, an edit inside another records into the outer
// record, and a scope may leave several records in a row.
#include "core/kernel/class_list.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Changes a few cells inside TSafeSpUndoGroup scopes and checks what undo and redo give back. The
// usual path is to put a starting value in, open a scope, change cells, call Detach and let the
// scope close, then look at the history and step it with Undo and Redo. Detach has to come before
// the closing brace, since the scope decides there what becomes of its record. The later tests
// leave the history out: they hold a CUndoSp themselves and turn it back and forth with UndoRedo,
// which swaps the sheet between its two states.
const T3DCoords kEdited(1, 1, 1), kBeside(2, 1, 1);

// A sheet heading a cluster of its document, on the program's main thread with undo.
class SpUndoGroupTest : public SheetDispatchTest {
protected:
    // A record arrives when its scope closes or when NewUndoer replaces it, so the count is read
    // after one of these.
    size_t Records() { return undo->Undoers().size(); }
};

TEST_F(SpUndoGroupTest, AnEditMarkedDoneIsUndoneAndRedoneFromTheHistory) {
    // A value set outside a scope leaves no record, which is why the count below is 1 and not 2.
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        ASSERT_NE(sheet->Undoer(), nullptr);
        EXPECT_EQ(sheet->UndoGroup(), &edit);
        Set(kEdited, 5);
        Set(kBeside, 7);
        // Without this mark the closing brace would drop the record and the history would stay
        // empty.
        edit.Detach();
    }
    // The scope is a local object, so the sheet must let go of it, and of its record, before it
    // ends.
    EXPECT_EQ(sheet->UndoGroup(), nullptr);
    EXPECT_EQ(sheet->Undoer(), nullptr);
    ASSERT_EQ(Records(), 1u);
    EXPECT_TRUE(CObject::IsA(undo->Undoers()[0], kCUndoSpClassTag));
    EXPECT_EQ(undo->Undoers()[0]->Kind(), kSpActionSetData);
    undo->Undo();
    EXPECT_EQ(Number(kEdited), 1);
    // Number gives -1 for a cell without a value: kBeside did not exist before the edit, so undo
    // takes it away again.
    EXPECT_EQ(Number(kBeside), -1);
    undo->Redo();
    EXPECT_EQ(Number(kEdited), 5);
    EXPECT_EQ(Number(kBeside), 7);
}

// A sheet keeps no undo of its own: its edits are undone from its document's history.
class SpUndoInTheDocumentTest : public SheetDispatchTest {
protected:
    SpUndoInTheDocumentTest() : SheetDispatchTest(false) {}
};

TEST_F(SpUndoInTheDocumentTest, ANewSheetsEditsAreRecordedInItsDocument) {
    auto* history = new CUndoBehavior;
    // The history hangs on the document and not on the sheet, whose next actor is that document.
    document->AttachBehavior(history);
    main->SetUndoGroupId(4);
    EXPECT_EQ(sheet->NextActor(), document);
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        EXPECT_NE(sheet->Undoer(), nullptr);
        Set(kEdited, 5);
        edit.Detach();
    }
    EXPECT_EQ(history->Undoers().size(), 1u);
    history->Undo();
    EXPECT_EQ(Number(kEdited), 1);
    // The records go first, while the history is still attached, then it is detached, and the
    // reference from new is given up last. Released earlier, Remove could run on an object already
    // gone.
    history->KillUndo();
    history->Remove();
    history->Release();
    main->SetUndoGroupId(0);
}

TEST_F(SpUndoGroupTest, UndoFindsTheSheetAgainAfterItsObjectLeftMemory) {
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set(kEdited, 5);
        edit.Detach();
    }
    ASSERT_EQ(Records(), 1u);
    // The sheet is written to its storage and its objects go, behaviours and all.
    undo->Remove();
    // The value 5 has to reach storage before the objects are disposed of, for after that storage
    // holds the only copy of the sheet.
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    // The cache is shared by all sheets, so it is emptied lest it answer from trees of the
    // disposed objects.
    C3DimTree::InvalidateCache();
    // No live sheet is held here: the record has to reach the stored one through its cluster,
    // which brings a new head object into memory.
    undo->Undo();
    CObject* head = *cluster;
    ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    // The fixture's pointer still names the disposed object. It is set to the new head before
    // Number reads through it, and the history is attached to that object again.
    sheet = static_cast<CSpContents*>(head);
    sheet->AttachBehavior(undo);
    EXPECT_EQ(Number(kEdited), 1);
}

TEST_F(SpUndoGroupTest, AnEditThatFailsBeforeItIsDoneLeavesNoRecord) {
    // The exception leaves the scope before any Detach, so its destructor runs with the edit not
    // done and drops the record.
    EXPECT_THROW(
        {
            TSafeSpUndoGroup edit(sheet, kSpActionSetData);
            Set(kEdited, 5);
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_EQ(Records(), 0u);
    EXPECT_EQ(sheet->UndoGroup(), nullptr);
}

TEST_F(SpUndoGroupTest, AnInnerEditRecordsIntoTheOuterRecordAndMarksItDone) {
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup outer(sheet, kSpActionSetData);
        // Kept to compare with later: the sheet must go on recording into this same object while
        // the inner scope is open.
        CUndoSp* record = sheet->Undoer();
        ASSERT_NE(record, nullptr);
        {
            // The inner edit finds a record current and does not begin one of its own.
            TSafeSpUndoGroup inner(sheet, 0);
            EXPECT_EQ(inner.Undoer(), nullptr);
            EXPECT_EQ(sheet->Undoer(), record);
            Set(kEdited, 2);
            // The outer scope never calls Detach itself. This one call is enough for the outer
            // record to be handed in when the outer scope closes.
            inner.Detach();
        }
        // Closing the inner scope gives the sheet its outer group back, not an empty pointer, so
        // that later changes are still recorded.
        EXPECT_EQ(sheet->UndoGroup(), &outer);
    }
    ASSERT_EQ(Records(), 1u);
    undo->Undo();
    EXPECT_EQ(Number(kEdited), 1);
}

TEST_F(SpUndoGroupTest, NewUndoerHandsInTheFirstRecordOnlyWhenTheEditIsDone) {
    // Done first: NewUndoer hands in the first record (1) and the closing scope the second (2).
    // Not done: the first record is dropped (0) and only the second arrives (1).
    struct TCase {
        bool doneFirst;
        size_t afterNewUndoer;
        size_t atTheEnd;
    } cases[] = {{true, 1, 2}, {false, 0, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.doneFirst);
        // Both cases run on one sheet and one history, so the history is emptied to let the counts
        // start from zero.
        undo->KillUndo();
        Set(kEdited, 1);
        Set(kBeside, 1);
        {
            TSafeSpUndoGroup edit(sheet, kSpActionSetData);
            Set(kEdited, 2);
            if (c.doneFirst) edit.Detach();
            CUndoSp* first = edit.Undoer();
            edit.NewUndoer(kSpActionMove);
            EXPECT_NE(edit.Undoer(), first);
            EXPECT_EQ(edit.Undoer()->Kind(), kSpActionMove);
            EXPECT_EQ(Records(), c.afterNewUndoer);
            Set(kBeside, 2);
            // The new record needs its own mark: a Detach made before NewUndoer counted for the
            // first record.
            edit.Detach();
        }
        EXPECT_EQ(Records(), c.atTheEnd);
        undo->Undo();
        EXPECT_EQ(Number(kBeside), 1);
        // One Undo takes back all records of a step. With both handed in, kEdited goes from 2 to 1
        // along with kBeside; with the first one dropped nothing remembers the 1, and kEdited
        // stays 2.
        EXPECT_EQ(Number(kEdited), c.doneFirst ? 1 : 2);
    }
}

TEST_F(SpUndoGroupTest, AnEditThatCannotBeUndoneClearsTheHistory) {
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set(kEdited, 5);
        edit.Detach();
    }
    // Makes sure there is something to clear, or the checks at the end would pass on a history
    // that was empty all along.
    ASSERT_TRUE(undo->CanUndo());
    {
        TSafeSpUndoGroup edit(sheet, 0x0007D0E4);
        EXPECT_EQ(sheet->UndoGroup(), &edit);
        // For this kind the scope becomes the sheet's group but begins no record, so the change to
        // 6 is not saved anywhere.
        EXPECT_EQ(sheet->Undoer(), nullptr);
        Set(kEdited, 6);
        edit.Detach();
    }
    // The earlier record goes as well: it knows of the change to 5 but not of the one to 6, so it
    // no longer fits the sheet.
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_EQ(Records(), 0u);
}

TEST_F(SpUndoGroupTest, AReferenceMadeInvalidInAnEditIsValidAgainAfterUndo) {
    TRefRange ref;
    // The end of a range lies one past its last cell: this one covers columns 1 to 3 and rows 1 to
    // 3 of plane 1.
    ref.InitFrom(T3DRange::Of(1, 1, 1, 4, 4, 2));
    const uint32_t address = sheet->CreateAddressData(ref, kTypeT3DRange);
    int32_t index = 0;
    ASSERT_EQ(sheet->ResolveAddressData(address, &index, false), kRefKindRange);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionDelete);
        // The same address comes back, so the reference turns invalid in place and whatever holds
        // the address need not be changed.
        EXPECT_EQ(sheet->CreateREFAddressData(address), address);
        edit.Detach();
    }
    EXPECT_EQ(sheet->ResolveAddressData(address, &index, false), kRefKindInvalid);
    undo->Undo();
    EXPECT_EQ(sheet->ResolveAddressData(address, &index, false), kRefKindRange);
    undo->Redo();
    EXPECT_EQ(sheet->ResolveAddressData(address, &index, false), kRefKindInvalid);
}

// A record handed in from outside is the caller's to add to the history.
TEST_F(SpUndoGroupTest, AGivenRecordIsNotAddedToTheHistory) {
    Set(kEdited, 1);
    CUndoSp* record = new CUndoSp(sheet);
    {
        // The scope is opened with kind 0 and gets its record from Begin, instead of starting one
        // itself.
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionSetData, record);
        EXPECT_EQ(sheet->Undoer(), record);
        Set(kEdited, 3);
        edit.Detach();
    }
    EXPECT_EQ(Records(), 0u);
    // The record works without a history: called directly, it takes the cell from 3 back to 1.
    record->UndoRedo();
    EXPECT_EQ(Number(kEdited), 1);
    // The reference from new stayed with the test throughout, which is what let the record outlive
    // the scope.
    record->Release();
}

TEST_F(SpUndoGroupTest, ACellChangedTwiceKeepsOnlyItsFirstStateAndACreatedCellComesAndGoes) {
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set(kEdited, 5);
        // This change must not save the 5: undo has to end at the 1 from before the edit, whatever
        // the cell held in between.
        Set(kEdited, 6);
        Set(kBeside, 7);
        EXPECT_EQ(sheet->Undoer()->SavedRecords(), 2); // one per cell
        edit.Detach();
    }
    undo->Undo();
    EXPECT_EQ(Number(kEdited), 1);
    // Index 0 means that the cell has no value at all, so undo removes the created cell and does
    // not just blank it.
    EXPECT_EQ(sheet->GetValueIndex(kBeside), 0);
    undo->Redo();
    // Redo gives the state that undo found, 6, and not the 5 in between.
    EXPECT_EQ(Number(kEdited), 6);
    EXPECT_EQ(Number(kBeside), 7);
    EXPECT_GT(sheet->GetValueIndex(kBeside), 0);
}

// Ten edits of one step, in cells chosen by a fixed sequence: undone, the sheet is as before
// cell for cell; redone, as after.
TEST_F(SpUndoGroupTest, TenEditsUndoneAndRedoneGiveBackTheSheetCellForCell) {
    // Reads the 4 by 4 block that the edits below choose from. An empty cell reads as -1, so a
    // cell created or removed shows up as a difference too.
    const auto snapshot = [&] {
        std::vector<double> cells;
        for (int16_t c = 1; c <= 4; ++c)
            for (int16_t r = 1; r <= 4; ++r)
                cells.push_back(Number({c, r, 1}));
        return cells;
    };
    Set({1, 1, 1}, 10);
    Set({2, 3, 1}, 20);
    const std::vector<double> before = snapshot();
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same in every run. The first
    // call turns 12345 into 3554416254 and returns 21468; results lie between 0 and 32767.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 10; ++i) {
        // The scope lives for one pass of the loop, so ten records are made and not one.
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        const T3DCoords cell(static_cast<int16_t>(1 + next() % 4),
                             static_cast<int16_t>(1 + next() % 4), 1);
        Set(cell, static_cast<double>(next() % 1000));
        edit.Detach();
    }
    const std::vector<double> after = snapshot();
    // Had the edits changed nothing, the comparisons after undo and redo would prove nothing.
    ASSERT_NE(after, before);
    // A single call takes all ten back, as they belong to one step. When two edits hit the same
    // cell, the later record holds the earlier edit's value, so the newest must be undone first.
    undo->Undo();
    EXPECT_EQ(snapshot(), before);
    undo->Redo();
    EXPECT_EQ(snapshot(), after);
}

// A sheet that notes what undo selects and which lines it reports resized.
class TSelectingSheet final : public CSpContents {
public:
    TSelectingSheet() : CSpContents(nullptr, 0) {}
    // Copies the ranges, since the list belongs to the caller. A null list leaves the selection
    // empty.
    void Select(const TRangeList* ranges) override {
        selected.clear();
        for (int32_t i = 0; ranges && i < ranges->Count(); ++i)
            selected.push_back(ranges->At(i));
    }
    void SelectSeparator(int16_t index, int16_t) override { separator = index; }
    void ColRowSizeChanged(int16_t index, bool rows) override {
        resized.emplace_back(index, rows);
        // The base class still does its own work; this override only notes the call.
        CSpContents::ColRowSizeChanged(index, rows);
    }
    std::vector<T3DRange> selected;
    int16_t separator = 0;
    std::vector<std::pair<int16_t, bool>> resized;
};

// Works a record directly, on a sheet without a document or history, so that the steps of undo and
// redo are the record's alone.
class SpUndoRecordTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        sheet = new TSelectingSheet;
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        record = new CUndoSp(sheet);
    }
    void TearDown() override {
        // The record was made for the sheet, so it goes first, while the sheet still exists.
        record->Release();
        sheet->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    TSelectingSheet* sheet = nullptr;
    CUndoSp* record = nullptr;
};

TEST_F(SpUndoRecordTest, UndoSelectsWhatCameFirstBeforeTheEditAndRedoWhatCameAfter) {
    const T3DRange first = T3DRange::Of(1, 1, 1, 2, 2, 2), later = T3DRange::Of(3, 3, 1, 4, 4, 2);
    const T3DRange result = T3DRange::Of(5, 5, 1, 7, 7, 2);
    TRangeList a(first), b(later), c(result);
    // The last argument tells the sides apart: true gives what undo selects, false what redo
    // selects.
    record->AddChangedRanges(&a, 0, 0, true);
    record->AddChangedRanges(&b, 2, 1, true); // the first list stays; the separator is new
    record->AddChangedRanges(&c, 0, 0, false);
    record->UndoRedo();
    EXPECT_EQ(sheet->selected, (std::vector<T3DRange>{first}));
    // The second call's ranges were passed over but its separator 2 was taken, as the first call
    // had given 0, which counts as none.
    EXPECT_EQ(sheet->separator, 2);
    record->UndoRedo();
    EXPECT_EQ(sheet->selected, (std::vector<T3DRange>{result}));
    record->UndoRedo();
    EXPECT_EQ(sheet->selected, (std::vector<T3DRange>{first}));
}

TEST_F(SpUndoRecordTest, ColumnAndRowFormsAreUndoneAndReportedAsColumnsAndRows) {
    TColRowForm column, row, wide;
    sheet->GetColRowForm(3, false, &column, false);
    sheet->GetColRowForm(5, true, &row, false);
    wide = column;
    wide.size = column.size * 3;
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionSetData, record);
        // The end is exclusive here too: 3 to 4 is column 3 alone, so undo reports a single line.
        sheet->SetColRowForm(3, 4, false, wide);
        edit.Detach();
    }
    // Drops what the edit itself reported, so that the list below holds only the reports of the
    // undo.
    sheet->resized.clear();
    record->UndoRedo();
    TColRowForm now;
    sheet->GetColRowForm(3, false, &now, false);
    EXPECT_EQ(now.size, column.size);
    EXPECT_EQ(sheet->resized, (std::vector<std::pair<int16_t, bool>>{{3, false}}));
    record->UndoRedo();
    sheet->GetColRowForm(3, false, &now, false);
    EXPECT_EQ(now.size, wide.size);

    // The first record already holds the column change; a fresh one keeps the row change apart
    // from it.
    CUndoSp* rows = new CUndoSp(sheet);
    TColRowForm tall = row;
    tall.size = row.size * 2;
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionSetData, rows);
        sheet->SetColRowForm(5, 6, true, tall);
        edit.Detach();
    }
    sheet->resized.clear();
    rows->UndoRedo();
    sheet->GetColRowForm(5, true, &now, false);
    EXPECT_EQ(now.size, row.size);
    EXPECT_EQ(sheet->resized, (std::vector<std::pair<int16_t, bool>>{{5, true}}));
    rows->Release();
}

TEST_F(SpUndoRecordTest, UndoOfAMoveGivesReferencesTheirRangesAndKindsBack) {
    CSpReferenceList* list = sheet->CreateReferenceList();
    TRefRange moved, cut;
    moved.InitFrom(T3DRange::Of(2, 1, 1, 4, 2, 2));
    moved.tag = 1;
    cut.InitFrom(T3DRange::Of(4, 1, 1, 7, 2, 2));
    cut.tag = 2;
    const int32_t m = list->AddReference(moved), c = list->AddReference(cut);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionDelete, record);
        // Cells from column 5 on move two to the left, over columns 3 and 4. The first reference
        // covers columns 2 and 3 and is cut down to column 2; the second starts at column 4,
        // inside the part that goes, and turns invalid.
        list->ChangeRefRanges(T3DRange::Of(5, kSpWholeStart, 1, kSpEndLine, kSpWholeEnd, 2),
                              {-2, 0, 0}, false);
        edit.Detach();
    }
    TRefRange now;
    ASSERT_TRUE(list->GetAt(c, &now));
    EXPECT_EQ(now.RefKind(), kRefKindInvalid);
    ASSERT_TRUE(list->GetAt(m, &now));
    EXPECT_EQ(now.range, T3DRange::Of(2, 1, 1, 3, 2, 2));
    // Undo must bring back both kinds of change: the range of the one reference and the kind of
    // the other, under the same indexes.
    record->UndoRedo();
    ASSERT_TRUE(list->GetAt(c, &now));
    EXPECT_EQ(now.RefKind(), kRefKindRange);
    ASSERT_TRUE(list->GetAt(m, &now));
    EXPECT_EQ(now.range, moved.range);
    record->UndoRedo();
    ASSERT_TRUE(list->GetAt(c, &now));
    EXPECT_EQ(now.RefKind(), kRefKindInvalid);
}

TEST_F(SpUndoRecordTest, AReferenceTheEditRemovedKeepsItsNumberAndComesBackOnUndo) {
    CSpReferenceList* list = sheet->CreateReferenceList();
    TRefRange anchor;
    anchor.InitFrom(T3DRange::Of(2, 2, 1, 4, 4, 2));
    anchor.SetRefKind(kRefKindSection);
    anchor.tag = 3;
    const int32_t index = list->AddReference(anchor);
    EXPECT_TRUE(record->SaveReferenceChange(index, kUndoRefFreedAnchor, nullptr));
    TRefRange now;
    EXPECT_FALSE(list->GetRefAt(index, &now)); // hidden, its number still taken
    // The number must stay taken while the record can still bring the reference back; given to a
    // new reference, it would stand for two.
    EXPECT_TRUE(list->ElementValid(index));
    record->UndoRedo();
    ASSERT_TRUE(list->GetRefAt(index, &now));
    EXPECT_EQ(now.range, anchor.range);
    EXPECT_EQ(now.RefKind(), kRefKindSection);
    record->UndoRedo();
    EXPECT_FALSE(list->GetRefAt(index, &now));
}

} // namespace
