// The table element: its grid of fixed sizes, backgrounds and alignments, the spacer of an
// empty cell, the cell attributes of the elements it holds; and the bordered cell's style.
#include "extensions/ZHQ/elements/html_table.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/probe_element.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace html_table_test {

// Between the opening entries 5 and 7 and the closing entry 6, entry 187 is the table, 204 a row
// and 196 a cell.
const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
const std::string& C(int32_t entry) {
    return CHTMLTranslator::CSSWord(entry);
}
// The entry is not the alignment code itself: the constructor's codes 2 and 3 below come out as
// entries 3 and 8, and SetCellHAlign's code 1 as entry 2.
const std::string& A(int32_t entry) {
    return CHTMLTranslator::ListText(kZHQAlignmentList, entry);
}
const std::string kCRLF = "\r\n";

using zhq_testing::XProbe;

// A cell element that adds an attribute and a style of its own.
class XCellProbe final : public XHTMLContents, public IHTMLTableCellContents {
public:
    void Write(TStream* stream) override { CHTMLTranslator::WriteText(stream, "cell", false); }
    // The leading space keeps the piece apart from the attribute before it. True tells the caller
    // that something was written.
    bool WriteCellAttributes(TStream* stream) override {
        CHTMLTranslator::WriteText(stream, " data-a", false);
        return true;
    }
    // The table asks for the style before the attributes, so data-s stands before data-a in the
    // expected page.
    bool WriteCellStyle(TStream* stream) override {
        CHTMLTranslator::WriteText(stream, " data-s", false);
        return true;
    }
};

class HTMLTableTest : public zhq_testing::ZHQWriterTest {
protected:
    std::string Written(IHTMLContents* element) {
        return ZHQWriterTest::Written("table.txt", [&](TStream* s) { element->Write(s); });
    }
    // The picture that fills an empty cell, stretched to the cell's column width and row height so
    // that the grid keeps its sizes.
    std::string Spacer(int w, int h) {
        return M(5) + M(111) + M(46) + CHTMLTranslator::FileName(kFileSpacer) + "\"" + M(33) +
               std::to_string(w) + "\"" + M(29) + std::to_string(h) + "\"" + M(6);
    }
};

TEST_F(HTMLTableTest, AGridWritesSizesBackgroundsAlignmentsAndSpacersOfEmptyCells) {
    TempRef<XHTMLTable> table;
    table.Attach(new XHTMLTable(true, 0xFF336699, 2, 3));
    const int16_t widths[] = {40, 50};
    const int16_t heights[] = {10, 20};
    table->SetColumnWidths(2, widths);
    table->SetRowHeights(2, heights);
    bool alive = false;
    TempRef<XProbe> probe;
    probe.Attach(new XProbe(&alive));
    // The column comes first: (1, 0) is the second cell of the first row, and (0, 1) below is the
    // first cell of the second row.
    table->SetCell(1, 0, probe.Get());
    TempRef<XCellProbe> cellProbe;
    cellProbe.Attach(new XCellProbe());
    table->SetCell(0, 1, cellProbe.Get());
    // The alpha byte is 0x80, not 0xFF, so this colour cannot be a plain #rrggbb background as
    // 0xFF336699 can. The cell gets the id col_80ff0000 instead, and the colour is entered among
    // the colour images.
    table->SetCellColor(1, 1, 0x80FF0000);
    table->SetCellHAlign(1, 1, 1);
    table->SetCellVAlign(1, 1, 9); // no such code: no attribute
    table->SetCellColor(0, 0, 0);  // no colour: no attribute

    const std::string td = M(5) + M(196);
    const std::string end = M(7) + M(196) + M(6) + kCRLF;
    const std::string defaults = M(24) + A(3) + M(63) + A(8);
    // A width is written in the first row alone and a height in the first column alone, so cell
    // (0, 0) has both and cell (1, 1) neither. Cells without settings of their own take the
    // table's background and alignments. In (1, 1) the unknown vertical code suppresses the
    // attribute and does not fall back to the default, and in (0, 0) colour 0 likewise removes the
    // table's background.
    const std::string expected = M(5) + M(187) + M(192) + "0\"" + M(191) + "0\"" + M(184) + C(106) +
                                 C(108) + C(60) + C(17) + C(98) + C(60) + "\"" + M(6) + kCRLF + //
                                 M(5) + M(204) + M(6) + kCRLF + // row 0
                                 td + M(29) + "10\"" + M(33) + "40\"" + defaults + M(6) +
                                 Spacer(40, 10) + end + td + M(33) + "50\"" + M(53) + "#336699\"" +
                                 defaults + M(6) + "probe" + end + M(7) + M(204) + M(6) + kCRLF + //
                                 M(5) + M(204) + M(6) + kCRLF + // row 1
                                 td + M(29) + "20\"" + M(53) + "#336699\"" + defaults +
                                 " data-s data-a" + M(6) + "cell" + end + //
                                 td + M(13) + "col_80ff0000\"" + M(24) + A(2) + M(6) +
                                 Spacer(50, 20) + end + M(7) + M(204) + M(6) + kCRLF + M(7) +
                                 M(187) + M(6) + kCRLF;
    EXPECT_EQ(Written(table.Get()), expected);
    // Writing the table also puts the spacer's file into the output folder, as two of its cells
    // refer to it.
    EXPECT_TRUE(std::filesystem::exists(out + "/" + CHTMLTranslator::FileName(kFileSpacer)));
    EXPECT_EQ(THTMLClassRegistries::ColorImages(), std::vector<uint32_t>{0x80FF0000});

    // The table holds its elements until it goes.
    probe.Attach(nullptr);
    EXPECT_TRUE(alive);
    table.Attach(nullptr);
    EXPECT_FALSE(alive);
}

TEST_F(HTMLTableTest, AnUnstyledTableOfNoDefaultsWritesOnlyTheGrid) {
    TempRef<XHTMLTable> table;
    // False leaves out the table's style, and 0, 0 and 4 yield no background and no alignment
    // attributes.
    table.Attach(new XHTMLTable(false, 0, 0, 4));
    const int16_t one[] = {7};
    table->SetColumnWidths(1, one);
    table->SetRowHeights(1, one);
    EXPECT_EQ(Written(table.Get()), M(5) + M(187) + M(192) + "0\"" + M(191) + "0\"" + M(6) + kCRLF +
                                        M(5) + M(204) + M(6) + kCRLF + M(5) + M(196) + M(29) +
                                        "7\"" + M(33) + "7\"" + M(6) + Spacer(7, 7) + M(7) +
                                        M(196) + M(6) + kCRLF + M(7) + M(204) + M(6) + kCRLF +
                                        M(7) + M(187) + M(6) + kCRLF);
    // Cells outside the grid are refused.
    bool alive = false;
    TempRef<XProbe> probe;
    probe.Attach(new XProbe(&alive));
    // With one column and one row the sole valid index is 0, so column 1 is just past the end and
    // row -1 just before the start.
    EXPECT_ERROR_STATUS(table->SetCell(1, 0, probe.Get()), kStatusBadParameter);
    EXPECT_ERROR_STATUS(table->SetCellColor(0, -1, 0), kStatusBadParameter);
}

TEST_F(HTMLTableTest, ABorderedCellWritesItsBorderOnlyWithColourAndWidth) {
    struct TCase {
        uint32_t color;
        int16_t width;
        bool styled;
    };
    const TCase cases[] = {{0xFF00FF00, 2, true}, {0, 2, false}, {0xFF00FF00, 0, false}};
    for (const TCase& c : cases) {
        TempRef<XHTMLBorderedTableCell> cell;
        cell.Attach(new XHTMLBorderedTableCell(c.color, c.width, 0));
        // Starts as the opposite of what the unstyled cases expect, so a false can come only from
        // the call.
        bool wrote = true;
        const std::string style = ZHQWriterTest::Written(
            "style.txt", [&](TStream* s) { wrote = cell->WriteCellStyle(s); });
        EXPECT_EQ(wrote, c.styled);
        // The declaration is built from the same three values by the shared function, so this pins
        // the attribute around it and the case for leaving it out.
        EXPECT_EQ(style, c.styled ? M(184) + C(44) +
                                        BorderDeclaration(THTMLBorder{c.color, c.width, 0}) + "\""
                                  : "");
    }
    // It writes what it wraps and passes on its cell attributes.
    TempRef<XHTMLBorderedTableCell> cell;
    cell.Attach(new XHTMLBorderedTableCell(0xFF00FF00, 1, 0));
    // A cell that wraps nothing yet writes nothing.
    EXPECT_EQ(Written(cell.Get()), "");
    TempRef<XCellProbe> inner;
    inner.Attach(new XCellProbe());
    cell->SetContents(inner.Get());
    bool attributes = false;
    EXPECT_EQ(ZHQWriterTest::Written(
                  "attributes.txt", [&](TStream* s) { attributes = cell->WriteCellAttributes(s); }),
              " data-a");
    EXPECT_TRUE(attributes);
    EXPECT_EQ(Written(cell.Get()), "cell");
    bool alive = false;
    TempRef<XProbe> plain;
    plain.Attach(new XProbe(&alive));
    // Replaces the wrapped element. The probe has no cell attributes to pass on, so the next call
    // must return false without touching the stream, and a null one is enough.
    cell->SetContents(plain.Get());
    EXPECT_FALSE(cell->WriteCellAttributes(nullptr));
    // The cell now holds the last reference to the probe, which must live as long as the cell and
    // no longer.
    plain.Attach(nullptr);
    EXPECT_TRUE(alive);
    cell.Attach(nullptr);
    EXPECT_FALSE(alive);
}

} // namespace html_table_test
