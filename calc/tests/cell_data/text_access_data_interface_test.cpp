// Reading the tab-separated lines of a text (a text component's runs) as a chart's cells: fields
// that continue from one run into the next, apostrophe quotes, short lines and reading back.
#include "calc/cell_data/text_access_data_interface.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "transfer/text_export/text_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A text delivered in the runs given.
class CRunsAccess final : public CTextAccess {
public:
    // The position starts before the first run, so PlusPlus has to succeed once before
    // GetCharacters may be called.
    explicit CRunsAccess(std::vector<std::u16string> r) : runs(std::move(r)) {}
    bool PlusPlus(TTextRunDesc* run) override {
        // The position moves on even when there is no further run. After a false answer it no
        // longer names a run, and only Reset makes the runs readable again.
        if (++at >= static_cast<int32_t>(runs.size())) return false;
        run->length = static_cast<int32_t>(runs[static_cast<size_t>(at)].size());
        return true;
    }
    void Reset() override { at = -1; }
    int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) override {
        const std::u16string& r = runs[static_cast<size_t>(at)];
        // The offset counts from the start of the current run and a copy stops at that run's end:
        // for the run "10", offset 1 and max 8 give one character. A field that goes on in the
        // next run therefore arrives in pieces.
        int32_t n = 0;
        for (; n < max && offset + n < static_cast<int32_t>(r.size()); ++n)
            buffer[n] = r[static_cast<size_t>(offset + n)];
        return n;
    }

private:
    std::vector<std::u16string> runs;
    int32_t at = -1;
};

class TextAccessCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        // Built here and not with the fixture, so that the class list is started first; TearDown
        // undoes the two in reverse order.
        resources.emplace();
    }
    void TearDown() override {
        resources.reset();
        CClassList::ShutDown();
    }
    CTextAccessDataInterface* Cells(std::vector<std::u16string> runs) {
        // This reference to the access goes when the function returns, so the cells live on with
        // their own. The caller owns the returned object.
        TempRef<CRunsAccess> access(new CRunsAccess(std::move(runs)));
        return new CTextAccessDataInterface(nullptr, access.Get(), kTextCellQuote,
                                            kTextCellSeparator);
    }
    std::optional<TEnglishProgramResources> resources;
};

// The prefix keeps text and number apart: a quoted '42' gives "s:42", a bare 42 gives "n:42". A
// null string prints like an empty one, and an unexpected type gives "?", which matches no
// expected grid.
std::string Describe(const TValue& value) {
    switch (value.Type()) {
    case kTypeEmpty:
        return "-";
    case kTypeCStr: {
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

std::vector<std::string> Grid(CTextAccessDataInterface* cells) {
    int16_t columns = 0, rows = 0;
    cells->GetSourceSize(&columns, &rows, nullptr);
    std::vector<std::string> lines;
    for (int16_t r = 1; r <= rows; ++r) {
        std::string line;
        for (int16_t c = 1; c <= columns; ++c) {
            // A fresh value for each cell: the answer of GetCellValue is not looked at, and a cell
            // missing from a short line has to show as "-" and not as its neighbour's value.
            TValue value;
            cells->GetCellValue(c, r, &value);
            line += (c > 1 ? "|" : "") + Describe(value);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TextAccessCellsTest, ParagraphsOfFieldsBecomeCells) {
    struct Case {
        const char* name;
        std::vector<std::u16string> runs;
        std::vector<std::string> grid;
    };
    // The runs count as one text: "Q", "1\t1", "0\r2", "0\t", "x\r" join to "Q1\t10\r20\tx\r", two
    // rows of two. A closing line end opens no further row, and a last line without one still
    // counts. The longest line sets the width for all, and an empty text is one empty cell.
    const Case cases[] = {
        {"one run", {u"Q1\tQ2\tQ3\r10\t20\t15"}, {"s:Q1|s:Q2|s:Q3", "n:10|n:20|n:15"}},
        {"fields across runs", {u"Q", u"1\t1", u"0\r2", u"0\t", u"x\r"}, {"s:Q1|n:10", "n:20|s:x"}},
        {"a tab inside quotes", {u"1\t'a\tb'\t3\r"}, {"n:1|s:a\tb|n:3"}},
        {"doubled quotes and a quoted number", {u"'it''s'\t'42'\r"}, {"s:it's|s:42"}},
        {"an apostrophe inside a word", {u"it's\t5\r"}, {"s:it's|n:5"}},
        {"a short line and an empty field", {u"1\t\t3\r4\r"}, {"n:1|-|n:3", "n:4|-|-"}},
        {"the end mark of a text", {u"7\t8\r", u"\uE835"}, {"n:7|n:8"}},
        {"an empty text", {}, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<CTextAccessDataInterface> cells(Cells(c.runs));
        EXPECT_EQ(Grid(cells.Get()), c.grid);
    }
}

TEST_F(TextAccessCellsTest, PositionsBackwardsShortRowsAndSequentialReading) {
    TempRef<CTextAccessDataInterface> cells(Cells({u"a\tb\tc\r1\t2\r4\t5\t6"}));
    TValue value;
    // The last cell is read first, so that the next read has to go back to an earlier line.
    ASSERT_TRUE(cells->GetCellValue(3, 3, &value));
    EXPECT_EQ(Describe(value), "n:6");
    ASSERT_TRUE(cells->GetCellValue(2, 1, &value));
    EXPECT_EQ(Describe(value), "s:b");
    EXPECT_FALSE(cells->SetReadPos(3, 2)) << "the second row ends before its third column";
    EXPECT_FALSE(cells->GetCellValue(3, 2, &value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(cells->SetReadPos(1, 3));
    EXPECT_FALSE(cells->SetReadPos(1, 4));
    EXPECT_EQ(cells->GetTypeOfCell(1, 1), kCellDataTypeText);
    // The range takes in the missing cell 3,2, which does not keep it from being numeric.
    EXPECT_EQ(cells->GetTypeOfRange(1, 2, 3, 3), kCellDataTypeNumber);

    ASSERT_TRUE(cells->SetReadPos(2, 2));
    std::vector<std::string> seen;
    int16_t column = 0, row = 0;
    while (cells->GetValueAndForward(&value, &column, &row))
        seen.push_back(std::to_string(column) + "," + std::to_string(row) + "=" + Describe(value));
    const std::vector<std::string> expected = {"2,2=n:2", "3,2=-", "1,3=n:4", "2,3=n:5", "3,3=n:6"};
    EXPECT_EQ(seen, expected);
}

TEST_F(TextAccessCellsTest, FieldsOfABufferEndAtSeparatorsLineEndsOrTheBuffersEnd) {
    struct Case {
        std::u16string chars;
        int answer;
        int32_t end;
        bool quoted;
    };
    // The end lies behind the separator or line end: in "ab\tc" the tab is at 2 and the end is 3.
    // An open field ends at the buffer's length, and a quote that is not closed does not count as
    // quoted, even with a tab behind it.
    const Case cases[] = {
        {u"ab\tc", kTextFieldSeparated, 3, false},
        {u"  ab\rc", kTextFieldEndsLine, 5, false},
        {u"'a\tb'\tc", kTextFieldSeparated, 6, true},
        {u"'a''b'\r", kTextFieldEndsLine, 7, true},
        {u"\t", kTextFieldSeparated, 1, false},
        {u"\r", kTextFieldEndsLine, 1, false},
        {u"   ", kTextFieldOpen, 3, false},
        {u"'open\tstill", kTextFieldOpen, 11, false},
        {u"", kTextFieldOpen, 0, false},
    };
    for (const Case& c : cases) {
        int32_t q = 0;
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails.
        bool quoted = !c.quoted;
        EXPECT_EQ(CTextAccessDataInterface::SkipField(c.chars.data(),
                                                      static_cast<int32_t>(c.chars.size()), &q,
                                                      kTextCellQuote, kTextCellSeparator, &quoted),
                  c.answer);
        EXPECT_EQ(q, c.end);
        EXPECT_EQ(quoted, c.quoted);
    }
}

} // namespace
