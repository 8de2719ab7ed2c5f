// The Excel 4 export: the one worksheet substream of a plain file in the order of the format,
// its INDEX with the positions of the XF and ROW records, one ROW per row of the range, 8-bit
// texts, and the round trip of a table of cells through the Excel import.
#include "extensions/tests/exports/sheet_export_fixture.h"

#include "extensions/xlsio/biff_records.h"
#include "extensions/xlsio/xcl_export.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Xls4ExportTest = SheetExportTest;

TEST_F(Xls4ExportTest, AWorksheetFileHoldsItsRecordsInTheOrderOfTheFormat) {
    CSpContents* source = SheetFromSylk("C;Y5;X1;K42\r\nC;X2;K\"\xC3\xA9t\xC3\xA9\"\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    CXCLExport writer;
    const std::string path = Path("sheet.xls");
    // Rows 1 to 20 of columns 1 and 2: 20 ROW records although only row 5 has cells.
    ASSERT_EQ(Export(writer, RangeToken(source, T3DRange::Of(1, 1, 1, 3, 21, 2)), path), 0);
    const std::string file = ReadFile(path);
    const std::vector<TBiffRecord> records = BiffRecords(file);
    using namespace biff;
    ASSERT_GE(records.size(), 10u);
    const std::vector<uint16_t> head = {
        kRecBOF4,   kRecIndex,  kRecCodePage, kRecDateMode, kRecDefaultRowHeight,
        kRecWSBool, kRecPalette};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(records[i].id, head[i]) << i;
    EXPECT_EQ(U16At(records[0].data, 2), 0x0010);
    EXPECT_EQ(U16At(records[2].data, 0), 1252);
    EXPECT_EQ(records[6].data.size(), 66u);
    const TBiffRecord& index = records[1];
    ASSERT_EQ(index.data.size(), 92u);
    EXPECT_EQ(U16At(index.data, 6), 20);
    // The XF position is that of the first XF record.
    size_t firstXF = 0;
    for (const TBiffRecord& r : records)
        if (r.id == kRecXF4 && !firstXF) firstXF = r.position;
    EXPECT_EQ(U32At(index.data, 8), firstXF);
    std::vector<size_t> rows;
    for (const TBiffRecord& r : records)
        if (r.id == kRecRow) rows.push_back(r.position);
    ASSERT_EQ(rows.size(), 20u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(U32At(index.data, 12 + 4 * i), rows[i]);
    EXPECT_EQ(CountRecords(records, kRecFont4), 5u);
    EXPECT_EQ(CountRecords(records, kRecFormat), 2u);
    EXPECT_EQ(CountRecords(records, kRecBuiltinFmtCount), 1u);
    EXPECT_GE(CountRecords(records, kRecXF4), 17u);
    EXPECT_EQ(CountRecords(records, kRecCalcMode), 0u);
    EXPECT_EQ(CountRecords(records, kRecSST), 0u);
    // The text is 8-bit: "été" in Windows Latin 1.
    for (const TBiffRecord& r : records) {
        if (r.id != kRecLabel) continue;
        EXPECT_EQ(r.data.substr(6), std::string("\x03\x00\xE9t\xE9", 5));
    }
    const size_t n = records.size();
    EXPECT_EQ(records[n - 3].id, kRecWindow1);
    EXPECT_EQ(records[n - 2].id, kRecWindow2);
    EXPECT_EQ(records[n - 1].id, kRecEOF);

    CSpContents* back = ReadPlainXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 5), 42);
    EXPECT_EQ(Text(back, 2, 5), "\xC3\xA9t\xC3\xA9");
}

TEST_F(Xls4ExportTest, SixHundredRowsLeaveTheIndexOut) {
    CSpContents* source = SheetFromSylk("C;Y600;X1;K1\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    CXCLExport writer;
    const std::string path = Path("long.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::vector<TBiffRecord> records = BiffRecords(ReadFile(path));
    EXPECT_EQ(CountRecords(records, biff::kRecIndex), 0u);
    EXPECT_EQ(CountRecords(records, biff::kRecRow), 600u);
    CSpContents* back = ReadPlainXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 600), 1);
}

TEST_F(Xls4ExportTest, FormulasAreWrittenInTheBiff4Layout) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nC;Y2;X1;K0;ER1C1+2\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    CXCLExport writer;
    const std::string path = Path("formula.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::vector<TBiffRecord> records = BiffRecords(ReadFile(path));
    const TBiffRecord* formula = nullptr;
    for (const TBiffRecord& r : records)
        if (r.id == biff::kRecFormula) formula = &r;
    ASSERT_NE(formula, nullptr);
    // Row, column, XF, the result 3.0, flags, the token length and the tokens: $A$1 (row word
    // without relative bits, 8-bit column), the integer 2, add.
    const std::string tokens("\x44\x00\x00\x00\x1E\x02\x00\x03", 8);
    ASSERT_EQ(formula->data.size(), 18u + tokens.size());
    EXPECT_EQ(U16At(formula->data, 0), 1);
    double result = 0;
    std::memcpy(&result, formula->data.data() + 6, sizeof result);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(U16At(formula->data, 16), tokens.size());
    EXPECT_EQ(formula->data.substr(18), tokens);
    CSpContents* back = ReadPlainXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 2), 3);
}

} // namespace
