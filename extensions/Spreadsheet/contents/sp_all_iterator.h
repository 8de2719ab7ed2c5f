// TSpAllIterator: the walk by which converters (web export, RTF, Excel, SYLK) write a sheet cell
// by cell with its formatting without knowing the sheet's matrices. It walks the first plane of a
// range row by row and yields spans of columns over which the cell style, the background and the
// borders do not change, each cell with a value being a span of its own; every column of every
// row is seen exactly once.
#pragma once

#include "core/kernel/iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/matrix_iterators.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>

class CSpContents;
class TSPVRIterator;

// The value cells of a range of the sheet, made on the sheet's value tree (one for the caller to
// delete).
VL_SP_EXPORT TSPVRIterator* SpRangeIteratorForValues(CSpContents* sheet, const T3DRange& range);

class VL_SP_EXPORT TSpAllIterator : public TIterator {
public:
    TSpAllIterator(CSpContents* contents, const T3DRange& range);
    ~TSpAllIterator() override;

    // The next span: its row, first column and end column; the value index (0: no value) and,
    // for a value cell, its record (whose earlier payload is freed; the caller frees the last)
    // and the range its text is shown over. The style, background, borders and text range are
    // left alone when null, and a null matrix is not walked at all. False after the last row.
    bool ExtendedPlusPlus(TCellStyle* style, TBackgroundData* background, TSpAllBorders* borders,
                          TExtendedDataParams* data, int32_t* valueIndex, int* row,
                          int* firstColumn, int* endColumn, T3DRange* textRange);
    bool PlusPlus(TCellStyle* style, TBackgroundData* background, TSpAllBorders* borders,
                  TExtendedDataParams* data, int32_t* valueIndex, int* row, int* firstColumn,
                  int* endColumn) {
        return ExtendedPlusPlus(style, background, borders, data, valueIndex, row, firstColumn,
                                endColumn, nullptr);
    }
    void Reset() override {}

private:
    // One formatting matrix's walk along the current row.
    template <class Walk, class Record>
    struct TMatrixRun {
        Walk* walk = nullptr;
        Record record{};
        T3DRange run;
        bool valid = false;
    };
    void NextRow();
    void ReleaseMatrixWalks();

    CSpContents* contents; // not counted
    T3DRange whole;
    T3DRange rowRange;
    int16_t column = 0;
    TMatrixRun<TSpNewMatrixIterator, TCellStyle> styles;
    TMatrixRun<TSpNewMatrixIterator, TBackgroundData> backgrounds;
    TMatrixRun<TSpNewMatrixBorderIterator, TSpAllBorders> borderRuns;
    TSPVRIterator* values = nullptr;
    int32_t pendingIndex = 0;
    TCellDataSp pendingData;
    T3DCoords pendingCoords;
    bool askValues = true;
};
