// The SYLK export: the records written for a table of cells, texts through the escapes, dates in
// the 1900 date system, formulas as E records, the range a token names, and the round trip of
// the written file through the SYLK import.
#include "extensions/tests/exports/sheet_export_fixture.h"

#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/sylkio/sylk_export.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using SylkExportTest = SheetExportTest;

// The file's lines without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// A table of cells of every kind the SYLK import makes: numbers, a text with a semicolon, a text
// with letters beyond ASCII (the source file is UTF-8), a boolean (a number), errors, a formula
// with its value, an empty cell between two values.
constexpr const char* kTable = "ID;PTEST\r\n"
                               "C;Y1;X1;K1\r\n"
                               "C;X2;K\"a;;b\"\r\n"
                               "C;X3;K\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xC3\xBC\"\r\n"
                               "C;X4;KTRUE\r\n"
                               "C;X5;K#DIV/0!\r\n"
                               "C;X6;K#N/A\r\n"
                               "C;Y2;X1;K3;ER1C1+2\r\n"
                               "C;X2;K-1.5E3\r\n"
                               "C;X4;K0.125\r\n"
                               "C;Y3;X3;K\"last\"\r\n"
                               "E\r\n";

TEST_F(SylkExportTest, ATableOfCellsIsWrittenAsCRecordsAndReadsBackTheSame) {
    CSpContents* source = SheetFromSylk(kTable);
    ASSERT_NE(source, nullptr);
    CSYLKExport writer;
    const std::string path = Path("out.slk");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::string bytes = ReadFile(path);
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ID;PVorlano;N;E");
    EXPECT_EQ(lines.back(), "E");
    // Every line ends with CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "E\r\n");
    EXPECT_TRUE(Has(lines, "C;Y1;X1;K1"));
    EXPECT_TRUE(Has(lines, "C;X2;K\"a;;b\""));
    EXPECT_TRUE(Has(lines, "C;X5;K#DIV/0!"));
    EXPECT_TRUE(Has(lines, "C;X6;K#N/A"));
    EXPECT_TRUE(Has(lines, "C;Y2;X1;K3"));
    EXPECT_TRUE(Has(lines, "C;E" + FormulaOf(source, 1, 2)));
    EXPECT_TRUE(Has(lines, "C;X2;K-1500"));
    // The bounds: the last used row and column.
    EXPECT_TRUE(Has(lines, "B;D0 0 2 5;Y3;X6"));
    EXPECT_TRUE(Has(lines, "P;PGENERAL"));
    // Letters beyond ASCII are escapes: no byte of the file is above 0x7F.
    for (unsigned char c : bytes)
        EXPECT_LT(c, 0x80);

    CSpContents* back = ReadSylk(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 1), 1);
    EXPECT_EQ(Text(back, 2, 1), "a;b");
    EXPECT_EQ(Text(back, 3, 1), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xC3\xBC");
    EXPECT_EQ(Number(back, 4, 1), 1);
    EXPECT_EQ(static_cast<uint32_t>(Error(back, 5, 1)), 0x800B8828u);
    EXPECT_EQ(static_cast<uint32_t>(Error(back, 6, 1)), 0x800B8878u);
    EXPECT_EQ(Number(back, 1, 2), 3);
    EXPECT_EQ(FormulaOf(back, 1, 2), FormulaOf(source, 1, 2));
    EXPECT_FALSE(FormulaOf(back, 1, 2).empty());
    EXPECT_EQ(Number(back, 2, 2), -1500);
    EXPECT_TRUE(Cell(back, 3, 2).IsEmpty());
    EXPECT_EQ(Number(back, 4, 2), 0.125);
    EXPECT_EQ(Text(back, 3, 3), "last");
}

TEST_F(SylkExportTest, AFormulaFollowsItsValueOrNamesItsCellItself) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nC;Y3;X2;ER1C1+1\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    const std::string text = FormulaOf(source, 2, 3);
    ASSERT_FALSE(text.empty());
    CSYLKExport writer;
    ASSERT_EQ(Export(writer, TToken(source, nullptr), Path("f.slk")), 0);
    const std::vector<std::string> lines = Lines(ReadFile(Path("f.slk")));
    if (Cell(source, 2, 3).IsEmpty()) {
        EXPECT_TRUE(Has(lines, "C;E" + text + ";Y3;X2"));
    } else {
        // The value record carried the position; the formula record follows it.
        size_t at = 0;
        while (at < lines.size() && lines[at].rfind("C;Y3;X2;K", 0) != 0)
            ++at;
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(lines[at + 1], "C;E" + text);
    }
}

TEST_F(SylkExportTest, ADateIsWrittenInThe1900DateSystemWithTheDatePicture) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    const double day0 = 0;
    TValue date(kTypeDateTime, &day0, 8, false);
    ASSERT_GT(source->SetCellValue(T3DCoords(1, 2, 1), &date), 0);
    CSYLKExport writer;
    ASSERT_EQ(Export(writer, TToken(source, nullptr), Path("d.slk")), 0);
    const std::vector<std::string> lines = Lines(ReadFile(Path("d.slk")));
    EXPECT_TRUE(Has(lines, "C;Y2;X1;K1462"));
    EXPECT_TRUE(Has(lines, "P;PDD/MM/YYYY"));
    EXPECT_TRUE(Has(lines, "F;P1;Y2;X1"));
    EXPECT_TRUE(Has(lines, "O;V0;L"));
}

TEST_F(SylkExportTest, ARangeExportsOnlyItsCellsAndBadSourcesAreRefused) {
    CSpContents* source = SheetFromSylk(kTable);
    ASSERT_NE(source, nullptr);
    CSYLKExport writer;
    ASSERT_EQ(Export(writer, RangeToken(source, T3DRange::Of(2, 2, 1, 3, 4, 2)), Path("r.slk")), 0);
    const std::vector<std::string> lines = Lines(ReadFile(Path("r.slk")));
    EXPECT_TRUE(Has(lines, "C;Y2;X2;K-1500"));
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("K1\""), std::string::npos);
    EXPECT_FALSE(Has(lines, "C;Y1;X1;K1"));
    // A range reaching beyond the used area is written as it is.
    EXPECT_TRUE(Has(lines, "B;D0 0 2 1;Y3;X2"));

    // A part that names no cells, and a list of two sources.
    TValue other(kTypeInt32, uintptr_t(5));
    EXPECT_EQ(Export(writer, TToken(source, &other), Path("bad.slk")), kStatusSylkExportBadPart);
    TToken whole(source, nullptr);
    TValueList two;
    two.AddElement(&whole, true);
    two.AddElement(&whole, true);
    EXPECT_EQ(Export(writer, two, Path("bad2.slk")), kStatusSpExportNotSingle);
}

} // namespace
