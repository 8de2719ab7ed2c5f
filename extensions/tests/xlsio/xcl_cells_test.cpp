// The Excel import's cells from BIFF8 workbooks written by the tests: the shared-string table
// (8-bit and 16-bit pieces, strings split between CONTINUE records, formatting runs), texts,
// booleans, errors, the cached results of formulas, row heights and column widths, and damaged
// tables and records, which keep what was read before them.
#include "extensions/xlsio/xcl_translator.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/tests/xlsio/xcl_import_fixture.h"

#include "core/kernel/stream.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "word/small_text.h"
#include "extensions/xlsio/xcl_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kRecContinue = 0x003C;
constexpr uint16_t kRecSST = 0x00FC;
constexpr uint16_t kRecLabelSST = 0x00FD;
constexpr uint16_t kRecLabel = 0x0204;
constexpr uint16_t kRecBoolErr = 0x0205;
constexpr uint16_t kRecFormula = 0x0006;
constexpr uint16_t kRecString = 0x0207;
constexpr uint16_t kRecColInfo = 0x007D;
constexpr uint16_t kRecDefColWidth = 0x0055;
constexpr uint16_t kRecDefaultRowHeight = 0x0225;
constexpr uint16_t kRecMergedCells = 0x00E5;
constexpr uint16_t kBIFF8Version = 0x0600;
// The stored form of a carriage return in a sheet's text, in UTF-8.
const std::string kStoredReturn = "\xEE\xA0\xB2";

class XclCellsTest : public XclImportTest {
protected:
    // Translates a BIFF8 workbook of the globals' records and one sheet "Cells".
    int32_t Workbook8(const std::string& name, const TBIFFWriter& globals,
                      const TBIFFWriter& sheet) {
        if (!WriteCompoundFile(Path(name), {{u"Workbook", BIFF5Workbook({{"Cells", 0}}, {sheet},
                                                                        globals, kBIFF8Version)}}))
            return -1;
        return Translate(Path(name));
    }
};

std::vector<uint8_t> LabelSST(uint16_t row, uint16_t col, uint32_t index) {
    std::vector<uint8_t> b = TBIFFWriter::Cell(row, col);
    TBIFFWriter::Add32(b, index);
    return b;
}

// An SST head: total and unique counts.
std::vector<uint8_t> SSTHead(uint32_t unique) {
    std::vector<uint8_t> b;
    TBIFFWriter::Add32(b, unique);
    TBIFFWriter::Add32(b, unique);
    return b;
}

// A FORMULA record with the 8-byte cached result and the tokens of =1 (a ptgInt).
std::vector<uint8_t> Formula(uint16_t row, uint16_t col, const std::vector<uint8_t>& result) {
    std::vector<uint8_t> b = TBIFFWriter::Cell(row, col);
    b.insert(b.end(), result.begin(), result.end());
    TBIFFWriter::Add16(b, 0);
    TBIFFWriter::Add32(b, 0);
    TBIFFWriter::Add16(b, 3);
    b.insert(b.end(), {0x1E, 1, 0});
    return b;
}

std::vector<uint8_t> NotNumber(uint8_t kind, uint8_t value) {
    return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
}

int32_t ErrorOf(CSpContents* sheet, int16_t col, int16_t row) {
    TValue v;
    sheet->GetCell(T3DCoords(col, row, 1), &v);
    return v.Type() == kKindError ? static_cast<int32_t>(static_cast<uint32_t>(v.payload)) : 0;
}

} // namespace

TEST_F(XclCellsTest, SharedStringsJoinTheirPiecesAndKeepTheirRuns) {
    std::vector<uint8_t> sst = SSTHead(5);
    // 0: "Apple", 8-bit.
    TBIFFWriter::Add16(sst, 5);
    TBIFFWriter::AddChars8(sst, u"Apple", false);
    // 1: 16-bit characters.
    TBIFFWriter::Add16(sst, 5);
    TBIFFWriter::AddChars8(sst, u"Gr\u00FC\u00DF\u03A9", true);
    // 2: "Hello wörld" begun 8-bit, continued 16-bit in the next record (with its own option
    // byte).
    TBIFFWriter::Add16(sst, 11);
    TBIFFWriter::AddChars8(sst, u"Hello ", false);
    std::vector<uint8_t> second;
    TBIFFWriter::AddChars8(second, u"w\u00F6rld", true);
    // 3: "a\nb" with three runs, the last of them in the third record.
    TBIFFWriter::Add16(second, 3);
    second.push_back(0x08);
    TBIFFWriter::Add16(second, 3);
    second.insert(second.end(), {'a', '\n', 'b'});
    for (uint16_t v : {0, 5, 1, 6})
        TBIFFWriter::Add16(second, v);
    std::vector<uint8_t> third;
    for (uint16_t v : {2, 7})
        TBIFFWriter::Add16(third, v);
    // 4: begins in the fourth record.
    std::vector<uint8_t> fourth;
    TBIFFWriter::Add16(fourth, 2);
    TBIFFWriter::AddChars8(fourth, u"ok", false);
    TBIFFWriter globals;
    globals.Record(kRecSST, sst)
        .Record(kRecContinue, second)
        .Record(kRecContinue, third)
        .Record(kRecContinue, fourth);
    TBIFFWriter sheet;
    for (uint16_t i = 0; i < 6; ++i)
        sheet.Record(kRecLabelSST, LabelSST(i, 0, i));
    ASSERT_EQ(Workbook8("sst.xls", globals, sheet), 0);
    const char* const expected[] = {"Apple", "Gr\u00FC\u00DF\u03A9", "Hello w\u00F6rld", "", "ok"};
    for (int16_t i = 0; i < 5; ++i) {
        if (i == 3) {
            EXPECT_EQ(Text(Sheet(0), 1, 4), "a" + kStoredReturn + "b");
        } else {
            EXPECT_EQ(Text(Sheet(0), 1, static_cast<int16_t>(i + 1)), expected[i]) << i;
        }
    }
    // An index beyond the table leaves the cell empty.
    TValue empty;
    Sheet(0)->GetCell(T3DCoords(1, 6, 1), &empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(XclCellsTest, TheTableKeepsEveryRunAndCutStringsKeepTheirCharacters) {
    // The run reading is checked on the table itself: the record loop over the globals.
    std::vector<uint8_t> sst = SSTHead(3);
    TBIFFWriter::Add16(sst, 3);
    sst.push_back(0x08);
    TBIFFWriter::Add16(sst, 3);
    sst.insert(sst.end(), {'x', 'y', 'z'});
    for (uint16_t v : {0, 5, 1, 6})
        TBIFFWriter::Add16(sst, v);
    std::vector<uint8_t> next;
    for (uint16_t v : {2, 7})
        TBIFFWriter::Add16(next, v);
    // A string announcing 100 characters whose records end after 4: its 4 are kept, and the
    // table ends with it although it announced a third string.
    TBIFFWriter::Add16(next, 100);
    TBIFFWriter::AddChars8(next, u"cut!", false);
    TBIFFWriter w;
    w.BOF(0x0809, kBIFF8Version, 0x0005)
        .Record(kRecSST, sst)
        .Record(kRecContinue, next)
        .Word(0x0042, 437)
        .EndOfFile();
    ReadRecordsOf(w.bytes);
    ASSERT_EQ(translator.SharedStringCount(), 2u);
    const auto* rich = translator.SharedString(0);
    EXPECT_EQ(rich->text, u"xyz");
    ASSERT_EQ(rich->runs.size(), 3u);
    EXPECT_EQ(rich->runs[2].first, 2);
    EXPECT_EQ(rich->runs[2].font, 7);
    EXPECT_EQ(translator.SharedString(1)->text, u"cut!");
    EXPECT_TRUE(translator.SharedString(1)->runs.empty());
    EXPECT_EQ(translator.SharedString(2), nullptr);
    // The record loop went on after the table's CONTINUE records.
    EXPECT_EQ(translator.TextEncoding(), 0x0400);
    translator.ResetState();
}

TEST_F(XclCellsTest, BooleansErrorsAndTheCachedResultsOfFormulas) {
    auto boolErr = [](uint16_t row, uint8_t value, uint8_t isError) {
        std::vector<uint8_t> b = TBIFFWriter::Cell(row, 0);
        b.push_back(value);
        b.push_back(isError);
        return b;
    };
    std::vector<uint8_t> result42;
    TBIFFWriter::AddDouble(result42, 42.5);
    std::vector<uint8_t> text;
    TBIFFWriter::Add16(text, 4);
    TBIFFWriter::AddChars8(text, u"ab\u00E9d", true);
    TBIFFWriter sheet;
    sheet.Record(kRecBoolErr, boolErr(0, 1, 0))
        .Record(kRecBoolErr, boolErr(1, 0, 0))
        .Record(kRecBoolErr, boolErr(2, 0x07, 1))
        .Record(kRecBoolErr, boolErr(3, 0x17, 1))
        .Record(kRecBoolErr, boolErr(4, 0x99, 1))
        .Record(kRecFormula, Formula(0, 1, result42))
        .Record(kRecFormula, Formula(1, 1, NotNumber(1, 1)))
        .Record(kRecFormula, Formula(2, 1, NotNumber(2, 0x2A)))
        .Record(kRecFormula, Formula(3, 1, NotNumber(0, 0)))
        .Record(kRecString, text)
        // A text result whose STRING is not next: the STRING after the NUMBER is no one's.
        .Record(kRecFormula, Formula(4, 1, NotNumber(0, 0)))
        .Number(9, 9, 1)
        .Record(kRecString, text)
        .Record(kRecFormula, Formula(5, 1, NotNumber(3, 0)));
    ASSERT_EQ(Workbook8("results.xls", TBIFFWriter(), sheet), 0);
    CSpContents* s = Sheet(0);
    EXPECT_EQ(Number(s, 1, 1), 1);
    EXPECT_EQ(Number(s, 1, 2), 0);
    const struct {
        int16_t col, row;
        uint32_t status;
    } errors[] = {
        {1, 3, 0x800B8828}, // #DIV/0!
        {1, 4, 0x800B8848}, // #REF!
        {1, 5, 0x800B8848}, // an unknown code reads as #REF!
        {2, 3, 0x800B8878}, // #N/A from a formula
    };
    for (const auto& e : errors)
        EXPECT_EQ(static_cast<uint32_t>(ErrorOf(s, e.col, e.row)), e.status) << e.row;
    EXPECT_EQ(Number(s, 2, 1), 42.5);
    EXPECT_EQ(Number(s, 2, 2), 1);
    EXPECT_EQ(Text(s, 2, 4), "ab\u00E9d");
    EXPECT_EQ(Text(s, 2, 5), "");
    TValue empty;
    s->GetCell(T3DCoords(2, 6, 1), &empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(XclCellsTest, LineFeedsBecomeReturnsInBIFF8AndStayInBIFF5) {
    // BIFF8 LABEL: 16-bit length and a BIFF8 string; BIFF5: the bytes.
    std::vector<uint8_t> label8 = TBIFFWriter::Cell(0, 0);
    TBIFFWriter::Add16(label8, 3);
    TBIFFWriter::AddChars8(label8, u"a\nb", false);
    TBIFFWriter sheet8;
    sheet8.Record(kRecLabel, label8);
    ASSERT_EQ(Workbook8("label8.xls", TBIFFWriter(), sheet8), 0);
    EXPECT_EQ(Text(Sheet(0), 1, 1), "a" + kStoredReturn + "b");
    TBIFFWriter sheet5;
    sheet5.Label(0, 0, "a\nb");
    ASSERT_TRUE(
        WriteCompoundFile(Path("label5.xls"), {{u"Book", BIFF5Workbook({{"A", 0}}, {sheet5})}}));
    ASSERT_EQ(Translate(Path("label5.xls")), 0);
    EXPECT_EQ(Text(Sheet(0), 1, 1), "a\nb");
}

TEST_F(XclCellsTest, ColumnWidthsAndRowHeights) {
    auto colInfo = [](uint16_t first, uint16_t last, uint16_t width) {
        std::vector<uint8_t> b;
        for (uint16_t v : {first, last, width, uint16_t(15), uint16_t(0), uint16_t(0)})
            TBIFFWriter::Add16(b, v);
        return b;
    };
    std::vector<uint8_t> rowHeight;
    TBIFFWriter::Add16(rowHeight, 0);
    TBIFFWriter::Add16(rowHeight, 300);
    TBIFFWriter sheet;
    sheet.Word(kRecDefColWidth, 8)
        .Record(kRecDefaultRowHeight, rowHeight)
        .Record(kRecColInfo, colInfo(1, 2, 2560))
        .Record(kRecColInfo, colInfo(4, 0, 384))
        // Columns beyond the sheet are passed over, and reading goes on.
        .Record(kRecColInfo, colInfo(20000, 20001, 2560))
        .Number(0, 0, 1);
    // The sheet's default sizes are cell formats; COLINFO widths are read without them too.
    formatsOn = true;
    ASSERT_EQ(Workbook8("widths.xls", TBIFFWriter(), sheet), 0);
    CSpContents* s = Sheet(0);
    // The Normal style's character is 7 points wide: 8 characters 56 points; 2560/256 = 10
    // characters 70 points; 384/256 characters 10.5 points. Rows are 15 points high.
    const struct {
        int16_t index;
        bool row;
        int32_t width;
    } cases[] = {
        {1, false, 56 << 16}, {2, false, 70 << 16}, {3, false, 70 << 16}, {4, false, 56 << 16},
        {5, false, 21 << 15}, {6, false, 56 << 16}, {1, true, 15 << 16},  {7, true, 15 << 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->GetWidth(c.index, c.row), c.width) << c.index << c.row;
    EXPECT_EQ(Number(s, 1, 1), 1);
    formatsOn = false;
    ASSERT_EQ(Workbook8("widths-off.xls", TBIFFWriter(), sheet), 0);
    EXPECT_EQ(Sheet(0)->GetWidth(2, false), 70 << 16);
    EXPECT_NE(Sheet(0)->GetWidth(1, false), 56 << 16);
    EXPECT_NE(Sheet(0)->GetWidth(1, true), 15 << 16);
}

TEST_F(XclCellsTest, MergedRangesBecomeUnionsAndADamagedListIsPassedOver) {
    auto merged = [](std::vector<std::vector<uint16_t>> ranges, uint16_t count) {
        std::vector<uint8_t> b;
        TBIFFWriter::Add16(b, count);
        for (const auto& r : ranges)
            for (uint16_t v : r)
                TBIFFWriter::Add16(b, v);
        return b;
    };
    TBIFFWriter sheet;
    // Rows 1 to 2 over columns 1 to 3; a single cell; a range beyond the sheet; a reversed one.
    sheet
        .Record(kRecMergedCells,
                merged({{0, 1, 0, 2}, {5, 5, 5, 5}, {20000, 20001, 0, 1}, {9, 8, 0, 1}}, 4))
        // A count that disagrees with the length: the whole record is passed over.
        .Record(kRecMergedCells, merged({{10, 11, 0, 1}}, 2))
        .Number(0, 0, 1);
    formatsOn = true;
    ASSERT_EQ(Workbook8("merged.xls", TBIFFWriter(), sheet), 0);
    CSpContents* s = Sheet(0);
    T3DRange got;
    ASSERT_TRUE(s->IsCellInUnion(T3DCoords(1, 1, 1), &got));
    EXPECT_TRUE(got == T3DRange::Of(1, 1, 1, 4, 3, 2));
    EXPECT_FALSE(s->IsCellInUnion(T3DCoords(6, 6, 1), &got));
    EXPECT_FALSE(s->IsCellInUnion(T3DCoords(1, 11, 1), &got));
    EXPECT_EQ(Number(s, 1, 1), 1);
}

// A BIFF8 XF record: font, format, the protection word (locked, style, parent), the alignment
// byte (horizontal, wrap, vertical) and the rotation byte; borders and colours zero.
std::vector<uint8_t> XF8(bool style, uint16_t parent, bool locked, uint8_t horizontal, bool wraps,
                         uint8_t vertical, uint8_t rotation) {
    std::vector<uint8_t> b;
    TBIFFWriter::Add16(b, 0);
    TBIFFWriter::Add16(b, 0);
    TBIFFWriter::Add16(b, static_cast<uint16_t>((locked ? 1 : 0) | (style ? 4 : 0) |
                                                (style ? 0xFFF0 : parent << 4)));
    b.push_back(static_cast<uint8_t>(horizontal | (wraps ? 8 : 0) | (vertical << 4)));
    b.push_back(rotation);
    b.resize(20, 0);
    return b;
}

TEST_F(XclCellsTest, CellXFsGiveProtectionAlignmentRotationAndWrapping) {
    constexpr uint16_t kRecXF = 0x00E0;
    TBIFFWriter globals;
    // 0: the Normal style; 1: centred, wrapped and top-aligned on it; 2: turned 90 degrees,
    // top and left; 3: a centred, locked style; 4: on style 3, equally centred, not locked;
    // 5: justified text turned (which the sheet takes as left).
    globals.Record(kRecXF, XF8(true, 0, true, 0, false, 2, 0))
        .Record(kRecXF, XF8(false, 0, true, 2, true, 0, 0))
        .Record(kRecXF, XF8(false, 0, true, 1, false, 0, 90))
        .Record(kRecXF, XF8(true, 0, true, 2, false, 2, 0))
        .Record(kRecXF, XF8(false, 3, false, 2, false, 2, 0))
        .Record(kRecXF, XF8(false, 0, false, 5, false, 2, 0));
    auto cellXF = [](uint16_t row, uint16_t xf) {
        std::vector<uint8_t> b;
        for (uint16_t v : {row, uint16_t(0), xf})
            TBIFFWriter::Add16(b, v);
        return b;
    };
    std::vector<uint8_t> label = cellXF(0, 1);
    TBIFFWriter::Add16(label, 2);
    TBIFFWriter::AddChars8(label, u"ab", false);
    TBIFFWriter sheet;
    sheet.Record(kRecLabel, label)
        .Record(0x0201, cellXF(1, 2))
        .Record(0x0201, cellXF(2, 4))
        .Record(0x0201, cellXF(3, 99)) // no such XF
        .Record(0x0201, cellXF(4, 0));
    formatsOn = true;
    ASSERT_EQ(Workbook8("xf.xls", globals, sheet), 0);
    CSpContents* s = Sheet(0);
    const TCellStyle plain = s->CellStyleOf(T3DCoords(9, 9, 1));
    const struct {
        int16_t row;
        std::vector<uint32_t> codes;
    } cases[] = {
        {1, {kXclLocked, kXclAlignCentre, kXclRotationNone, kXclAlignTop, kCellTypeWrapped}},
        {2, {kXclLocked, kXclAlignRight, kXclRotation90, kXclAlignTop}},
        // Only what differs from the style: protection, and the vertical alignment always.
        {3, {kXclNotLocked, kXclAlignBottom}},
        {4, {}},
        {5, {kXclLocked, kXclAlignGeneral, kXclRotationNone, kXclAlignBottom}},
    };
    for (const auto& c : cases) {
        TCellStyle expected = plain;
        for (uint32_t code : c.codes)
            expected.SetCellStyleAsEnum(code);
        EXPECT_EQ(s->CellStyleOf(T3DCoords(1, c.row, 1)).flags, expected.flags) << c.row;
    }
    // The wrapped label is a text of several lines that wraps to its cell.
    TCellDataSp wrapped;
    s->ValueTree()->CellData()->GetCellData(s->GetValueIndex(T3DCoords(1, 1, 1)), &wrapped);
    ASSERT_EQ(wrapped.flags & kCellKindMask, kCellKindSmallText2);
    ASSERT_NE(s->RichTextServer(), nullptr);
    EXPECT_EQ(s->RichTextServer()->Text(wrapped.value1), u"ab");
    // Without the formats option nothing of the XFs is set.
    formatsOn = false;
    ASSERT_EQ(Workbook8("xf-off.xls", globals, sheet), 0);
    EXPECT_EQ(Sheet(0)->CellStyleOf(T3DCoords(1, 1, 1)).flags, plain.flags);
}

TEST_F(XclCellsTest, TurnedTextTakesItsAlignmentsFromTheOtherAxis) {
    CXFServer table;
    table.Bind(&translator);
    const struct {
        uint8_t horizontal, vertical, rotation;
        uint32_t rotationCode, across, along;
    } cases[] = {
        {0, 0, 0, kXclRotationNone, kXclAlignGeneral, kXclAlignTop},
        {6, 1, 45, kXclRotationNone, kXclAlignCentre, kXclAlignMiddle},
        {1, 0, 90, kXclRotation90, kXclAlignRight, kXclAlignTop},
        {3, 2, 90, kXclRotation90, kXclAlignLeft, kXclAlignBottom},
        {1, 0, 180, kXclRotation270, kXclAlignLeft, kXclAlignBottom},
        {0, 2, 255, kXclRotation270, kXclAlignRight, kXclAlignMiddle},
        {0, 2, 136, kXclRotation270, kXclAlignRight, kXclAlignBottom},
    };
    // The rotation is the translator's BIFF8 one: a BIFF8 BOF read first.
    TBIFFWriter w;
    w.BOF(0x0809, kBIFF8Version, 0x0010).EndOfFile();
    ReadRecordsOf(w.bytes);
    for (const auto& c : cases) {
        TXclXF x;
        x.horizontal = c.horizontal;
        x.vertical = c.vertical;
        x.orientation = c.rotation;
        EXPECT_EQ(table.Rotation(x), c.rotationCode) << int(c.rotation);
        EXPECT_EQ(table.HorizontalAlignment(x), c.across) << int(c.rotation);
        EXPECT_EQ(table.VerticalAlignment(x), c.along) << int(c.rotation);
    }
    table.Unbind();
    translator.ResetState();
}

TEST_F(XclCellsTest, DamagedTablesAndRecordsKeepWhatWasReadBefore) {
    const struct {
        const char* name;
        std::vector<uint8_t> sst;
        size_t strings;
    } tables[] = {
        // A unique count far beyond what the records hold.
        {"many",
         [] {
             std::vector<uint8_t> b = SSTHead(0xFFFFFFFF);
             TBIFFWriter::Add16(b, 1);
             TBIFFWriter::AddChars8(b, u"q", false);
             return b;
         }(),
         1},
        // A character count whose characters are missing, 16-bit with an odd byte left.
        {"short",
         [] {
             std::vector<uint8_t> b = SSTHead(2);
             TBIFFWriter::Add16(b, 0xFFFF);
             b.insert(b.end(), {1, 'a', 0, 'b'});
             return b;
         }(),
         1},
        // Runs announced past the records, and an extension size past them.
        {"runs",
         [] {
             std::vector<uint8_t> b = SSTHead(1);
             TBIFFWriter::Add16(b, 1);
             b.push_back(0x0C);
             TBIFFWriter::Add16(b, 0xFFFF);
             TBIFFWriter::Add32(b, 0xFFFFFFFF);
             b.push_back('r');
             return b;
         }(),
         1},
        // A head alone, a count byte cut in half.
        {"head", SSTHead(3), 0},
        {"half",
         [] {
             std::vector<uint8_t> b = SSTHead(3);
             b.push_back(1);
             return b;
         }(),
         0},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        TBIFFWriter globals;
        globals.Record(kRecSST, t.sst).Record(kRecContinue, {});
        TBIFFWriter sheet;
        sheet.Number(0, 0, 1).Record(kRecLabelSST, LabelSST(1, 0, 0));
        ASSERT_EQ(Workbook8(std::string(t.name) + ".xls", globals, sheet), 0);
        EXPECT_EQ(Number(Sheet(0), 1, 1), 1);
        if (t.strings) {
            EXPECT_NE(Text(Sheet(0), 1, 2), "");
        }
    }
    // Cell records too short for what they announce end the sheet with what came before.
    const std::vector<uint8_t> shortRecords[] = {
        [] {
            std::vector<uint8_t> b = TBIFFWriter::Cell(1, 0);
            b.insert(b.end(), {1, 2, 3});
            return b;
        }(),
    };
    for (uint16_t id : {kRecFormula, kRecLabelSST, kRecLabel, kRecString}) {
        TBIFFWriter sheet;
        sheet.Number(0, 0, 1).Record(kRecFormula, Formula(5, 0, NotNumber(0, 0)));
        sheet.Record(id, shortRecords[0]).Number(2, 0, 3);
        ASSERT_EQ(Workbook8("short.xls", TBIFFWriter(), sheet), 0) << id;
        EXPECT_EQ(Number(Sheet(0), 1, 1), 1) << id;
    }
}
