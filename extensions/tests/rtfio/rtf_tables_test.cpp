// The rows of an RTF table as the reader pairs them: each row's texts with the row definition in
// force (given before the cells or after them), the cells' borders and shading from the file's
// colours, and the limits that hold a table from the file to a bounded size.
#include "extensions/rtfio/rtf_tables.h"

#include "extensions/Spreadsheet/contents/sp_importer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int16_t kBorderBottom = 432;
constexpr int16_t kBorderLeft = 433;
constexpr int16_t kBorderRight = 434;
constexpr int16_t kBorderTop = 435;
constexpr int16_t kLineNone = 440;
constexpr int16_t kLineSingle = 441;
constexpr int16_t kLineDouble = 437;
constexpr int16_t kCellShading = 444;
constexpr int16_t kRowHeight = 445;
constexpr int16_t kLineDash = 436;
constexpr int16_t kLineDot = 438;
constexpr int16_t kLineHair = 439;
constexpr int16_t kLineThick = 442;
constexpr int16_t kLineWidth = 443;

const std::vector<uint32_t> kColours = {0x000000, 0xFF0000, 0x00FFFF};

void Define(TRTFTableReader& reader, std::initializer_list<int32_t> rights) {
    reader.Word(kRtfIdRowDefaults, 0);
    for (int32_t right : rights)
        reader.Word(kRtfIdCellRight, right);
}

} // namespace

TEST(RtfTableReaderTest, RowsPairTheirTextsWithTheDefinitionBeforeOrAfterTheCells) {
    TRTFTableReader reader(&kColours);
    // Before the cells, with its left edge and gap.
    reader.Word(kRtfIdRowDefaults, 0);
    reader.Word(kRtfIdRowLeft, -108);
    reader.Word(kRtfIdRowGap, 108);
    reader.Word(kRtfIdCellRight, 2000);
    reader.Word(kRtfIdCellRight, 5000);
    reader.EndCell(u"A");
    reader.EndCell(u"B");
    reader.EndRow();
    // The definition goes on into a row without one of its own.
    reader.EndCell(u"C");
    reader.EndCell(u"D");
    reader.EndRow();
    // After the cells, before the row's end.
    reader.EndCell(u"E");
    reader.EndCell(u"F");
    reader.EndCell(u"G");
    Define(reader, {1000, 2000, 3000});
    reader.EndRow();
    const TRTFTable table = reader.Take();
    ASSERT_EQ(table.rows.size(), 3u);
    const struct {
        int32_t left, gap;
        std::vector<int32_t> rights;
        std::vector<std::u16string> texts;
    } expected[] = {{-108, 108, {2000, 5000}, {u"A", u"B"}},
                    {-108, 108, {2000, 5000}, {u"C", u"D"}},
                    {0, -1, {1000, 2000, 3000}, {u"E", u"F", u"G"}}};
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const TRTFTableRow& row = table.rows[r];
        EXPECT_EQ(row.left, expected[r].left);
        EXPECT_EQ(row.gap, expected[r].gap);
        ASSERT_EQ(row.cells.size(), expected[r].rights.size());
        for (size_t c = 0; c < row.cells.size(); ++c) {
            EXPECT_EQ(row.cells[c].right, expected[r].rights[c]);
            EXPECT_EQ(row.cells[c].text, expected[r].texts[c]);
        }
    }
    EXPECT_TRUE(reader.Take().rows.empty()) << "taking empties the reader";
}

TEST(RtfTableReaderTest, CellsTakeTheirBordersShadingAndTheRowItsHeight) {
    TRTFTableReader reader(&kColours);
    reader.Word(kRtfIdRowDefaults, 0);
    reader.Word(kRowHeight, -400);
    // Top and left single, bottom double then switched off again; shading colour 1.
    for (int16_t id :
         {kBorderTop, kLineSingle, kBorderLeft, kLineSingle, kBorderBottom, kLineDouble, kLineNone})
        reader.Word(id, 0);
    reader.Word(kCellShading, 1);
    reader.Word(kRtfIdCellRight, 1000);
    // A side word without a line draws nothing; the automatic colour and one beyond the table
    // shade nothing.
    reader.Word(kBorderRight, 0);
    reader.Word(kCellShading, 0);
    reader.Word(kRtfIdCellRight, 2000);
    reader.Word(kCellShading, 7);
    reader.Word(kBorderBottom, 0);
    reader.Word(kLineSingle, 0);
    reader.Word(kRtfIdCellRight, 3000);
    reader.EndCell(u"");
    reader.EndCell(u"");
    reader.EndCell(u"");
    reader.EndRow();
    // A least height leaves the row to grow to its texts.
    Define(reader, {1000});
    reader.Word(kRowHeight, 300);
    reader.EndCell(u"x");
    reader.EndRow();
    const TRTFTable table = reader.Take();
    ASSERT_EQ(table.rows.size(), 2u);
    const std::vector<TRTFTableCell>& cells = table.rows[0].cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(table.rows[0].height, 400);
    EXPECT_EQ(cells[0].borders, kImpSideTop | kImpSideLeft);
    EXPECT_EQ(cells[0].shading, 0xFF0000);
    EXPECT_EQ(cells[1].borders, 0);
    EXPECT_EQ(cells[1].shading, kRtfNoShading);
    EXPECT_EQ(cells[2].borders, kImpSideBottom);
    EXPECT_EQ(cells[2].shading, kRtfNoShading);
    EXPECT_EQ(table.rows[1].height, 0);
    EXPECT_EQ(table.rows[1].least, 300) << "the least height is kept for the row";
    EXPECT_EQ(table.rows[0].least, 0);
}

TEST(RtfTableReaderTest, WordsOutsideTheDefinitionsAreNotTaken) {
    TRTFTableReader reader(&kColours);
    for (int16_t id : {int16_t(0), int16_t(116), int16_t(111), int16_t(998)})
        EXPECT_FALSE(reader.Word(id, 1)) << id;
    for (int16_t id : {kRtfIdRowDefaults, kRtfIdInTable, kRtfIdCellRight, kBorderTop, kLineNone})
        EXPECT_TRUE(reader.Word(id, 1)) << id;
}

TEST(RtfTableReaderTest, ATableFromTheFileIsHeldToItsLimits) {
    TRTFTableReader reader(nullptr);
    // A row without a definition gets cells of the standard width, as many as its texts; a
    // cell keeps its breaks, and other control characters become spaces.
    reader.EndCell(u"a\r\tx");
    reader.EndCell(u"b");
    EXPECT_TRUE(reader.InRow());
    reader.EndRow();
    EXPECT_FALSE(reader.InRow());
    // Texts beyond the defined cells are dropped, cells beyond the most a row takes too, and
    // a cell's text beyond its most.
    reader.Word(kRtfIdRowDefaults, 0);
    for (int32_t i = 1; i <= kRtfMostTableCells + 10; ++i)
        reader.Word(kRtfIdCellRight, 100 * i);
    reader.EndCell(std::u16string(kRtfMostCellUnits + 5, u'x'));
    reader.EndRow();
    Define(reader, {500});
    reader.EndCell(u"kept");
    reader.EndCell(u"dropped");
    reader.EndRow();
    // Edges far out are held near the text; colours without a table shade nothing.
    reader.Word(kRtfIdRowDefaults, 0);
    reader.Word(kCellShading, 1);
    reader.Word(kRtfIdCellRight, 2000000000);
    reader.EndCell(u"far");
    reader.EndRow();
    TRTFTable table = reader.Take();
    ASSERT_EQ(table.rows.size(), 4u);
    ASSERT_EQ(table.rows[0].cells.size(), 2u);
    EXPECT_EQ(table.rows[0].cells[0].right, 1440);
    EXPECT_EQ(table.rows[0].cells[1].right, 2880);
    EXPECT_EQ(table.rows[0].cells[0].text, u"a\r x");
    EXPECT_EQ(table.rows[0].cells[1].text, u"b");
    EXPECT_EQ(int32_t(table.rows[1].cells.size()), kRtfMostTableCells);
    EXPECT_EQ(table.rows[1].cells[0].text.size(), kRtfMostCellUnits);
    ASSERT_EQ(table.rows[2].cells.size(), 1u);
    EXPECT_EQ(table.rows[2].cells[0].text, u"kept");
    EXPECT_LT(table.rows[3].cells[0].right, 100000);
    EXPECT_EQ(table.rows[3].cells[0].shading, kRtfNoShading);
    // No more rows than a sheet takes.
    for (int32_t i = 0; i < kRtfMostTableRows + 3; ++i) {
        reader.EndCell(u"r");
        reader.EndRow();
    }
    table = reader.Take();
    EXPECT_EQ(int32_t(table.rows.size()), kRtfMostTableRows);
}

// Each side keeps its line's kind, width and colour, and each cell its merges; a line word
// without a side changes nothing.
TEST(RtfTableReaderTest, CellsKeepTheirLinesAndMerges) {
    TRTFTableReader reader(&kColours);
    reader.Word(kRtfIdRowDefaults, 0);
    reader.Word(kLineWidth, 50);
    reader.Word(kRtfIdLineColour, 1);
    reader.Word(kRtfIdMergeFirst, 0);
    for (auto [id, p] : {std::pair{kBorderTop, 0},
                         {kLineThick, 0},
                         {kLineWidth, 30},
                         {kRtfIdLineColour, 1},
                         {kBorderLeft, 0},
                         {kLineDot, 0},
                         {kBorderBottom, 0},
                         {kLineDash, 0},
                         {kLineWidth, 9999},
                         {kRtfIdLineColour, 9},
                         {kBorderRight, 0},
                         {kLineHair, 0}})
        reader.Word(id, p);
    reader.Word(kRtfIdCellRight, 1000);
    reader.Word(kRtfIdMergeNext, 0);
    reader.Word(kRtfIdCellRight, 2000);
    reader.Word(kRtfIdMergeDownFirst, 0);
    reader.Word(kRtfIdCellRight, 3000);
    reader.Word(kRtfIdMergeDown, 0);
    reader.Word(kBorderTop, 0);
    reader.Word(kLineDouble, 0);
    reader.Word(kRtfIdCellRight, 4000);
    for (int i = 0; i < 4; ++i)
        reader.EndCell(u"x");
    reader.EndRow();
    const TRTFTable table = reader.Take();
    ASSERT_EQ(table.rows.size(), 1u);
    const std::vector<TRTFTableCell>& cells = table.rows[0].cells;
    ASSERT_EQ(cells.size(), 4u);
    const struct {
        int side;
        TRTFLineKind kind;
        int32_t width, colour;
    } lines[] = {{kRtfSideTop, TRTFLineKind::kThick, 30, 0xFF0000},
                 {kRtfSideLeft, TRTFLineKind::kDotted, 0, kRtfAutoColour},
                 {kRtfSideBottom, TRTFLineKind::kDashed, 255, kRtfAutoColour},
                 {kRtfSideRight, TRTFLineKind::kHair, 0, kRtfAutoColour}};
    EXPECT_EQ(cells[0].borders, kImpSideTop | kImpSideLeft | kImpSideBottom | kImpSideRight);
    for (const auto& l : lines) {
        SCOPED_TRACE(l.side);
        EXPECT_EQ(cells[0].lines[l.side].kind, l.kind);
        EXPECT_EQ(cells[0].lines[l.side].width, l.width);
        EXPECT_EQ(cells[0].lines[l.side].colour, l.colour);
    }
    EXPECT_EQ(cells[0].merge, kRtfMergeFirst);
    EXPECT_EQ(cells[1].merge, kRtfMergeNext);
    EXPECT_EQ(cells[1].borders, 0);
    EXPECT_EQ(cells[2].merge, kRtfMergeDownFirst);
    EXPECT_EQ(cells[3].merge, kRtfMergeDown);
    EXPECT_EQ(cells[3].borders, kImpSideTop);
    EXPECT_EQ(cells[3].lines[kRtfSideTop].kind, TRTFLineKind::kDouble);
}

// A cell's text keeps the character format handed with it; a cell without text has none.
TEST(RtfTableReaderTest, ACellKeepsTheFormatOfItsFirstText) {
    TRTFTableReader reader(nullptr);
    TRTFCharacterProperties bold;
    bold.flags = TRTFCharacterProperties::kBold;
    bold.fontSize = 28;
    reader.EndCell(u"Head\r\r ", &bold, 3);
    reader.EndCell(u"", &bold, 3);
    reader.EndCell(u"plain");
    reader.EndRow();
    const TRTFTable table = reader.Take();
    ASSERT_EQ(table.rows.size(), 1u);
    const std::vector<TRTFTableCell>& cells = table.rows[0].cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].text, u"Head") << "breaks at the end show nothing";
    EXPECT_TRUE(cells[0].formatted);
    EXPECT_EQ(cells[0].character.flags, TRTFCharacterProperties::kBold);
    EXPECT_EQ(cells[0].character.fontSize, 28);
    EXPECT_EQ(cells[0].paragraphStyle, 3);
    EXPECT_FALSE(cells[1].formatted);
    EXPECT_FALSE(cells[2].formatted);
}

// A cell keeps the formats of its text's runs that begin inside its text, later than the run
// before and unlike it; runs that do not begin the text are no runs of it.
TEST(RtfTableReaderTest, ACellKeepsTheRunsOfItsText) {
    TRTFCharacterProperties plain, bold, italic;
    bold.flags = TRTFCharacterProperties::kBold;
    italic.flags = TRTFCharacterProperties::kItalic;
    const struct {
        const char16_t* text;
        std::vector<TRTFCellRun> runs;
        std::vector<std::pair<size_t, uint32_t>> kept; // start, character flags
    } cases[] = {
        {u"ab cd", {{0, -1, plain}, {3, -1, bold}}, {{0, 0}, {3, TRTFCharacterProperties::kBold}}},
        // Breaks and spaces dropped from the end take the runs that began in them along.
        {u"ab\r ", {{0, -1, plain}, {2, -1, bold}}, {{0, 0}}},
        // A run that ends where it begins gives way to the next; equal neighbours are one run.
        {u"abcd",
         {{0, -1, bold}, {2, -1, italic}, {2, -1, bold}, {3, -1, bold}},
         {{0, TRTFCharacterProperties::kBold}}},
        // The same format in another paragraph style is a run of its own.
        {u"abcd", {{0, -1, plain}, {2, 4, plain}}, {{0, 0}, {2, 0}}},
        {u"abcd", {{1, -1, bold}, {2, -1, italic}}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        TRTFTableReader reader(nullptr);
        reader.EndCell(c.text, nullptr, -1, c.runs);
        reader.EndRow();
        const TRTFTable table = reader.Take();
        ASSERT_EQ(table.rows.size(), 1u);
        const std::vector<TRTFCellRun>& runs = table.rows[0].cells[0].runs;
        ASSERT_EQ(runs.size(), c.kept.size());
        for (size_t n = 0; n < runs.size(); ++n) {
            EXPECT_EQ(runs[n].start, c.kept[n].first) << n;
            EXPECT_EQ(runs[n].character.flags, c.kept[n].second) << n;
        }
    }
}
