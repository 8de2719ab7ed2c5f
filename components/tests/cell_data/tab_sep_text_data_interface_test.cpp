// Reading tab-separated texts as the cells a chart takes: numbers, strings, empty cells, quoted
// fields and the line ends other programs write.
#include "components/cell_data/tab_sep_text_data_interface.h"
#include "components/tests/values/typed_value_fixture.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using TabSepTextTest = typed_value_fixture::TypedValueTest;

// A plain text as the clipboard gives it, in a stream the reader takes.
struct TTextSource {
    // The stream takes its length in bytes, not characters: a text of 3 characters gives 6.
    explicit TTextSource(std::u16string_view text)
        : chars(TabSepLinesOf(text)),
          stream(chars.data(), static_cast<int32_t>(chars.size() * sizeof(char16_t))) {
        stream.MarkText(kEncodingUnicode);
    }
    // Must stay declared before the stream, since members are initialised in the order of
    // declaration and the stream is built over this string's buffer.
    std::u16string chars;
    TPtrStream stream;
};

// "-" for an empty cell, "n:" and the number, "s:" and the text.
std::string Describe(const TValue& value) {
    // The three number types are described alike, so the expected grids don't depend on which of
    // them the reader chose. A type not named here gives "?", which matches no expected cell.
    switch (value.Type()) {
    case kTypeEmpty:
        return "-";
    case kTypeCStr: {
        // A null string reads the same as an empty one, "s:".
        TempRef<CStr> s(value.AcquireStr());
        return "s:" + (s ? s->ToUTF8() : std::string());
    }
    case kTypeInt32:
    case kTypeFixed:
    case kTypeDouble: {
        std::ostringstream out;
        out << "n:" << value.GetDouble();
        return out.str();
    }
    default:
        return "?";
    }
}

// The rows of the grid, each cell described and the cells of a row joined with "|".
std::vector<std::string> Grid(CTabSepTextDataInterface& cells) {
    int16_t columns = 0, rows = 0, planes = 0;
    // Sizes come as columns, then rows, and cells are asked for in the same order, the column
    // before the row. Both count from 1.
    cells.GetSourceSize(&columns, &rows, &planes);
    EXPECT_EQ(planes, 1);
    std::vector<std::string> lines;
    for (int16_t r = 1; r <= rows; ++r) {
        std::string line;
        for (int16_t c = 1; c <= columns; ++c) {
            TValue value;
            const bool has = cells.GetCellValue(c, r, &value);
            // The returned flag and the value must agree: false goes with an empty value, true
            // with one that holds something.
            EXPECT_EQ(has, !value.IsEmpty()) << "cell " << c << "," << r;
            line += (c > 1 ? "|" : "") + Describe(value);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TabSepTextTest, TextsBecomeGridsOfNumbersStringsAndEmptyCells) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::string> grid;
    };
    // The widest line sets the number of columns and shorter lines are filled up with empty cells:
    // "1, empty, 3" over "empty, 5" gives "-|n:5|-" as its second row. A line end after the last
    // line adds no row, while an empty line between two others does.
    const Case cases[] = {
        {"LF lines, last without an end",
         u"Q1\tQ2\tQ3\n10\t20\t15",
         {"s:Q1|s:Q2|s:Q3", "n:10|n:20|n:15"}},
        {"CR LF lines", u"a\t1.5\r\nb\t-2\r\n", {"s:a|n:1.5", "s:b|n:-2"}},
        {"CR lines", u"x\r7", {"s:x", "n:7"}},
        {"empty cells and a short line", u"1\t\t3\n\t5", {"n:1|-|n:3", "-|n:5|-"}},
        {"empty last field", u"1\t\n2\t3", {"n:1|-", "n:2|n:3"}},
        {"a tab inside quotes", u"1\t\"x\ty\"\t3", {"n:1|s:x\ty|n:3"}},
        {"doubled quotes", u"\"say \"\"hi\"\"\"\tz", {"s:say \"hi\"|s:z"}},
        {"a quoted number stays text", u"\"42\"\t42", {"s:42|n:42"}},
        {"an empty quoted field is an empty string", u"\"\"\t1", {"s:|n:1"}},
        {"a line break inside quotes", u"\"two\nlines\"\t2", {"s:two\rlines|n:2"}},
        {"an empty line is a row of empty cells", u"1\t2\n\n3", {"n:1|n:2", "-|-", "n:3|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the reader, so it is destroyed after it; the reader works on this
        // stream.
        TTextSource source(c.text);
        TempRef<CTabSepTextDataInterface> cells(new CTabSepTextDataInterface(
            nullptr, &source.stream, kCellDataDoubleQuote, kCellDataTab));
        EXPECT_EQ(Grid(*cells.Get()), c.grid);
    }
}

TEST_F(TabSepTextTest, ReadingBackwardsOrSequentiallyAnswersTheSameCells) {
    // The second line has two fields where the others have three, so cell 3,2 lies inside the grid
    // but is empty.
    TTextSource source(u"h1\th2\th3\n1\t2\n4\t5\t6\n");
    TempRef<CTabSepTextDataInterface> cells(
        new CTabSepTextDataInterface(nullptr, &source.stream, kCellDataDoubleQuote, kCellDataTab));
    TValue value;
    // The last cell is asked for first, so the following reads have to go back to earlier lines.
    ASSERT_TRUE(cells->GetCellValue(3, 3, &value));
    EXPECT_EQ(Describe(value), "n:6");
    ASSERT_TRUE(cells->GetCellValue(2, 1, &value));
    EXPECT_EQ(Describe(value), "s:h2");
    EXPECT_FALSE(cells->GetCellValue(3, 2, &value));
    ASSERT_TRUE(cells->GetCellValue(1, 3, &value));
    EXPECT_EQ(Describe(value), "n:4");
    // Column 4 and row 4 lie just outside the grid of 3 by 3. They answer false, as the empty cell
    // 3,2 does.
    EXPECT_FALSE(cells->GetCellValue(4, 1, &value));
    EXPECT_FALSE(cells->GetCellValue(1, 4, &value));
    // Positions start at 1, so column 0 is no place to read from.
    EXPECT_FALSE(cells->SetReadPos(0, 1));

    // From the start, every cell in order with its place.
    ASSERT_TRUE(cells->SetReadPos(1, 1));
    std::vector<std::string> seen;
    int16_t column = 0, row = 0;
    // Each call gives the current cell with its place and moves on. An empty cell still answers
    // true, here 3,2, so the loop ends only after all nine cells.
    while (cells->GetValueAndForward(&value, &column, &row))
        seen.push_back(std::to_string(column) + "," + std::to_string(row) + "=" + Describe(value));
    const std::vector<std::string> expected = {"1,1=s:h1", "2,1=s:h2", "3,1=s:h3",
                                               "1,2=n:1",  "2,2=n:2",  "3,2=-",
                                               "1,3=n:4",  "2,3=n:5",  "3,3=n:6"};
    EXPECT_EQ(seen, expected);
}

TEST_F(TabSepTextTest, TypesOfCellsAndRangesGuideTheChartsLayout) {
    TTextSource source(u"Q1\tQ2\n10\t\n");
    TempRef<CTabSepTextDataInterface> cells(
        new CTabSepTextDataInterface(nullptr, &source.stream, kCellDataDoubleQuote, kCellDataTab));
    EXPECT_EQ(cells->GetTypeOfCell(1, 1), kCellDataTypeText);
    EXPECT_EQ(cells->GetTypeOfCell(1, 2), kCellDataTypeNumber);
    EXPECT_EQ(cells->GetTypeOfCell(2, 2), 0u);
    EXPECT_EQ(cells->GetTypeOfRange(1, 2, 2, 2), kCellDataTypeNumber);
    // The range holds two texts, a number and an empty cell, and answers number: one number
    // outweighs the texts. Only a range with nothing but empty cells answers 0.
    EXPECT_EQ(cells->GetTypeOfRange(1, 1, 2, 2), kCellDataTypeNumber);
    EXPECT_EQ(cells->GetTypeOfRange(2, 2, 2, 2), 0u);
    EXPECT_FALSE(cells->CanCreateReferences());
    EXPECT_EQ(cells->AcquireNextCellDataInterface(), nullptr);
}

TEST_F(TabSepTextTest, AnEmptyTextHasNoCells) {
    TTextSource source(u"");
    TempRef<CTabSepTextDataInterface> cells(
        new CTabSepTextDataInterface(nullptr, &source.stream, kCellDataDoubleQuote, kCellDataTab));
    int16_t columns = 0, rows = 0;
    // The count of planes may be left out by passing null.
    cells->GetSourceSize(&columns, &rows, nullptr);
    EXPECT_EQ(rows, 0);
    // An empty text still reports one column, so it is the row count that tells there are no
    // cells.
    EXPECT_EQ(columns, 1);
    TValue value;
    EXPECT_FALSE(cells->GetCellValue(1, 1, &value));
    EXPECT_FALSE(cells->GetValueAndForward(&value, nullptr, nullptr));
}

} // namespace
