// A sheet whose contents and undo record note what the data model reports to them.
#pragma once

#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <gtest/gtest.h>

#include <vector>

// Test doubles record the data model's calls in plain vectors, in call order, and the fixture
// gives each test a fresh sheet built from one of them. Edits made through the tree or cell list
// reach the noting contents; a noting undo record is for the test itself to create.
struct TMaxUseCall {
    uint32_t code;
    T3DCoords coords;
    bool extend;
    bool operator==(const TMaxUseCall&) const = default;
};

class TNotingContents final : public CSpContents {
public:
    TNotingContents() : CSpContents(nullptr, 0) {}
    void TriggerMaxUseSpreadsheet(uint32_t code, const T3DCoords& coords, bool extend,
                                  const TCellDataSp* record = nullptr) override {
        // Noted before forwarding, so the base class still does its work; the record pointer is
        // passed on but not kept.
        calls.push_back({code, coords, extend});
        CSpContents::TriggerMaxUseSpreadsheet(code, coords, extend, record);
    }
    // Replaces the base check: only cells in `borderColumn` gain the mark, and a mark already set
    // is never cleared.
    void CheckBorderMarkOfCell(const T3DCoords& coords, TExtendedDataParams* record) override {
        if (coords.col == borderColumn) record->flags |= kCellBorderMark;
    }
    std::vector<TMaxUseCall> calls;
    int16_t borderColumn = 0;
};

class TNotingUndo final : public CUndoSp {
public:
    using CUndoSp::CUndoSp;
    bool SaveCellData(int32_t index, const TExtendedDataParams& copy, const T3DCoords*,
                      uint32_t parts, bool, bool* after) override {
        saved.push_back({index, parts, copy.flags});
        // `after` may be null; the caller is told false both ways, and nothing reaches the base
        // undo record.
        if (after) *after = false;
        return false;
    }
    void RecordNewCell(int32_t index, const T3DCoords&) override { newCells.push_back(index); }
    void RecordMove(const T3DRange& range, const T3DCoords& offset, int32_t code) override {
        moves.push_back({range, offset, code});
    }
    struct TSaved {
        int32_t index;
        uint32_t parts;
        uint16_t flags;
    };
    struct TMove {
        T3DRange range;
        T3DCoords offset;
        int32_t code;
    };
    std::vector<TSaved> saved;
    std::vector<int32_t> newCells;
    std::vector<TMove> moves;
};

class SheetTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        sheet = new TNotingContents;
    }
    void TearDown() override {
        // The sheet goes before the static cache is dropped, while the kernel is still up.
        sheet->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    CSpValueTree* Tree() { return sheet->ValueTree(); }
    CCellDataList* Cells() { return Tree()->CellData(); }

    TNotingContents* sheet = nullptr;
};

inline TExtendedDataParams Number(double v) {
    TExtendedDataParams p;
    // Plain assignment leaves the kind as the sole flag, with no border mark.
    p.flags = kCellKindDouble;
    p.SetDouble(v);
    return p;
}
