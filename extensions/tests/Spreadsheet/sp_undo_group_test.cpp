// The undo scope of an edit of a sheet: the record it collects reaches the document's undo
// history only when the edit was marked done, an edit inside another records into the outer
// record, and a scope may leave several records in a row.
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const T3DCoords kEdited(1, 1, 1), kBeside(2, 1, 1);

// A sheet heading a cluster of its document, on the program's main thread with undo.
class SpUndoGroupTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        C3DimTree::InvalidateCache();
        store = new CMemoryClusterStore;
        document = new CMivoDocument;
        store->SetDocument(document);
        sheet = NewSheetCluster(store, &cluster);
        undo = new CUndoBehavior;
        sheet->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }
    void TearDown() override {
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        main->SetUndoGroupId(0);
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        DispatchTest::TearDown();
    }
    void Set(const T3DCoords& cell, double d) {
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    // The number in the cell, -1 for none.
    double Number(const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        return v.Type() == kTypeDouble ? v.GetDouble() : -1;
    }
    size_t Records() { return undo->Undoers().size(); }

    CMemoryClusterStore* store = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    CSpContents* sheet = nullptr;
    CUndoBehavior* undo = nullptr;
};

TEST_F(SpUndoGroupTest, AnEditMarkedDoneIsUndoneAndRedoneFromTheHistory) {
    Set(kEdited, 1);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        ASSERT_NE(sheet->Undoer(), nullptr);
        EXPECT_EQ(sheet->UndoGroup(), &edit);
        Set(kEdited, 5);
        Set(kBeside, 7);
        edit.Detach();
    }
    EXPECT_EQ(sheet->UndoGroup(), nullptr);
    EXPECT_EQ(sheet->Undoer(), nullptr);
    ASSERT_EQ(Records(), 1u);
    EXPECT_TRUE(CObject::IsA(undo->Undoers()[0], kCUndoSpClassTag));
    EXPECT_EQ(undo->Undoers()[0]->Kind(), kSpActionSetData);
    undo->Undo();
    EXPECT_EQ(Number(kEdited), 1);
    EXPECT_EQ(Number(kBeside), -1);
    undo->Redo();
    EXPECT_EQ(Number(kEdited), 5);
    EXPECT_EQ(Number(kBeside), 7);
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
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    C3DimTree::InvalidateCache();
    undo->Undo();
    CObject* head = *cluster;
    ASSERT_TRUE(CObject::IsA(head, kCSpContentsClassTag));
    sheet = static_cast<CSpContents*>(head);
    sheet->AttachBehavior(undo);
    EXPECT_EQ(Number(kEdited), 1);
}

TEST_F(SpUndoGroupTest, AnEditThatFailsBeforeItIsDoneLeavesNoRecord) {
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
        CUndoSp* record = sheet->Undoer();
        ASSERT_NE(record, nullptr);
        {
            // The inner edit finds a record current and does not begin one of its own.
            TSafeSpUndoGroup inner(sheet, 0);
            EXPECT_EQ(inner.Undoer(), nullptr);
            EXPECT_EQ(sheet->Undoer(), record);
            Set(kEdited, 2);
            inner.Detach();
        }
        EXPECT_EQ(sheet->UndoGroup(), &outer);
    }
    ASSERT_EQ(Records(), 1u);
    undo->Undo();
    EXPECT_EQ(Number(kEdited), 1);
}

TEST_F(SpUndoGroupTest, NewUndoerHandsInTheFirstRecordOnlyWhenTheEditIsDone) {
    struct TCase {
        bool doneFirst;
        size_t afterNewUndoer;
        size_t atTheEnd;
    } cases[] = {{true, 1, 2}, {false, 0, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.doneFirst);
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
            edit.Detach();
        }
        EXPECT_EQ(Records(), c.atTheEnd);
        undo->Undo();
        EXPECT_EQ(Number(kBeside), 1);
        EXPECT_EQ(Number(kEdited), c.doneFirst ? 1 : 2);
    }
}

TEST_F(SpUndoGroupTest, AnEditThatCannotBeUndoneClearsTheHistory) {
    {
        TSafeSpUndoGroup edit(sheet, kSpActionSetData);
        Set(kEdited, 5);
        edit.Detach();
    }
    ASSERT_TRUE(undo->CanUndo());
    {
        TSafeSpUndoGroup edit(sheet, 0x0007D0E4);
        EXPECT_EQ(sheet->UndoGroup(), &edit);
        EXPECT_EQ(sheet->Undoer(), nullptr);
        Set(kEdited, 6);
        edit.Detach();
    }
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_EQ(Records(), 0u);
}

TEST_F(SpUndoGroupTest, AReferenceMadeInvalidInAnEditIsValidAgainAfterUndo) {
    TRefRange ref;
    ref.InitFrom(T3DRange::Of(1, 1, 1, 4, 4, 2));
    const uint32_t address = sheet->CreateAddressData(ref, kTypeT3DRange);
    int32_t index = 0;
    ASSERT_EQ(sheet->ResolveAddressData(address, &index, false), kRefKindRange);
    {
        TSafeSpUndoGroup edit(sheet, kSpActionDelete);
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
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionSetData, record);
        EXPECT_EQ(sheet->Undoer(), record);
        Set(kEdited, 3);
        edit.Detach();
    }
    EXPECT_EQ(Records(), 0u);
    record->UndoRedo();
    EXPECT_EQ(Number(kEdited), 1);
    record->Release();
}

} // namespace
