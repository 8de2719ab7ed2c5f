// The texts that name columns, rows, planes, cells, ranges and named ranges of a sheet in A1
// or R1C1 notation, relative to a base cell or absolute, written with the reference
// characters and the column alphabet of the module's resources.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "calc/formula/formula_parser.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "storage/documents/mivo_document.h"

#include <string>

namespace {

// The character set of the second notation symbols.
constexpr int kAltSymbolSet = 2;

// A position past the end of the chosen set gives a question mark instead of reading outside the
// string. A negative position does too, because the cast turns it into a very large index.
char16_t TitleSymbol(bool alt, int position) {
    const std::u16string& set = SpRefCharacters().sets[alt ? kAltSymbolSet : 0];
    return static_cast<size_t>(position) < set.size() ? set[static_cast<size_t>(position)] : u'?';
}

// The digits and the minus sign are ASCII, so widening char by char is enough. Offsets rely on the
// sign being kept.
void TitleDecimal(int32_t n, std::u16string* out) {
    for (const char c : std::to_string(n))
        out->push_back(static_cast<char16_t>(c));
}

// One R1C1 part: nothing for a whole dimension (but the plane), the letter, then the offset
// from the base in brackets or the absolute number.
void TitleRCPart(int32_t c, int symbol, const int32_t* base, bool absolute, bool alt, bool isPlane,
                 std::u16string* out) {
    if (c == kSpWholeStart && !isPlane) return;
    // Without a base there is nothing to count an offset from, so the number is written as it
    // stands. This also keeps the relative branch below from dereferencing a null base.
    if (!base) absolute = true;
    out->push_back(TitleSymbol(alt, symbol));
    // A whole plane dimension has no number to show. Against a base that is also whole the letter
    // stands alone; otherwise empty brackets follow it.
    if (isPlane && c == kSpWholeStart) {
        if (base && *base == kSpWholeStart) return;
        out->push_back(TitleSymbol(alt, kSpRefCharOpen));
        out->push_back(TitleSymbol(alt, kSpRefCharClose));
        return;
    }
    if (!absolute) {
        // An offset of zero is left out. With a base row of 5, row 7 gives the row letter and a
        // bracketed 2, row 3 a bracketed -2, and row 5 the letter alone.
        if (c == *base) return;
        out->push_back(TitleSymbol(alt, kSpRefCharOpen));
        TitleDecimal(c - *base, out);
        out->push_back(TitleSymbol(alt, kSpRefCharClose));
        return;
    }
    TitleDecimal(c, out);
}

void TitlePlanePart(int plane, bool absolute, const int32_t* base, bool rc, bool alt,
                    std::u16string* out) {
    // A relative plane equal to the base's plane goes unmentioned; marked absolute, it is still
    // written.
    if (base && plane == *base && !absolute) return;
    // With no base, plane 1 is the implied one and is dropped even when marked absolute.
    if (!base && plane == 1) return;
    if (rc) {
        TitleRCPart(plane, kSpRefCharPlane, base, absolute, alt, true, out);
        return;
    }
    // A1 planes are always written with the first symbol set.
    out->push_back(TitleSymbol(false, kSpRefCharOpen));
    if (plane != kSpWholeStart) {
        // Unlike R1C1, this notation writes the plane's own number, never an offset. The absolute
        // mark appears only when there is a base to be relative to. A whole plane dimension leaves
        // the brackets empty.
        if (absolute && base) out->push_back(TitleSymbol(false, kSpRefCharAbsolute));
        TitleDecimal(plane, out);
    }
    out->push_back(TitleSymbol(false, kSpRefCharClose));
}

// One corner of a reference: the plane, then the row and column parts (R1C1) or the column
// letters and the row number (A1); a whole dimension leaves its part out.
void TitleCorner(const T3DCoords& c, uint16_t marks, const T3DCoords* base, bool rc, bool alt,
                 bool skipRow, bool skipColumn, std::u16string* out) {
    // The zeros are only placeholders: when base is null, null pointers are passed on and these
    // values are not read. In marks, bit 0x1 makes the column absolute, 0x2 the row and 0x4 the
    // plane.
    const int32_t bases[3] = {base ? base->col : 0, base ? base->row : 0, base ? base->plane : 0};
    TitlePlanePart(c.plane, (marks & 0x4) != 0, base ? &bases[2] : nullptr, rc, alt, out);
    if (rc) {
        if (!skipRow)
            TitleRCPart(c.row, kSpRefCharRow, base ? &bases[1] : nullptr, (marks & 0x2) != 0, alt,
                        false, out);
        if (!skipColumn)
            TitleRCPart(c.col, kSpRefCharColumn, base ? &bases[0] : nullptr, (marks & 0x1) != 0,
                        alt, false, out);
        return;
    }
    // In A1 notation the base affects only the plane part; column letters and row numbers come out
    // the same for any base.
    if (!skipColumn && c.col != kSpWholeStart) {
        if (marks & 0x1) out->push_back(TitleSymbol(alt, kSpRefCharAbsolute));
        *out += SpColumnLetters(c.col);
    }
    if (!skipRow && c.row != kSpWholeStart) {
        if (marks & 0x2) out->push_back(TitleSymbol(alt, kSpRefCharAbsolute));
        TitleDecimal(c.row, out);
    }
}

// Appends to the text, so callers empty the output first and add the reference afterwards. If
// there is no operator table, nothing is written.
void TitleOperator(uint16_t flags, bool, CStr* out) {
    if (!(flags & kTitleWithOperator)) return;
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, 0))
        table->TranslateBackAppend(kOpIdWithFormats, 0, out);
}

} // namespace

void CSpContents::ColumnRowTitle(int16_t number, CStr* out, bool isRow, bool numeric) {
    if (!out) return;
    *out = "";
    // Zero and negative numbers leave the text empty.
    if (number <= 0) return;
    std::u16string text;
    if (isRow || numeric)
        TitleDecimal(number, &text);
    else
        text = SpColumnLetters(number);
    *out = text.c_str();
}

void CSpContents::PlaneTitle(int plane, bool absolute, int basePlane, bool rc, CStr* out,
                             bool altSymbols) {
    if (!out) return;
    *out = "";
    const int32_t base = basePlane;
    std::u16string text;
    // A basePlane of 0 means no base, so plane 1 then gives an empty text.
    TitlePlanePart(plane, absolute, basePlane ? &base : nullptr, rc, altSymbols, &text);
    *out = text.c_str();
}

void CSpContents::CellTitle(const T3DCoords* cell, uint16_t flags, CStr* out, uint16_t notation,
                            T3DCoords* base) {
    if (!out) return;
    *out = "";
    if (!cell) return;
    const bool rc = notation & kTitleNotationRC;
    TitleOperator(flags, rc, out);
    std::u16string text;
    TitleCorner(*cell, flags, base, rc, (notation & kTitleNotationAlt) != 0, false, false, &text);
    out->Concat(text.c_str());
}

void CSpContents::RangeTitle(const T3DRange* range, uint16_t flags, CStr* out, uint16_t notation,
                             T3DCoords* base) {
    if (!out) return;
    *out = "";
    if (!range) return;
    const bool rc = notation & kTitleNotationRC;
    const bool alt = notation & kTitleNotationAlt;
    TitleOperator(flags, rc, out);
    // A whole dimension is recognised by its start alone, and its part is then skipped at both
    // corners. The end corner needs this, since its value is computed from the range's end.
    const bool wholeColumns = range->rowStart == kSpWholeStart;
    const bool wholeRows = range->colStart == kSpWholeStart;
    std::u16string text;
    const T3DCoords start(range->colStart, range->rowStart, range->planeStart);
    TitleCorner(start, flags, base, rc, alt, wholeColumns, wholeRows, &text);
    text.push_back(TitleSymbol(alt, kSpRefCharSeparator));
    // Range ends are exclusive, so the last line is the end minus one: rows stored as 2 to 5 are
    // written as 2 and 4. A whole plane dimension is carried over unchanged so that both corners
    // treat it alike.
    const int16_t endPlane = range->planeStart == kSpWholeStart
                                 ? kSpWholeStart
                                 : static_cast<int16_t>(range->planeEnd - 1);
    const T3DCoords end(static_cast<int16_t>(range->colEnd - 1),
                        static_cast<int16_t>(range->rowEnd - 1), endPlane);
    // Bits 0 to 2 of the flags mark the start corner and bits 3 to 5 the end corner. Flags of 0x19
    // make the start column absolute, and both column and row at the end.
    TitleCorner(end, static_cast<uint16_t>(flags >> 3), base, rc, alt, wholeColumns, wholeRows,
                &text);
    out->Concat(text.c_str());
}

void CSpContents::NamedRangeTitle(int32_t name, uint16_t flags, CStr* out, uint16_t notation) {
    if (!out) return;
    *out = "";
    CSpNameDict* names = NameDict(false);
    CStr key;
    // Names are numbered from 1. The range and validity tests come before the key is fetched, and
    // any failure gives the error text without an operator in front.
    if (!names || name < 1 || name > names->Count() || !names->ElementValid(name) ||
        !names->Key(name, nullptr, &key)) {
        TArithmetic::ErrorToText(kSpNameErrorText, out);
        return;
    }
    TitleOperator(flags, (notation & kTitleNotationRC) != 0, out);
    out->Concat(key);
}

bool CSpContents::RCNotation() {
    return CCalcSpInterface::RCNotation();
}

void CSpContents::ShowHideNames(bool show) {
    CSpNameDict* names = NameDict(false);
    CMivoDocument* document = MivoDocument();
    if (!names || !document) return;
    // The index runs from 1 through Count(), and entries that are not valid are passed over, so a
    // gap does not end the walk.
    for (int32_t i = 1; i <= names->Count(); ++i) {
        if (!names->ElementValid(i)) continue;
        if (show)
            document->AddName(names, i, this);
        else
            document->RemoveName(names, i);
    }
}
