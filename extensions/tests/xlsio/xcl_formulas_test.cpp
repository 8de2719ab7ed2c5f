// The Excel import's formulas: token streams turned into formula text, the references, names
// and links they use, shared formulas, print titles, and the dates that number formats make.
#include "calc/format/format_list.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/tests/xlsio/xcl_import_fixture.h"
#include "extensions/xlsio/xcl_formula_text.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_list.h"

#include <cstring>
#include <filesystem>

namespace {

// Builds token streams and small workbooks byte by byte, runs them through CFormulaToText or the
// translator, and compares the text, cell values and formats that come out. The byte helpers are
// joined with operator+ into token streams; FormulaRecord wraps a stream in a cell record and
// LinkedWorkbook puts such records into sheets with names and links. Tests that read formula text
// after Translate first hand the translator the fixture's log and set formulasOn, and clear the
// log between runs because entries pile up in it. Rows and columns in the bytes count from 0,
// those read back from the sheet from 1.
const std::string kFormulaData = VORLANO_XLSIO_DATA_DIR;

using TBytes = std::vector<uint8_t>;

// The left side is taken by value, so a chain such as TBytes{id} + Word(row) + Word(col) grows a
// copy and leaves named streams like tokens or exp unchanged for their next use.
TBytes operator+(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The integer token holds an unsigned 16-bit number, low byte first: Int(2026) gives 1E EA 07. A
// negative number needs the unary minus token 0x13 after it, or Num.
TBytes Int(uint16_t n) {
    return {0x1E, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}

// Writes the low byte first whatever the machine's own order, so Word(0xC000) gives 00 C0.
TBytes Word(uint16_t n) {
    return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}

TBytes Num(double d) {
    TBytes b{0x1F};
    TBIFFWriter::AddDouble(b, d);
    return b;
}

// The length takes one byte, so the text can have at most 255 characters, and the 0 after it says
// that each character is one byte. That option byte belongs to BIFF8 strings, so these tokens fit
// SetVersion(kFormulasBIFF8).
TBytes Str(const std::string& s) {
    TBytes b{0x17, static_cast<uint8_t>(s.size()), 0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// BIFF8 references: a cell's row and column word (bit 15 a relative row, 14 a relative column).
TBytes Ref(uint8_t id, uint16_t row, uint16_t col) {
    // The flags say how a position is written, while the position itself stays absolute. Ref(0x44,
    // 4, 2 | kRel) gives 44 04 00 02 C0, and from the cell at row 5, column 3 it reads as RC. In
    // the shared and offset modes the same fields hold signed offsets instead.
    return TBytes{id} + Word(row) + Word(col);
}

// Both rows come before both columns, in the parameters as in the bytes. Area(0, 2, 0, 1) is
// therefore rows 1 to 3 of columns 1 and 2, R1C1:R3C2.
TBytes Area(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) {
    return TBytes{0x25} + Word(r1) + Word(r2) + Word(c1) + Word(c2);
}

// This token carries its own argument count, so the converter takes that many operands from those
// before it; a count of 0 gives SUM().
TBytes FuncVar(uint8_t count, uint16_t function) {
    return TBytes{0x22, count} + Word(function);
}

// No argument count is stored here, so the converter has to know it from the function's number:
// ABS (24) takes one operand, ROUND (27) two and PI (19) none.
TBytes Func(uint16_t function) {
    return TBytes{0x41} + Word(function);
}

constexpr uint16_t kRel = 0xC000; // both parts relative
constexpr uint16_t kFormulasBIFF8 = 0x0600;

class XclFormulasTest : public XclImportTest {
protected:
    // The translator reads as the version's BOF says.
    void SetVersion(uint16_t version) {
        // An empty worksheet is enough to set the version. It has to be read before any
        // conversion, because the layout of the tokens depends on it: a BIFF8 reference has a
        // two-byte column, one of version 0x0500 a single byte.
        TBIFFWriter w;
        w.BOF(0x0809, version, 0x0010).EndOfFile();
        ReadRecordsOf(w.bytes);
    }
    std::string Convert(CFormulaToText& converter, const TBytes& tokens, uint16_t mode = 0,
                        uint16_t* masterRow = nullptr, uint16_t* masterCol = nullptr) {
        std::u16string text;
        // The formula's cell: row 5, column 3.
        const uint32_t cell = 3 | (5u << 16);
        // A stream that just points at a shared formula's master cell also returns false, but it
        // fills masterRow and masterCol. Callers that pass no pointers see a plain failure.
        if (!converter.ConvertText(tokens.data(), static_cast<uint16_t>(tokens.size()), cell,
                                   masterRow, masterCol, mode, &text))
            return "<none>";
        return std::string(text.begin(), text.end());
    }
    uint32_t TypeOf(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell(T3DCoords(col, row, 1), &v);
        return v.Type();
    }
    // A date's payload is read as the address of at least eight bytes holding a double, and copied
    // out with memcpy so that its alignment doesn't matter. Any other kind of cell gives -1, which
    // none of the expected dates equals.
    double DateOf(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell(T3DCoords(col, row, 1), &v);
        double d = -1;
        if (v.Type() == kTypeDateTime && v.payload && v.size >= 8)
            std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
        return d;
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        for (const std::u16string& s : log)
            out.emplace_back(s.begin(), s.end());
        return out;
    }
    // The translator gets the address of this list and adds to it while it translates, so it must
    // be empty before each run whose formulas are compared.
    std::vector<std::u16string> log;
};

TEST_F(XclFormulasTest, TokenStreamsBecomeFormulaText) {
    SetVersion(kFormulasBIFF8);
    CFormulaToText converter(&translator);
    // The function cases find their names and argument counts by number in this table, so a short
    // table stops the test here instead of failing case after case.
    ASSERT_GT(converter.FunctionCount(), 255u);
    // Each stream is in postfix order. For "precedence", 1, 2 and 3 are put down, 0x05 joins the
    // last two into 2*3, and 0x03 joins that with 1 into 1+2*3. References are worked out from row
    // 5, column 3: stored row 3 is row 4, hence R[-1], and stored column 4 is column 5, hence
    // C[2]. Row 0xFFFF, the last in the file, becomes row 16000 of the sheet. An intersection is
    // computed: rows 1 to 5 and 3 to 8 leave 3 to 5.
    const struct {
        const char* what;
        TBytes tokens;
        const char* text;
    } cases[] = {
        // Operators keep the order of the tokens; only ptgParen writes parentheses.
        {"precedence", Int(1) + Int(2) + Int(3) + TBytes{0x05, 0x03}, "1+2*3"},
        {"parentheses", Int(1) + Int(2) + TBytes{0x03, 0x15} + Int(3) + TBytes{0x05}, "(1+2)*3"},
        {"all binary operators",
         Int(1) + Int(2) + TBytes{0x04} + Int(3) + TBytes{0x06} + Int(4) + TBytes{0x07} + Int(5) +
             TBytes{0x0B},
         "1-2/3^4=5"},
        {"comparisons",
         Int(1) + Int(2) + TBytes{0x0E} + Int(3) + TBytes{0x0A} + Int(4) + TBytes{0x09} + Int(5) +
             TBytes{0x0C} + Int(6) + TBytes{0x0D},
         "1<>2<=3<4>=5>6"},
        {"text join", Str("a") + Str("b") + TBytes{0x08}, "\"a\"&\"b\""},
        {"unary and percent", Int(5) + TBytes{0x13} + Int(7) + TBytes{0x14, 0x03}, "-5+7%"},
        {"number", Num(0.5), "0.5"},
        {"negative real", Num(-1234.25), "-1234.25"},
        // Functions of fixed and variable argument counts.
        {"variable count", Int(1) + Int(2) + Int(3) + FuncVar(3, 4), "SUM(1,2,3)"},
        {"no arguments", FuncVar(0, 4), "SUM()"},
        {"fixed count", Int(3) + Func(24), "ABS(3)"},
        {"fixed count of none", Func(19), "PI()"},
        {"fixed count of two", Num(3.14159) + Int(2) + Func(27), "ROUND(3.14159,2)"},
        {"sum attribute", Int(7) + TBytes{0x19, 0x10, 0, 0}, "SUM(7)"},
        {"other attributes change nothing",
         Int(1) + TBytes{0x19, 0x02, 4, 0} + Int(2) + TBytes{0x19, 0x08, 3, 0} + Int(3) +
             TBytes{0x19, 0x40, 0, 1} + FuncVar(3, 1),
         "IF(1,2,3)"},
        {"missing argument", Int(1) + TBytes{0x16} + Int(2) + FuncVar(3, 1), "IF(1,,2)"},
        {"year of DATE", Int(2026) + Int(12) + Int(31) + Func(65),
         "DATE(IF(2026<1900,1900+2026,2026),12,31)"},
        {"named function", FuncVar(1, 2), "ISNA()"},
        // Constants.
        {"string", Str("abc"), "\"abc\""},
        {"true", TBytes{0x1D, 1}, "TRUE()"},
        {"false", TBytes{0x1D, 0}, "FALSE()"},
        {"error", TBytes{0x1C, 0x07}, "\"#DIV/0!\""},
        {"#NULL! reads as #REF!", TBytes{0x1C, 0x00}, "\"#REF!\""},
        {"#REF!", TBytes{0x1C, 0x17}, "\"#REF!\""},
        {"#N/A", TBytes{0x1C, 0x2A}, "\"#N/A\""},
        // References in the cell at row 5, column 3.
        {"the cell itself", Ref(0x44, 4, 2 | kRel), "RC"},
        {"absolute", Ref(0x24, 0, 0), "R1C1"},
        {"relative", Ref(0x24, 3, 4 | kRel), "R[-1]C[2]"},
        {"mixed", Ref(0x64, 9, 0 | 0x4000), "R10C[-2]"},
        {"whole column", Area(0, 0xFFFF, 0, 0), "R1C1:R16000C1"},
        {"relative area", Area(0, 5, 0 | kRel, 1 | kRel), "R[-4]C[-2]:R[1]C[-1]"},
        {"relative whole column", Area(0, 0xFFFF, 0 | 0x4000, 0 | 0x4000), "R1C[-2]:R16000C[-2]"},
        {"sum of an area", Area(0, 2, 0, 0) + FuncVar(1, 4), "SUM(R1C1:R3C1)"},
        // The sheet's own functions under Excel's numbers.
        {"row of the cell", FuncVar(0, 8), "ROW()"},
        {"row of a reference", Ref(0x24, 3, 4) + FuncVar(1, 8), "ROW(R4C5)"},
        {"column of a reference", Ref(0x24, 3, 4) + FuncVar(1, 9), "COLUMN(R4C5)"},
        {"lookup in a vector", Int(2) + Area(0, 2, 0, 0) + FuncVar(2, 28), "LOOKUP(2,R1C1:R3C1)"},
        {"lookup with results", Int(2) + Area(0, 2, 0, 0) + Area(0, 2, 1, 1) + FuncVar(3, 28),
         "LOOKUP(2,R1C1:R3C1,R1C2:R3C2)"},
        {"index by position", Area(0, 2, 0, 0) + Int(3) + FuncVar(2, 29), "INDEX(R1C1:R3C1,3)"},
        {"index by row and column", Area(0, 2, 0, 1) + Int(3) + Int(2) + FuncVar(3, 29),
         "INDEX(R1C1:R3C2,3,2)"},
        {"range of areas", Area(0, 1, 0, 1) + Area(2, 3, 2, 3) + TBytes{0x11}, "R1C1:R4C4"},
        {"intersection", Area(0, 4, 0, 4) + Area(2, 7, 2, 7) + TBytes{0x0F}, "R3C3:R5C5"},
        {"disjoint intersection", Area(0, 1, 0, 1) + Area(3, 4, 3, 4) + TBytes{0x0F},
         "R1C1:R2C2 R4C4:R5C5"},
        {"union", Area(0, 1, 0, 1) + Area(3, 4, 3, 4) + TBytes{0x10}, "R1C1:R2C2,R4C4:R5C5"},
        {"range of two cells", Ref(0x24, 0, 0) + Ref(0x24, 1, 1) + TBytes{0x11}, "R1C1:R2C2"},
        {"range keeps relative bounds",
         Area(0, 1, 0 | kRel, 1 | kRel) + Area(5, 6, 0 | kRel, 1 | kRel) + TBytes{0x11},
         "R[-4]C[-2]:R[2]C[-1]"},
        {"reference error", TBytes{0x2A, 0, 0, 0, 0}, "#REF!"},
        {"area error", TBytes{0x2B, 0, 0, 0, 0, 0, 0, 0, 0}, "#REF!"},
        {"name not in the list", TBytes{0x23, 1, 0, 0, 0}, "#REF!"},
        {"whole rows", TBytes{0x18, 0x02, 1, 0, 0, 0}, "R2:R2"},
        {"whole columns", TBytes{0x18, 0x03, 0, 0, 3, 0}, "C4:C4"},
        // Array constants leave no operand: the operator after one finds too few.
        {"array constant", TBytes{0x60, 0, 0, 0, 0, 0, 0, 0} + Int(1) + TBytes{0x03}, "1"},
        // What cannot be expressed gives no text.
        {"no equivalent", Int(1) + Area(0, 2, 0, 1) + Int(2) + FuncVar(3, 102), "<none>"},
        {"beyond the table", FuncVar(1, 0x7FFF), "<none>"},
        {"unknown token", TBytes{0x30}, "<none>"},
        {"token 0", TBytes{0x00}, "<none>"},
        {"class beyond 0x7F", TBytes{0x85}, "<none>"},
        {"cut token", TBytes{0x1E, 1}, "<none>"},
        {"cut string", TBytes{0x17, 9, 0, 'a'}, "<none>"},
        {"empty", TBytes{}, "<none>"},
    };
    // One converter serves all the cases, so operands left over from one stream would show up in
    // the text of the next. The expectation doesn't stop the loop, and c.what names each case that
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(Convert(converter, c.tokens), c.text) << c.what;
    // A shared formula's offsets are taken from the cell; a ptgExp names the master cell.
    EXPECT_EQ(Convert(converter, Ref(0x4C, 0xFFFF, 0 | kRel), kFormulaModeShared), "R[-1]C");
    // A shared formula's column offset is a signed byte, so 0xFF means -1, just as the row offset
    // 0xFFFF means -1 in its 16 bits.
    EXPECT_EQ(Convert(converter, Ref(0x4C, 2, 0xFF | kRel), kFormulaModeShared), "R[2]C[-1]");
    uint16_t row = 0, col = 0;
    // The token stores the master cell as row 4, column 2 counted from 0, and the converter hands
    // it back counted from 1 as 5 and 3. There is no text, because the formula itself is in the
    // master cell's shared record.
    EXPECT_EQ(Convert(converter, TBytes{0x01, 4, 0, 2, 0}, 0, &row, &col), "<none>");
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 3);
    // Names store relative parts as offsets.
    EXPECT_EQ(Convert(converter, Ref(0x2C, 0xFFFF, 1 | kRel), kFormulaModeOffsets), "R[-1]C[1]");
}

TEST_F(XclFormulasTest, OlderVersionsKeepTheFlagsInTheRowWord) {
    SetVersion(0x0500);
    CFormulaToText converter(&translator);
    // Here the flags sit in the top two bits of the row word and leave 14 bits for the row, with
    // one byte for the column. Row 4 with both flags is 0xC004, so the token is 44 04 C0 02. Ref
    // would write one byte too many.
    auto ref = [](uint8_t id, uint16_t row, uint8_t col) {
        return TBytes{id} + Word(row) + TBytes{col};
    };
    EXPECT_EQ(Convert(converter, ref(0x44, 4 | kRel, 2)), "RC");
    EXPECT_EQ(Convert(converter, ref(0x24, 0, 0)), "R1C1");
    EXPECT_EQ(Convert(converter, ref(0x24, 3 | kRel, 4)), "R[-1]C[2]");
    // With 14 bits for the row, 0x3FFF is the last row a reference can hold, and it stands for a
    // whole column as 0xFFFF does in BIFF8.
    EXPECT_EQ(Convert(converter, TBytes{0x25} + Word(0) + Word(0x3FFF) + TBytes{0, 0}),
              "R1C1:R16000C1");
    // A shared formula's row offset -1 is 0x3FFF in 14 bits.
    EXPECT_EQ(Convert(converter, ref(0x4C, 0x3FFF | kRel, 0), kFormulaModeShared), "R[-1]C");
    // The error token is skipped by the size of the reference it replaces: three bytes here,
    // against four in BIFF8.
    EXPECT_EQ(Convert(converter, TBytes{0x2A, 0, 0, 0}), "#REF!");
}

TEST_F(XclFormulasTest, TheFunctionTableReadsItsEntries) {
    // The first word is the number of entries. Each entry is a signed argument count, a length
    // byte and the name: 1, 3, "ABS", then FE FF, which is -2, with an empty name.
    const uint8_t bytes[] = {2, 0, 1, 0, 3, 'A', 'B', 'S', 0xFE, 0xFF, 0};
    const auto table = CFormulaToText::ReadFunctionTable(bytes, sizeof bytes);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].count, 1);
    EXPECT_EQ(table[0].name, u"ABS");
    EXPECT_EQ(table[1].count, -2);
    // A table that ends early keeps the entries before.
    EXPECT_EQ(CFormulaToText::ReadFunctionTable(bytes, 7).size(), 0u);
    // Eight bytes end exactly after the S of ABS, so the first entry is whole and is kept although
    // the header promises two. Seven bytes cut its name short, and the entry is dropped.
    EXPECT_EQ(CFormulaToText::ReadFunctionTable(bytes, 8).size(), 1u);
}

TEST_F(XclFormulasTest, ExcelFormatsShowDatesAndBecomePictures) {
    // Date letters count only outside quotes and colour names: the d and y of "day" and the d of
    // [Red] make no date. In the pictures a locale part such as [$-409] disappears, and a currency
    // part keeps its sign as quoted text, so [$€-407] becomes "€".
    const struct {
        const char16_t* format;
        bool date;
        const char16_t* picture;
    } cases[] = {
        {u"m/d/yyyy", true, u"m/d/yyyy"},
        {u"yyyy\\-mm\\-dd", true, u"yyyy\\-mm\\-dd"},
        {u"h:mm AM/PM", true, u"h:mm AM/PM"},
        {u"[$-409]mmmm d, yyyy", true, u"mmmm d, yyyy"},
        {u"0.00", false, u"0.00"},
        {u"#,##0_);[Red](#,##0)", false, u"#,##0_);[Red](#,##0)"},
        {u"\"day\" 0", false, u"\"day\" 0"},
        {u"0.00E+00", false, u"0.00E+00"},
        {u"[$\u20AC-407] #,##0.00", false, u"\"\u20AC\" #,##0.00"},
        {u"_(* #,##0_)", false, u"_(* #,##0_)"},
        // An elapsed time is a duration, kept as a number.
        {u"[h]:mm:ss", false, u"h:mm:ss"},
        {u"General", false, u"General"},
        // Conditions and colours stay.
        {u"[Blue][>=100]0;[<0]\"neg\" 0;0.0", false, u"[Blue][>=100]0;[<0]\"neg\" 0;0.0"},
        // Colours that start like an elapsed time are colours still.
        {u"[Magenta]0.00;[Red]-0.00", false, u"[Magenta]0.00;[Red]-0.00"},
        {u"[Magenta]d/m/yyyy", true, u"[Magenta]d/m/yyyy"},
        {u"[mm]:ss", false, u"mm:ss"},
    };
    for (const auto& c : cases) {
        const std::u16string f = c.format;
        // The date test has to see Excel's own format, not the picture. [h]:mm:ss turns into
        // h:mm:ss, and after that nothing tells a duration from a time of day.
        EXPECT_EQ(CXCLTranslator::FormatShowsDates(f), c.date) << std::string(f.begin(), f.end());
        EXPECT_EQ(CXCLTranslator::PictureOfFormat(f), c.picture) << std::string(f.begin(), f.end());
    }
}

// XF records of BIFF8 with their number formats.
TBytes XFOfFormat(uint16_t format, bool style) {
    TBytes b;
    TBIFFWriter::Add16(b, 0);
    TBIFFWriter::Add16(b, format);
    // Bit 2 marks a style record and the upper twelve bits name its parent, so a style gets 0xFFF5
    // and a cell format 0x0001. Bit 0, set in both, is the cell's lock.
    TBIFFWriter::Add16(b, static_cast<uint16_t>(1 | (style ? 0xFFF4 : 0)));
    // The rest of the 20 bytes of a BIFF8 XF record stays zero; just the number format matters to
    // these tests.
    b.resize(20, 0);
    return b;
}

// The index is the number by which XF records refer to the format. Built-in formats such as 14 or
// 2 need no record of this kind.
TBytes Format8(uint16_t index, const std::u16string& text) {
    TBytes b;
    TBIFFWriter::Add16(b, index);
    TBIFFWriter::Add16(b, static_cast<uint16_t>(text.size()));
    TBIFFWriter::AddChars8(b, text, false);
    return b;
}

// xf is the position of an XF record among those written, counted from 0 with the style record
// included. With the globals of the test below, 1 means format 164 and 4 means format 46.
TBytes NumberIn(uint16_t row, uint16_t col, uint16_t xf, double value) {
    TBytes b;
    for (uint16_t v : {row, col, xf})
        TBIFFWriter::Add16(b, v);
    TBIFFWriter::AddDouble(b, value);
    return b;
}

TEST_F(XclFormulasTest, NumbersInDateFormatsBecomeDatesInTheirFormats) {
    TBIFFWriter globals;
    globals
        .Word(0x0022, 0) // the 1900 date system
        .Record(0x041E, Format8(164, u"yyyy\\-mm\\-dd"))
        .Record(0x00E0, XFOfFormat(0, true))
        .Record(0x00E0, XFOfFormat(164, false))
        .Record(0x00E0, XFOfFormat(14, false))
        .Record(0x00E0, XFOfFormat(2, false))
        .Record(0x00E0, XFOfFormat(46, false));
    TBIFFWriter sheet;
    sheet.Record(0x0203, NumberIn(0, 0, 1, 46387))
        .Record(0x0203, NumberIn(1, 0, 2, 46387.5))
        .Record(0x0203, NumberIn(2, 0, 3, 46387))
        .Record(0x0203, NumberIn(3, 0, 4, 1.25))
        .Record(0x0203, NumberIn(4, 0, 0, 7));
    // Dates have to be recognised in both rounds; the option decides just whether the cells also
    // take over the number formats.
    for (bool formats : {true, false}) {
        SCOPED_TRACE(formats);
        formatsOn = formats;
        ASSERT_TRUE(WriteCompoundFile(
            Path("dates.xls"),
            {{u"Workbook", BIFF5Workbook({{"Dates", 0}}, {sheet}, globals, kFormulasBIFF8)}}));
        ASSERT_EQ(Translate(Path("dates.xls")), 0);
        CSpContents* s = Sheet(0);
        ASSERT_NE(s, nullptr);
        // Day 46387 of the 1900 system is 31 December 2026, day 44925 of the 1904 one.
        EXPECT_EQ(DateOf(s, 1, 1), 46387 - 1462);
        // The time of day is the fraction of the day number, and it must survive the change of
        // date system: 46387.5 becomes 44925.5.
        EXPECT_EQ(DateOf(s, 1, 2), 46387.5 - 1462);
        // The same number 46387 as in the first cell, but under format 2, which shows no date: the
        // format makes the date, not the size of the number.
        EXPECT_EQ(TypeOf(s, 1, 3), kTypeDouble);
        EXPECT_EQ(TypeOf(s, 1, 4), kTypeDouble) << "an elapsed time stays a number";
        EXPECT_EQ(TypeOf(s, 1, 5), kTypeDouble);
        // With the formats, the cells take formats that show their dates.
        CMivoDocument* document = s->MivoDocument();
        ASSERT_NE(document, nullptr);
        CFormatList* list = document->FormatList();
        ASSERT_NE(list, nullptr);
        const int16_t first = s->CellStyleOf(T3DCoords(1, 1, 1)).numberFormat;
        const int16_t second = s->CellStyleOf(T3DCoords(1, 2, 1)).numberFormat;
        const int16_t plain = s->CellStyleOf(T3DCoords(1, 3, 1)).numberFormat;
        if (formats) {
            EXPECT_TRUE(list->FormatHasDatePart(first));
            EXPECT_TRUE(list->FormatHasDatePart(second));
            EXPECT_NE(first, second);
            EXPECT_FALSE(list->FormatHasDatePart(plain));
            CStr shown;
            // The list gets the day number of the 1904 system, as the cell holds it. The text
            // 2026-12-31 shows that both the shift by 1462 days and the converted picture are
            // right.
            list->ValueToText(first, 46387 - 1462, kTypeDateTime, &shown);
            EXPECT_EQ(shown.ToUTF16(), u"2026-12-31");
        } else {
            // Cell (9, 9) was never written, so its format is the sheet's default; without the
            // option the date cell must have the same.
            EXPECT_EQ(first, s->CellStyleOf(T3DCoords(9, 9, 1)).numberFormat);
        }
    }
}

// A BIFF8 workbook of two sheets "One" and "Two" with, after their BOUNDSHEETs, the link table
// of this workbook and two names: "Total" (Two's A1:A3) and the print titles of One (its first
// row over all columns and its first column over all rows: one title row, one title column).
std::vector<uint8_t> LinkedWorkbook(const TBIFFWriter& one, const TBIFFWriter& two) {
    TBIFFWriter w;
    w.BOF(0x0809, kFormulasBIFF8, 0x0005);
    // The sheet's place in the stream isn't known yet, so BoundSheet is given 0 and returns where
    // that number stands. The loop below fills it in.
    const size_t first = w.BoundSheet(0, 0, "One", true);
    const size_t second = w.BoundSheet(0, 0, "Two", true);
    // The word 0x0401 in place of a document name makes this entry the workbook itself, here with
    // its two sheets.
    w.Record(0x01AE, Word(2) + Word(0x0401));
    // Two links follow the count, each of a book, a first sheet and a last sheet. Link 0 is (0, 0,
    // 0), sheet One, and link 1 is (0, 1, 1), sheet Two; the 3-D tokens refer to them by these
    // numbers.
    w.Record(0x0017, Word(2) + Word(0) + Word(0) + Word(0) + Word(0) + Word(1) + Word(1));
    // The formula's size stands in the header before the text, while its tokens come after it. The
    // last of the five zero bytes is the option byte of the text, one byte per character.
    auto name = [](uint16_t options, const std::string& text, const TBytes& formula) {
        TBytes b = Word(options) + TBytes{0, static_cast<uint8_t>(text.size())} +
                   Word(static_cast<uint16_t>(formula.size())) + Word(0) + Word(0) +
                   TBytes{0, 0, 0, 0, 0};
        b.insert(b.end(), text.begin(), text.end());
        return b + formula;
    };
    const TBytes total = TBytes{0x3B} + Word(1) + Word(0) + Word(2) + Word(0) + Word(0);
    const TBytes titles = TBytes{0x29} + Word(22) + TBytes{0x3B} + Word(0) + Word(0) + Word(0) +
                          Word(0) + Word(255) + TBytes{0x3B} + Word(0) + Word(0) + Word(0xFFFF) +
                          Word(0) + Word(0) + TBytes{0x10};
    w.Record(0x0018, name(0, "Total", total));
    // The option 0x0020 marks a built-in name, whose text is a one-character code instead of a
    // spelled name. Only link 0 in its tokens points to sheet One.
    w.Record(0x0018, name(0x0020, std::string(1, '\x07'), titles));
    w.EndOfFile();
    for (auto [at, sheet] : {std::pair{first, &one}, std::pair{second, &two}}) {
        // Has to run before the BOF is written, because the sheet's entry must point at the BOF's
        // first byte.
        w.Patch32(at, w.Size());
        w.BOF(0x0809, kFormulasBIFF8, 0x0010);
        // The sheet's records are copied as they are between the BOF and the end record, so
        // callers pass cell records alone.
        w.bytes.insert(w.bytes.end(), sheet->bytes.begin(), sheet->bytes.end());
        w.EndOfFile();
    }
    return w.bytes;
}

// The record keeps both the saved result and the tokens, so the same file serves imports with
// formulas and without. Option 0x0008 marks a cell that belongs to a shared formula and whose
// tokens just name the master cell.
TBytes FormulaRecord(uint16_t row, uint16_t col, double result, uint16_t options,
                     const TBytes& tokens) {
    TBytes b;
    for (uint16_t v : {row, col, uint16_t(15)})
        TBIFFWriter::Add16(b, v);
    TBIFFWriter::AddDouble(b, result);
    TBIFFWriter::Add16(b, options);
    TBIFFWriter::Add32(b, 0);
    TBIFFWriter::Add16(b, static_cast<uint16_t>(tokens.size()));
    return b + tokens;
}

TEST_F(XclFormulasTest, NamesAndLinksToOtherSheetsBecomeTheirReferences) {
    TBIFFWriter one;
    // Name numbers count from 1, so name 1 is Total, and name 9 doesn't exist and gives #REF!.
    // Link numbers count from 0. The second formula sets both relative flags, yet a reference to
    // another sheet comes out absolute: row 1, column 0 through link 1 is 'Two'!R2C1.
    one.Record(0x0006, FormulaRecord(0, 0, 60, 0, TBytes{0x23, 1, 0, 0, 0} + FuncVar(1, 4)))
        .Record(0x0006, FormulaRecord(0, 1, 20, 0, TBytes{0x3A} + Word(1) + Word(1) + Word(kRel)))
        .Record(0x0006, FormulaRecord(0, 2, 0, 0, TBytes{0x3A} + Word(0) + Word(0) + Word(0)))
        .Record(0x0006, FormulaRecord(0, 3, 0, 0, TBytes{0x23, 9, 0, 0, 0}))
        .Record(0x0006, FormulaRecord(0, 4, 0, 0,
                                      TBytes{0x3B} + Word(1) + Word(0) + Word(2) + Word(0) +
                                          Word(0) + FuncVar(1, 7)));
    // A shared formula whose definition follows its first cell, and a second cell of it.
    TBytes shared = Word(4) + Word(5) + TBytes{0, 0} + Word(0);
    // Row offset -1, column offset 0, then 1 and a plus: in each cell that uses it this reads
    // R[-1]C+1, the cell above plus one.
    const TBytes tokens = Ref(0x4C, 0xFFFF, 0 | kRel) + Int(1) + TBytes{0x03};
    shared = shared + Word(static_cast<uint16_t>(tokens.size())) + tokens;
    const TBytes exp = TBytes{0x01} + Word(4) + Word(0);
    TBIFFWriter two;
    // The cell in row 4 comes before the shared record it needs, so its formula can't be made when
    // the cell is read. The log must still end with two entries, one for each of the two cells.
    two.Number(0, 0, 10)
        .Number(1, 0, 20)
        .Number(2, 0, 30)
        .Record(0x0006, FormulaRecord(4, 0, 0, 0x0008, exp))
        .Record(0x04BC, shared)
        .Record(0x0006, FormulaRecord(5, 0, 0, 0x0008, exp));
    ASSERT_TRUE(WriteCompoundFile(Path("linked.xls"), {{u"Workbook", LinkedWorkbook(one, two)}}));
    translator.SetFormulaLog(&log);
    formulasOn = true;
    ASSERT_EQ(Translate(Path("linked.xls")), 0);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"SUM('Two'!R1C1:R3C1)", "'Two'!R2C1", "'One'!R1C1", "#REF!",
                                        "MAX('Two'!R1C1:R3C1)", "R[-1]C+1", "R[-1]C+1"}));
    EXPECT_EQ(translator.GlobalNameCount(), 0u) << "names last one translation";
    // Without the formulas option the cells keep their results and no formula is made.
    log.clear();
    formulasOn = false;
    ASSERT_EQ(Translate(Path("linked.xls")), 0);
    EXPECT_TRUE(log.empty());
    // The 60 is the result saved in One's first record, which the cell takes when formulas are
    // off.
    EXPECT_EQ(Value(Sheet(0), 1, 1), 60);
}

TEST_F(XclFormulasTest, PrintTitlesBecomeTheSheetsTitleRowsAndColumns) {
    ASSERT_TRUE(WriteCompoundFile(Path("titles.xls"),
                                  {{u"Workbook", LinkedWorkbook(TBIFFWriter(), TBIFFWriter())}}));
    ASSERT_EQ(Translate(Path("titles.xls")), 0);
    // One's first row and column are its titles; Two has none.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(Sheet(i), nullptr);
        // What an area spans decides its role: the one over columns 0 to 255 gives the title row,
        // the one over rows 0 to 0xFFFF the title column.
        EXPECT_EQ(Sheet(i)->GetMaxTitleRows(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(Sheet(i)->GetMaxTitleColumns(), i == 0 ? 1 : 0) << i;
    }
}

TEST_F(XclFormulasTest, TheWorkbooksOfOtherProgramsGiveTheirFormulasAndDates) {
    // The order is that in which the import meets the formulas. References within a sheet keep
    // their offsets, as in RC[-2], while those into Data are absolute. A year goes through an IF
    // because Excel counts years below 1900 from 1900.
    const std::vector<std::string> expected = {
        "SUM('Data'!R1C1:R3C1)",
        "'Data'!R1C1*2",
        "IF(RC[-2]>50,\"big\",\"small\")",
        "DATE(IF(2026<1900,1900+2026,2026),12,31)",
        "ROUND(PI(),2)",
        "'Data'!R1C1+1",
        "(RC[-1]+1)*2%",
        "IF(TRUE(),1,2)",
        "'Data'!R2C1+1",
        "SUM(R[-1]C[-1]:R[1]C[-1])",
        "AVERAGE(R[-1]C[-2]:R[1]C[-2])",
        "'Data'!R3C1+1",
        "MAX('Data'!R1C1:R3C1)",
        "CONCATENATE(\"a\",R[-4]C)",
    };
    translator.SetFormulaLog(&log);
    formulasOn = true;
    formatsOn = true;
    // LibreOffice's BIFF8 and Gnumeric's BIFF5 of one workbook (tests/data/xlsio/make_fixtures.sh).
    for (const char* name : {"/names-dates.xls", "/names-dates-biff5.xls"}) {
        SCOPED_TRACE(name);
        // Both files add to the same log; uncleared, the second would be compared with 28 entries
        // instead of 14.
        log.clear();
        ASSERT_EQ(Translate(kFormulaData + name), 0);
        CSpContents* s = Sheet(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(NameOf(s), "Main");
        std::vector<std::string> got = Log();
        // Gnumeric writes IF's constant as a boolean token of its own.
        EXPECT_EQ(got, expected);
        EXPECT_EQ(DateOf(s, 1, 3), 46387 - 1462);
        EXPECT_EQ(Number(s, 1, 2), 60);
        EXPECT_EQ(translator.Counter(kXclFailedFormulas), 0);
    }
}

} // namespace

namespace {

// A BIFF4 worksheet: formats numbered as they come, a name of the sheet, and formulas whose
// references keep their flags in the row word.
TEST_F(XclFormulasTest, ABIFF4WorksheetGivesItsFormulasNamesAndDates) {
    // No index is stored, so a format's number is its place among the records: General is 0, 0.00
    // is 1 and d/m/yy is 2.
    auto format4 = [](const std::string& text) {
        TBytes b = Word(0) + TBytes{static_cast<uint8_t>(text.size())};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    // The second byte is the format's number. The two XF records written below are 0 for General
    // and 1 for d/m/yy, so the cell with XF 1 becomes a date and the one with XF 0 stays the
    // number 4.
    auto xf4 = [](uint8_t format) {
        TBytes b{0, format};
        b = b + Word(0x0001) + TBytes{0, 0, 0, 0, 0, 0, 0, 0};
        return b;
    };
    auto cell4 = [](uint16_t id, uint16_t row, uint16_t col, uint16_t xf, double value,
                    const TBytes& tokens) {
        TBytes b = Word(row) + Word(col) + Word(xf);
        TBIFFWriter::AddDouble(b, value);
        // A BIFF4 formula has its options and the size of its tokens right after the result,
        // without the four reserved bytes that FormulaRecord writes for BIFF8.
        if (id == 0x0406) b = b + Word(0) + Word(static_cast<uint16_t>(tokens.size())) + tokens;
        return b;
    };
    // The name "Two" holds the sheet's A1:A2 (rows 0 and 1, column 0).
    TBytes name = Word(0) + TBytes{0, 3} + Word(7) + TBytes{'T', 'w', 'o'} + TBytes{0x25} +
                  Word(0) + Word(1) + TBytes{0, 0};
    TBIFFWriter w;
    w.BOF(0x0409, 0, 0x0010)
        .Word(0x0022, 0)
        .Record(0x041E, format4("General"))
        .Record(0x041E, format4("0.00"))
        .Record(0x041E, format4("d/m/yy"))
        .Record(0x0443, xf4(0))
        .Record(0x0443, xf4(2))
        .Record(0x0218, name)
        .Record(0x0203, cell4(0x0203, 0, 0, 1, 46387, {}))
        .Record(0x0203, cell4(0x0203, 1, 0, 0, 4, {}))
        .Record(0x0406, cell4(0x0406, 0, 1, 0, 0,
                              TBytes{0x44} + Word(0 | kRel) + TBytes{0} + Int(1) + TBytes{0x03}))
        .Record(0x0406,
                cell4(0x0406, 1, 1, 0, 0, TBytes{0x23} + Word(1) + TBytes(8, 0) + FuncVar(1, 4)))
        .EndOfFile();
    // A BIFF4 worksheet is a bare stream of records, so it is written as a plain file and not put
    // into a compound file.
    WriteBytes(Path("sheet4.xls"), w.bytes);
    translator.SetFormulaLog(&log);
    formulasOn = true;
    ASSERT_EQ(Translate(Path("sheet4.xls")), 0);
    // In the first formula, row 0 and column 0 with both flags, seen from row 1, column 2, give
    // RC[-1]. In the second, name 1 is replaced by the area it holds.
    EXPECT_EQ(Log(), (std::vector<std::string>{"RC[-1]+1", "SUM(R1C1:R2C1)"}));
    CSpContents* s = Sheet(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DateOf(s, 1, 1), 46387 - 1462);
    EXPECT_EQ(Number(s, 1, 2), 4);
}

} // namespace

namespace {

// References into other workbooks go through the document's file list, under the names the
// workbooks would have as documents of this program.
TEST_F(XclFormulasTest, OtherWorkbooksAreEnteredInTheFileList) {
    // The length byte counts the 0x01 marker as well as the text: "Near.xls" has 8 characters, so
    // its record starts with 9, 1.
    auto externSheet = [](const std::string& encoded) {
        TBytes b{static_cast<uint8_t>(encoded.size() + 1), 0x01};
        b.insert(b.end(), encoded.begin(), encoded.end());
        return b;
    };
    auto formula5 = [](uint16_t col, const TBytes& tokens) {
        TBytes b = Word(0) + Word(col) + Word(15);
        TBIFFWriter::AddDouble(b, 0);
        b = b + Word(0) + Word(0) + Word(0) + Word(static_cast<uint16_t>(tokens.size()));
        return b + tokens;
    };
    // ptgRef3d of BIFF5: the link, 8 reserved bytes, the first and last sheet, the reference.
    auto ref3d = [](uint16_t link) {
        // TBytes(8, 0) needs its parentheses: they make eight zero bytes, while braces would make
        // the two bytes 8 and 0. Links count from 1 here, in the order of the link records.
        return TBytes{0x3A} + Word(link) + TBytes(8, 0) + Word(0) + Word(0) + Word(0) + TBytes{0};
    };
    TBIFFWriter sheet;
    // The link records come before the formulas that use their numbers. The literals are split
    // because a hex escape takes in every hex digit after it: "\x01C" would be the single
    // character 0x1C.
    sheet
        .Record(0x0017, externSheet("\x01"
                                    "C\x03"
                                    "data\x03[Book1.XLS]Sheet1"))
        .Record(0x0017, externSheet("\x04\x04"
                                    "Book.XLW"))
        .Record(0x0017, externSheet("Near.xls"))
        .Record(0x0006, formula5(0, ref3d(1)))
        .Record(0x0006, formula5(1, ref3d(2)))
        .Record(0x0006, formula5(2, ref3d(3)));
    // Two folders deep, so that the link that goes up two folders stays inside the test's own
    // directory.
    const std::string folder = Path("a/b");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteCompoundFile(folder + "/links.xls",
                                  {{u"Book", BIFF5Workbook({{"Links", 0}}, {sheet})}}));
    translator.SetFormulaLog(&log);
    formulasOn = true;
    ASSERT_EQ(Translate(folder + "/links.xls"), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"'_kTFileListIndex0001'!'Sheet1'!R1C1",
                                               "'_kTFileListIndex0002'!'Book'!R1C1",
                                               "'_kTFileListIndex0003'!'Near'!R1C1"}));
    // The import's own uses of the entries end with the sheet's substream; the formulas that
    // use them hold their own.
    CMivoDocument* document = Sheet(0)->MivoDocument();
    ASSERT_NE(document, nullptr);
    CFileList* files = document->FileList(false);
    ASSERT_NE(files, nullptr);
    for (int32_t i = 1; i <= 3; ++i) {
        CStr path;
        EXPECT_EQ(files->GetFileNameAndPath(i, &path, 0), nullptr) << i;
    }
}

TEST_F(XclFormulasTest, EncodedDocumentNamesBecomePaths) {
    const std::u16string file = u"/home/user/books/2026/links.xls";
    // 0x01 begins a drive, or a server after @, 0x02 the root, 0x04 goes up one folder, 0x03
    // separates folders, and 0x05 is followed by the length of a volume name. Two steps up from
    // /home/user/books/2026 give /home/user. The endings .xls and .xlw, in either case, are
    // replaced by .vld, while Far.txt keeps its own and becomes Far.txt.vld. The sheet is the text
    // after the bracket or, without one, the file's name.
    const struct {
        std::u16string encoded;
        const char16_t* path;
        const char16_t* sheet;
    } cases[] = {
        {u"\x01"
         u"C\x03"
         u"data\x03[Book1.XLS]Sheet1",
         u"C:\\data\\Book1.vld", u"Sheet1"},
        {u"\x01@server\x03share\x03"
         u"Book.xls",
         u"\\\\server\\share\\Book.vld", u"Book"},
        {u"\x04\x04"
         u"Book.XLW",
         u"/home/user/Book.vld", u"Book"},
        {u"Near.xls", u"/home/user/books/2026/Near.vld", u"Near"},
        {u"sub\x03"
         u"Far.txt",
         u"/home/user/books/2026/sub/Far.txt.vld", u"Far.txt"},
        {u"\x02top\x03"
         u"Root.xls",
         u"/top/Root.vld", u"Root"},
        {u"\x05\x03"
         u"vol"
         u"Deep.xls",
         u"/vol/Deep.vld", u"Deep"},
        // More folders up than the file has stop at its root.
        {u"\x04\x04\x04\x04\x04\x04\x04"
         u"Up.xls",
         u"/Up.vld", u"Up"},
    };
    for (const auto& c : cases) {
        std::u16string sheet;
        // Starts as the opposite of what is expected, so the function has to set it; the check of
        // the workbook's own sheet below starts from false for the same reason.
        bool own = true;
        const std::u16string path =
            CXCLTranslator::ExternalDocumentPath(file, c.encoded, &sheet, &own);
        EXPECT_EQ(path, c.path) << std::string(path.begin(), path.end());
        EXPECT_EQ(sheet, c.sheet) << std::string(path.begin(), path.end());
        EXPECT_FALSE(own);
    }
    std::u16string sheet;
    bool own = false;
    // The leading 0x09 marks a sheet of the same workbook: the result is then the sheet's name,
    // with no folder and no .vld.
    EXPECT_EQ(CXCLTranslator::ExternalDocumentPath(file, u"\x09Second", &sheet, &own), u"Second");
    EXPECT_TRUE(own);
}

} // namespace

namespace {

TEST(XclR1C1Test, ReferencesParseAndAreasWriteAgain) {
    // A part without a number is relative with offset 0, so RC is the cell itself, and a missing
    // part leaves its flag unset, as the column does in R4. Letters may be small, but the row has
    // to come first, brackets must hold a number, and seven digits are too many.
    const struct {
        const char16_t* text;
        bool parses;
        int32_t row, col;
        uint16_t flags;
    } cases[] = {
        {u"R1C1", true, 1, 1, kRefFirstRow | kRefFirstCol},
        {u"R[-2]C[3]", true, -2, 3,
         kRefFirstRow | kRefFirstCol | kRefFirstRowRelative | kRefFirstColRelative},
        {u"RC", true, 0, 0,
         kRefFirstRow | kRefFirstCol | kRefFirstRowRelative | kRefFirstColRelative},
        {u"R4", true, 4, 0, kRefFirstRow},
        {u"C7", true, 0, 7, kRefFirstCol},
        {u"r2c3", true, 2, 3, kRefFirstRow | kRefFirstCol},
        {u"R[--1]C", false, 0, 0, 0},
        {u"R[1]2C", false, 0, 0, 0},
        {u"R[1C", false, 0, 0, 0},
        {u"R[]C", false, 0, 0, 0},
        {u"C1R1", false, 0, 0, 0},
        {u"R1234567", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
        {u"Total", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::u16string text = c.text;
        TR1C1Ref ref;
        ASSERT_EQ(ParseR1C1Ref(text, 0, text.size(), &ref), c.parses)
            << std::string(text.begin(), text.end());
        // Cases that don't parse have zeros as fillers, so the fields are compared just for those
        // that do.
        if (!c.parses) continue;
        EXPECT_EQ(ref.row, c.row);
        EXPECT_EQ(ref.col, c.col);
        EXPECT_EQ(ref.flags, c.flags);
    }
    // An area is made absolute against the cell and written back with its offsets; a part
    // without rows covers all of them.
    TR1C1Range r;
    // The cell is given column first: column 4, row 5. Ends are one past the last row or column,
    // so R[-1] starts at row 4, R3 ends at 4, and C[1], column 5, ends at 6. The bounds aren't
    // sorted, even though row 3 lies above row 4.
    ASSERT_TRUE(ParseR1C1Range(u"R[-1]C2:R3C[1]", 4, 5, &r));
    EXPECT_EQ(r.rowStart, 4);
    EXPECT_EQ(r.colStart, 2);
    EXPECT_EQ(r.rowEnd, 4);
    EXPECT_EQ(r.colEnd, 6);
    // Each corner remembers which of its parts were relative, and the end is taken back by one
    // before writing: row end 4 gives R3, and column end 6 gives column 5, C[1] from column 4.
    EXPECT_EQ(WriteR1C1Range(r, 4, 5), u"R[-1]C2:R3C[1]");
    ASSERT_TRUE(ParseR1C1Range(u"C2:C3", 1, 1, &r));
    EXPECT_EQ(r.rowStart, 1);
    // All 16000 rows, with the end one past the last. When the range is written again, the row
    // part is left out as it was in the text.
    EXPECT_EQ(r.rowEnd, 16001);
    EXPECT_EQ(WriteR1C1Range(r, 1, 1), u"C2:C3");
    // One reference alone is not a range here, even though ParseR1C1Ref accepts it; text without a
    // colon or with an empty side is refused.
    EXPECT_FALSE(ParseR1C1Range(u"R1C1", 1, 1, &r));
    EXPECT_FALSE(ParseR1C1Range(u":R1C1", 1, 1, &r));
    EXPECT_FALSE(ParseR1C1Range(u"R1C1:R", 1, 1, &r));
}

} // namespace
