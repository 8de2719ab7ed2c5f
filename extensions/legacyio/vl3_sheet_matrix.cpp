/*
 * Reads a version-3 sheet's sparse matrices out of raw big-endian bytes, walks their cells and
 * turns a cell record into a value. The constructor copies the row table and each block's body,
 * repairs the blocks of older documents and notes tables that are out of order. Lookup then goes
 * from a row through the row table to a block, and through two neighbouring offsets of its cell
 * table to the cell's bytes. The iterator uses the same lookup and adds the cells it returns to
 * the matrix's progress counters, which it therefore changes during a walk.
 */
#include "extensions/legacyio/vl3_sheet_matrix.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_managers.h"

#include <algorithm>

namespace {

// The cell kinds of the cell matrix.
constexpr uint8_t kCellNumber = 1;
constexpr uint8_t kCellDate = 3;
constexpr uint8_t kCellText = 4;
constexpr uint8_t kCellError = 5;
constexpr uint8_t kCellRichLine = 6;
constexpr uint8_t kCellInteger = 17;
constexpr uint8_t kCellRichArea = 20;
constexpr uint8_t kCellButton = 36;
// This one and the 0x80 below are tested as bits, after the exact kinds have been matched, so 0x41
// is an error cell although 1 alone is a number.
constexpr uint8_t kCellOtherError = 0x40;
constexpr uint8_t kCellLineBreak = 0x1F;
constexpr uint8_t kCellOtherErrorHigh = 0x80;
constexpr uint32_t kTypeVL3SheetDate = 0xAF040;
constexpr uint32_t kImportNumber = 0x49840;
constexpr uint32_t kImportText = 0x4C040;
constexpr uint32_t kImportError = 0x52000;
constexpr uint32_t kImportRichLine = 0x1664000;
constexpr uint32_t kImportRichArea = 0x1664800;
constexpr int32_t kStatusErrorDefault = static_cast<int32_t>(0x800B8848);
constexpr int32_t kStatusErrorKind40 = static_cast<int32_t>(0x800B88A8);
constexpr int32_t kStatusErrorKind80 = static_cast<int32_t>(0x800B88B8);
constexpr uint8_t kLastErrorCode = 11;
constexpr int32_t kCellExtendedBytes = 10;
// Progress is reported in steps of more than this many bytes.
constexpr int32_t kProgressStep = 1024;
// A block's cell table has room for at most this many cells.
constexpr int32_t kMostCells = 0x7FFF;

// A cursor over the block's bytes that refuses to read past them.
struct TSheetBytes {
    const uint8_t* data;
    int64_t length;
    int64_t at;

    // Called before bytes are touched, and before an array is sized from a count, so a false count
    // fails here instead of causing a large allocation. The sum is made in 64 bits, so a large
    // position and size cannot wrap round to a small one.
    void Need(int64_t n) const {
        if (n < 0 || at < 0 || at + n > length) ThrowError(kStatusVL3Unreadable);
    }
    int16_t I16() {
        Need(2);
        const auto v = static_cast<int16_t>((data[at] << 8) | data[at + 1]);
        at += 2;
        return v;
    }
    uint32_t U32() {
        Need(4);
        const uint32_t v = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                           (uint32_t(data[at + 2]) << 8) | uint32_t(data[at + 3]);
        at += 4;
        return v;
    }
};

// Reads two big-endian bytes without a check of its own; the caller must know that both exist.
int16_t MatrixInt16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

} // namespace

// Entry i lies at byte 8 + 2i of the body, so entry 3 is at bytes 14 and 15. The result is widened
// as unsigned, because offsets above 32767 would otherwise come out negative. An entry outside the
// body reads as 0.
int32_t CSpMatrix::TBlock::Offset(int32_t i) const {
    const size_t at = size_t(kVL3MatrixBodyHeadBytes) + 2 * size_t(i);
    if (i < 0 || at + 2 > body.size()) return 0;
    return static_cast<uint16_t>(MatrixInt16(body.data() + at));
}

// The table may end inside a row. With width 4, first row 5 and 10 cells, rows 5 and 6 hold 4
// cells, row 7 holds 2 and row 8 none.
int32_t CSpMatrix::TBlock::RowCells(int32_t row) const {
    if (row < firstRow || row > lastRow || width <= 0) return 0;
    const int64_t left = int64_t(cellCount) - int64_t(width) * (row - firstRow);
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, width));
}

CSpMatrix::CSpMatrix(const uint8_t* data, int32_t length, int32_t at, int16_t version) {
    TSheetBytes in{data, length, at};
    lastRow = in.I16();
    if (lastRow < 0) ThrowError(kStatusVL3Unreadable);
    in.U32();
    kept = in.I16();
    in.Need(2 * (int64_t(lastRow) + 1));
    rowTable.resize(size_t(lastRow) + 1);
    for (int16_t& entry : rowTable)
        entry = in.I16();
    const int16_t count = in.I16();
    if (count < 0) ThrowError(kStatusVL3Unreadable);
    in.Need(int64_t(count) * kVL3MatrixBlockHeadBytes);
    // The head, the row table, the block heads and the count word: a last row of 9 and 3 blocks
    // give 8 + 20 + 30 + 2 = 60. Each body adds its size below, as it stands in the file and
    // without its padding byte.
    total = kVL3MatrixHeadBytes + 2 * (int32_t(lastRow) + 1) + 10 * int32_t(count) + 2;
    blocks.resize(size_t(count));
    for (TBlock& block : blocks) {
        block.firstRow = in.I16();
        block.lastRow = in.I16();
        block.width = in.I16();
        in.U32();
    }
    for (TBlock& block : blocks) {
        const int64_t start = in.at;
        const uint32_t a = in.U32();
        const int16_t c = in.I16();
        const int16_t s = in.I16();
        // The body is read whole: its cell table, then the cell bytes up to A + S.
        const int64_t size = int64_t(a) + uint16_t(s);
        // The body must at least hold its 8-byte head and C + 1 offsets, since the end of cell C -
        // 1 is read from entry C.
        if (c < 0 || size < kVL3MatrixBodyHeadBytes + 2 * (int64_t(c) + 1))
            ThrowError(kStatusVL3Unreadable);
        // A counts from the start of the body, head included, so the cursor goes back before the
        // whole body is checked and copied.
        in.at = start;
        in.Need(size);
        block.body.assign(data + start, data + start + size);
        // Bodies begin at even distances: after one of 41 bytes the next starts 42 bytes on.
        in.at = start + size + (size & 1);
        block.cellStart = static_cast<int32_t>(a);
        block.cellCount = c;
        block.cellBytes = uint16_t(s);
        total += static_cast<int32_t>(size);
        // This has to run before the order check below, because it can replace the count, the
        // offsets and the byte total that the check uses.
        if (version < kVL3SheetNewVersion) RepairOlderBlock(&block);
        // A table whose offsets go back or run past the cell bytes is read as far as it is in
        // order; the rest of its cells count as empty.
        for (int32_t i = 1; i <= block.cellCount; ++i)
            if (block.Offset(i) < block.Offset(i - 1) || block.Offset(i) > block.cellBytes) {
                damaged = true;
                break;
            }
    }
}

// Finds the cell count of an older block by comparing several estimates and then rebuilds the cell
// table for it. Where no usable count is found, the block stays as it was read.
void CSpMatrix::RepairOlderBlock(TBlock* block) {
    const int64_t size = int64_t(block->cellStart) + block->cellBytes;
    // The largest count whose table still fits: 40 bytes leave 32 behind the head, or 16 offsets,
    // and so 15 cells.
    int64_t capacity = std::min<int64_t>((size - 8) / 2 - 1, kMostCells);
    if (capacity < 0) return;
    // The three estimates are the stored count, width times rows, and the count implied by where
    // the cell bytes start. As a table for C cells ends at 2C + 10, a start of 40 implies 40 / 2 -
    // 5 = 15.
    const int32_t rows = block->lastRow - block->firstRow + 1;
    const int64_t estimates[3] = {block->cellCount, int64_t(block->width) * rows,
                                  int64_t(block->cellStart) / 2 - 5};
    int64_t chosen = block->cellCount;
    if (estimates[0] == estimates[1] && estimates[1] == estimates[2] && capacity >= estimates[0]) {
        chosen = estimates[0];
    } else {
        // This local list of candidates hides the matrix's member of the same name.
        std::vector<int64_t> kept;
        for (int64_t e : estimates)
            if (e <= capacity) kept.push_back(e);
        if (kept.empty()) return;
        const int64_t largest = *std::max_element(kept.begin(), kept.end());
        // The offsets the body holds: the last that equals S, and the first decrease.
        const int64_t inBody = (int64_t(block->body.size()) - kVL3MatrixBodyHeadBytes) / 2;
        int64_t atEnd = -1, firstDecrease = kMostCells;
        for (int64_t i = 0; i <= largest && i < inBody; ++i) {
            const int32_t offset = block->Offset(int32_t(i));
            if (offset == block->cellBytes) atEnd = i;
            if (i > 0 && firstDecrease == kMostCells && offset < block->Offset(int32_t(i - 1)))
                firstDecrease = i - 1;
        }
        if (atEnd >= 0 && atEnd <= capacity) kept.push_back(atEnd);
        // A candidate gets one vote for itself, one for each equal candidate after it, and one if
        // the offsets do not fall before it. Candidates 12, 12, 10 and 12 without a decrease give
        // the first 12 four votes and the 10 two. On a tie the earlier candidate stays, since only
        // a higher vote replaces it.
        int best = -1, bestVotes = -1;
        for (size_t i = 0; i < kept.size(); ++i) {
            int votes = 1;
            for (size_t j = i + 1; j < kept.size(); ++j)
                if (kept[j] == kept[i]) ++votes;
            if (kept[i] <= firstDecrease) ++votes;
            if (votes > bestVotes) {
                bestVotes = votes;
                best = static_cast<int>(i);
            }
        }
        chosen = kept[size_t(best)];
    }
    if (chosen < 1) return;
    // The cell table is rewritten in place for the repaired count: the cell bytes stay where
    // they are, behind a table that now ends at 2C + 10.
    const auto c = static_cast<int32_t>(chosen);
    const int32_t newStart = 2 * c + 10;
    const int64_t room = size - newStart;
    if (room < 0) return;
    std::vector<int32_t> offsets(size_t(c) + 1);
    // Each offset is held between the one before it and the room left, so the rebuilt table never
    // goes back and never points past the cell bytes.
    int32_t previous = 0;
    for (int32_t i = 0; i <= c; ++i) {
        int64_t v = block->Offset(i);
        v = std::clamp<int64_t>(v, previous, room);
        offsets[size_t(i)] = previous = static_cast<int32_t>(v);
    }
    std::vector<uint8_t> body(size_t(newStart) + size_t(offsets[size_t(c)]), 0);
    for (int32_t i = 0; i <= c; ++i) {
        body[size_t(kVL3MatrixBodyHeadBytes + 2 * i)] =
            static_cast<uint8_t>(offsets[size_t(i)] >> 8);
        body[size_t(kVL3MatrixBodyHeadBytes + 2 * i + 1)] =
            static_cast<uint8_t>(offsets[size_t(i)]);
    }
    // The cell bytes as the new start finds them: the old body's bytes from the new start on.
    for (size_t i = size_t(newStart); i < body.size() && i < block->body.size(); ++i)
        body[i] = block->body[i];
    block->body = std::move(body);
    block->cellStart = newStart;
    block->cellCount = c;
    block->cellBytes = offsets[size_t(c)];
}

int32_t CSpMatrix::BlockOfRow(int32_t row) const {
    if (row < 0 || row > lastRow) return 0;
    const int16_t entry = rowTable[size_t(row)];
    if (entry <= 0 || entry > static_cast<int32_t>(blocks.size())) return 0;
    return entry;
}

// The cell's index counts along the block's rows: with width 4 and first row 5, column 2 of row 7
// is cell 2 + 4 * 2 = 10, whose bytes lie between offsets 10 and 11. Equal offsets mean an empty
// cell. The row is compared with the block's own range too, because the row table and the block
// heads are separate data. The pointer leads into the block's body and lasts only as long as the
// matrix does.
const uint8_t* CSpMatrix::Cell(int32_t column, int32_t row, int32_t* length) const {
    *length = 0;
    const int32_t number = BlockOfRow(row);
    if (number == 0) return nullptr;
    const TBlock& block = blocks[size_t(number - 1)];
    if (column < 0 || column >= block.width || row < block.firstRow || row > block.lastRow)
        return nullptr;
    const int64_t i = int64_t(column) + int64_t(block.width) * (row - block.firstRow);
    if (i >= block.cellCount) return nullptr;
    const int32_t from = block.Offset(int32_t(i)), to = block.Offset(int32_t(i + 1));
    if (to <= from || to > block.cellBytes) return nullptr;
    const int64_t start = int64_t(block.cellStart) + from;
    if (start + (to - from) > int64_t(block.body.size())) return nullptr;
    *length = to - from;
    return block.body.data() + start;
}

// The result is the full length even when fewer bytes were copied, so a caller can tell a
// shortened cell by comparing it with its maximum.
int32_t CSpMatrix::CellBytes(int32_t column, int32_t row, uint8_t* buffer, int32_t maximum) const {
    int32_t length = 0;
    const uint8_t* bytes = Cell(column, row, &length);
    if (bytes && buffer && maximum > 0) std::copy(bytes, bytes + std::min(length, maximum), buffer);
    return length;
}

// With cells of 600 and 500 bytes the first call only adds up; the second reaches 1100 and reports
// it in one step. The counters move whether or not a report function is set.
void CSpMatrix::ProgressAdd(int32_t n) {
    pending += n;
    if (pending > kProgressStep) {
        if (report) report(pending);
        reported += pending;
        pending = 0;
    }
}

void CSpMatrix::ProgressRemove(int32_t n) {
    total -= n;
    pending -= n;
}

void CSpMatrix::ProgressFlush() {
    const int32_t rest = total - reported - pending;
    if (rest > 0 && report) report(rest);
    reported += std::max(rest, 0);
}

TVL3SpMatrixIterator::TVL3SpMatrixIterator(const CSpMatrix* m, int32_t first, int32_t top,
                                           int32_t last, int32_t bottom)
    : matrix(m), firstColumn(first), lastColumn(last), lastRow(bottom), row(top), column(first) {
    // Rows past the matrix's last are cut off here. A null matrix is allowed, and Next then
    // returns false at once.
    if (matrix) lastRow = std::min<int32_t>(lastRow, matrix->LastRow());
}

bool TVL3SpMatrixIterator::Next(int32_t* outColumn, int32_t* outRow, const uint8_t** bytes,
                                int32_t* length) {
    if (!matrix) return false;
    while (row <= lastRow) {
        if (rowEnd < 0) {
            const int32_t number = matrix->BlockOfRow(row);
            if (number == 0) {
                ++row;
                continue;
            }
            const CSpMatrix::TBlock& block = matrix->Blocks()[size_t(number - 1)];
            if (block.width <= firstColumn) {
                // Nothing of this block lies in the columns asked for: all its rows go.
                row = std::max<int32_t>(row, block.lastRow) + 1;
                continue;
            }
            // A row without cells in the table gives -1 here, so the column loop is passed over
            // and the walk goes on to the next row.
            rowEnd = std::min<int32_t>(block.RowCells(row) - 1, lastColumn);
            column = firstColumn;
        }
        while (column <= rowEnd) {
            // The column moves on before the cell is returned, so the next call resumes behind it.
            const int32_t at = column++;
            int32_t n = 0;
            const uint8_t* cell = matrix->Cell(at, row, &n);
            if (!cell) continue;
            *outColumn = at;
            *outRow = row;
            *bytes = cell;
            *length = n;
            // The progress counters are changed through a const pointer, so the matrix object
            // itself must not be declared const.
            const_cast<CSpMatrix*>(matrix)->ProgressAdd(n);
            return true;
        }
        rowEnd = -1;
        ++row;
    }
    return false;
}

int32_t VL3SheetErrorStatus(uint8_t code) {
    if (code == 0 || code > kLastErrorCode) return kStatusErrorDefault;
    return VL3ErrorStatus(code);
}

// The value is filled only when the result is kValue; for rich text and buttons the caller has to
// decode the cell bytes itself. A payload too short for its kind makes the cell skipped instead of
// being read past its end.
EVL3CellKind VL3SheetCellValue(const uint8_t* cell, int32_t length, TValue* value,
                               uint32_t* importType) {
    *importType = 0;
    if (!cell || length < 1) return EVL3CellKind::kSkipped;
    const uint8_t kind = cell[0];
    const uint8_t* payload = cell + 1;
    const int32_t size = length - 1;
    switch (kind) {
    case kCellNumber:
    case kCellDate: {
        if (size < kCellExtendedBytes) return EVL3CellKind::kSkipped;
        const double v = VL3Extended(payload);
        // Dates take the same ten-byte number as plain numbers, but get a value type of their own
        // and import type 0.
        value->Set(kind == kCellNumber ? kTypeDouble : kTypeVL3SheetDate, &v, sizeof v, false);
        *importType = kind == kCellNumber ? kImportNumber : 0;
        return EVL3CellKind::kValue;
    }
    case kCellText: {
        std::vector<uint8_t> bytes(payload, payload + size);
        // The file's line break inside a cell becomes the sheet's (a null character would end
        // the text there).
        std::replace(bytes.begin(), bytes.end(), kCellLineBreak, uint8_t{'\r'});
        TempRef<CStr> text(MacRomanText(bytes.data(), size));
        value->Set(text.Get(), kTypeCStr);
        *importType = kImportText;
        return EVL3CellKind::kValue;
    }
    case kCellError:
        if (size < 1) return EVL3CellKind::kSkipped;
        value->Set(kKindError, uintptr_t(uint32_t(VL3SheetErrorStatus(payload[0]))));
        *importType = kImportError;
        return EVL3CellKind::kValue;
    case kCellInteger: {
        if (size < 4) return EVL3CellKind::kSkipped;
        // The four bytes are a signed big-endian integer, so FF FF FF FE becomes -2.0.
        const double v =
            static_cast<int32_t>((uint32_t(payload[0]) << 24) | (uint32_t(payload[1]) << 16) |
                                 (uint32_t(payload[2]) << 8) | uint32_t(payload[3]));
        value->Set(kTypeDouble, &v, sizeof v, false);
        *importType = kImportNumber;
        return EVL3CellKind::kValue;
    }
    case kCellRichLine:
    case kCellRichArea:
        *importType = kind == kCellRichLine ? kImportRichLine : kImportRichArea;
        return EVL3CellKind::kRichText;
    case kCellButton:
        return EVL3CellKind::kButton;
    default:
        break;
    }
    // Reached by kinds that match none of the cases above. If both bits are set, 0x40 decides the
    // status.
    if (kind & (kCellOtherError | kCellOtherErrorHigh)) {
        value->Set(kKindError, uintptr_t(uint32_t(kind & kCellOtherError ? kStatusErrorKind40
                                                                         : kStatusErrorKind80)));
        *importType = kImportError;
        return EVL3CellKind::kValue;
    }
    return EVL3CellKind::kSkipped;
}
