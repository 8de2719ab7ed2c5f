// Reference texts of the cells at the ends of the letter groups and of the sheet, with all four
// kinds of absolute marks, in A1 and R1C1: each is the text the notation's rules give and reads
// back to the same cell with the same marks.
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Columns and their letters: the ends of the one-, two- and three-letter groups, and the last.
struct TColumn {
    int number;
    const char* letters;
};
constexpr TColumn kTextColumns[] = {{1, "A"},    {26, "Z"},    {27, "AA"},
                                {702, "ZZ"}, {703, "AAA"}, {16000, "WQJ"}};
constexpr int kTextRows[] = {1, 16000};
// The four kinds of absolute marks: both, the row only, the column only, none (bit 0 the
// column's mark, bit 1 the row's).
constexpr uint16_t kMarks[] = {0x3, 0x2, 0x1, 0};

// The text the notation's rules give, relative parts counted from a receiver before the first
// row and column.
std::string Expected(const TColumn& column, int row, uint16_t marks, bool a1) {
    const std::string r = std::to_string(row), c = std::to_string(column.number);
    if (a1)
        return std::string(marks & 0x1 ? "$" : "") + column.letters + (marks & 0x2 ? "$" : "") + r;
    return "R" + (marks & 0x2 ? r : "[" + r + "]") + "C" + (marks & 0x1 ? c : "[" + c + "]");
}

class SpReferenceTextsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        parsers = std::make_unique<TRefParserScope>();
    }
    void TearDown() override {
        parsers.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TRefParserScope> parsers;
};

TEST_F(SpReferenceTextsTest, CellTextsFollowTheNotationAndReadBack) {
    const T3DCoords origin(0, 0, 1);
    for (const bool a1 : {true, false})
        for (const TColumn& column : kTextColumns)
            for (const int row : kTextRows)
                for (const uint16_t marks : kMarks) {
                    const std::string expected = Expected(column, row, marks, a1);
                    SCOPED_TRACE(expected);
                    const T3DCoords cell(static_cast<int16_t>(column.number),
                                         static_cast<int16_t>(row), 1);
                    std::u16string ours;
                    SpAppendCellText(cell, marks, &origin, !a1, &ours);
                    EXPECT_EQ(std::string(ours.begin(), ours.end()), expected);
                    T3DCoords back;
                    uint16_t read = 0;
                    ASSERT_EQ(SpParseReferenceText(a1 ? 0 : kSpParseRC, ours, &back, nullptr,
                                                   &origin, &read, nullptr),
                              kSpRefKindCell);
                    EXPECT_EQ(back, cell);
                    EXPECT_EQ(read & 0x3, marks);
                }
}

} // namespace
