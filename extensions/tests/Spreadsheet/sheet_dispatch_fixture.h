// A sheet heading a cluster of its document in a memory store, on the program's main thread (the
// test's own, with the application's two dispatchers), optionally with an undo behaviour whose
// groups are numbered from 4: the fixture of the sheet tests that edit through undo groups. Every
// edit of a test joins the one open group (one Undo takes them all back) until `NextStep` opens
// the next, as the program opens one for each message it carries out.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <functional>

// The error status that the step throws, -1 for another exception, 0 when it throws none.
inline int32_t SpThrownStatus(const std::function<void()>& step) {
    try {
        step();
    } catch (CException* e) {
        const int32_t s =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return s;
    }
    return 0;
}

class SheetDispatchTest : public DispatchTest {
protected:
    // `withUndo`: the sheet gets an undo behaviour; `format`: the document's current format
    // (0 keeps a new document's).
    explicit SheetDispatchTest(bool withUndo = true, uint16_t format = 0)
        : withUndo(withUndo), format(format) {}

    void SetUp() override {
        DispatchTest::SetUp();
        C3DimTree::InvalidateCache();
        store = new CMemoryClusterStore;
        document = new CMivoDocument;
        if (format) document->SetCurrentDocuFormat(format);
        store->SetDocument(document);
        sheet = NewSheetCluster(store, &cluster);
        if (!withUndo) return;
        undo = new CUndoBehavior;
        sheet->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }
    void TearDown() override {
        if (undo) {
            undo->KillUndo();
            undo->Remove();
            undo->Release();
            undo = nullptr;
            main->SetUndoGroupId(0);
        }
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        DispatchTest::TearDown();
    }

    // Ends the open undo step: the next edit starts a step of its own.
    void NextStep() { main->SetUndoGroupId(main->NextUndoGroup()); }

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

    CMemoryClusterStore* store = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    CSpContents* sheet = nullptr;
    CUndoBehavior* undo = nullptr;

private:
    bool withUndo;
    uint16_t format;
};
