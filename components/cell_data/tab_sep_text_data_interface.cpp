/*
 * Reads a delimited text as a grid through one moving read position. The constructor fixes the
 * grid's size by counting; SetReadPos moves to a cell by skipping fields, and GetCellValue reads
 * the field there and notes where the next one starts, so that forward reading continues from that
 * place. The stream is positioned anew before fields are skipped or read, so its own position need
 * not survive between calls.
 */
#include "components/cell_data/tab_sep_text_data_interface.h"

#include "core/kernel/class_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <limits>

TClass CTabSepTextDataInterface::sClass(kCTabSepTextDataInterfaceClassTag,
                                        kCCellDataInterfaceClassTag, 0,
                                        &CTabSepTextDataInterface::RegisterClass);

namespace {

// The characters a field is first read into; a longer field gets a larger block.
constexpr int32_t kFieldBufferChars = 128;
// The mark of ReadDelimited's answer for a field that was quoted.
constexpr int kFieldQuotedBit = 0x4;
constexpr int32_t kMostCells = std::numeric_limits<int16_t>::max();

// Anything but the two delimited answers counts as a line end, kFieldNone included, so the column
// loop in SetReadPos stops at the end of the text.
bool EndsLine(int answer) {
    return answer != kFieldDelimited && answer != kFieldQuotedDelimited;
}

} // namespace

void CTabSepTextDataInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTabSepTextDataInterface), nullptr);
}

CTabSepTextDataInterface::CTabSepTextDataInterface(const CObject* owner, TStream* source,
                                                   char16_t quoteChar, char16_t separatorChar)
    : CCellDataInterface(owner), stream(source), quote(quoteChar), separator(separatorChar) {
    int32_t lines = 0, fields = 0;
    if (stream) {
        stream->SetPos(0);
        stream->CountLinesColumns(quote, separator, &lines, &fields);
    }
    // Cells are numbered with 16 bits: a larger text offers its first rows and columns.
    rows = static_cast<int16_t>(std::clamp(lines, 0, kMostCells));
    // There is at least one column even when no field was counted, but there may be 0 rows;
    // SetReadPos then refuses each cell.
    columns = static_cast<int16_t>(std::clamp(fields, 1, kMostCells));
    Rewind();
}

// Resets the bookkeeping only; the stream itself is moved by the next skip or read.
void CTabSepTextDataInterface::Rewind() {
    currentRow = 1;
    currentColumn = 1;
    fieldStart = 0;
    nextField = -1;
    lineEnded = false;
}

void CTabSepTextDataInterface::GetSourceSize(int16_t* columnsOut, int16_t* rowsOut,
                                             int16_t* planes) {
    if (columnsOut) *columnsOut = columns;
    if (rowsOut) *rowsOut = rows;
    if (planes) *planes = 1;
}

bool CTabSepTextDataInterface::SetReadPos(int16_t column, int16_t row) {
    if (!stream || row < 1 || row > rows || column < 1 || column > columns) return false;
    // Fields can only be skipped forwards, so an earlier cell is reached from the start of the
    // text: going from row 5 back to row 4 skips rows 1 to 3 again.
    if (row < currentRow || (row == currentRow && column < currentColumn)) Rewind();
    if (row > currentRow) {
        // When the field read last ended its line, nextField is already the start of the next row:
        // from row 2 to row 3 the loop below then has nothing to skip. Otherwise skipping starts
        // at the current field and finds the line end itself.
        if (nextField >= 0 && lineEnded) {
            stream->SetPos(nextField);
            ++currentRow;
        } else {
            stream->SetPos(fieldStart);
        }
        while (currentRow < row) {
            const int answer = stream->SkipField(quote, separator);
            if (answer == kFieldNone) break;
            if (EndsLine(answer)) ++currentRow;
        }
        fieldStart = stream->GetPos();
        currentRow = row;
        currentColumn = 1;
        nextField = -1;
        lineEnded = false;
    }
    if (column == currentColumn) return true;
    if (nextField >= 0) {
        // With lineEnded set, fieldStart equal to nextField is the mark by which GetCellValue
        // knows a cell behind the end of its line.
        fieldStart = nextField;
        if (lineEnded) {
            // The line has no further fields: the cell is empty.
            currentColumn = column;
            return true;
        }
        ++currentColumn;
        nextField = -1;
    }
    stream->SetPos(fieldStart);
    while (currentColumn < column) {
        const int answer = stream->SkipField(quote, separator);
        fieldStart = stream->GetPos();
        // For a line of two fields and column 4, the first skip leads to column 2 and the second
        // ends the line. The position then becomes column 4, with both offsets at the start of the
        // next line.
        if (EndsLine(answer)) {
            currentColumn = column;
            nextField = fieldStart;
            lineEnded = true;
            return true;
        }
        ++currentColumn;
    }
    return true;
}

bool CTabSepTextDataInterface::GetCellValue(int16_t column, int16_t row, TValue* out) {
    if (out) out->Dispose();
    if (!SetReadPos(column, row)) return false;
    // A line that ended before this column.
    if (nextField >= 0 && lineEnded && fieldStart == nextField) return false;
    stream->SetPos(fieldStart);
    char16_t first[kFieldBufferChars];
    // ReadDelimited may point `chars` at a larger block; that block belongs to this method and is
    // freed on both ways out.
    char16_t* chars = first;
    int32_t count = kFieldBufferChars;
    const int answer = stream->ReadDelimited(quote, separator, &chars, &count);
    // Noted before the conversion, so the position stays right when the conversion throws.
    nextField = stream->GetPos();
    lineEnded = EndsLine(answer);
    bool has = false;
    try {
        TValue value;
        has = FieldToValue(chars, count, (answer & kFieldQuotedBit) != 0, &value);
        if (out) *out = value;
    } catch (...) {
        if (chars != first) Free(chars);
        throw;
    }
    if (chars != first) Free(chars);
    return has;
}

// Answers from the cell's value, which also serves the inherited GetTypeOfRange. It moves the read
// position, and GetValueAndForward goes on from there.
uint32_t CTabSepTextDataInterface::GetTypeOfCell(int16_t column, int16_t row) {
    TValue value;
    return GetCellValue(column, row, &value) ? CellDataTypeOf(value) : 0;
}

bool CTabSepTextDataInterface::GetValueAndForward(TValue* out, int16_t* column, int16_t* row) {
    if (out) out->Dispose();
    if (currentRow < 1 || currentRow > rows || currentColumn < 1 || currentColumn > columns)
        return false;
    // Copied first, because the reads and moves below work on the members.
    const int16_t c = currentColumn, r = currentRow;
    if (column) *column = c;
    if (row) *row = r;
    TValue value;
    GetCellValue(c, r, &value);
    if (out) *out = value;
    // A grid of 2 columns and 2 rows is walked as (1,1), (2,1), (1,2), (2,2), column first. Empty
    // cells answer true as well, with an empty value.
    if (c < columns) {
        SetReadPos(static_cast<int16_t>(c + 1), r);
    } else if (r < rows) {
        SetReadPos(1, static_cast<int16_t>(r + 1));
    } else {
        // Past the last cell; a later SetReadPos starts again from the first.
        currentRow = static_cast<int16_t>(rows + 1);
        currentColumn = 1;
    }
    return true;
}

std::u16string TabSepLinesOf(std::u16string_view text) {
    std::u16string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // The CR of a CR LF pair is dropped and its LF becomes the CR, so "a\r\nb\nc" gives
        // "a\rb\rc". Quotes are not looked at: line ends inside quoted fields change too.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        lines.push_back(ch == u'\n' ? u'\r' : ch);
    }
    return lines;
}

uint32_t CellDataTypeOf(const TValue& value) {
    switch (value.Type()) {
    case kTypeEmpty:
        return 0;
    case kTypeInt32:
    case kTypeFixed:
    case kTypeDouble:
        return kCellDataTypeNumber;
    case kTypeCStr:
        return kCellDataTypeText;
    default:
        return value.Type();
    }
}
