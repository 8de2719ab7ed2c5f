// Walks of the formatting matrices along one row: each step yields a run of columns over which
// the matrix gives every cell the same record (a cell style, a background record, the borders),
// from the row range's first column to its end, so that a writer of the sheet need not ask cell
// by cell.
#pragma once

#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include <cstdint>
#include <vector>

class CSpMatrixBorderMgr;

// The background of a cell as the walks hand it out: its gradient patch and fill style.
using TBackgroundData = TBackgroundRecord;

// The borders of a cell: the line styles of its left, top, right and bottom edges (0: none).
struct TSpAllBorders {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    bool operator==(const TSpAllBorders&) const = default;
};
static_assert(sizeof(TSpAllBorders) == 16, "the borders of a cell are four 32-bit words");

// The runs of the cell-style or background matrix over the columns of a row range (its first
// row and plane).
class VL_SP_EXPORT TSpNewMatrixIterator {
public:
    TSpNewMatrixIterator(const CSpMatrixCellStyleList* styles, const T3DRange& rowRange);
    TSpNewMatrixIterator(const CSpMatrixBgStyleList* backgrounds, const T3DRange& rowRange);
    TSpNewMatrixIterator(const TSpNewMatrixIterator&) = delete;
    TSpNewMatrixIterator& operator=(const TSpNewMatrixIterator&) = delete;

    // The next run: its record (a TCellStyle of a cell-style matrix, a TBackgroundData of a
    // background matrix) and its columns in the row; false after the last.
    bool PlusPlus(void* record, T3DRange* run);

private:
    struct TRun {
        int16_t end;
        TCellStyle style;
        TBackgroundData background;
    };
    bool cellStyles;
    T3DRange row;
    std::vector<TRun> runs;
    size_t next = 0;
};

// The runs of the borders over the columns of a row range. The border manager keeps no borders
// of single cells yet, so a row is one run without borders.
class VL_SP_EXPORT TSpNewMatrixBorderIterator {
public:
    TSpNewMatrixBorderIterator(const CSpMatrixBorderMgr* borders, const T3DRange& rowRange);
    TSpNewMatrixBorderIterator(const TSpNewMatrixBorderIterator&) = delete;
    TSpNewMatrixBorderIterator& operator=(const TSpNewMatrixBorderIterator&) = delete;

    bool PlusPlus(TSpAllBorders* borders, T3DRange* run);

private:
    T3DRange row;
    bool done = false;
};
