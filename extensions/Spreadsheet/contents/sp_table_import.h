// A foreign text's table brought in as a sheet of its own, placed in the text: the text
// converters (RTF, Word) read the table their way and hand its shape and a filler of its cells
// here, which makes the sheet in the document, gives it the table's columns, row heights and
// cell gaps, lets the filler write the cells and measures the sheet for its place in the text.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <vector>

class CObject;
class TSpImporter;
class TValue;

struct TSpTableShape {
    std::vector<int32_t> columnTwips; // each column's width
    std::vector<int32_t> rowTwips;    // each row's fixed height, 0 where it grows to its texts
    std::vector<int32_t> gapTwips;    // half the space between a row's cells, -1 where it has none
    // Each growing row's least height, 0 (or none) where it has none: a row whose texts are
    // shorter is made this tall.
    std::vector<int32_t> leastRowTwips;
};

// The range of the table's sheet from the first column and row to before the ends.
inline T3DRange SheetRange(int16_t colStart, int16_t rowStart, int16_t colEnd, int16_t rowEnd) {
    return T3DRange::Of(colStart, rowStart, 1, colEnd, rowEnd, 2);
}

// What a converter writes into the table's sheet.
class ISpTableCells {
public:
    // The cells' texts, lines and shading, through the importer that fills the sheet.
    virtual void FillCells(TSpImporter& importer) = 0;
    // What follows once the importer has laid the sheet out (merges, objects' sizes).
    virtual void Finish(CObject* sheet) { (void)sheet; }

protected:
    ~ISpTableCells() = default;
};

// Makes the table's sheet in the document: its token in `out`, the made sheet with a reference in
// `made` and its size (16.16 points); or the status of the component list. A sheet that cannot be
// finished is taken out of the document again (kStatusElementNotMade, or the filler's exception
// passes on).
VL_SP_EXPORT int32_t MakeImportedTableSheet(CObject* document, const TSpTableShape& shape,
                                            ISpTableCells& cells, TValue* out, CObject** made,
                                            int32_t* width, int32_t* height);

// Merges the cells of each range of the sheet into one; cells that cannot be merged stay apart.
VL_SP_EXPORT void MergeImportedCells(CObject* sheet, const std::vector<T3DRange>& ranges);

// Places the component (a token) in the cell of the sheet, which holds it from then on; false
// when the cell does not take it.
VL_SP_EXPORT bool PlaceImportedComponent(CObject* sheet, const T3DCoords& cell,
                                         const TValue* component);
