// The plain cell records of the Excel import: numbers (NUMBER, RK, MULRK), 8-bit texts (LABEL),
// booleans and errors (BOOLERR), blank cells and row heights (ROW), each put through the sheet's
// importer. A record beyond the sheet's last row or column throws kStatusXclRowLimit, which makes
// the record loop pass over it; only rows are counted for the import's note.
#include "extensions/xlsio/xcl_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/integer_helpers.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstring>

namespace {

// RK numbers: bit 0 divides by 100, bit 1 marks a 30-bit integer, else the top 30 bits of a double.
constexpr uint32_t kRKDividedBy100 = 0x01;
constexpr uint32_t kRKInteger = 0x02;
// A BOOLERR record's second byte: 0 a boolean, 1 an error code.
constexpr uint8_t kBoolErrIsError = 1;
// ROW: the height in twentieths of a point (bit 15 marks the default height), set as 16.16 points.
constexpr uint16_t kRowHeightMask = 0x7FFF;
constexpr int32_t kTwipsPerPoint = 20;
constexpr uint32_t kPropRowHeight = 0x14608AA;
constexpr uint32_t kTypeRowHeight = 0x33000;
constexpr int16_t kRowPlanes = 2;

} // namespace

double CXCLTranslator::RKValue(uint32_t rk) {
    double value;
    if (rk & kRKInteger) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & kRKDividedBy100) ? value / 100 : value;
}

void CXCLTranslator::ReadCellHeader(TBIFFReader& in, uint16_t* row, uint16_t* col) {
    *row = in.U16();
    *col = in.U16();
    // BIFF4 and later: the XF index.
    in.U16();
}

void CXCLTranslator::SetCell(uint16_t row, uint16_t col, TValue* value) {
    if (!importer) return;
    if (row >= static_cast<uint16_t>(kSpLastLine) || col >= static_cast<uint16_t>(kSpLastLine)) {
        ThrowError(kStatusXclRowLimit);
    }
    T3DCoords cell(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    importer->SetImpVal(&cell, kImpPartCell, value, 0, 0);
}

void CXCLTranslator::ReadNumber(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    double number = in.F64();
    TValue value(kTypeDouble, &number, sizeof number, false);
    SetCell(row, col, &value);
}

void CXCLTranslator::ReadRK(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    double number = RKValue(in.U32());
    TValue value(kTypeDouble, &number, sizeof number, false);
    SetCell(row, col, &value);
}

void CXCLTranslator::ReadMulRK(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t row = in.U16();
    const uint16_t first = in.U16();
    // Pairs of XF index and RK value, then the last column.
    if (in.Left() < 2) ThrowError(kStatusXclUnreadable);
    const size_t count = (in.Left() - 2) / 6;
    for (size_t i = 0; i < count; ++i) {
        in.U16();
        double number = RKValue(in.U32());
        TValue value(kTypeDouble, &number, sizeof number, false);
        SetCell(row, static_cast<uint16_t>(first + i), &value);
    }
}

void CXCLTranslator::ReadLabel(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    const uint16_t length = in.U16();
    TempRef<CStr> text(ReadBIFFString(in, length));
    TValue value;
    value.Set(text.Get(), kTypeCStr);
    SetCell(row, col, &value);
}

void CXCLTranslator::ReadBoolErr(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    const uint8_t code = in.U8();
    // Error values wait for the formula results that use them.
    if (in.U8() == kBoolErrIsError) return;
    // A boolean is the number 0 or 1.
    double number = code ? 1 : 0;
    TValue value(kTypeDouble, &number, sizeof number, false);
    SetCell(row, col, &value);
}

void CXCLTranslator::ReadBlank(const TBIFFRecord& record) {
    // A blank cell carries only its format, which waits for the cell formats.
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    if (importer &&
        (row >= static_cast<uint16_t>(kSpLastLine) || col >= static_cast<uint16_t>(kSpLastLine))) {
        ThrowError(kStatusXclRowLimit);
    }
}

void CXCLTranslator::ReadRow(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t row = in.U16();
    if (row >= static_cast<uint16_t>(kSpLastLine)) {
        ++counters[kXclRowsBeyond];
        ThrowError(kStatusXclRowLimit);
    }
    // The first and end columns.
    in.Skip(4);
    const uint16_t height = in.U16();
    if (!importer) return;
    T3DRange range;
    range.SetRows(static_cast<int16_t>(row + 1), 0, 1, kRowPlanes);
    const int32_t points = DivideUp(height & kRowHeightMask, kTwipsPerPoint);
    TValue value(kTypeRowHeight, uintptr_t(static_cast<uint32_t>(points) << 16));
    importer->SetImpProp(&range, kImpPartRange, kPropRowHeight, &value);
    // The row's own format waits for the cell formats.
}
