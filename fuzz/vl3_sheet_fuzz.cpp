// Reads a version-3 sheet container's data as the sheet reader does: the matrices the sheet
// header names (cells, formats and the two formula matrices), in the older and the newer form,
// each walked cell by cell, every cell of the cell matrix made a value, every cell of a formula
// matrix written as a formula text over a small operator and function table (names resolved
// by a stand-in for the sheet's lists); the bytes are also
// read as a matrix from their start, as byte code, as an operator table, and as a number and a
// date format record turned into a picture with its name. A bad block may be
// refused with the import's status; nothing may crash, read past the bytes or allocate beyond
// them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/legacyio/vl3_sheet_formula.h"
#include "extensions/legacyio/vl3_sheet_matrix.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/legacyio/vl3_value_formats.h"

namespace {

// A table shaped as the module's: the operators of tokens 12 to 42, 91 function names of which
// every other one opens its argument list, and the R1C1 syntax.
const TVL3FormulaTexts& Texts() {
    static const TVL3FormulaTexts texts = [] {
        TVL3FormulaTexts t;
        const char16_t* operators[] = {u"(", u")", u",",  u",",  u"-",  u"",  u"%", u"",
                                       u"",  u"+", u"-",  u"*",  u"/",  u"",  u"",  u"",
                                       u"",  u"^", u"&",  u"=",  u"<>", u"^", u"&", u"",
                                       u"<", u">", u"<=", u">=", u"+",  u"",  u""};
        for (const char16_t* o : operators)
            t.operators.push_back({0, o});
        for (int i = 1; i <= 91; ++i) {
            std::u16string name = u"F";
            for (char c : std::to_string(i))
                name += char16_t(c);
            t.functions.push_back({uint8_t(i & 1), name});
        }
        t.syntax = {u"", u":", u"!", u"", u"[", u"]", u"R", u"C"};
        return t;
    }();
    return texts;
}

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// The matrix at `at`, or null when the block refuses it.
std::unique_ptr<CSpMatrix> Matrix(const uint8_t* data, int32_t length, int32_t at,
                                  int16_t version) {
    try {
        return std::make_unique<CSpMatrix>(data, length, at, version);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

uint32_t WalkValues(CSpMatrix* matrix) {
    uint32_t sum = 0;
    TVL3SpMatrixIterator it(matrix, 0, 0, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t column = 0, row = 0, length = 0;
    const uint8_t* bytes = nullptr;
    while (it.Next(&column, &row, &bytes, &length)) {
        TValue value;
        uint32_t type = 0;
        sum += static_cast<uint32_t>(VL3SheetCellValue(bytes, length, &value, &type)) + type +
               value.Type() + uint32_t(column + row);
    }
    matrix->ProgressFlush();
    return sum;
}

uint32_t WriteFormula(const uint8_t* code, int32_t length, int16_t version, int32_t column,
                      int32_t row) {
    // Names resolve by their index: some to a cell of another sheet, some to nothing, the rest
    // not at all, as the sheet reader's lists would answer.
    TVL3FormulaWriter writer(Texts(), version, [](TVL3SheetReference* r, std::u16string* sheet) {
        if (r->row1 % 3 == 0) ThrowError(kStatusVL3FormulaNotTranslated);
        if (r->row1 % 2 == 0) return false;
        *r = TVL3SheetReference();
        r->row1 = 1;
        r->column1 = 1;
        *sheet = u"Other!";
        return true;
    });
    std::u16string text;
    try {
        writer.Write(column, row, code, length, &text);
    } catch (CException* e) {
        e->Release();
    }
    return static_cast<uint32_t>(text.size());
}

uint32_t WalkFormulas(CSpMatrix* matrix, int16_t version) {
    uint32_t sum = 0;
    TVL3SpMatrixIterator it(matrix, 1, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t column = 0, row = 0, length = 0;
    const uint8_t* bytes = nullptr;
    while (it.Next(&column, &row, &bytes, &length))
        sum += WriteFormula(bytes, length - 1, version, column, row);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const auto length = static_cast<int32_t>(size);
    volatile uint32_t sink = 0;
    for (int16_t version : {300, 400}) {
        if (length >= kVL3SheetHeaderBytes) {
            for (int field : {kVL3ShCellMatrix, kVL3ShFormatMatrix, kVL3ShFirstFormulas,
                              kVL3ShSecondFormulas}) {
                const int32_t at = Int32At(data + field);
                if (at == 0) continue;
                std::unique_ptr<CSpMatrix> matrix = Matrix(data, length, at, version);
                if (!matrix) continue;
                sink = sink + WalkValues(matrix.get());
                if (field == kVL3ShFirstFormulas || field == kVL3ShSecondFormulas)
                    sink = sink + WalkFormulas(matrix.get(), version);
                int32_t n = 0;
                sink = sink + uint32_t(matrix->CellBytes(1, 1, nullptr, 0)) +
                       (matrix->Cell(0, 0, &n) != nullptr) + uint32_t(n);
            }
        }
        if (std::unique_ptr<CSpMatrix> matrix = Matrix(data, length, 0, version))
            sink = sink + WalkValues(matrix.get()) + WalkFormulas(matrix.get(), version);
        sink = sink + WriteFormula(data, length, version, 3, 5);
    }
    sink = sink +
           static_cast<uint32_t>(ReadVL3TokenTexts(std::vector<uint8_t>(data, data + size)).size());
    // Format records, over pieces shaped as the module's.
    static const TVL3FormatCodes codes = TVL3FormatCodes::FromStrings(
        {u"0#?.,%E;-d(m)h/s:+ q\\\"[:]", u"0.00", u"#,##0", u"dd", u"mm", u"hh", u"mmm", u"mmmm",
         u"yy", u"yyyy", u"ddd", u"dddd", u"AM/PM", u"ss", u"A/P"});
    sink = sink + uint32_t(TranslateVL3NumberFormat(data, length, codes).size()) +
           uint32_t(TranslateVL3DateFormat(data, length, codes).size()) +
           uint32_t(VL3FormatName(data, length).size());
    (void)sink;
    return 0;
}
