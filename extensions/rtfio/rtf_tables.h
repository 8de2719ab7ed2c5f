// The tables of an RTF text brought in as spreadsheets placed in the text. While the text access
// reads a table it hands its row-definition words, cell texts (with the character formats of
// their runs) and cell and row ends to a TRTFTableReader, which pairs each row's
// texts with the row's cell definitions (right edges, merges, border lines, shading), whether the
// definition comes before the cells or after them. The table becomes one sheet: its columns from
// the cells' edges, each cell's text and character formats (or the picture of a cell without
// text), merged cells, border lines and shading, fixed row heights and the rows' cell gaps.
//
// Everything comes from the file: rows beyond kRtfMostTableRows, cells beyond
// kRtfMostTableCells a row, text beyond kRtfMostCellUnits and nested tables beyond
// kRtfMostCellTables a cell are dropped, and the columns' edges are held to kRtfMostTableEdges.
#pragma once

#include "extensions/rtfio/rtf_properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CObject;
class CRTFStyleSheet;
class TValue;
struct TRTFPictureSource;

constexpr int32_t kRtfMostTableRows = 16000;
constexpr int32_t kRtfMostTableCells = 256;
constexpr int32_t kRtfMostTableEdges = 1024;
constexpr size_t kRtfMostCellUnits = 32767;
// A cell keeps at most this many nested tables; later ones are dropped.
constexpr size_t kRtfMostCellTables = 32767;
// Tables nest in cells at most this deep (the outermost table is depth 1).
constexpr int32_t kRtfMostTableDepth = 8;

// A cell without shading.
constexpr int32_t kRtfNoShading = -1;

// A line colour that is the automatic one.
constexpr int32_t kRtfAutoColour = -1;

// How a border line is drawn.
enum class TRTFLineKind : uint8_t { kSingle, kThick, kDouble, kDotted, kDashed, kHair };

struct TRTFCellLine {
    TRTFLineKind kind = TRTFLineKind::kSingle;
    int32_t width = 0;               // twips; 0 where the file gives none
    int32_t colour = kRtfAutoColour; // 0xRRGGBB
};

// How a cell merges with its neighbours: the first of cells merged across or down, or one merged
// into the cell before it or above it.
constexpr uint8_t kRtfMergeFirst = 1;
constexpr uint8_t kRtfMergeNext = 2;
constexpr uint8_t kRtfMergeDownFirst = 4;
constexpr uint8_t kRtfMergeDown = 8;

// The sides of a cell's lines, in the order of TRTFTableCell::lines.
constexpr int kRtfSideLeft = 0;
constexpr int kRtfSideRight = 1;
constexpr int kRtfSideTop = 2;
constexpr int kRtfSideBottom = 3;

// Where a cell's text takes a character format other than that of the run before: from `start`
// (a code unit of the cell's text) on, the format and the paragraph style it stands in.
struct TRTFCellRun {
    size_t start = 0;
    int16_t paragraphStyle = -1;
    TRTFCharacterProperties character;
    bool operator==(const TRTFCellRun&) const = default;
};

struct TRTFTable;

struct TRTFTableCell {
    int32_t right = 0;               // twips from the text's left edge
    uint8_t borders = 0;             // the sides with a border, as the sheet's importer takes them
    uint8_t merge = 0;               // kRtfMerge* bits
    int32_t shading = kRtfNoShading; // 0xRRGGBB
    TRTFCellLine lines[4];           // by kRtfSide*, where `borders` has the side
    // The character format of the cell's first text, and the paragraph style it stands in.
    bool formatted = false;
    int16_t paragraphStyle = -1;
    TRTFCharacterProperties character;
    std::u16string text; // its paragraphs and lines apart by kRtfCellBreak
    // The formats of its text's runs, the first at 0 (several where the text changes format).
    std::vector<TRTFCellRun> runs;
    // The first picture in the cell: its properties and where its data lie in the file.
    bool hasPicture = false;
    TRTFPictureProperties picture;
    int32_t pictureStart = 0, pictureEnd = 0;
    // The table nested in a cell without text of its own (or other nested tables).
    std::shared_ptr<const TRTFTable> nested;
};

// What stands between a cell's paragraphs and between its lines.
constexpr char16_t kRtfCellBreak = u'\r';

struct TRTFTableRow {
    int32_t left = 0;   // the first cell's left edge, twips
    int32_t gap = -1;   // half the space between cells, twips; -1 where the row sets none
    int32_t height = 0; // a fixed height in twips, 0 where the row grows to its texts
    int32_t least = 0;  // the least height of a row that grows, twips (0: none)
    std::vector<TRTFTableCell> cells;
};

struct TRTFTable {
    std::vector<TRTFTableRow> rows;
};

// Control words of the row definitions (their ids in the control-word table), and of nested
// tables.
constexpr int16_t kRtfIdRowDefaults = 416;
constexpr int16_t kRtfIdCellRight = 417;
constexpr int16_t kRtfIdInTable = 418;
constexpr int16_t kRtfIdRowGap = 419;
constexpr int16_t kRtfIdRowLeft = 420;
constexpr int16_t kRtfIdCell = 162;
constexpr int16_t kRtfIdMergeFirst = 446;
constexpr int16_t kRtfIdMergeNext = 447;
constexpr int16_t kRtfIdMergeDownFirst = 448;
constexpr int16_t kRtfIdMergeDown = 449;
constexpr int16_t kRtfIdLineColour = 450;
constexpr int16_t kRtfIdRow = 163;
constexpr int16_t kRtfIdNestingDepth = 451;
constexpr int16_t kRtfIdNestedCell = 452;
constexpr int16_t kRtfIdNestedRow = 453;
constexpr int16_t kRtfIdNestedRowProperties = 454;
constexpr int16_t kRtfIdNoNestedTables = 455;

class TRTFTableReader {
public:
    // `colours` is the file's colour table (0x00RRGGBB), which shading indices name.
    explicit TRTFTableReader(const std::vector<uint32_t>* colours) : colours(colours) {}

    // A word of a row definition or of a cell's borders and shading; false for any other word.
    bool Word(int16_t id, int32_t parameter);
    // The end of a cell, with its text and, where it has text, the character format of its first
    // text and that text's paragraph style; `runs` are the formats of its text's runs in order
    // (the first at 0), which the cell keeps where they differ.
    void EndCell(std::u16string text, const TRTFCharacterProperties* character = nullptr,
                 int16_t paragraphStyle = -1, std::vector<TRTFCellRun> runs = {});
    // A picture in the cell being read, its data at [dataStart, dataEnd) of the file; a cell
    // keeps its first.
    void CellPicture(const TRTFPictureProperties& picture, int32_t dataStart, int32_t dataEnd);
    // A table nested in the cell being read, where `at` units of the cell's text came before
    // it. A cell that holds one and no text of its own keeps it as a table of its own; where
    // the cell has text or several nested tables, the nested tables' texts (and those of the
    // tables nested in them) stand in lines at their places in the cell's text, in the formats
    // of their runs.
    void CellTable(TRTFTable nested, size_t at);
    // The end of a row: its cells take the texts ended since the row before.
    void EndRow();
    // Whether a cell's text has begun or ended since the last row end.
    bool InRow() const { return !texts.empty(); }
    // Whether the cell being read holds a picture or a nested table.
    bool CellHasObject() const { return pendingPicture.hasPicture || !pendingNested.empty(); }
    // The rows read so far (the reader is empty afterwards).
    TRTFTable Take();

private:
    // The line of the side the border words describe; null without one.
    TRTFCellLine* SideLine();

    const std::vector<uint32_t>* colours;
    TRTFTable table;
    TRTFTableRow definition; // the row definition in force, its cells without texts
    TRTFTableCell pendingCell;
    TRTFTableCell pendingPicture; // the picture of the cell being read, where it has one
    // The tables nested in the cell being read, each with the length of the cell's text before
    // it.
    struct TNested {
        size_t at = 0;
        std::shared_ptr<const TRTFTable> table;
    };
    std::vector<TNested> pendingNested;
    uint8_t side = 0;                 // the side the border words describe, or 0
    std::vector<TRTFTableCell> texts; // the cells ended since the last row, their texts and formats
};

// Makes the spreadsheet of the table in the document: its token in `out`, the made object with a
// reference in `made` and its size (16.16 points); or the not-made status. A table without rows
// or cells makes nothing (kStatusElementNotMade). With `styles` the cells take the character
// formats of their texts (a text of several formats as a rich text of those runs); without,
// the sheet's own. With `pictures` a cell without text shows its picture, made from there, or
// the sheet of the table nested in it.
int32_t MakeRtfTableElement(CObject* document, const TRTFTable& table, TValue* out, CObject** made,
                            int32_t* width, int32_t* height, CRTFStyleSheet* styles = nullptr,
                            const TRTFPictureSource* pictures = nullptr);
