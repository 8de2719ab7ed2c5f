// The cell matrices of a version-3 sheet: sparse, row-blocked tables of cell records of any
// length, in which a sheet keeps its cell values, the formats of its rows, columns and cells,
// and its formulas. CSpMatrix reads one from the sheet's data block; TVL3SpMatrixIterator walks
// its non-empty cells in row and column order. The data block is outside data: every count,
// offset and length is checked against the bytes the block really has before anything is
// allocated or indexed, and a matrix that does not fit its block is refused with the
// unreadable-file status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TValue;

// The largest row and column a version-3 sheet addresses.
constexpr int32_t kVL3SheetLastIndex = 0x7FFF;
// Documents before this version store their blocks and formulas in the older form.
constexpr int16_t kVL3SheetNewVersion = 400;
// The fixed parts of a matrix: its head (last row, a word not used, a kept word), the block
// count, a block head, a block body's head.
constexpr int32_t kVL3MatrixHeadBytes = 8;
constexpr int32_t kVL3MatrixBlockHeadBytes = 10;
constexpr int32_t kVL3MatrixBodyHeadBytes = 8;

class CSpMatrix {
public:
    struct TBlock {
        int16_t firstRow = 0;
        int16_t lastRow = 0;
        int16_t width = 0;
        int32_t cellStart = 0; // A: where the cell bytes begin in the body
        int32_t cellCount = 0; // C
        int32_t cellBytes = 0; // S
        std::vector<uint8_t> body;

        // Offset i of the cell table (0 ... cellCount).
        int32_t Offset(int32_t i) const;
        // How many columns of the row the cell table holds (the block's width at most), so that
        // a walk of a row never goes past the cells the block has.
        int32_t RowCells(int32_t row) const;
    };

    // Reads the matrix that starts at `at` in the block; for documents older than `version`
    // 400 each block's cell count is repaired as those versions need. Throws
    // kStatusVL3Unreadable when the matrix does not fit the block.
    CSpMatrix(const uint8_t* data, int32_t length, int32_t at, int16_t version);

    int16_t LastRow() const { return lastRow; }
    int16_t Kept() const { return kept; }
    // The 1-based block of a row; 0 for a row without cells, one with its top bit set, or one
    // past the last row.
    int32_t BlockOfRow(int32_t row) const;
    const std::vector<TBlock>& Blocks() const { return blocks; }
    // The bytes of the cell (null and 0 when it is empty or missing).
    const uint8_t* Cell(int32_t column, int32_t row, int32_t* length) const;
    // Copies up to `maximum` bytes of the cell; its full length, 0 when empty or missing.
    int32_t CellBytes(int32_t column, int32_t row, uint8_t* buffer, int32_t maximum) const;
    // The bytes the matrix took in the file, for the progress display.
    int32_t TotalBytes() const { return total; }
    // Whether a block's cell table was not in order (its cells were read as far as it was).
    bool Damaged() const { return damaged; }

    // Progress: bytes met are reported in steps of more than 1024 through `report` (which the
    // sheet reader sets); Flush reports what was not met.
    void ProgressAdd(int32_t n);
    void ProgressRemove(int32_t n);
    void ProgressFlush();
    std::function<void(int32_t)> report;

private:
    void RepairOlderBlock(TBlock* block);

    int16_t lastRow = 0;
    int16_t kept = 0;
    std::vector<int16_t> rowTable;
    std::vector<TBlock> blocks;
    int32_t total = 0;
    int32_t reported = 0;
    int32_t pending = 0;
    bool damaged = false;
};

class TVL3SpMatrixIterator {
public:
    TVL3SpMatrixIterator(const CSpMatrix* matrix, int32_t firstColumn, int32_t firstRow,
                         int32_t lastColumn, int32_t lastRow);
    // The next non-empty cell: its column, row, bytes and length; false at the end. Each cell
    // met counts towards the matrix's progress.
    bool Next(int32_t* column, int32_t* row, const uint8_t** bytes, int32_t* length);

private:
    const CSpMatrix* matrix;
    int32_t firstColumn, lastColumn, lastRow;
    int32_t row;
    int32_t column;
    int32_t rowEnd = -1; // the last column of the current row; -1 before a row is begun
};

// What a cell of the cell matrix gives the sheet: the value and its import type, or nothing.
enum class EVL3CellKind { kSkipped, kValue, kRichText, kButton };
// The cell's value from its kind byte and payload (the cell bytes behind the kind byte).
EVL3CellKind VL3SheetCellValue(const uint8_t* cell, int32_t length, TValue* value,
                               uint32_t* importType);
// The error status of an error cell's byte.
int32_t VL3SheetErrorStatus(uint8_t code);
