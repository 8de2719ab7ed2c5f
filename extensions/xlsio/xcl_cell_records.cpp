// The cell records of the Excel import: numbers (NUMBER, RK, MULRK), texts (LABEL, RSTRING and the
// shared strings of LABELSST), booleans and errors (BOOLERR), the cached results of formulas
// (FORMULA, and STRING for a text result) and, with the formulas option, the formulas themselves
// as formula text, blank cells, and the row heights and column widths
// (ROW, COLINFO, DEFCOLWIDTH, DEFAULTROWHEIGHT), each put through the sheet's importer. A record
// beyond the sheet's last row or column throws kStatusXclRowLimit, which makes the record loop
// pass over it; only rows are counted for the import's note.
#include "extensions/xlsio/xcl_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/integer_helpers.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "core/strings/string_list.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_formats.h"
#include "extensions/xlsio/xcl_formula_text.h"

#include <algorithm>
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
// COLINFO widths are in 1/256 of a character; DEFCOLWIDTH's in characters, a value with bit 15
// set standing for the widest.
constexpr uint32_t kPropColumnWidth = 0x146089A;
constexpr uint32_t kTypeColumnWidth = 0x1493800;
constexpr int32_t kColInfoUnits = 256;
constexpr uint16_t kDefColWidthLimit = 0x8000;
constexpr uint16_t kDefColWidthWidest = 0x7FFF;
constexpr int32_t kDefaultCharWidth = 7 << 16;
constexpr uint16_t kSpLastColumn = static_cast<uint16_t>(kSpLastLine);
// A FORMULA's cached result: a result whose last word is 0xFFFF is no number; its first byte
// says what it is, its third holds a boolean or an error code.
constexpr uint16_t kResultNotNumber = 0xFFFF;
constexpr uint8_t kResultText = 0;
constexpr uint8_t kResultBoolean = 1;
constexpr uint8_t kResultError = 2;
constexpr size_t kFormulaResultBytes = 8;
// FORMULA's option bit of a cell that is part of a shared formula; the records of the
// definitions; the most definitions one substream keeps.
constexpr uint16_t kFormulaIsShared = 0x0008;
constexpr uint16_t kRecordSharedFormula = 0x04BC;
constexpr uint16_t kRecordArray = 0x0221;
constexpr uint16_t kRecordEOF = 0x000A;
constexpr size_t kMostFormulaDefinitions = 65536;
// The formula text of a cell, and the lead of the text of one the sheet refused.
constexpr uint32_t kPropFormulaText = 0x145A04A;
constexpr int32_t kItemUnreadFormula = 2;
// ROW: the option bit of a row with a format, and its XF in the low 12 bits of the next word.
constexpr uint16_t kRowHasFormat = 0x0080;
constexpr uint16_t kRowXFMask = 0x0FFF;
// The entry kind of a cell whose text wraps.
constexpr uint32_t kTypeEntryKind = 0x8D000;
constexpr uint32_t kEntryKindWrapped = 0x57547874; // 'WTxt'
// MERGEDCELLS: a count, then per range its first and last row and first and last column; the
// ranges become cell unions of the sheet.
constexpr uint32_t kElementCellUnion = 0x165A840;
// The sheet's own create-element request (the actor's 0x7D034 turned to it); the import has
// undo recording suspended.
constexpr uint32_t kMsgSheetCreateElement = 0x7D0B4;
constexpr uint32_t kTypeElementKind = 0x3E800;
constexpr uint32_t kElemCreateNoWarning = 0x7D2A7;
constexpr uint32_t kElemCreateFirstCellLook = 0x1645227;
constexpr size_t kMergedRangeBytes = 8;

struct TErrorCode {
    uint8_t code;
    uint32_t status;
};
constexpr TErrorCode kErrorCodes[] = {
    {0x00, 0x800B8818}, // #NULL!
    {0x07, 0x800B8828}, // #DIV/0!
    {0x0F, 0x800B8838}, // #VALUE!
    {0x1D, 0x800B8858}, // #NAME?
    {0x24, 0x800B8868}, // #NUM!
    {0x2A, 0x800B8878}, // #N/A
};
constexpr uint32_t kStatusRefError = 0x800B8848; // #REF! and any other code

// The 16.16 value of width × unit ÷ divisor, halves away from zero.
int32_t ScaledWidth(int32_t width, int32_t unit, int32_t divisor) {
    const int64_t product = static_cast<int64_t>(width) * unit;
    const int64_t rounded = (product + divisor / 2) / divisor;
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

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

int32_t CXCLTranslator::BIFFErrorStatus(uint8_t code) {
    for (const TErrorCode& e : kErrorCodes)
        if (e.code == code) return static_cast<int32_t>(e.status);
    return static_cast<int32_t>(kStatusRefError);
}

int32_t CXCLTranslator::NormalCharWidth() const {
    // The fonts of the Normal style are not measured yet: the width of its default font.
    return kDefaultCharWidth;
}

void CXCLTranslator::ReadCellHeader(TBIFFReader& in, uint16_t* row, uint16_t* col, TXclXF* copy) {
    *row = in.U16();
    *col = in.U16();
    if (importer && (*row >= kSpLastColumn || *col >= kSpLastColumn))
        ThrowError(kStatusXclRowLimit);
    // BIFF4 and later: the XF index.
    ApplyCellXF(*row, *col, in.U16(), copy);
}

void CXCLTranslator::ApplyCellXF(uint16_t row, uint16_t col, uint16_t xf, TXclXF* copy) {
    lastXF = xf;
    if (copy) *copy = TXclXF();
    if (!importer || !xfTable) return;
    T3DCoords cell(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    xfTable->ApplyXF(importer.get(), &cell, kImpPartCell, xf, copy);
}

// Set before the text: the sheet retypes a text cell given the wrapped entry kind afterwards.
void CXCLTranslator::SetWrapped(uint16_t row, uint16_t col, const TXclXF& xf) {
    if (!importer || !xf.wraps) return;
    T3DCoords cell(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    TValue wrapped(kTypeEntryKind, uintptr_t(kEntryKindWrapped));
    importer->SetImpProp(&cell, kImpPartCell, kPropCellEntryKind, &wrapped);
}

void CXCLTranslator::SetCell(uint16_t row, uint16_t col, TValue* value) {
    if (!importer) return;
    if (row >= static_cast<uint16_t>(kSpLastLine) || col >= static_cast<uint16_t>(kSpLastLine)) {
        ThrowError(kStatusXclRowLimit);
    }
    T3DCoords cell(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    importer->SetImpVal(&cell, kImpPartCell, value, 0, 0);
}

void CXCLTranslator::SetCellText(uint16_t row, uint16_t col, CStr* text) {
    TValue value;
    value.Set(text, kTypeCStr);
    SetCell(row, col, &value);
}

void CXCLTranslator::SetCellNumber(uint16_t row, uint16_t col, double number, int32_t xf) {
    // A number in a cell whose format shows dates is a date, counted from the 1904 system's
    // day 0.
    if (xf >= 0 && IsDateXF(static_cast<uint16_t>(xf))) {
        double days = number - dateOffset;
        TValue date(kTypeDateTime, &days, sizeof days, false);
        SetCell(row, col, &date);
        return;
    }
    TValue value(kTypeDouble, &number, sizeof number, false);
    SetCell(row, col, &value);
}

void CXCLTranslator::SetRangeProp(const T3DRange& range, uint32_t property, TValue* value) {
    if (!importer) return;
    try {
        importer->SetImpProp(&range, kImpPartRange, property, value);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
}

void CXCLTranslator::ReadNumber(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    SetCellNumber(row, col, in.F64(), lastXF);
}

void CXCLTranslator::ReadRK(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    SetCellNumber(row, col, RKValue(in.U32()), lastXF);
}

void CXCLTranslator::ReadMulRK(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t row = in.U16();
    if (importer && row >= kSpLastColumn) ThrowError(kStatusXclRowLimit);
    const uint16_t first = in.U16();
    // Pairs of XF index and RK value, then the last column.
    if (in.Left() < 2) ThrowError(kStatusXclUnreadable);
    const size_t count = (in.Left() - 2) / 6;
    for (size_t i = 0; i < count; ++i) {
        const auto col = static_cast<uint16_t>(first + i);
        // The rest of a record that runs past the sheet's last column is passed over.
        if (importer && first + i >= kSpLastColumn) ThrowError(kStatusXclRowLimit);
        ApplyCellXF(row, col, in.U16());
        SetCellNumber(row, col, RKValue(in.U32()), lastXF);
    }
}

void CXCLTranslator::ReadLabel(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    TXclXF xf;
    ReadCellHeader(in, &row, &col, &xf);
    const uint16_t length = in.U16();
    TempRef<CStr> text(ReadBIFFString(in, length));
    SetWrapped(row, col, xf);
    SetCellText(row, col, text.Get());
}

void CXCLTranslator::ReadRString(const TBIFFRecord& record) {
    // BIFF8 cells keep their rich strings in the shared-string table: its RSTRING is read as
    // a plain text.
    if (version >= kBIFF8) {
        ReadLabel(record);
        return;
    }
    TBIFFReader in(record);
    uint16_t row, col;
    TXclXF xf;
    ReadCellHeader(in, &row, &col, &xf);
    // The string with its runs: the length, the characters, the run count and two bytes a run.
    const uint8_t* start = in.Here();
    const size_t left = in.Left();
    const uint16_t length = in.U16();
    TempRef<CStr> text(ReadBIFFString(in, length));
    const uint8_t runs = in.Left() > 0 ? in.U8() : 0;
    if (runs > 0 && formatsOption && importer) {
        const size_t bytes = std::min<size_t>(left, size_t{length} + 2u * runs + 3u);
        SetRichSource(std::vector<uint8_t>(start, start + bytes), lastXF);
        if (MakeRichTextPart(row, col, xf)) return;
    }
    SetWrapped(row, col, xf);
    SetCellText(row, col, text.Get());
}

void CXCLTranslator::ReadLabelSST(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    TXclXF xf;
    ReadCellHeader(in, &row, &col, &xf);
    const TSharedString* shared = SharedString(in.U32());
    // An index outside the table leaves the cell without a value.
    if (!shared) return;
    // A string with formatting runs becomes a rich text of the cell.
    if (!shared->runs.empty() && formatsOption && importer) {
        std::vector<uint8_t> source;
        const auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                source.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(static_cast<uint32_t>(shared->text.size()), 4);
        put(static_cast<uint32_t>(shared->runs.size()), 4);
        for (char16_t c : shared->text)
            put(c, 2);
        for (const TXclRun& run : shared->runs) {
            put(run.first, 2);
            put(run.font, 2);
        }
        SetRichSource(std::move(source), lastXF);
        if (MakeRichTextPart(row, col, xf)) return;
    }
    TempRef<CStr> text(new CStr(shared->text.c_str()));
    SetWrapped(row, col, xf);
    SetCellText(row, col, text.Get());
}

void CXCLTranslator::ReadFormula(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    const uint16_t xf = lastXF;
    if (in.Left() < kFormulaResultBytes) ThrowError(kStatusXclUnreadable);
    const uint8_t* result = in.Here();
    const uint16_t last = static_cast<uint16_t>(result[6] | (result[7] << 8));
    // The cell first keeps the result Excel calculated; with the formulas option the formula
    // follows and the sheet calculates it again.
    if (last != kResultNotNumber) {
        SetCellNumber(row, col, in.F64(), xf);
    } else {
        in.Skip(kFormulaResultBytes);
        switch (result[0]) {
        case kResultText:
            stringResultPending = true;
            formulaRow = row;
            formulaCol = col;
            break;
        case kResultBoolean:
            SetCellNumber(row, col, result[2] ? 1 : 0);
            break;
        case kResultError: {
            TValue error;
            error.Set(kKindError,
                      static_cast<uintptr_t>(static_cast<uint32_t>(BIFFErrorStatus(result[2]))));
            SetCell(row, col, &error);
            break;
        }
        default:
            break; // an empty result
        }
    }
    if (!formulasOption || !importer) return;
    try {
        // A text result the sheet calculates again needs no STRING record.
        if (SetCellFormula(record, in, row, col)) stringResultPending = false;
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
}

bool CXCLTranslator::SetCellFormula(const TBIFFRecord& record, TBIFFReader& in, uint16_t row,
                                    uint16_t col) {
    const uint16_t options = in.U16();
    if (version >= kBIFF5) in.Skip(4);
    const uint16_t size = in.U16();
    if (size > in.Left()) ThrowError(kStatusXclUnreadable);
    const uint32_t cell = static_cast<uint32_t>(col + 1) | (static_cast<uint32_t>(row + 1) << 16);
    CFormulaToText* converter = FormulaConverter();
    uint16_t masterRow = 0, masterCol = 0;
    std::u16string text;
    bool made = converter->ConvertText(in.Here(), size, cell, &masterRow, &masterCol, 0, &text);
    if (!made && masterRow && masterCol) {
        // A shared or array formula: its definition follows the master cell's FORMULA.
        const bool shared = version >= kBIFF5 && (options & kFormulaIsShared);
        const TFormulaDefinition* definition = FindFormulaDefinition(masterRow, masterCol);
        if (!definition) {
            const uint16_t wanted = shared ? kRecordSharedFormula : kRecordArray;
            TBIFFRecord next;
            int32_t position = record.position + 4 + static_cast<int32_t>(record.body.size());
            try {
                while (!definition && ReadRecordAt(position, &next) && next.id != kRecordEOF) {
                    position += 4 + static_cast<int32_t>(next.body.size());
                    if (next.id != wanted) continue;
                    if (const size_t found =
                            ReadFormulaDefinition(next, shared, masterRow, masterCol))
                        definition = &formulaDefinitions[found - 1];
                }
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
        }
        if (definition)
            made = converter->ConvertText(
                definition->tokens.data(), static_cast<uint16_t>(definition->tokens.size()), cell,
                nullptr, nullptr, definition->shared ? kFormulaModeShared : 0, &text);
    }
    if (!made) return false;
    if (formulaLog) formulaLog->push_back(text);
    T3DCoords at(static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 1);
    TempRef<CStr> formula(new CStr(text.c_str()));
    TValue value;
    value.Set(formula.Get(), kTypeCStr);
    bool failed = false;
    try {
        failed = importer->SetImpProp(&at, kImpPartCell, kPropFormulaText, &value) < 0;
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        failed = true;
    }
    if (!failed) return true;
    // A formula the sheet refuses stays visible as the cell's text.
    ++counters[kXclFailedFormulas];
    TempRef<CStr> lead(
        ResGetString(kXclFormulaNoteList, kItemUnreadFormula, nullptr, XlsModuleDomain()));
    std::u16string shown = lead ? lead->ToUTF16() : std::u16string();
    shown += text;
    TempRef<CStr> str(new CStr(shown.c_str()));
    SetCellText(row, col, str.Get());
    return false;
}

const CXCLTranslator::TFormulaDefinition*
CXCLTranslator::FindFormulaDefinition(uint16_t row, uint16_t col) const {
    for (const TFormulaDefinition& d : formulaDefinitions)
        if (d.row == row && d.col == col) return &d;
    return nullptr;
}

size_t CXCLTranslator::ReadFormulaDefinition(const TBIFFRecord& record, bool shared,
                                             uint16_t keyRow, uint16_t keyCol) {
    TBIFFReader in(record);
    const uint16_t firstRow = in.U16();
    in.U16();
    const uint8_t firstCol = in.U8();
    in.U8();
    if (shared) {
        in.Skip(2);
    } else {
        in.U16();
        if (version >= kBIFF5) in.Skip(4);
    }
    const uint16_t size = in.U16();
    if (size > in.Left() || !formulasOption) return 0;
    if (formulaDefinitions.size() >= kMostFormulaDefinitions) return 0;
    TFormulaDefinition d;
    d.row = static_cast<uint16_t>(firstRow + 1);
    d.col = static_cast<uint16_t>(firstCol + 1);
    d.shared = shared;
    d.tokens.assign(in.Here(), in.Here() + size);
    formulaDefinitions.push_back(std::move(d));
    const TFormulaDefinition& added = formulaDefinitions.back();
    return added.row == keyRow && added.col == keyCol ? formulaDefinitions.size() : 0;
}

void CXCLTranslator::ReadStringResult(const TBIFFRecord& record) {
    if (!stringResultPending) return;
    stringResultPending = false;
    TBIFFReader in(record);
    const uint16_t length = in.U16();
    TempRef<CStr> text(ReadBIFFString(in, length));
    SetCellText(formulaRow, formulaCol, text.Get());
}

void CXCLTranslator::ReadBoolErr(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
    const uint8_t code = in.U8();
    if (in.U8() == kBoolErrIsError) {
        TValue error;
        error.Set(kKindError, static_cast<uintptr_t>(static_cast<uint32_t>(BIFFErrorStatus(code))));
        SetCell(row, col, &error);
        return;
    }
    // A boolean is the number 0 or 1.
    SetCellNumber(row, col, code ? 1 : 0);
}

void CXCLTranslator::ReadBlank(const TBIFFRecord& record) {
    // A blank cell carries only its format.
    TBIFFReader in(record);
    uint16_t row, col;
    ReadCellHeader(in, &row, &col);
}

void CXCLTranslator::ReadMulBlank(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t row = in.U16();
    if (importer && row >= kSpLastColumn) ThrowError(kStatusXclRowLimit);
    const uint16_t first = in.U16();
    // XF indexes of consecutive cells, then the last column.
    if (in.Left() < 2) ThrowError(kStatusXclUnreadable);
    const size_t count = (in.Left() - 2) / 2;
    for (size_t i = 0; i < count; ++i) {
        if (importer && first + i >= kSpLastColumn) ThrowError(kStatusXclRowLimit);
        ApplyCellXF(row, static_cast<uint16_t>(first + i), in.U16());
    }
}

void CXCLTranslator::ReadColInfo(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t first = in.U16();
    uint16_t last = in.U16();
    if (last == 0) last = first;
    const uint16_t width = in.U16();
    // Columns the sheet does not have are passed over; a range that starts inside keeps its
    // columns up to the sheet's last.
    if (first >= kSpLastColumn || last < first) return;
    if (last >= kSpLastColumn) last = kSpLastColumn - 1;
    T3DRange range;
    range.SetColumns(static_cast<int16_t>(first + 1), static_cast<int16_t>(last + 2), 1,
                     kRowPlanes);
    const int32_t points = ScaledWidth(width, NormalCharWidth(), kColInfoUnits);
    TValue value(kTypeColumnWidth, uintptr_t(static_cast<uint32_t>(points)));
    SetRangeProp(range, kPropColumnWidth, &value);
}

void CXCLTranslator::ReadDefColWidth(const TBIFFRecord& record) {
    TBIFFReader in(record);
    uint16_t width = in.U16();
    if (width >= kDefColWidthLimit) width = kDefColWidthWidest;
    const int32_t points = ScaledWidth(width, NormalCharWidth(), 1);
    TValue value(kTypeColumnWidth, uintptr_t(static_cast<uint32_t>(points)));
    SetRangeProp(gSelAllRangeSp, kPropColumnWidth, &value);
}

void CXCLTranslator::ReadDefaultRowHeight(const TBIFFRecord& record) {
    TBIFFReader in(record);
    in.U16();
    const uint16_t height = in.U16();
    const int32_t points = DivideUp(height & kRowHeightMask, kTwipsPerPoint);
    TValue value(kTypeRowHeight, uintptr_t(static_cast<uint32_t>(points) << 16));
    SetRangeProp(gSelAllRangeSp, kPropRowHeight, &value);
}

void CXCLTranslator::ReadMergedCells(const TBIFFRecord& record) {
    if (!importer) return;
    TBIFFReader in(record);
    const uint16_t count = in.U16();
    // A count that disagrees with the record's length says the record is damaged.
    if (count < 1 || in.Left() != kMergedRangeBytes * count) return;
    TValueList ranges;
    int32_t kept = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t firstRow = in.U16(), lastRow = in.U16();
        const uint16_t firstCol = in.U16(), lastCol = in.U16();
        // One cell is no union; ranges the sheet does not hold are passed over.
        if (lastRow < firstRow || lastCol < firstCol) continue;
        if (lastRow == firstRow && lastCol == firstCol) continue;
        if (lastRow >= kSpLastColumn || lastCol >= kSpLastColumn) continue;
        const T3DRange range = T3DRange::Of(
            static_cast<int16_t>(firstCol + 1), static_cast<int16_t>(firstRow + 1), 1,
            static_cast<int16_t>(lastCol + 2), static_cast<int16_t>(lastRow + 2), kRowPlanes);
        TValue v(kTypeT3DRange, &range, sizeof range, false);
        ranges.AddElement(&v, true);
        ++kept;
    }
    if (!kept) return;
    // Through the sheet's create-element request, without asking about large unions; a union
    // that cannot be made leaves the rest unmade, and the status is not looked at.
    CObject* sheet = sheetToken.Object();
    if (!sheet) return;
    TMessage create(kMsgSheetCreateElement, nullptr);
    TValue kind(kTypeElementKind, uintptr_t(kElementCellUnion));
    TValue yes(kTypeBoolean, uintptr_t(1));
    create.SetElement(kElemElementClass, &kind, true);
    create.SetElement(kElemData, &ranges, true);
    create.SetElement(kElemCreateNoWarning, &yes, true);
    create.SetElement(kElemCreateFirstCellLook, &yes, true);
    try {
        sheet->Message(&create);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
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
    // A row with a format of its own gives it to the whole row.
    in.Skip(4);
    const uint16_t options = in.U16();
    const uint16_t xf = in.U16() & kRowXFMask;
    if ((options & kRowHasFormat) && xfTable)
        xfTable->ApplyXF(importer.get(), &range, kImpPartRange, xf, nullptr);
}
