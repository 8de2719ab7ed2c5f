// Word tables brought in as spreadsheets: the table measured in its story and made one floating
// object, its rows laid out into columns, merges, heights and header rows, the lines and
// shadings of its cells, and the sheet filled from documents written here byte by byte and from
// a table LibreOffice wrote.
#include "extensions/tests/wordio97/word97_fixture.h"
#include "word/word_text_access.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "host/compound_files/compound_file.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_sub_text_importer.h"
#include "extensions/wordio97/word97_tables.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_para_props.h"
#include "storage/tests/document_file_fixture.h"
#include "text/text_access/text_ranges.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace word97_tables_test {

using namespace Word97;
using namespace Word97Fixture;

constexpr int32_t kPt = 0x10000;

// One row of a table to write: the cells' texts and the row's own modifiers after its
// boundaries and cells.
struct TRowSpec {
    std::vector<std::u16string> cells;
    std::vector<int16_t> boundaries;
    std::vector<uint16_t> flags; // per cell
    std::vector<uint8_t> more;
};

std::vector<uint8_t> DefineTable(const TRowSpec& row) {
    const size_t count = row.boundaries.size() - 1;
    std::vector<uint8_t> operand{uint8_t(count)};
    for (int16_t b : row.boundaries)
        Word97Fixture::Put16(operand, uint16_t(b));
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> tc(20, 0);
        Word97Fixture::Set16(tc, 0, i < row.flags.size() ? row.flags[i] : 0);
        operand.insert(operand.end(), tc.begin(), tc.end());
    }
    std::vector<uint8_t> g{0x08, 0xD6};
    Word97Fixture::Put16(g, uint16_t(operand.size() + 1));
    g.insert(g.end(), operand.begin(), operand.end());
    return g;
}

const std::vector<uint8_t> kInTable = {0x16, 0x24, 0x01};
const std::vector<uint8_t> kRowEnd = {0x16, 0x24, 0x01, 0x17, 0x24, 0x01};

// A main text of the rows followed by the paragraph "after".
TDoc TableDoc(const std::vector<TRowSpec>& rows, std::u16string before = u"") {
    TDoc doc;
    doc.main = before;
    if (!before.empty()) doc.paraRuns.emplace_back(int32_t(before.size()), std::vector<uint8_t>{});
    for (const TRowSpec& row : rows) {
        for (const std::u16string& cell : row.cells) {
            doc.main += cell + u"\x07";
            doc.paraRuns.emplace_back(int32_t(doc.main.size()), kInTable);
        }
        doc.main += u"\x07";
        std::vector<uint8_t> g = kRowEnd;
        const std::vector<uint8_t> def = DefineTable(row);
        g.insert(g.end(), def.begin(), def.end());
        g.insert(g.end(), row.more.begin(), row.more.end());
        doc.paraRuns.emplace_back(int32_t(doc.main.size()), g);
    }
    doc.main += u"after\r";
    return doc;
}

// The table's CP length in the doc: every cell, its mark and the row marks.
int32_t CpsOf(const std::vector<TRowSpec>& rows) {
    int32_t n = 0;
    for (const TRowSpec& row : rows) {
        for (const std::u16string& cell : row.cells)
            n += int32_t(cell.size()) + 1;
        ++n;
    }
    return n;
}

struct TReader {
    explicit TReader(const TWord97Streams& s) : reader(new TWord97HeaderHandler(s)) {}
    ~TReader() { reader->Release(); }
    TWord97HeaderHandler* reader;
};

TWord97TableLayout LayOut(const std::vector<TRowSpec>& rows) {
    TReader r(Build(TableDoc(rows)));
    TWord97TableRows read;
    ReadTableRows(r.reader, kStoryMain, 0, CpsOf(rows), &read);
    TWord97TableLayout layout;
    LayOutTable(read, &layout);
    return layout;
}

std::vector<uint8_t> RowHeight(int16_t twips) {
    return {0x07, 0x94, uint8_t(twips), uint8_t(uint16_t(twips) >> 8)};
}
const std::vector<uint8_t> kHeaderRow = {0x04, 0x34, 0x01};

TEST(Word97TableTest, ATableInTheTextIsMeasuredAndBecomesOneFloatingObject) {
    const std::vector<TRowSpec> rows = {{{u"ab", u"c"}, {0, 1440, 2880}, {}, {}},
                                        {{u"d", u""}, {0, 1440, 2880}, {}, {}}};
    TReader r(Build(TableDoc(rows, u"x\r")));
    EXPECT_EQ(TableLength(r.reader, kStoryMain, 2, 1000), CpsOf(rows));
    // Where no table starts nothing is counted, and the limit cuts the walk.
    EXPECT_EQ(TableLength(r.reader, kStoryMain, 0, 1000), 0);
    EXPECT_EQ(TableLength(r.reader, kStoryMain, 2, 4), 2);

    TempRef<XWord97TextAccess> access(new XWord97MainTextAccess(r.reader));
    TempRef<XWord97FloatingObjectRangeIterator> floaters(
        static_cast<XWord97FloatingObjectRangeIterator*>(
            access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator)));
    std::vector<std::u16string> blocks;
    while (access->NextRun()) {
        char16_t buffer[64];
        const int32_t got = access->GetCharacters(buffer, 64);
        blocks.emplace_back(buffer, size_t(got));
    }
    EXPECT_EQ(blocks, (std::vector<std::u16string>{u"x\r", u" \r", u"after\r"}));
    ASSERT_EQ(floaters->Ranges().Count(), 1);
    const TWord97Object& table = floaters->Ranges().At(0)->Object();
    EXPECT_EQ(table.type, kObjectTable);
    EXPECT_EQ(table.id, uint32_t(CpsOf(rows)));
    EXPECT_EQ(table.textStart, 2);

    // Without floating objects the cells arrive as text, a tab after each cell.
    TempRef<XWord97TextAccess> plain(new XWord97MainTextAccess(r.reader));
    std::u16string text;
    while (plain->NextRun()) {
        char16_t buffer[64];
        text.append(buffer, size_t(plain->GetCharacters(buffer, 64)));
    }
    EXPECT_EQ(text, u"x\rab\tc\t\rd\t\t\rafter\r");
}

TEST(Word97TableTest, RowsWithOtherBoundariesAddColumns) {
    const TWord97TableLayout layout =
        LayOut({{{u"a", u"b"}, {0, 1440, 2880}, {}, {}}, {{u"c", u"d"}, {0, 720, 2880}, {}, {}}});
    EXPECT_EQ(layout.boundaries, (std::vector<int16_t>{0, 720, 1440, 2880}));
    EXPECT_EQ(layout.columnWidths, (std::vector<int32_t>{720, 720, 1440}));
    ASSERT_EQ(layout.cells.size(), 4u);
    const TWord97CellRange expected[] = {{1, 1, 3, 2}, {3, 1, 4, 2}, {1, 2, 2, 3}, {2, 2, 4, 3}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout.cells[i].range, expected[i]) << i;
    // Cells over two columns are merged.
    EXPECT_EQ(layout.merges, (std::vector<TWord97CellRange>{{1, 1, 3, 2}, {2, 2, 4, 3}}));
}

TEST(Word97TableTest, RowHeightsHeaderRowsAndVerticalMerges) {
    const std::vector<int16_t> two = {0, 1000, 2000};
    const TWord97TableLayout layout = LayOut({
        {{u"a", u"b"}, two, {kTcVertRestart, 0}, Cat({RowHeight(-400), kHeaderRow})},
        {{u"", u"c"}, two, {kTcVertMerged, 0}, Cat({RowHeight(400), kHeaderRow})},
        {{u"", u"d"}, two, {kTcVertMerged, 0}, {}},
        {{u"e", u"f"}, two, {}, kHeaderRow},
    });
    // A negative height is a fixed one; a positive (least) height is not kept.
    EXPECT_EQ(layout.rowHeights, (std::vector<int32_t>{400, 0, 0, 0}));
    // The leading header rows count; a header row after the body does not.
    EXPECT_EQ(layout.headerRows, 2);
    EXPECT_EQ(layout.merges, (std::vector<TWord97CellRange>{{1, 1, 2, 4}}));

    EXPECT_EQ(LayOut({{{u"a"}, {0, 100}, {}, {}}, {{u"b"}, {0, 100}, {}, kHeaderRow}}).headerRows,
              0);
}

TEST(Word97TableTest, DamagedTablesAreRefused) {
    // A row without boundaries has no column.
    TDoc doc;
    doc.main = u"a\x07\x07"
               u"after\r";
    doc.paraRuns = {{2, kInTable}, {3, kRowEnd}};
    TReader r(Build(doc));
    TWord97TableRows rows;
    ReadTableRows(r.reader, kStoryMain, 0, 3, &rows);
    TWord97TableLayout layout;
    EXPECT_ERROR_STATUS(LayOutTable(rows, &layout), kWordErrorDamaged);
    // A length past the story's end.
    EXPECT_ERROR_STATUS(ReadTableRows(r.reader, kStoryMain, 0, 1000, &rows), kWordErrorDamaged);
    EXPECT_ERROR_STATUS(ReadTableRows(r.reader, kStoryMain, -1, 2, &rows), kWordErrorDamaged);
}

TEST(Word97TableTest, BorderLines) {
    const struct {
        uint16_t first, second;
        bool line;
        int32_t width;
        std::vector<int32_t> dashes;
    } cases[] = {
        {0x0304, 0, true, 3 * kPt / 2, {}}, // type 3, half a point: three times
        {0x0504, 0, true, 0, {}},
        {0x0108, 0, true, kPt, {}},
        {0x0608, 0, true, kPt, {2 * kPt, 2 * kPt}},
        {0x0908, 0, true, kPt, {2 * kPt, 2 * kPt, 2 * kPt, 2 * kPt, 4 * kPt, 2 * kPt}},
        {0x1508, 0, true, 3 * kPt + 3 * kPt / 4, {}},
        {0x0208, 0, true, 2 * kPt, {}},
        {0x0008, 0, false, 0, {}},
        {0xFF00, 0, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const uint16_t brc[2] = {c.first, c.second};
        TWord97BorderLine line;
        ASSERT_EQ(BorderLineOf(brc, &line), c.line);
        if (!c.line) continue;
        EXPECT_EQ(line.width, c.width);
        EXPECT_EQ(line.dashes, c.dashes);
    }
    const uint16_t red[2] = {0x0108, 6};
    TWord97BorderLine line;
    ASSERT_TRUE(BorderLineOf(red, &line));
    EXPECT_EQ(line.colour.components[0], 0xFFFF);
    EXPECT_EQ(line.colour.components[1], 0);
}

TEST(Word97TableTest, Shadings) {
    auto shd = [](int fore, int back, int ipat) { return uint16_t(fore | back << 5 | ipat << 10); };
    EXPECT_EQ(ShadingOf(0).kind, TWord97Shading::kNone);
    EXPECT_EQ(ShadingOf(shd(8, 8, 8)).kind, TWord97Shading::kNone);
    // Black on white at 50 %: mid grey.
    const TWord97Shading grey = ShadingOf(shd(1, 8, 8));
    ASSERT_EQ(grey.kind, TWord97Shading::kColour);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grey.colour.components[i], 0x7FFF);
    const TWord97Shading solid = ShadingOf(shd(6, 0, 1));
    ASSERT_EQ(solid.kind, TWord97Shading::kColour);
    EXPECT_EQ(solid.colour.components[0], 0xFFFF);
    EXPECT_EQ(ShadingOf(shd(1, 8, 1)).kind, TWord97Shading::kColour);
    EXPECT_EQ(ShadingOf(shd(8, 2, 1)).kind, TWord97Shading::kNone); // white solid
    const TWord97Shading pattern = ShadingOf(shd(1, 8, 16));
    ASSERT_EQ(pattern.kind, TWord97Shading::kPattern);
    const uint8_t expected[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
    EXPECT_TRUE(std::equal(expected, expected + 8, pattern.pattern));
    EXPECT_EQ(pattern.background.components[0], 0xFFFF);
    EXPECT_EQ(ShadingOf(shd(1, 8, 30)).kind, TWord97Shading::kNone);
}

class Word97TableSheetTest : public DocumentFileTest {
protected:
    Word97TableSheetTest() : DocumentFileTest("tables.vld", "C#+D", 0x6D042) {}
    // The made sheet is let go first: the document closes as its last holder.
    void TearDown() override {
        answer = TValue();
        held = TempRef<CObject>();
        DocumentFileTest::TearDown();
    }

    // The sheet made for the first table of the reader's main text.
    CSpContents* MakeSheet(TWord97HeaderHandler* reader,
                           IWord97CellInstaller* installer = nullptr) {
        CMivoDocument* document = NewDocument();
        document->Initialize(nullptr, nullptr);
        reader->SetDocument(document);
        const int32_t length = TableLength(reader, kStoryMain, 0, reader->StoryEnd(kStoryMain));
        EXPECT_GT(length, 0);
        CObject* made = nullptr;
        EXPECT_EQ(MakeTableElement(reader, kStoryMain, 0, length, &answer, &made, &width, &height,
                                   installer),
                  0);
        held = TempRef<CObject>(made);
        return dynamic_cast<CSpContents*>(made);
    }
    static std::u16string CellText(CSpContents* sheet, int16_t col, int16_t row) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(col, row, 1)), &record);
        const uint16_t kind = record.flags & kCellKindMask;
        const uint32_t part = record.value1;
        FreeExtendedData(&record);
        CSmallText* server = sheet->RichTextServer();
        if ((kind != kCellKindSmallText2 && kind != kCellKindSmallText) || !server) return u"-";
        return server->Text(part);
    }

    TValue answer;
    TempRef<CObject> held;
    int32_t width = 0, height = 0;
};

TEST_F(Word97TableSheetTest, TheSheetTakesColumnsHeightsHeadersMergesAndTexts) {
    const std::vector<int16_t> two = {0, 1440, 2880};
    const std::vector<TRowSpec> rows = {
        {{u"head", u"top"}, two, {kTcVertRestart, 0}, Cat({RowHeight(-400), kHeaderRow})},
        {{u"", u"mid"}, two, {kTcVertMerged, 0}, {}},
        {{u"", u"low"}, {0, 720, 2880}, {kTcVertMerged, 0}, {}},
    };
    TReader r(Build(TableDoc(rows)));
    CSpContents* sheet = MakeSheet(r.reader);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetWidth(1, false), 36 * kPt);
    EXPECT_EQ(sheet->GetWidth(2, false), 36 * kPt);
    EXPECT_EQ(sheet->GetWidth(3, false), 72 * kPt);
    EXPECT_EQ(sheet->GetWidth(1, true), 20 * kPt);
    EXPECT_EQ(sheet->GetMaxTitleRows(), 1);
    ASSERT_NE(sheet->Unions(), nullptr);
    std::vector<T3DRange> unions;
    for (const TRefRange& e : sheet->Unions()->Entries())
        unions.push_back(e.range);
    // The merge down the first cell covers its two columns in the first two rows: the third
    // row's first cell is narrower and does not lengthen it.
    ASSERT_FALSE(unions.empty());
    EXPECT_EQ(unions[0], T3DRange::Of(1, 1, 1, 3, 3, 2));
    EXPECT_EQ(CellText(sheet, 1, 1), u"head");
    EXPECT_EQ(CellText(sheet, 3, 1), u"top");
    EXPECT_EQ(CellText(sheet, 3, 2), u"mid");
    EXPECT_EQ(CellText(sheet, 2, 3), u"low");
    EXPECT_EQ(CellText(sheet, 1, 2), u"-");
    EXPECT_EQ(width, 144 * kPt);
    EXPECT_GE(height, 20 * kPt);
}

// The table's lines become the cells' borders in the sheet's border style, and a solid shading
// the cell's fill; a cell without lines or shading of its own or the table's has none.
TEST_F(Word97TableSheetTest, TheCellsTakeTheTablesLinesAndShading) {
    // Table borders: a top single line of 2 points in red (colour 6), left, bottom and right
    // single lines of 1 point in the automatic colour, none inside.
    std::vector<uint8_t> lines = {0x05, 0xD6, 24};
    for (int side = 0; side < 12; ++side) {
        uint16_t word = side < 8 && side % 2 == 0 ? 0x0108 : 0;
        if (side == 0) word = 0x0110;
        if (side == 1) word = 0x0006;
        lines.push_back(uint8_t(word));
        lines.push_back(uint8_t(word >> 8));
    }
    // The first cell solid red (colour 6), the second without shading.
    const std::vector<uint8_t> shading = {0x09, 0xD6, 4, 0x06, 0x04, 0x00, 0x00};
    const std::vector<int16_t> two = {0, 1440, 2880};
    const std::vector<TRowSpec> rows = {
        {{u"a", u"b"}, two, {}, Cat({lines, shading})},
        {{u"c", u"d"}, two, {}, {}},
    };
    TReader r(Build(TableDoc(rows)));
    CSpContents* sheet = MakeSheet(r.reader);
    ASSERT_NE(sheet, nullptr);
    struct TCellLook {
        bool top = false, left = false, bottom = false, right = false, filled = false;
        int16_t topStyle = 0, leftStyle = 0;
    };
    TCellLook looks[2][2];
    TSpAllIterator walk(sheet, T3DRange::Of(1, 1, 1, 3, 3, 2));
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TExtendedDataParams data{};
    int32_t value = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, &background, &borders, &data, &value, &row, &first, &end))
        for (int c = first; c < end; ++c)
            if (row >= 1 && row <= 2 && c >= 1 && c <= 2)
                looks[row - 1][c - 1] = {borders.top.style > 0,    borders.left.style > 0,
                                         borders.bottom.style > 0, borders.right.style > 0,
                                         background.fill > 0,      borders.top.style,
                                         borders.left.style};
    FreeExtendedData(&data);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(looks[0][c].top);
        EXPECT_TRUE(looks[0][c].left);
        EXPECT_TRUE(looks[0][c].bottom);
        EXPECT_TRUE(looks[0][c].right);
        EXPECT_FALSE(looks[1][c].top || looks[1][c].left || looks[1][c].right);
        EXPECT_FALSE(looks[1][c].filled);
    }
    EXPECT_TRUE(looks[0][0].filled);
    EXPECT_FALSE(looks[0][1].filled);
    // The lines keep their widths, the red one its own colour.
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    ASSERT_NE(styles, nullptr);
    CLineStyle* top = styles->LineStyleAt(looks[0][0].topStyle);
    CLineStyle* left = styles->LineStyleAt(looks[0][0].leftStyle);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(top->Width(), 2 * kPt);
    EXPECT_EQ(left->Width(), kPt);
    EXPECT_GT(top->FillIndex(), 0);
    EXPECT_EQ(looks[0][1].topStyle, looks[0][0].topStyle) << "one style for equal lines";
}

// Notes what the import puts into cells, and takes it.
class TNotingInstaller final : public IWord97CellInstaller {
public:
    int32_t Install(CObject*, const TWord97CellRange& cell, CObject* object) override {
        cells.push_back(cell);
        classes.push_back(object->ClassTag());
        return 0;
    }
    std::vector<TWord97CellRange> cells;
    std::vector<uint32_t> classes;
};

// A row of a cell holding only a picture and one holding a picture between two letters.
TDoc PictureCellsDoc() {
    TDoc doc;
    doc.main = u"\x01\x07x\x01y\x07\x07"
               u"after\r";
    const std::vector<uint8_t> picture = {0x55, 0x08, 0x01, 0x03, 0x6A, 10, 0, 0, 0};
    doc.charRuns = {{1, picture}, {3, {}}, {4, picture}};
    TRowSpec row{{u"", u""}, {0, 1440, 2880}, {}, {}};
    std::vector<uint8_t> end = kRowEnd;
    const std::vector<uint8_t> def = DefineTable(row);
    end.insert(end.end(), def.begin(), def.end());
    doc.paraRuns = {{2, kInTable}, {6, kInTable}, {7, end}};
    doc.hasData = true;
    doc.data = std::vector<uint8_t>(10, 0);
    const std::vector<uint8_t> picf = Picf(kPicfEmpty, 68, 400, 200, 0, 0);
    doc.data.insert(doc.data.end(), picf.begin(), picf.end());
    return doc;
}

TEST_F(Word97TableSheetTest, ObjectsInCellsAreMadeAndInstalledThere) {
    TReader r(Build(PictureCellsDoc()));
    TNotingInstaller installer;
    CSpContents* sheet = MakeSheet(r.reader, &installer);
    ASSERT_NE(sheet, nullptr);
    // The cell with text around its picture becomes a text component of its own in the cell.
    // The lone picture is made by the picture maker, which this program (without the picture
    // module) refuses: its cell stays empty.
    EXPECT_EQ(installer.cells, (std::vector<TWord97CellRange>{{2, 1, 3, 2}}));
    EXPECT_EQ(installer.classes, (std::vector<uint32_t>{kCWordContentsClass}));
    EXPECT_EQ(CellText(sheet, 1, 1), u"-");
    EXPECT_EQ(CellText(sheet, 2, 1), u"-");
}

TEST_F(Word97TableSheetTest, WhereTheSheetTakesNoObjectTheTextStays) {
    TReader r(Build(PictureCellsDoc()));
    CSpContents* sheet = MakeSheet(r.reader);
    ASSERT_NE(sheet, nullptr);
    // The text around the picture keeps its place in the cell; the picture that cannot be made
    // leaves nothing.
    EXPECT_EQ(CellText(sheet, 1, 1), u"-");
    EXPECT_EQ(CellText(sheet, 2, 1), u"xy");
}

// antiword's rows of a table: the lines between bars, each cell's text without the spaces
// that pad it.
std::vector<std::vector<std::u16string>> AntiwordRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::u16string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '|') continue;
        std::vector<std::u16string> cells;
        size_t at = 1;
        for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
            std::string cell = line.substr(at, bar - at);
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.emplace_back(cell.begin(), cell.end());
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(Word97TableSheetTest, ALibreOfficeTableOpensAsASheetOfAntiwordsCells) {
    const std::string dir = VORLANO_WORDIO97_DATA_DIR;
    std::shared_ptr<HostCompound::TStorage> root;
    ASSERT_EQ(HostCompound::OpenFile(dir + "/simple_table.doc", &root), HostCompound::TResult::kOk);
    TReader r(ReadWord97Streams(*root));
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    r.reader->SetDocument(document);
    TempRef<XWord97TextAccess> access(new XWord97MainTextAccess(r.reader));
    TempRef<XWord97FloatingObjectRangeIterator> floaters(
        static_cast<XWord97FloatingObjectRangeIterator*>(
            access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator)));
    std::u16string text;
    while (access->NextRun()) {
        char16_t buffer[256];
        text.append(buffer, size_t(access->GetCharacters(buffer, 256)));
    }
    EXPECT_EQ(text, u"Before the table.\r \rAfter the table.\r");
    ASSERT_EQ(floaters->Ranges().Count(), 1);
    XWord97FloatingObjectRange* table = floaters->Ranges().At(0);
    TValue made;
    ASSERT_EQ(table->GetProperty(kPropRangeObject, &made, nullptr, false), 0);
    ASSERT_TRUE(TToken::IsToken(&made));
    auto* sheet = dynamic_cast<CSpContents*>(static_cast<TToken*>(&made)->Object());
    ASSERT_NE(sheet, nullptr);
    const auto rows = AntiwordRows(dir + "/simple_table.txt");
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j)
            EXPECT_EQ(CellText(sheet, int16_t(j + 1), int16_t(i + 1)), rows[i][j]) << i << " " << j;
    // Columns of 3, 4 and 5 cm, within a point; the sheet is as wide as they are.
    const int32_t cm[] = {3, 4, 5};
    for (int16_t j = 1; j <= 3; ++j)
        EXPECT_NEAR(sheet->GetWidth(j, false) / double(kPt), cm[j - 1] * 72 / 2.54, 1.0) << j;
    TValue size;
    ASSERT_EQ(table->GetProperty(kPropRangeSize, &size, nullptr, false), 0);
    int32_t rect[4] = {};
    std::memcpy(rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
    EXPECT_NEAR(rect[2] / double(kPt), 12 * 72 / 2.54, 2.0);
}

} // namespace word97_tables_test
