// Word tables brought in as spreadsheets: a table met in a story is measured and becomes one
// floating object; asked for its object, it is read row by row and cell by cell into a new
// spreadsheet of the document, with its columns from the cells' boundaries, its merged cells,
// row heights, header rows, cell texts and the pictures that stand alone in cells. The lines
// and shadings of the cells are worked out here too, for the sheet that can show them.
//
// A table's boundaries, cell marks and merge flags come from the file: rows are read only
// inside the story and the measured length, at most kMostTableRows of them, and a table whose
// rows or boundaries the sheet cannot hold is refused as damaged.
#pragma once

#include "graphics/values/colour.h"

#include <cstdint>
#include <vector>

class CObject;
class TValue;

namespace Word97 {

class TWord97HeaderHandler;
struct TWordTap;

constexpr int32_t kMostTableRows = 16000;
constexpr int32_t kMostTableColumns = 16000;
// Cell and row marks.
constexpr char16_t kCellMark = 7;

// The CP length of the table whose first paragraph starts at storyCp within the story of the
// kind; no CP at or after `limit` (within the story) is counted. 0 when no table starts there.
int32_t TableLength(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t limit);

// One row of a table: its CPs within the story (the end past its row mark), the cells' CPs
// (each end past its cell mark) and the row's table properties.
struct TWord97TableRow {
    int32_t start = 0, end = 0;
    std::vector<std::pair<int32_t, int32_t>> cells;
    const TWordTap* tap = nullptr; // into `taps` of the rows' holder
    uint32_t tapMask = 0;
};

struct TWord97TableRows {
    std::vector<TWord97TableRow> rows;
    std::vector<TWordTap> taps;
};

// Reads the rows of the table over [storyCp, storyCp + length) of the story.
void ReadTableRows(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t length,
                   TWord97TableRows* out);

// A cell's line: its width and dashes in 16.16 points and its colour.
struct TWord97BorderLine {
    int32_t width = 0;
    std::vector<int32_t> dashes; // on, off, on, ...
    TDirectColor colour;
};
// The line of a border in its two 16-bit halves; false for no line.
bool BorderLineOf(const uint16_t brc[2], TWord97BorderLine* out);

// What a cell's shading paints.
struct TWord97Shading {
    enum TKind { kNone, kColour, kPattern } kind = kNone;
    TDirectColor colour;     // the colour, or the pattern's foreground
    TDirectColor background; // the pattern's background
    uint8_t pattern[8] = {};
};
TWord97Shading ShadingOf(uint16_t shd);

// A range of the sheet, 1-based with exclusive ends, in the first plane.
struct TWord97CellRange {
    int16_t colStart = 0, rowStart = 0, colEnd = 0, rowEnd = 0;
    bool operator==(const TWord97CellRange&) const = default;
};

// Where a table's cells go in the sheet and how its rows and columns are sized.
struct TWord97TableLayout {
    struct TCell {
        TWord97CellRange range; // its row, and the columns it covers
        int32_t start = 0, end = 0;
        uint16_t borders[4][2] =
            {}; // top, left, bottom, right; the table's where the cell has none
        uint16_t shading = 0;
    };
    std::vector<int16_t> boundaries;   // the columns' edges in twips, sorted, no two equal
    std::vector<int32_t> columnWidths; // twips, column 1 first
    std::vector<int32_t> rowHeights;   // fixed heights in twips, 0 where the row has none
    std::vector<int32_t> rowGaps;      // half the cell gap in twips, -1 where the row sets none
    int32_t headerRows = 0;
    std::vector<TWord97CellRange> merges;
    std::vector<TCell> cells;
};

// Inserts the row's boundaries not yet in the sorted list.
void AddColumnBoundaries(const TWordTap& tap, std::vector<int16_t>* boundaries);
// Lays out the rows; a table the sheet cannot hold throws kWordErrorDamaged.
void LayOutTable(const TWord97TableRows& rows, TWord97TableLayout* out);

// Puts a component into a cell of the sheet: the status, negative when the cell cannot take it.
// The sheet holds no components in its cells yet, so the import is given no installer and the
// objects that stand alone in cells are left out.
class IWord97CellInstaller {
public:
    virtual int32_t Install(CObject* sheet, const TWord97CellRange& cell, CObject* object) = 0;

protected:
    ~IWord97CellInstaller() = default;
};

// Makes the spreadsheet of the table over [storyCp, storyCp + length) of the story in the
// reader's document: its token in `out`, the made object with a reference in `made` and its
// size (16.16 points); or the not-made status. A table whose rows or boundaries do not hold
// together throws kWordErrorDamaged.
int32_t MakeTableElement(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t length,
                         TValue* out, CObject** made, int32_t* width, int32_t* height,
                         IWord97CellInstaller* installer = nullptr);

} // namespace Word97
