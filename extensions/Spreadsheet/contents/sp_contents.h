// The least of the spreadsheet contents and of its undo record that the data model reports to:
// the current undo record, the used area, the border mark of new cells and the unions. The
// contents' own Parts complete both in place.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <vector>

class CSpContents;
class CSpValueTree;
class CCellDataList;
class TRangeList;
struct TExtendedDataParams;
struct TCellDataSp;

// The undo record of one spreadsheet edit: what the data model hands it before each change.
class CUndoSp {
public:
    explicit CUndoSp(CSpContents* sheet);
    CUndoSp(const CUndoSp&) = delete;
    CUndoSp& operator=(const CUndoSp&) = delete;
    virtual ~CUndoSp();

    // A record before it changes; true when the record list may have moved meanwhile. `flag`
    // tells that the write may follow without a layout change; `after` asks the writer to call
    // AfterCellData once it has written.
    virtual bool SaveCellData(int32_t index, const TExtendedDataParams& copy,
                              const T3DCoords* coords, uint32_t parts, bool flag, bool* after);
    virtual void AfterCellData(int32_t index);
    virtual void RecordNewCell(int32_t index, const T3DCoords& coords);
    // Takes the cell's record over so that undo can restore it: the record leaves the list.
    virtual void RecordCellDeletion(int32_t index, const T3DCoords& coords);
    virtual void RecordMove(const T3DRange& range, const T3DCoords& offset, int32_t code);

    CSpContents* Sheet() const { return sheet; }
    int32_t DeletedRecords() const { return static_cast<int32_t>(deleted.size()); }

protected:
    CSpContents* sheet;

private:
    struct TDeleted {
        int32_t index;
        T3DCoords coords;
        std::vector<uint8_t> record;
    };
    std::vector<TDeleted> deleted;
};

constexpr int32_t kUndoMoveCells = 1;
constexpr int32_t kUndoMoveUnions = 128;

class CSpContents {
public:
    CSpContents();
    CSpContents(const CSpContents&) = delete;
    CSpContents& operator=(const CSpContents&) = delete;
    virtual ~CSpContents();

    CUndoSp* Undoer() const { return undoer; }
    // The current undo record (not owned), or null.
    void SetUndoer(CUndoSp* record) { undoer = record; }
    // The sheet's value tree, made on first need.
    CSpValueTree* ValueTree();

    // Grows (extend) or shrinks the used area of the codes for a cell that changed.
    virtual void TriggerMaxUseSpreadsheet(uint32_t code, const T3DCoords& coords, bool extend);
    // Sets the border mark of a new cell's record when the cell lies in a bordered area.
    virtual void CheckBorderMarkOfCell(const T3DCoords& coords, TExtendedDataParams* record);
    virtual bool IsValueShownInPrint(const TCellDataSp& record);
    // Adds the ranges of the sheet's merged-cell unions.
    virtual void CollectUnionRanges(TRangeList* ranges);
    // The cell-data list's coordinates of a record, for writers that were given none.
    bool CoordsOfIndex(int32_t index, T3DCoords* coords);

    // The used area: one maximum (last used column, row, plane) per code.
    const TFlag3DCoordsList& MaxUsed() const { return maxUsed; }

private:
    CUndoSp* undoer = nullptr;
    CSpValueTree* tree = nullptr;
    TFlag3DCoordsList maxUsed;
};
