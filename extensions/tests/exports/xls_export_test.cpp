// The Excel 97 export: the compound file and its stream "Workbook", the records of the workbook
// globals and of the sheet in the order and with the lengths of the format, the shared strings
// with their CONTINUE records, the row blocks with DBCELL and INDEX, formula tokens, and the
// round trip of a table of cells through the Excel import.
#include "extensions/tests/exports/sheet_export_fixture.h"

#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/xlsio/biff_records.h"
#include "extensions/xlsio/formula_token_buffer.h"
#include "extensions/xlsio/xcl97_export.h"
#include "extensions/xlsio/xcl_export.h"
#include "extensions/xlsio/xcl_export_common.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using XlsExportTest = SheetExportTest;

// The stream "Workbook" of the compound file.
std::string WorkbookStream(const std::string& path) {
    TempRef<COleMgr> manager(new COleMgr);
    TFileSpec spec;
    spec.Set(path.c_str());
    TempRef<COleStorage> storage(manager->OpenOleStorage(spec));
    if (!storage) return {};
    TempRef<CStr> name(new CStr(u"Workbook"));
    TempRef<COleStream> stream(storage->OpenOleStream(*name.Get(), false));
    if (!stream) return {};
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    stream->SetPos(0);
    stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// A copy of the compound file whose stream "Workbook" holds the given bytes.
void WriteWorkbook(const std::string& path, const std::string& bytes) {
    TempRef<COleMgr> manager(new COleMgr);
    TFileSpec spec;
    spec.Set(path.c_str());
    TempRef<COleStorage> storage(manager->CreateOleStorage(spec));
    ASSERT_TRUE(storage);
    TempRef<CStr> name(new CStr(u"Workbook"));
    TempRef<COleStream> stream(storage->OpenOleStream(*name.Get(), true));
    ASSERT_TRUE(stream);
    stream->SetPos(0);
    stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
    stream->Close();
}

// The tokens that the buffer compiles from the formula of the sheet's cell.
std::vector<uint8_t> CompiledTokens(TFormulaTokenBuffer& tokens, CSpContents* sheet, int16_t column,
                                    int16_t row) {
    TExtendedDataParams record;
    sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(column, row, 1)), &record);
    const auto formula = static_cast<int32_t>(record.formula);
    FreeExtendedData(&record);
    const int32_t n = tokens.CompileFormula(sheet, formula);
    return std::vector<uint8_t>(tokens.Tokens().begin(), tokens.Tokens().begin() + n);
}

// The parts one after the other.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint16_t> Ids(const std::vector<TBiffRecord>& records, size_t from, size_t to) {
    std::vector<uint16_t> ids;
    for (size_t i = from; i < to && i < records.size(); ++i)
        ids.push_back(records[i].id);
    return ids;
}

constexpr const char* kXlsTable = "C;Y1;X1;K1\r\n"
                                  "C;X2;K\"a;;b\"\r\n"
                                  "C;X3;K\"\xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2\"\r\n"
                                  "C;X4;KTRUE\r\n"
                                  "C;X5;K#DIV/0!\r\n"
                                  "C;X6;K#N/A\r\n"
                                  "C;Y2;X1;K3;ER1C1+2\r\n"
                                  "C;X2;K-1.5E3\r\n"
                                  "C;X4;K0.125\r\n"
                                  "C;X5;K0;E(R1C1+R2C2)*2\r\n"
                                  "C;Y3;X3;K\"last\"\r\n"
                                  "E\r\n";

TEST_F(XlsExportTest, AWorkbookHoldsTheGlobalsAndOneSheetInTheOrderOfTheFormat) {
    CSpContents* source = SheetFromSylk(kXlsTable);
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("book.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::string stream = WorkbookStream(path);
    ASSERT_FALSE(stream.empty());
    const std::vector<TBiffRecord> records = BiffRecords(stream);
    using namespace biff;
    const std::vector<uint16_t> globals = {
        kRecBOF,      kRecCodePage,  kRecDSF,          kRecTabId,    kRecWindowProtect, kRecProtect,
        kRecPassword, kRecProt4Rev,  kRecProt4RevPass, kRecWindow1,  kRecBackup,        kRecHideObj,
        kRecDateMode, kRecPrecision, kRecRefreshAll,   kRecBookBool, kRecPalette};
    EXPECT_EQ(Ids(records, 0, globals.size()), globals);
    EXPECT_EQ(records[0].data.size(), 16u);
    EXPECT_EQ(U16At(records[0].data, 0), 0x0600);
    EXPECT_EQ(U16At(records[0].data, 2), 0x0005);
    EXPECT_EQ(U16At(records[1].data, 0), 1200);
    // The palette: black, then white 55 times.
    const TBiffRecord& palette = records[globals.size() - 1];
    ASSERT_EQ(palette.data.size(), 226u);
    EXPECT_EQ(U16At(palette.data, 0), 56);
    EXPECT_EQ(U32At(palette.data, 2), 0u);
    for (int i = 1; i < 56; ++i)
        EXPECT_EQ(U32At(palette.data, 2 + 4 * i), 0x00FFFFFFu);
    // Five fonts, the date format, sixteen style XFs and the cell XFs, STYLE.
    size_t at = globals.size();
    EXPECT_EQ(Ids(records, at, at + 5), std::vector<uint16_t>(5, kRecFont));
    at += 5;
    EXPECT_EQ(records[at].id, kRecFormat);
    EXPECT_EQ(U16At(records[at].data, 0), 14);
    ++at;
    for (int i = 0; i < 16; ++i, ++at) {
        ASSERT_EQ(records[at].id, kRecXF);
        ASSERT_EQ(records[at].data.size(), 20u);
        EXPECT_EQ(U16At(records[at].data, 4), 0xFFF4);
    }
    ASSERT_EQ(records[at].id, kRecXF);
    EXPECT_EQ(U16At(records[at].data, 4), 0); // a cell XF
    while (records[at].id == kRecXF)
        ++at;
    EXPECT_EQ(Ids(records, at, at + 3),
              (std::vector<uint16_t>{kRecStyle, kRecUseSelfs, kRecBoundSheet}));
    const TBiffRecord& bound = records[at + 2];
    // No text reaches 256 characters: no SST, and the globals end.
    EXPECT_EQ(records[at + 3].id, kRecEOF);
    EXPECT_EQ(FindRecord(records, kRecSST), nullptr);
    // BOUNDSHEET names the sheet and points to its BOF.
    const uint32_t sheetBOF = U32At(bound.data, 0);
    EXPECT_EQ(bound.data.substr(6), std::string("\x06\x00Sheet1", 8));
    EXPECT_EQ(records[at + 4].position, sheetBOF);
    EXPECT_EQ(records[at + 4].id, kRecBOF);
    EXPECT_EQ(U16At(records[at + 4].data, 2), 0x0010);
    // The sheet: INDEX right after BOF, then its settings, one COLINFO for equal widths.
    EXPECT_EQ(records[at + 5].id, kRecIndex);
    EXPECT_EQ(records[at + 5].data.size(), 20u); // one block
    EXPECT_EQ(Ids(records, at + 6, at + 10),
              (std::vector<uint16_t>{kRecCalcMode, kRecRefMode, kRecDefaultRowHeight, kRecWSBool}));
    EXPECT_EQ(FindRecord(records, kRecCalcCount), nullptr);
    const TBiffRecord* setup = FindRecord(records, kRecSetup);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->data.size(), 34u);
    EXPECT_EQ(CountRecords(records, kRecColInfo), 1u);
    const TBiffRecord* colinfo = FindRecord(records, kRecColInfo);
    EXPECT_EQ(colinfo->data.size(), 11u);
    EXPECT_EQ(U16At(colinfo->data, 0), 0);
    EXPECT_EQ(U16At(colinfo->data, 2), 5);
    // The INDEX points to the one DBCELL; three ROW records come first.
    const TBiffRecord* dbcell = FindRecord(records, kRecDBCell);
    ASSERT_NE(dbcell, nullptr);
    EXPECT_EQ(U32At(records[at + 5].data, 16), dbcell->position);
    EXPECT_EQ(CountRecords(records, kRecRow), 3u);
    const TBiffRecord* firstRow = FindRecord(records, kRecRow);
    EXPECT_EQ(U32At(dbcell->data, 0), dbcell->position - firstRow->position);
    EXPECT_EQ(U16At(dbcell->data, 4), 2 * 20);
    // Cells: errors as BOOLERR with XF 0, texts as LABEL, formulas as FORMULA.
    const TBiffRecord* boolerr = FindRecord(records, kRecBoolErr);
    ASSERT_NE(boolerr, nullptr);
    EXPECT_EQ(U16At(boolerr->data, 4), 0);
    EXPECT_EQ(static_cast<uint8_t>(boolerr->data[6]), 0x07);
    EXPECT_EQ(static_cast<uint8_t>(boolerr->data[7]), 1);
    EXPECT_EQ(CountRecords(records, kRecBoolErr), 2u);
    EXPECT_EQ(CountRecords(records, kRecLabel), 3u);
    EXPECT_EQ(CountRecords(records, kRecFormula), 2u);
    const std::vector<uint16_t> tail = Ids(records, records.size() - 2, records.size());
    EXPECT_EQ(tail, (std::vector<uint16_t>{kRecWindow2, kRecEOF}));
    EXPECT_EQ(records[records.size() - 2].data.size(), 18u);
    EXPECT_EQ(writer.UnwrittenFormulas(), 0);
}

TEST_F(XlsExportTest, ATableOfCellsReadsBackThroughTheImport) {
    CSpContents* source = SheetFromSylk(kXlsTable);
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("round.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    CSpContents* back = ReadXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 1), 1);
    EXPECT_EQ(Text(back, 2, 1), "a;b");
    EXPECT_EQ(Text(back, 3, 1), "\xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2");
    EXPECT_EQ(Number(back, 4, 1), 1);
    EXPECT_EQ(static_cast<uint32_t>(Error(back, 5, 1)), 0x800B8828u);
    EXPECT_EQ(static_cast<uint32_t>(Error(back, 6, 1)), 0x800B8878u);
    EXPECT_EQ(Number(back, 1, 2), 3);
    EXPECT_EQ(Number(back, 2, 2), -1500);
    EXPECT_TRUE(Cell(back, 3, 2).IsEmpty());
    EXPECT_EQ(Number(back, 4, 2), 0.125);
    EXPECT_EQ(Text(back, 3, 3), "last");
    // A formula cell brings its value along (its FORMULA tokens are checked above).
    EXPECT_EQ(Number(back, 5, 2), Number(source, 5, 2));
    // Column widths stay, to the 1/256 of a character that COLINFO keeps.
    EXPECT_NEAR(back->GetWidth(2, false), source->GetWidth(2, false), (7 << 16) / 256);
}

// A cell's character style becomes a FONT record of its own with the style's size and face,
// and the font comes back through the import.
TEST_F(XlsExportTest, CharacterStylesBecomeFontsOfTheirOwn) {
    CSpContents* source = SheetFromSylk("ID;PWXL;N;E\r\nP;FArial;M200\r\nP;FArial;M240;SBI\r\n"
                                        "P;FArial;M280;SU\r\n"
                                        "F;SM1;Y1;X1\r\nC;K\"bold\"\r\n"
                                        "F;SM2;X2\r\nC;K\"under\"\r\nE\r\n",
                                        false, true);
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("fonts.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    std::vector<std::vector<uint8_t>> fonts;
    for (const TBiffRecord& r : BiffRecords(WorkbookStream(path)))
        if (r.id == biff::kRecFont) fonts.emplace_back(r.data.begin(), r.data.end());
    ASSERT_EQ(fonts.size(), 7u);
    const auto word = [](const std::vector<uint8_t>& b, size_t at) {
        return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    };
    // Height, option bits, weight and underline byte.
    EXPECT_EQ(word(fonts[5], 0), 240);
    EXPECT_EQ(word(fonts[5], 2), 0x02);
    EXPECT_EQ(word(fonts[5], 6), 700);
    EXPECT_EQ(fonts[5][10], 0);
    EXPECT_EQ(word(fonts[6], 0), 280);
    EXPECT_EQ(word(fonts[6], 6), 400);
    EXPECT_EQ(word(fonts[0], 0), 200);
    CSpContents* back = ReadXls(path, false, true);
    ASSERT_NE(back, nullptr);
    CTextStyles* styles = back->MivoDocument()->TextStyles();
    auto* bold = dynamic_cast<CCharStyle*>(
        styles->StyleAt(back->CellStyleOf(T3DCoords(1, 1, 1)).charStyle, kCCharStyleClassTag));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(const_cast<RStyle&>(bold->GetStyleInfo(0)->style).GetSize(), 12 << 16);
    EXPECT_TRUE(bold->GetStyleInfo(0)->styleBits & kStyleBold);
    EXPECT_TRUE(bold->GetStyleInfo(0)->styleBits & kStyleItalic);
}

// The text of several formats in one cell goes to the shared strings with its runs, each run's
// style with a FONT record, and comes back as the same rich text.
TEST_F(XlsExportTest, RichTextsKeepTheirRunsThroughTheSharedStrings) {
    CSpContents* source =
        ReadXls(TestSourcePath("tests/data/xlsio/rich-text-biff8.xls"), false, true);
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("rich.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    bool richString = false;
    for (const TBiffRecord& r : BiffRecords(WorkbookStream(path)))
        // The SST's first string: its option byte follows the counts and its length.
        if (r.id == biff::kRecSST && r.data.size() > 10) richString = (r.data[10] & 0x08) != 0;
    EXPECT_TRUE(richString);
    const auto runsOf = [](CSpContents* sheet, int16_t col, int16_t row) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(col, row, 1)), &record);
        std::vector<std::pair<std::u16string, bool>> out;
        for (const IRichTextServer::TRun& run : SpExportTextRuns(sheet, record)) {
            auto* style = dynamic_cast<CCharStyle*>(
                sheet->MivoDocument()->TextStyles()->StyleAt(run.style, kCCharStyleClassTag));
            std::u16string text = run.text;
            while (!text.empty() && text.back() >= 0xE000)
                text.pop_back();
            if (!text.empty())
                out.emplace_back(text, style && (style->GetStyleInfo(0)->styleBits & kStyleBold));
        }
        FreeExtendedData(&record);
        return out;
    };
    const auto before = runsOf(source, 1, 1);
    ASSERT_EQ(before.size(), 4u);
    CSpContents* back = ReadXls(path, false, true);
    ASSERT_NE(back, nullptr);
    // The FONT records carry no colours yet: the red run comes back in the plain font.
    const auto after = runsOf(back, 1, 1);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2].first, u" and red");
    EXPECT_EQ(runsOf(back, 2, 1).size(), 2u);
    EXPECT_EQ(Text(back, 2, 3), "Plain text");
    // An Excel 4 worksheet keeps a rich text's characters.
    CXCLExport biff4;
    const std::string path4 = Path("rich4.xls");
    ASSERT_EQ(Export(biff4, TToken(source, nullptr), path4), 0);
    CSpContents* plain = ReadPlainXls(path4);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Text(plain, 1, 1), "plain bold and red");
    EXPECT_EQ(Text(plain, 2, 1), "Big blue small");
}

TEST_F(XlsExportTest, FormulaTokensFollowThePrecedenceOfTheirOperands) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nC;X2;K2\r\nC;X3;K3\r\n"
                                        "C;Y2;X1;K0;ER1C1+R1C2*2\r\n"
                                        "C;X2;K0;E(R1C1+R1C2)*2\r\n"
                                        "C;X3;K0;ER1C1-(R1C2-R1C3)\r\n"
                                        "C;X4;K0;E-R1C1\r\n"
                                        "C;X5;K0;E\"ab\"&R1C1\r\n"
                                        "E\r\n");
    ASSERT_NE(source, nullptr);
    const TXclFunctionTable table;
    TFormulaTokenBuffer tokens(&table, TBiffTokens::kBiff8);
    auto compile = [&](int16_t column) { return CompiledTokens(tokens, source, column, 2); };
    // SYLK's R1C1 names absolute cells: $A$1 in a value position is 0x44, row 0, column word 0
    // (neither relative bit).
    const std::vector<uint8_t> a1 = {0x44, 0, 0, 0, 0};
    const std::vector<uint8_t> b1 = {0x44, 0, 0, 1, 0};
    const std::vector<uint8_t> c1 = {0x44, 0, 0, 2, 0};
    const std::vector<uint8_t> two = {0x1E, 2, 0};
    EXPECT_EQ(compile(1), Cat({a1, b1, two, {0x05, 0x03}}));
    EXPECT_EQ(compile(2), Cat({a1, b1, {0x03, 0x15}, two, {0x05}}));
    EXPECT_EQ(compile(3), Cat({a1, b1, c1, {0x04, 0x04}}));
    EXPECT_EQ(compile(4), Cat({a1, {0x13}}));
    EXPECT_EQ(compile(5), Cat({{0x17, 2, 0, 'a', 'b'}, a1, {0x08}}));
}

TEST_F(XlsExportTest, FunctionsByTheTableAndIfWithItsJumps) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nC;X2;K2\r\n"
                                        "C;Y2;X1;K0;EIF(R1C1>0,1,2)\r\n"
                                        "C;X2;K0;ESUM(R1C1:R1C2)\r\n"
                                        "C;X3;K0;ESQUARE(R1C1)\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    ASSERT_FALSE(FormulaOf(source, 1, 2).empty());
    // The first entries of Excel's functions: entry n is function n - 1.
    const TXclFunctionTable table = {
        {-1, "COUNT"}, {-1, "IF"}, {1, "ISNA"}, {1, "ISERROR"}, {-1, "SUM"}};
    TFormulaTokenBuffer tokens(&table, TBiffTokens::kBiff8);
    auto compile = [&](int16_t column) { return CompiledTokens(tokens, source, column, 2); };
    const std::vector<uint8_t> ifTokens = {0x44, 0,    0,  0,    0,
                                           0x1E, 0,    0,  0x0D, // the condition R1C1>0
                                           0x19, 0x02, 7,  0,    // IF: to the second value
                                           0x1E, 1,    0,        // 1
                                           0x19, 0x08, 10, 0,  // skip the second value and the call
                                           0x1E, 2,    0,      // 2
                                           0x19, 0x08, 3,  0,  // skip to the call's end
                                           0x42, 3,    1,  0}; // IF with 3 arguments
    EXPECT_EQ(compile(1), ifTokens);
    // SUM takes its range as a reference.
    EXPECT_EQ(compile(2), (std::vector<uint8_t>{0x25, 0, 0, 0, 0, 0, 0, 1, 0, 0x42, 1, 4, 0}));
    // A function without an Excel counterpart cannot be written.
    EXPECT_TRUE(compile(3).empty());

    // The workbook holds that cell as its value, and the count says so.
    CSpContents* alone = SheetFromSylk("C;Y1;X1;K3\r\nC;Y2;X1;K0;ESQUARE(R1C1)\r\nE\r\n");
    ASSERT_NE(alone, nullptr);
    CXCL97Export writer;
    const std::string path = Path("square.xls");
    ASSERT_EQ(Export(writer, TToken(alone, nullptr), path), 0);
    EXPECT_EQ(writer.UnwrittenFormulas(), 1);
    const std::vector<TBiffRecord> records = BiffRecords(WorkbookStream(path));
    EXPECT_EQ(CountRecords(records, biff::kRecFormula), 0u);
    CSpContents* back = ReadXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(alone, 1, 2), 9);
    EXPECT_EQ(Number(back, 1, 2), 9);
}

TEST_F(XlsExportTest, TheSheetsOwnFunctionsGoToExcelAndComeBackCalculated) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K1\r\nC;X2;K10\r\n"
                                        "C;Y2;X1;K2\r\nC;X2;K20\r\n"
                                        "C;Y3;X1;K3\r\nC;X2;K30\r\n"
                                        "C;Y5;X1;K0;ELOOKUP(2,R1C1:R3C1,R1C2:R3C2)\r\n"
                                        "C;X2;K0;ELOOKUP(2.5,R1C1:R3C2)\r\n"
                                        "C;X3;K0;EINDEX(R1C1:R3C2,3,2)\r\n"
                                        "C;X4;K0;EINDEX(R1C2:R3C2,2)\r\n"
                                        "C;X5;K0;EROW(R3C2)\r\n"
                                        "C;X6;K0;ECOLUMN(R3C2)\r\n"
                                        "C;X7;K0;EROW()\r\n"
                                        "E\r\n");
    ASSERT_NE(source, nullptr);
    using TBytes = std::vector<uint8_t>;
    // Absolute areas and cells of SYLK's R1C1. An area that the sheet's function takes as a
    // reference goes as an array-class area (0x65); ROW and COLUMN make their cell a reference
    // (0x24).
    auto area = [](uint8_t token, uint8_t r1, uint8_t r2, uint8_t c1, uint8_t c2) {
        return TBytes{token, r1, 0, r2, 0, c1, 0, c2, 0};
    };
    TBytes num25 = {0x1F};
    {
        const double d = 2.5;
        uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        num25.insert(num25.end(), raw, raw + 8);
    }
    const struct {
        int16_t column;
        double value;
        TBytes tokens;
    } cases[] = {
        {1, 20,
         Cat({{0x1E, 2, 0}, area(0x65, 0, 2, 0, 0), area(0x65, 0, 2, 1, 1), {0x42, 3, 28, 0}})},
        {2, 20, Cat({num25, area(0x65, 0, 2, 0, 1), {0x42, 2, 28, 0}})},
        {3, 30, Cat({area(0x65, 0, 2, 0, 1), {0x1E, 3, 0}, {0x1E, 2, 0}, {0x42, 3, 29, 0}})},
        {4, 20, Cat({area(0x65, 0, 2, 1, 1), {0x1E, 2, 0}, {0x42, 2, 29, 0}})},
        {5, 3, {0x24, 2, 0, 1, 0, 0x42, 1, 8, 0}},
        {6, 2, {0x24, 2, 0, 1, 0, 0x42, 1, 9, 0}},
        {7, 5, {0x42, 0, 8, 0}},
    };
    const TXclFunctionTable table = LoadXclFunctionTable();
    TFormulaTokenBuffer tokens(&table, TBiffTokens::kBiff8);
    for (const auto& c : cases) {
        EXPECT_EQ(Number(source, c.column, 5), c.value) << c.column;
        EXPECT_EQ(CompiledTokens(tokens, source, c.column, 5), c.tokens) << c.column;
    }

    CXCL97Export writer;
    const std::string path = Path("lookup.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    EXPECT_EQ(writer.UnwrittenFormulas(), 0);
    // The saved results become 999: what the import shows, it calculated.
    std::string stream = WorkbookStream(path);
    size_t formulas = 0;
    for (const TBiffRecord& r : BiffRecords(stream)) {
        if (r.id != biff::kRecFormula) continue;
        const double saved = 999;
        stream.replace(r.position + 4 + 6, 8, reinterpret_cast<const char*>(&saved), 8);
        ++formulas;
    }
    EXPECT_EQ(formulas, std::size(cases));
    const std::string stale = Path("stale.xls");
    WriteWorkbook(stale, stream);
    CSpContents* back = ReadXls(stale);
    ASSERT_NE(back, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(FormulaOf(back, c.column, 5), FormulaOf(source, c.column, 5)) << c.column;
        EXPECT_EQ(Number(back, c.column, 5), c.value) << c.column;
    }
    // Excel's LOOKUP has no exact-match argument (a new source sheet: the first one goes).
    CSpContents* exact = SheetFromSylk("C;Y1;X1;K1\r\nC;Y2;X1;K0;ELOOKUP(1,R1C1,R1C1,1)\r\nE\r\n");
    ASSERT_NE(exact, nullptr);
    ASSERT_FALSE(FormulaOf(exact, 1, 2).empty());
    EXPECT_EQ(Number(exact, 1, 2), 1);
    EXPECT_TRUE(CompiledTokens(tokens, exact, 1, 2).empty());
}

TEST_F(XlsExportTest, LookupsOfAnExcelFileCalculateInsteadOfKeepingTheirResults) {
    // LibreOffice's workbook whose formulas all saved 999 (tests/data/xlsio/make_fixtures.sh).
    CSpContents* sheet = ReadXls(TestSourcePath("tests/data/xlsio/lookups.xls"));
    ASSERT_NE(sheet, nullptr);
    const struct {
        int16_t column, row;
        const char* formula;
        double value;
    } cases[] = {
        {1, 4, "LOOKUP(2,R[-3]C:R[-1]C,R[-3]C[1]:R[-1]C[1])", 20},
        {2, 4, "LOOKUP(2.5,R[-3]C[-1]:R[-1]C)", 20},
        {3, 4, "INDEX(R[-3]C[-2]:R[-1]C[-1],3,2)", 30},
        {1, 5, "INDEX(R[-4]C[1]:R[-2]C[1],2)", 20},
        {2, 5, "ROW(R[-2]C)", 3},
        {3, 5, "COLUMN(R[-2]C[-1])", 2},
        {1, 6, "ROW()", 6},
        // The calculation has no VLOOKUP: the saved result stays.
        {2, 6, "", 999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormulaOf(sheet, c.column, c.row), c.formula) << c.column << "," << c.row;
        EXPECT_EQ(Number(sheet, c.column, c.row), c.value) << c.column << "," << c.row;
    }
}

TEST_F(XlsExportTest, LongTextsGoToTheSharedStringsWithContinueRecords) {
    const std::string long300(300, 'x');
    const std::string long9000(9000, 'y');
    // 8200 8-bit characters, then Greek ones that need 16 bits in the continuation.
    std::string mixed(8200, 'z');
    for (int i = 0; i < 20; ++i)
        mixed += "\xCE\xB1";
    CSpContents* source =
        SheetFromSylk("C;Y1;X1;K\"" + long300 + "\"\r\nC;Y2;X1;K\"" + long9000 +
                      "\"\r\nC;Y3;X1;K\"" + mixed + "\"\r\nC;Y4;X1;K\"short\"\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("sst.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::vector<TBiffRecord> records = BiffRecords(WorkbookStream(path));
    using namespace biff;
    const TBiffRecord* sst = FindRecord(records, kRecSST);
    ASSERT_NE(sst, nullptr);
    EXPECT_EQ(U32At(sst->data, 0), 3u);
    EXPECT_EQ(U32At(sst->data, 4), 3u);
    // The first string: 300 characters, 8-bit.
    EXPECT_EQ(U16At(sst->data, 8), 300);
    EXPECT_EQ(static_cast<uint8_t>(sst->data[10]), 0);
    // The SST record is full; the second string continues with the option byte 0.
    EXPECT_EQ(sst->data.size(), 8224u);
    std::vector<const TBiffRecord*> continues;
    for (const TBiffRecord& r : records)
        if (r.id == kRecContinue) continues.push_back(&r);
    ASSERT_EQ(continues.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(continues[0]->data[0]), 0);
    // The third string begins in the first CONTINUE; its Greek rest continues with option 1.
    EXPECT_EQ(static_cast<uint8_t>(continues[1]->data[0]), 1);
    EXPECT_LE(continues[1]->data.size(), 8224u);
    // EXTSST: one bucket, the rest zeros.
    const TBiffRecord* ext = FindRecord(records, kRecExtSST);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->data.size(), 1034u);
    EXPECT_EQ(U16At(ext->data, 0), 8);
    EXPECT_EQ(U32At(ext->data, 2), sst->position + 12);
    EXPECT_EQ(U16At(ext->data, 6), 12);
    EXPECT_EQ(ext->data.substr(10), std::string(1024, '\0'));
    EXPECT_EQ(CountRecords(records, kRecLabelSST), 3u);
    EXPECT_EQ(CountRecords(records, kRecLabel), 1u);

    CSpContents* back = ReadXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back, 1, 1), long300);
    EXPECT_EQ(Text(back, 1, 2), long9000);
    EXPECT_EQ(Text(back, 1, 3), mixed);
    EXPECT_EQ(Text(back, 1, 4), "short");
}

TEST_F(XlsExportTest, SeventyRowsMakeThreeBlocksAndAnIndexOfThree) {
    std::string table;
    for (int row = 1; row <= 70; ++row)
        table += "C;Y" + std::to_string(row) + ";X1;K" + std::to_string(row) + "\r\n";
    CSpContents* source = SheetFromSylk(table + "E\r\n");
    ASSERT_NE(source, nullptr);
    CXCL97Export writer;
    const std::string path = Path("rows.xls");
    ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
    const std::vector<TBiffRecord> records = BiffRecords(WorkbookStream(path));
    using namespace biff;
    const TBiffRecord* index = FindRecord(records, kRecIndex);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->data.size(), 28u);
    EXPECT_EQ(U32At(index->data, 8), 70u);
    EXPECT_EQ(CountRecords(records, kRecDBCell), 3u);
    EXPECT_EQ(CountRecords(records, kRecRow), 70u);
    size_t n = 0;
    for (const TBiffRecord& r : records) {
        if (r.id != kRecDBCell) continue;
        EXPECT_EQ(U32At(index->data, 16 + 4 * n), r.position);
        EXPECT_EQ(r.data.size(), 4u + 2 * (n < 2 ? 32 : 6));
        ++n;
    }
    CSpContents* back = ReadXls(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Number(back, 1, 70), 70);
    EXPECT_EQ(Number(back, 1, 33), 33);
}

TEST_F(XlsExportTest, StringsAndErrorCodesOfTheFormat) {
    TBiffOut out;
    EXPECT_EQ(CXCL97Export::WriteString(&out, u"a\rb", 255, false), 6u);
    EXPECT_EQ(out.bytes, std::string("\x03\x00\x00"
                                     "a\nb",
                                     6));
    out.bytes.clear();
    // A character beyond 8 bits: 16-bit characters and half the limit.
    std::u16string greek(200, u'a');
    greek[10] = u'\u03B1';
    EXPECT_EQ(CXCL97Export::WriteString(&out, greek, 255, false), 3u + 2 * 127);
    EXPECT_EQ(static_cast<uint8_t>(out.bytes[2]), 1);
    const struct {
        uint32_t status;
        uint8_t code;
    } errors[] = {{0x800B8828, 0x07}, {0x800B8848, 0x17}, {0x800B8868, 0x24}, {0x800B8898, 0x24},
                  {0x800B8878, 0x2A}, {0x800B8858, 0x0F}, {0x800B8818, 0x0F}, {0x12345678, 0x0F}};
    for (const auto& e : errors)
        EXPECT_EQ(XclErrorCode(e.status), e.code);
}

} // namespace

namespace {

// Cells in formats of their own: two decimals, a percentage, grouped thousands with three
// decimals and a date picture; one cell in the general format.
constexpr const char* kFormattedCells = "ID;PWXL;N;E\r\n"
                                        "P;PGeneral\r\nP;P0.00\r\nP;P0.0%\r\nP;P#,##0.000\r\n"
                                        "P;Pyyyy-mm-dd\r\n"
                                        "F;P1;FG0R;Y1;X1\r\nC;K1.5\r\n"
                                        "F;P2;FG0R;X2\r\nC;K0.25\r\n"
                                        "F;P3;FG0R;X3\r\nC;K1234.5\r\n"
                                        "F;P4;FG0R;X4\r\nC;K37000\r\n"
                                        "C;X5;K2.5\r\nE\r\n";

} // namespace

// A cell's number format goes out as a FORMAT record that its XF names, so that the workbook
// shows the cell as the sheet does, in both kinds of file.
TEST_F(XlsExportTest, CellsKeepTheirNumberFormatsThroughBothKindsOfFile) {
    CSpContents* source = SheetFromSylk(kFormattedCells, false, true);
    ASSERT_NE(source, nullptr);
    const std::vector<std::u16string> shown = {u"1.50", u"25.0%", u"1,234.500", u"2005-04-20",
                                               u"2.5"};
    for (int16_t c = 1; c <= 5; ++c)
        ASSERT_EQ(Shown(source, c, 1), shown[size_t(c - 1)]) << c;
    for (const bool workbook : {true, false}) {
        SCOPED_TRACE(workbook ? "Excel 97" : "Excel 4");
        const std::string path = Path(workbook ? "formats.xls" : "formats4.xls");
        if (workbook) {
            CXCL97Export writer;
            ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
        } else {
            CXCLExport writer;
            ASSERT_EQ(Export(writer, TToken(source, nullptr), path), 0);
        }
        CSpContents* back = workbook ? ReadXls(path, false, true) : ReadPlainXls(path, true);
        ASSERT_NE(back, nullptr);
        for (int16_t c = 1; c <= 5; ++c)
            EXPECT_EQ(Shown(back, c, 1), shown[size_t(c - 1)]) << c;
        EXPECT_EQ(Cell(back, 4, 1).Type(), kTypeDateTime);
    }
}

// A part whose number would pass the table's last gets no record, and its cells the writer's
// default format, rather than a number wrapped onto another record's.
TEST_F(XlsExportTest, AFormatTableGivesNoNumberPastItsLast) {
    CSpContents* source = SheetFromSylk(kFormattedCells, false, true);
    ASSERT_NE(source, nullptr);
    const T3DRange range = T3DRange::Of(1, 1, 1, 6, 2, 2);
    const std::vector<TXclFormatUse> uses = XclFormatsOf(source, range);
    ASSERT_EQ(uses.size(), 4u);
    TXclFormatTable table(0xFFFE, 0xFFFF);
    const std::vector<TXclFormatTable::TRecord> records = table.Build(source, range);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 0xFFFEu);
    EXPECT_EQ(records[0].picture, uses[0].number);
    EXPECT_EQ(records[1].index, 0xFFFFu);
    EXPECT_EQ(records[1].picture, uses[1].number);
    EXPECT_EQ(table.IndexOf(uses[0].format, false), 0xFFFEu);
    EXPECT_EQ(table.IndexOf(uses[1].format, false), 0xFFFFu);
    EXPECT_EQ(table.IndexOf(uses[1].format, true), 0u);
    EXPECT_EQ(table.IndexOf(uses[2].format, false), 0u);
    EXPECT_EQ(table.IndexOf(uses[3].format, true), 0u);
    EXPECT_EQ(table.IndexOf(kXlsGeneralValueFormat, false), 0u);
}
