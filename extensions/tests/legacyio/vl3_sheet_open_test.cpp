// Hand-made version-3 files with sheet containers converted by the program's own application:
// each sheet becomes a spreadsheet in its frame with the cells' numbers, texts and errors, the
// formats of its cells, its column widths and its formulas written as formula texts; a formula
// that cannot be written keeps the cell's stored value and is reported. The matrices and the
// byte code are also read directly, and sheets cut short or damaged are refused with the
// import's status, never a crash.
#include "extensions/tests/legacyio/vl3_convert_fixture.h"

#include "calc/format/format_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/numeric/extended80.h"
#include "core/number_text/arithmetic.h"
#include "core/tests/exception_expect.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/legacyio/vl3_sheet_formula.h"
#include "extensions/legacyio/vl3_sheet_matrix.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The formulas' service with the engine's functions and reference parsers, while a test runs.
class VL3SheetOpenTest : public VL3ConvertTest {
protected:
    void SetUp() override {
        VL3ConvertTest::SetUp();
        CCalcFunctionGroup::Install();
        CSpFunctionGroup::Install();
        referenceParsers.emplace();
        formulas = TempRef<CFormulaService>(new CFormulaService);
        CMivoService::RegisterService(formulas.Get(), kServiceCalculator);
    }
    void TearDown() override {
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        formulas = TempRef<CFormulaService>();
        referenceParsers.reset();
        CSpFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        VL3ConvertTest::TearDown();
    }
    TempRef<CFormulaService> formulas;
    std::optional<TRefParserScope> referenceParsers;
};
using TCells = std::map<std::pair<int, int>, std::vector<uint8_t>>; // (column, row) -> bytes
// The button component a button cell holds, and its title.
constexpr uint32_t kVL3TestButtonClass = 0x1D4D042;
constexpr uint32_t kVL3TestButtonTitle = 0x1D4D09A;

// A matrix of one block over rows 0 ... lastRow and columns 0 ... width - 1.
std::vector<uint8_t> Matrix(int16_t lastRow, int16_t width, const TCells& cells) {
    TVL3Bytes b;
    b.I16(lastRow).I32(0).I16(0);
    for (int r = 0; r <= lastRow; ++r)
        b.I16(1);
    b.I16(1);
    b.I16(0).I16(lastRow).I16(width).I32(0);
    const int count = width * (lastRow + 1);
    std::vector<uint8_t> bytes;
    std::vector<int32_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(int32_t(bytes.size()));
        auto it = cells.find({i % width, i / width});
        if (it != cells.end()) bytes.insert(bytes.end(), it->second.begin(), it->second.end());
    }
    offsets.push_back(int32_t(bytes.size()));
    b.I32(2 * count + 10).I16(count).I16(int32_t(bytes.size()));
    for (int32_t o : offsets)
        b.I16(o);
    b.Raw(bytes);
    if (b.bytes.size() & 1) b.U8(0);
    return b.bytes;
}

std::vector<uint8_t> Number(double v) {
    TExtended80 e{};
    TNumToExtended80(v, &e);
    TVL3Bytes b;
    b.U8(1).I16(e.signExponent);
    for (int w = 3; w >= 0; --w)
        b.I16(e.mantissa[w]);
    return b.bytes;
}

std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> b{4};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A formula cell: the byte code and its end byte.
std::vector<uint8_t> Formula(std::vector<uint8_t> code) {
    code.push_back(46);
    code.push_back(0);
    return code;
}

// The formulas used: R[-1]C[-1]*4, SUM(R1C1:R1C3) + 1, a reference to a name the sheet does not
// have, and the sum of its name of R1C1:R1C3.
const std::vector<uint8_t> kTimesFour = {0x83, 0x5F, 23, 4, 4};
const std::vector<uint8_t> kSumPlusOne = {50, 0, 0x80, 0xE0, 0x85, 0x60, 0x87, 13, 21, 4, 1};
const std::vector<uint8_t> kNamed = {0x80, 0x4D};                    // name 3, which is missing
const std::vector<uint8_t> kSumOfName = {50, 0, 0x80, 0x45, 13};     // SUM of name 1
const std::vector<uint8_t> kOtherSheetName = {0x80, 0x49, 21, 4, 1}; // name 2, on sheet 2, + 1

// A number format record: the first section's codes (# , ## 0 . 00 " kg") and the second's
// ("(" # 0 ")"), then the name "Weight".
std::vector<uint8_t> GroupedKilograms() {
    const std::vector<uint8_t> first = {7, 10, ',', 7, 7, 6, 9, 6, 6, ' ', 'k', 'g', 1};
    const std::vector<uint8_t> second = {'(', 7, 6, ')', 1};
    const uint8_t start = 60;
    const uint8_t end = uint8_t(start + first.size() + second.size());
    std::vector<uint8_t> record(start, 0);
    record[0] = start;
    record[1] = uint8_t(start + first.size());
    record[2] = end;
    record[3] = end;
    record.insert(record.end(), first.begin(), first.end());
    record.insert(record.end(), second.begin(), second.end());
    if (record.size() & 1) record.push_back(0);
    const std::string name = "Weight";
    record.push_back(uint8_t(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

// A date format record: day, ".", the month in two digits, ".", the year in four; named "Day".
std::vector<uint8_t> DottedDate() {
    std::vector<uint8_t> record = {0, 0, 0, 14, 0, 0, 0, 0, 6, '.', 9, '.', 17, 1};
    const std::string name = "Day";
    record.push_back(uint8_t(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

struct TSheetFile {
    TVL3FileWriter file;
    size_t blockAt = 0; // the data block's position (behind its length field)
    size_t blockSize = 0;
};

// A one-page file whose page holds one sheet container: numbers, a text, an integer and an
// error, a centred cell, column 2 of 100 points, and three formulas (the third naming a name).
TSheetFile SheetFile(const std::vector<uint8_t>* richCell = nullptr) {
    TSheetFile out;
    TVL3FileWriter& file = out.file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(3);
    // The settings name the character formats (item 23), the number formats (13), the borders
    // (103) and the backgrounds (53); the file has one font, one character-style source and two
    // colours.
    std::vector<uint8_t> settings(kVL3CalcSettingsBytes, 0);
    settings[7] = 23;
    settings[11] = 13;
    settings[15] = 103;
    settings[19] = 53;
    const std::vector<uint8_t> centred = TVL3Bytes().I32(0).I16(0).I16(0).I16(0).U8(3).U8(0).bytes;
    // Number formats 2 to 4: the file's number format 1, its date format 1, and a number format
    // past the file's list (which counts as the first).
    const std::vector<uint8_t> numberOne = TVL3Bytes().I32(0).I16(0).I16(1).I16(0).bytes;
    const std::vector<uint8_t> dateOne = TVL3Bytes().I32(0).I16(0).I16(0).I16(1).bytes;
    const std::vector<uint8_t> numberPastList = TVL3Bytes().I32(0).I16(0).I16(9).I16(0).bytes;
    const std::vector<uint8_t> plain = TVL3Bytes().I32(0).I16(1).I16(0).I16(0).bytes;
    const std::vector<uint8_t> tinted = TVL3Bytes().I32(0).I16(0).I16(2).bytes;
    const std::string font = "DejaVu Sans";
    const uint32_t colours = 0x43485461; // 'CHTa'
    const auto colour = [](uint16_t r, uint16_t g, uint16_t b) {
        return TVL3Bytes().I16(1).I16(0).I16(r).I16(g).I16(b).I16(-3).bytes;
    };
    const auto tint = [](int16_t n) { return TVL3Bytes().I32(1).I16(n).I16(1000).bytes; };
    file.SetItems(
        {{0x53685365, 0, settings},
         {0x466F726D, 0, VL3TestList(12, {centred, numberOne, dateOne, numberPastList})},
         {0x43466F72, 0, VL3TestList(10, {plain})},
         {0x4648666C, 0,
          VL3TestList(16, {std::vector<uint8_t>(16, 0)},
                      {std::vector<uint8_t>(font.begin(), font.end())}, 0)},
         {0x4648736C, 0, VL3TestList(12, {TVL3Bytes().I32(0).I16(1).I32(12 << 16).I16(0).bytes})},
         {0x42476E64, 0, VL3TestList(8, {tinted})},
         {colours, 0,
          VL3TestList(12, {colour(0, 0, 0), colour(0xFFFF, 0xE000, 0x4000),
                           colour(0xD000, 0xE800, 0xFFFF)})},
         {colours, 1, VL3TestList(8, {tint(1), tint(2), tint(3)})},
         {0x466F5461, 0, VL3TestList(4, {{}}, {GroupedKilograms()}, 0)},
         {0x466F5461, 1, VL3TestList(4, {{}}, {DottedDate()}, 0)},
         {0x4264466D, 0,
          VL3TestList(20, {TVL3Bytes()
                               .I32(0)
                               .I16(0x8000)
                               .I32(0x20000)
                               .I16(2)
                               .I16(0x8001)
                               .I32(0x10000)
                               .I16(1)
                               .bytes})}});
    file.Put32(kVL3HdrSheetItem, 3);

    TCells cells;
    const std::vector<uint8_t> column = TVL3Bytes().I32(72 << 16).I32(0).I32(0).I32(0).bytes;
    const std::vector<uint8_t> wide = TVL3Bytes().I32(100 << 16).I32(0).I32(0).I32(0).bytes;
    cells[{1, 0}] = column;
    cells[{2, 0}] = wide;
    cells[{3, 0}] = column;
    cells[{1, 1}] = Number(42.5);
    cells[{2, 1}] = Text("Apples");
    cells[{3, 1}] = {17, 0, 0, 0, 7};
    std::vector<uint8_t> date = Number(3000 * 86400.0);
    date[0] = 3;
    cells[{1, 4}] = date;
    cells[{1, 2}] = {5, 3};
    cells[{2, 2}] = Number(1);
    cells[{3, 2}] = Number(99);
    cells[{1, 3}] = Number(2);
    // A cell of formatted text (two lines in one format) and a button titled "Go".
    TVL3TestRuler ruler;
    std::vector<uint8_t> rich = VL3TestTextBlock("Red\rapples", {{0, 1}}, {ruler});
    rich.insert(rich.begin(), 6);
    cells[{2, 4}] = richCell ? *richCell : rich;
    cells[{3, 4}] = {36, 'G', 'o', 0};
    TCells formatCells;
    formatCells[{2, 1}] = TVL3Bytes().I16(0).I16(1).I16(0).I16(0).bytes;
    formatCells[{3, 1}] = TVL3Bytes().I16(0).I16(0).I16(0).I16(1).bytes;
    formatCells[{1, 3}] = TVL3Bytes().I16(0).I16(0).I16(1).I16(0).bytes; // lines above and left
    formatCells[{1, 1}] = TVL3Bytes().I16(0).I16(2).I16(0).I16(0).bytes;
    formatCells[{1, 4}] = TVL3Bytes().I16(0).I16(3).I16(0).I16(0).bytes;
    formatCells[{2, 2}] = TVL3Bytes().I16(0).I16(4).I16(0).I16(0).bytes;
    TCells formulas;
    formulas[{2, 2}] = Formula(kTimesFour);
    formulas[{3, 2}] = Formula(kNamed);
    formulas[{1, 3}] = Formula(kSumPlusOne);
    formulas[{2, 3}] = Formula(kSumOfName);
    formulas[{3, 3}] = Formula(kOtherSheetName);

    TVL3Bytes block;
    block.I32(0);                             // flags
    block.I16(1).I16(0).I16(0).I16(0);        // the sheet's character format
    block.I32(72 << 16).I32(0).I32(0).I32(0); // default column
    block.I32(14 << 16).I32(12 << 16);        // default row
    const std::vector<uint8_t> cellMatrix = Matrix(4, 4, cells);
    const std::vector<uint8_t> formatMatrix = Matrix(4, 4, formatCells);
    const std::vector<uint8_t> formulaMatrix = Matrix(3, 4, formulas);
    const int32_t cellsAt = kVL3SheetHeaderBytes;
    const int32_t formatsAt = cellsAt + int32_t(cellMatrix.size());
    const int32_t formulasAt = formatsAt + int32_t(formatMatrix.size());
    block.I32(cellsAt).I32(formatsAt).I32(formulasAt).I32(0);
    block.bytes.resize(kVL3ShBandList, 0);
    // The container that shows the sheet, to row 4 and column 4.
    const int32_t bandsAt = formulasAt + int32_t(formulaMatrix.size());
    block.I32(bandsAt);
    block.bytes.resize(kVL3SheetHeaderBytes, 0);
    block.Raw(cellMatrix).Raw(formatMatrix).Raw(formulaMatrix);
    block.I32(16).I16(1).I16(2).I16(4).I16(4).I32(0).I32(0);
    // The sheet's names: its reference list names, as name 1, its cell name 1 (R1C1:R1C3).
    const std::vector<uint8_t> cellNames =
        VL3TestList(14, {TVL3Bytes().I32(0).I16(0x0002).I16(1).I16(1).I16(1).I16(3).bytes});
    const std::vector<uint8_t> references =
        VL3TestList(8, {TVL3Bytes().I16(0).I16(2).I16(1).I16(0).bytes,
                        TVL3Bytes().I16(0).I16(3).I16(1).I16(0).bytes});
    const int32_t namesAt = int32_t(block.bytes.size());
    block.I32(int32_t(cellNames.size())).Raw(cellNames);
    const int32_t referencesAt = int32_t(block.bytes.size());
    block.I32(int32_t(references.size())).Raw(references);
    for (int i = 0; i < 4; ++i) {
        block.bytes[size_t(kVL3ShNameList + i)] = uint8_t(uint32_t(namesAt) >> (24 - 8 * i));
        block.bytes[size_t(kVL3ShNameList + 4 + i)] =
            uint8_t(uint32_t(referencesAt) >> (24 - 8 * i));
    }

    TVL3TestSlot page;
    page.link = 2;
    page.number = 1;
    file.SetSlot(1, page);
    TVL3TestSlot slot;
    slot.kind = 3;
    slot.flags = kVL3SlotHasData;
    slot.top = 72, slot.left = 72, slot.bottom = 300, slot.right = 500;
    slot.fillKind = 1; // filled with the light blue of tint 3
    slot.color = 3;
    slot.number = 1;
    slot.page = 1;
    slot.data = file.AppendData(block.bytes);
    file.SetSlot(2, slot);
    out.blockAt = size_t(slot.data) + 2;
    out.blockSize = block.bytes.size();
    // A second sheet beside it, whose cell name 1 is its cell R1C1 (holding 5).
    TVL3Bytes second;
    second.bytes.resize(kVL3SheetHeaderBytes, 0);
    const std::vector<uint8_t> secondCells = Matrix(1, 2, {{{1, 1}, Number(5)}});
    const std::vector<uint8_t> secondNames =
        VL3TestList(14, {TVL3Bytes().I32(0).I16(0).I16(1).I16(1).I16(1).I16(1).bytes});
    // Its formula at B1 sums the first sheet's name 1 (its own reference list's name 1).
    const std::vector<uint8_t> secondFormulas = Matrix(1, 3, {{{2, 1}, Formula(kSumOfName)}});
    const std::vector<uint8_t> secondReferences =
        VL3TestList(8, {TVL3Bytes().I16(0).I16(2).I16(1).I16(0).bytes});
    const int32_t secondNamesAt = kVL3SheetHeaderBytes + int32_t(secondCells.size());
    second.Raw(secondCells).I32(int32_t(secondNames.size())).Raw(secondNames);
    const int32_t secondFormulasAt = int32_t(second.bytes.size());
    second.Raw(secondFormulas);
    const int32_t secondReferencesAt = int32_t(second.bytes.size());
    second.I32(int32_t(secondReferences.size())).Raw(secondReferences);
    for (int i = 0; i < 4; ++i) {
        const auto put = [&](int field, int32_t value) {
            second.bytes[size_t(field + i)] = uint8_t(uint32_t(value) >> (24 - 8 * i));
        };
        put(kVL3ShCellMatrix, kVL3SheetHeaderBytes);
        put(kVL3ShNameList, secondNamesAt);
        put(kVL3ShFirstFormulas, secondFormulasAt);
        put(kVL3ShNameList + 4, secondReferencesAt);
    }
    TVL3TestSlot other = slot;
    other.fillKind = 0;
    other.top = 320, other.bottom = 500;
    other.number = 2;
    other.data = file.AppendData(second.bytes);
    file.SetSlot(3, other);
    slot.next = 3;
    file.SetSlot(2, slot);
    return out;
}

std::vector<CSpContents*> SheetsOf(CMivoDocument* document) {
    std::vector<CSpContents*> found;
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            if (auto* sheet = dynamic_cast<CSpContents*>(list->ComponentObjectAt(i)))
                found.push_back(sheet);
    return found;
}

// The text of a cell of formatted text, its lines ended by returns; none for another cell.
std::optional<std::u16string> RichCellText(CSpContents* sheet, const T3DCoords& at) {
    TExtendedDataParams record;
    sheet->GetCellViaIndex(sheet->GetValueIndex(at), &record);
    const uint16_t kind = record.flags & kCellKindMask;
    const uint32_t part = record.value1;
    FreeExtendedData(&record);
    CSmallText* server = sheet->RichTextServer();
    TValue text;
    if ((kind != kCellKindSmallText && kind != kCellKindSmallText2) || !server ||
        !server->GetDataForPart(part, &text))
        return std::nullopt;
    TempRef<CStr> shown(text.AcquireStr());
    if (!shown.Get()) return std::nullopt;
    std::u16string lines = shown->ToUTF16();
    for (char16_t& c : lines)
        if (c == kSpecialReturn || c == kPrivateParagraphEnd) c = u'\r';
    return lines;
}

TValue Cell(CSpContents* sheet, int16_t col, int16_t row) {
    TValue v;
    sheet->GetCell(T3DCoords(col, row, 1), &v);
    return v;
}

std::string FormulaOf(CSpContents* sheet, int16_t col, int16_t row) {
    TValue out;
    if (sheet->GetFormulaText(T3DCoords(col, row, 1), &out, kElemR1C1) != 0 || out.IsEmpty())
        return "";
    return mivo_app_testing::TextOf(out);
}

TEST_F(VL3SheetOpenTest, ASheetComesWithItsValuesTextsFormatsWidthsAndFormulas) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(SheetFile().file);
    ASSERT_NE(document, nullptr);
    const std::vector<CSpContents*> sheets = SheetsOf(document);
    ASSERT_EQ(sheets.size(), 2u);
    CSpContents* sheet = sheets[0];
    EXPECT_EQ(Cell(sheet, 1, 1).Type(), kTypeDouble);
    EXPECT_EQ(Cell(sheet, 1, 1).GetDouble(), 42.5);
    EXPECT_EQ(mivo_app_testing::TextOf(Cell(sheet, 2, 1)), "Apples");
    EXPECT_EQ(Cell(sheet, 3, 1).GetDouble(), 7);
    EXPECT_FALSE(Cell(sheet, 1, 4).IsEmpty()) << "a date";
    ASSERT_EQ(Cell(sheet, 1, 2).Type(), kKindError);
    EXPECT_EQ(uint32_t(Cell(sheet, 1, 2).payload), 0x800B8878u);
    // The format: the centred cell; the widths: the wide column and its default neighbours.
    EXPECT_EQ(sheet->CellStyleOf(T3DCoords(2, 1, 1)).flags & kStyleAlignMask, kStyleAlignCentre);
    EXPECT_NE(sheet->CellStyleOf(T3DCoords(1, 1, 1)).flags & kStyleAlignMask, kStyleAlignCentre);
    // The number and date formats: the file's named formats as the document's value formats.
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    const auto formatOf = [&](int16_t col, int16_t row) {
        return sheet->CellStyleOf(T3DCoords(col, row, 1)).numberFormat;
    };
    const auto nameOf = [&](int16_t format) {
        TempRef<CStr> name(format > 0 ? formats->Name(format, nullptr) : nullptr);
        return name.Get() ? name->ToUTF8() : std::string();
    };
    const auto textOf = [&](int16_t format, double number) {
        CStr text;
        formats->ValueToText(format, number, &text);
        return text.ToUTF8();
    };
    const int16_t weight = formatOf(1, 1);
    ASSERT_GT(weight, 0);
    EXPECT_EQ(nameOf(weight), "Weight");
    EXPECT_EQ(textOf(weight, 1234.5), "1,234.50 kg");
    EXPECT_EQ(textOf(weight, -3), "(3)") << "the second section";
    EXPECT_EQ(formatOf(2, 2), weight) << "a format past the list is the first, made once";
    EXPECT_EQ(nameOf(formatOf(1, 4)), "Day");
    EXPECT_NE(formatOf(3, 1), weight);
    EXPECT_EQ(sheet->GetWidth(2, false), 100 << 16);
    EXPECT_EQ(sheet->GetWidth(1, false), 72 << 16);
    EXPECT_EQ(sheet->GetWidth(3, false), 72 << 16);
    // The formulas, in R1C1 notation.
    EXPECT_EQ(FormulaOf(sheet, 2, 2), "R[-1]C[-1]*4");
    EXPECT_EQ(FormulaOf(sheet, 1, 3), "SUM(R1C1:R1C3)+1");
    EXPECT_EQ(FormulaOf(sheet, 2, 3), "SUM(R1C1:R1C3)") << "the sheet's name, resolved";
    // Names of the other sheet, the one read later (set once it is filled) and the one filled
    // before; the engine prints sheet names as they are.
    EXPECT_EQ(FormulaOf(sheet, 3, 3), "Sheet 2 on page 1!R1C1+1");
    EXPECT_EQ(FormulaOf(sheets[1], 2, 1), "SUM(Sheet 1 on page 1!R1C1:R1C3)");
    // The formula naming a name is not written: the cell keeps its value, and the container is
    // reported.
    EXPECT_EQ(FormulaOf(sheet, 3, 2), "");
    EXPECT_EQ(Cell(sheet, 3, 2).GetDouble(), 99);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_NE(app->alerts[0].second.find("did not take all of their properties"), std::string::npos)
        << app->alerts[0].second;
}

// A border format's lines keep their widths and colours: the 2-point line above the cell in the
// yellow of tint 2, the 1-point line left of it in the sheet's standard colour; its neighbours
// get none. The cells the sheet's frame shows without formats of their own take the frame's
// colour in its pattern.
TEST_F(VL3SheetOpenTest, BorderLinesKeepTheirWidthsAndColoursAndTheFramesPatternFillsItsCells) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(SheetFile().file);
    ASSERT_NE(document, nullptr);
    const std::vector<CSpContents*> sheets = SheetsOf(document);
    ASSERT_EQ(sheets.size(), 2u);
    CSpContents* sheet = sheets[0];
    std::map<std::pair<int, int>, TSpAllBorders> lines;
    std::map<std::pair<int, int>, int16_t> fills;
    TSpAllIterator walk(sheet, T3DRange::Of(1, 1, 1, 5, 5, 2));
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TExtendedDataParams data{};
    int32_t value = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, &background, &borders, &data, &value, &row, &first, &end))
        for (int c = first; c < end; ++c) {
            lines[{c, row}] = borders;
            fills[{c, row}] = background.fill;
        }
    FreeExtendedData(&data);
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    ASSERT_NE(styles, nullptr);
    const TSpAllBorders& framed = lines[{1, 3}];
    CLineStyle* above = framed.top.style > 0 ? styles->LineStyleAt(framed.top.style) : nullptr;
    CLineStyle* left = framed.left.style > 0 ? styles->LineStyleAt(framed.left.style) : nullptr;
    ASSERT_NE(above, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(above->Width(), 2 << 16);
    EXPECT_EQ(left->Width(), 1 << 16);
    ASSERT_GT(above->FillIndex(), 0) << "the line paints in a colour of its own";
    TValue colour;
    TDirectColor direct;
    ASSERT_GE(styles->GetFillStyleProp(above->FillIndex(), kFillPropColor, &colour, false), 0);
    ASSERT_TRUE(ColorOfValue(&colour, &direct));
    TRGBColor rgb;
    direct.ConvertToRGB(&rgb);
    EXPECT_EQ(rgb.red >> 8, 0xFF);
    EXPECT_EQ(rgb.green >> 8, 0xE0);
    EXPECT_EQ(rgb.blue >> 8, 0x40);
    for (const auto& cell : {std::pair{2, 3}, std::pair{1, 2}, std::pair{2, 4}}) {
        SCOPED_TRACE(cell.first * 10 + cell.second);
        EXPECT_EQ(lines[cell].top.style, 0);
        EXPECT_EQ(lines[cell].left.style, 0);
    }
    // Cell (1, 2) has no format cell: the frame's pattern over its light blue.
    const int16_t fill = fills[{1, 2}];
    ASSERT_GT(fill, 0);
    CStyle* patterned = styles->StyleAt(fill, 0);
    ASSERT_NE(patterned, nullptr);
    EXPECT_TRUE(patterned->IsA(kCPatternFillClassTag));
    document->CloseDocument();
}

// A cell of formatted text shows its text with its lines; a button cell holds a button titled
// with the cell's text.
TEST_F(VL3SheetOpenTest, FormattedTextAndButtonCellsAreConverted) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(SheetFile().file);
    ASSERT_NE(document, nullptr);
    const std::vector<CSpContents*> sheets = SheetsOf(document);
    ASSERT_EQ(sheets.size(), 2u);
    CSpContents* sheet = sheets[0];
    // The cell names its part of the sheet's rich text.
    EXPECT_EQ(RichCellText(sheet, T3DCoords(2, 4, 1)), std::u16string(u"Red\rapples"));
    const int32_t index = sheet->GetValueIndex(T3DCoords(3, 4, 1));
    ASSERT_GT(index, 0);
    CMivoComponent* tenant = sheet->TenantOfIndex(index);
    ASSERT_NE(tenant, nullptr) << "the cell holds a component";
    EXPECT_TRUE(tenant->IsA(kVL3TestButtonClass));
    TValue title;
    ASSERT_GE(tenant->GetProperty(kVL3TestButtonTitle, &title, nullptr, false), 0);
    // The cell's text as the one title, ended as the button ends each of its titles.
    EXPECT_EQ(mivo_app_testing::TextOf(title), "Go\r");
    // The cell is what keeps the button, as it keeps a button pasted into a cell: deleting the
    // cell's button deletes it from the document.
    ASSERT_GE(sheet->PlaceCopyOfComponent(tenant, nullptr, T3DCoords(3, 5, 1)), 0);
    CMivoComponent* pasted = sheet->TenantOfIndex(sheet->GetValueIndex(T3DCoords(3, 5, 1)));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, tenant);
    EXPECT_EQ(tenant->ClusterItem()->StoredUseCount(), pasted->ClusterItem()->StoredUseCount());
    EXPECT_NE(tenant->ComponentFlags() & kCompAutoDelete, 0);
    document->CloseDocument();
}

// What a cell of formatted text cannot hold (its objects, its paragraphs' alignment and tabs)
// is left out and the cell listed among the problems; a text of nothing but spaces and ends of
// paragraphs leaves the cell empty, which is no problem.
TEST_F(VL3SheetOpenTest, ACellOfFormattedTextThatLosesPartOfItIsListed) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain, centred, tabbed;
    centred.alignment = 1;
    tabbed.tabCount = 1;
    tabbed.tabs = {72};
    const std::vector<uint8_t> anchored = TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(3).bytes;
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        bool listed;
        const char16_t* shown; // null: the cell is empty
    } cases[] = {
        {"plain", VL3TestTextBlock("Red\rapples", {{0, 1}}, {plain}), false, u"Red\rapples"},
        {"centred", VL3TestTextBlock("Red", {{0, 1}}, {centred}), true, u"Red"},
        {"with a tab", VL3TestTextBlock("Red", {{0, 1}}, {tabbed}), true, u"Red"},
        {"with an object", VL3TestTextBlock("Red \x01", {{0, 1}}, {plain}, anchored), true, u"Red"},
        {"blank", VL3TestTextBlock("  \r ", {{0, 1}}, {plain}), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        std::vector<uint8_t> cell = c.block;
        cell.insert(cell.begin(), 6);
        CMivoDocument* document = Convert(SheetFile(&cell).file);
        ASSERT_NE(document, nullptr);
        const std::vector<CSpContents*> sheets = SheetsOf(document);
        ASSERT_FALSE(sheets.empty());
        const std::optional<std::u16string> shown = RichCellText(sheets[0], T3DCoords(2, 4, 1));
        EXPECT_EQ(shown.has_value(), c.shown != nullptr);
        if (shown && c.shown) {
            EXPECT_EQ(*shown, c.shown);
        }
        const std::string report = app->alerts.empty() ? std::string() : app->alerts.back().second;
        EXPECT_EQ(report.find("not converted fully") != std::string::npos, c.listed) << report;
        document->CloseDocument();
    }
}

TEST_F(VL3SheetOpenTest, ASheetCutShortOrDamagedIsReportedAndTheRestOpens) {
    TLegacyModuleResources module;
    StartModules();
    const struct {
        const char* name;
        size_t cut;    // bytes of the block kept (0: all)
        size_t at;     // a byte of the block overwritten (0: none)
        uint8_t value; // with this
    } cases[] = {
        {"the header cut short", 40, 0, 0},
        {"the matrices cut short", kVL3SheetHeaderBytes + 30, 0, 0},
        {"a matrix offset past the block", 0, 36 + 1, 0x7F},
        {"a row count past the block", 0, kVL3SheetHeaderBytes, 0x7F},
        {"a block count past the block", 0, kVL3SheetHeaderBytes + 8 + 10, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        TSheetFile sheetFile = SheetFile();
        std::vector<uint8_t> bytes = sheetFile.file.Bytes();
        if (c.at) bytes[sheetFile.blockAt + c.at] = c.value;
        if (c.cut) {
            // The container's length says the block is shorter.
            bytes[sheetFile.blockAt - 2] = uint8_t(c.cut >> 8);
            bytes[sheetFile.blockAt - 1] = uint8_t(c.cut);
        }
        TVL3FileWriter file;
        file.Truncate(0);
        for (size_t i = 0; i < bytes.size(); ++i)
            file.Put8(i, bytes[i]);
        CMivoDocument* document = Convert(file);
        ASSERT_NE(document, nullptr) << "the document opens without the sheet's contents";
        ASSERT_EQ(app->alerts.size(), 1u);
        EXPECT_NE(app->alerts[0].second.find("could not be read"), std::string::npos)
            << app->alerts[0].second;
    }
}

TEST(VL3SheetMatrixTest, CellsAreReadAndWalkedInRowOrderAndEmptyOnesSkipped) {
    TCells cells;
    cells[{1, 1}] = {4, 'a'};
    cells[{3, 1}] = {4, 'b'};
    cells[{2, 2}] = {4, 'c'};
    const std::vector<uint8_t> bytes = Matrix(2, 4, cells);
    CSpMatrix matrix(bytes.data(), int32_t(bytes.size()), 0, 400);
    int32_t length = 0;
    ASSERT_NE(matrix.Cell(3, 1, &length), nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(matrix.Cell(2, 1, &length), nullptr) << "equal offsets: an empty cell";
    EXPECT_EQ(matrix.Cell(4, 1, &length), nullptr) << "beyond the block's width";
    EXPECT_EQ(matrix.Cell(1, 3, &length), nullptr) << "beyond the last row";
    std::string walked;
    TVL3SpMatrixIterator it(&matrix, 1, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t column = 0, row = 0;
    const uint8_t* cell = nullptr;
    while (it.Next(&column, &row, &cell, &length))
        walked += char(cell[1]);
    EXPECT_EQ(walked, "abc");
    // A block no wider than the first column asked for gives nothing for any of its rows.
    TVL3SpMatrixIterator narrow(&matrix, 4, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    EXPECT_FALSE(narrow.Next(&column, &row, &cell, &length));
    // Every cut of the matrix is refused with the import's status.
    for (size_t cut = 0; cut < bytes.size() - 1; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(ErrorStatusOf([&] { CSpMatrix(bytes.data(), int32_t(cut), 0, 400); }),
                  kStatusVL3Unreadable);
    }
}

TEST(VL3SheetMatrixTest, ABlockWiderAndLongerThanItsCellsIsWalkedOverItsCellsOnly) {
    // A block that claims every row and column of the sheet but holds one cell: the walk visits
    // the cells the table has, not the whole area the block claims.
    const int16_t last = 0x7FFE;
    TVL3Bytes b;
    b.I16(last).I32(0).I16(0);
    for (int r = 0; r <= last; ++r)
        b.I16(1);
    b.I16(1).I16(0).I16(last).I16(0x7FFF).I32(0);
    b.I32(12).I16(1).I16(2).I16(0).I16(2).U8(4).U8('z');
    CSpMatrix matrix(b.bytes.data(), int32_t(b.bytes.size()), 0, 400);
    TVL3SpMatrixIterator it(&matrix, 0, 0, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t column = -1, row = -1, length = 0, count = 0;
    const uint8_t* cell = nullptr;
    while (it.Next(&column, &row, &cell, &length))
        ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(matrix.Blocks()[0].RowCells(0), 1);
    EXPECT_EQ(matrix.Blocks()[0].RowCells(1), 0);
}

TEST(VL3SheetMatrixTest, AnOlderBlockWithAWrongCellCountIsReadWithTheRepairedCount) {
    TCells cells;
    cells[{1, 1}] = {4, 'x'};
    std::vector<uint8_t> bytes = Matrix(1, 2, cells);
    // The block's stored cell count (behind its head of A) says 3 where it holds 4 cells.
    const size_t body = 8 + 2 * 2 + 2 + 10;
    bytes[body + 5] = 3;
    CSpMatrix matrix(bytes.data(), int32_t(bytes.size()), 0, 300);
    int32_t length = 0;
    const uint8_t* cell = matrix.Cell(1, 1, &length);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(cell[1], 'x');
}

TEST(VL3SheetMatrixTest, CellKindsGiveTheirValuesAndErrors) {
    const struct {
        std::vector<uint8_t> cell;
        EVL3CellKind kind;
        uint32_t type;
        uint32_t error;
    } cases[] = {
        {{5, 4}, EVL3CellKind::kValue, kKindError, 0x800B8848},
        {{5, 12}, EVL3CellKind::kValue, kKindError, 0x800B8848},
        {{5, 1}, EVL3CellKind::kValue, kKindError, 0x800B8828},
        {{0x41}, EVL3CellKind::kValue, kKindError, 0x800B88A8},
        {{0x81}, EVL3CellKind::kValue, kKindError, 0x800B88B8},
        {{0x02}, EVL3CellKind::kSkipped, kTypeEmpty, 0},
        {{17, 0xFF, 0xFF, 0xFF, 0xFE}, EVL3CellKind::kValue, kTypeDouble, 0},
        {{1, 0x40}, EVL3CellKind::kSkipped, kTypeEmpty, 0}, // a number cut short
        {{6, 1, 2}, EVL3CellKind::kRichText, kTypeEmpty, 0},
    };
    {
        // A line break inside a text cell stays in the text, and so does what follows it.
        const std::vector<uint8_t> cell = {4, 'a', 0x1F, 'b'};
        TValue value;
        uint32_t importType = 0;
        ASSERT_EQ(VL3SheetCellValue(cell.data(), 4, &value, &importType), EVL3CellKind::kValue);
        EXPECT_EQ(mivo_app_testing::TextOf(value), "a\rb");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cell[0]));
        TValue value;
        uint32_t importType = 0;
        EXPECT_EQ(VL3SheetCellValue(c.cell.data(), int32_t(c.cell.size()), &value, &importType),
                  c.kind);
        EXPECT_EQ(value.Type(), c.type);
        if (c.type == kKindError) {
            EXPECT_EQ(uint32_t(value.payload), c.error);
        }
        if (c.type == kTypeDouble) {
            EXPECT_EQ(value.GetDouble(), -2);
        }
    }
}

// The texts of the module's resources, as the sheet reader loads them.
TVL3FormulaTexts ModuleTexts() {
    TVL3FormulaTexts texts;
    texts.operators = ReadVL3TokenTexts(ModuleResource(kResTypeVL3FormulaTexts, kVL3OperatorTexts));
    texts.functions = ReadVL3TokenTexts(ModuleResource(kResTypeVL3FormulaTexts, kVL3FunctionNames));
    texts.syntax = {u"", u":", u"!", u"", u"[", u"]", u"R", u"C"};
    return texts;
}

TEST_F(VL3SheetOpenTest, ByteCodeIsWrittenAsFormulaText) {
    TLegacyModuleResources module;
    const TVL3FormulaTexts texts = ModuleTexts();
    ASSERT_GE(texts.functions.size(), 91u);
    const struct {
        std::vector<uint8_t> code;
        int16_t version;
        std::string text; // empty: not translated
    } cases[] = {
        {{6, 0, 1, 0x86, 0xA0}, 400, "100000"},
        {{0x82, 0x05}, 400, "C[5]"},          // column relative: offset 5, row 0 (whole column)
        {{0x80, 0x05}, 400, "C1"},            // column absolute: 5 - 4, the whole column
        {{0x83, 0x20 | 0x1F}, 400, "R[-1]C"}, // relative column offset 0: the letter alone
        {kTimesFour, 400, "R[-1]C[-1]*4"},
        {kSumPlusOne, 400, "SUM(R1C1:R1C3)+1"},
        // Function 47 with one argument and with two.
        {{50, 47, 4, 8, 13}, 400, "LOG10(8)"},
        {{50, 47, 4, 8, 14, 4, 2, 13}, 400, "LOG(8,2)"},
        {{9, 3, '"', 'a', 'b', 'c'}, 400, "\"abc\""},
        // Filler bytes of older documents are passed over.
        {{0x11, 6, 0, 0, 0, 7, 0x03}, 300, "7"},
        {kNamed, 400, ""},
        {{0x80, 0x78}, 400, ""},     // a reference form without a meaning
        {{51, 0x80, 0x01}, 400, ""}, // a call of an external function
        {{6, 0, 1}, 400, ""},        // an operand cut short
        {{50, 0xF0}, 400, ""},       // a function the list does not name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TVL3FormulaWriter writer(texts, c.version);
        std::u16string out;
        const int32_t status =
            ErrorStatusOf([&] { writer.Write(3, 5, c.code.data(), int32_t(c.code.size()), &out); });
        if (c.text.empty()) {
            EXPECT_EQ(status, kStatusVL3FormulaNotTranslated);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(std::string(out.begin(), out.end()), c.text);
        }
    }
}

// With VORLANO_VL3_SHEET_FIXTURES naming a folder, the sheet's file is written there
// (sheet.vl3) to be opened in the program, with its sheet container's data alone (sheet.block).
TEST(VL3SheetFixture, WritesTheSheetFile) {
    const char* folder = std::getenv("VORLANO_VL3_SHEET_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    const TSheetFile sheet = SheetFile();
    const std::vector<uint8_t>& bytes = sheet.file.Bytes();
    std::ofstream out(std::string(folder) + "/sheet.vl3", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream block(std::string(folder) + "/sheet.block", std::ios::binary | std::ios::trunc);
    block.write(reinterpret_cast<const char*>(bytes.data() + sheet.blockAt),
                std::streamsize(sheet.blockSize));
    EXPECT_TRUE(out.good() && block.good());
}

} // namespace
