// Printing a sheet: how its printed area is cut into column and row pages (automatic breaks,
// the user's breaks, lines longer than a page, title lines), the order of the printed pages, the
// page range a print asks for, and the PostScript of a printed page, which holds the texts of
// its cells and of the sheet's title lines.
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/views/sp_page_breaks.h"
#include "extensions/Spreadsheet/views/sp_print_handler.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "print/job/print_job.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

void PrintTo(const TPageBreak& b, std::ostream* out) {
    *out << "{" << b.index << (b.manual ? " manual" : "") << " +" << (b.offset >> 16) << "pt}";
}

namespace {

constexpr Fixed kPoint = 0x10000;

TPageBreak At(int16_t index, int32_t offsetPoints = 0, bool manual = false) {
    return TPageBreak{index, static_cast<uint8_t>(manual ? 1 : 0), offsetPoints * kPoint};
}

struct TCutCase {
    const char* name;
    int32_t extent; // points; 0: no printer
    int16_t first, last, end;
    int32_t titleSize; // points
    int16_t titleLines;
    std::map<int16_t, int32_t> sizes; // lines not named are 64 points
    std::set<int16_t> breaks;         // lines with the page-break mark
    std::vector<TPageBreak> expected;
};

const TCutCase kCutCases[] = {
    {"without a printer the area is one page", 0, 1, 5, 6, 0, 0, {}, {}, {At(1), At(6)}},
    {"pages of whole lines", 200, 1, 5, kSpEndIndex, 0, 0, {}, {}, {At(1), At(4), At(7)}},
    {"a marked line starts a page though it fits",
     200,
     1,
     5,
     kSpEndIndex,
     0,
     0,
     {},
     {3},
     {At(1), At(3, 0, true), At(6)}},
    {"a line longer than the page is cut into slices",
     100,
     1,
     3,
     kSpEndIndex,
     0,
     0,
     {{2, 250}},
     {},
     {At(1), At(2), At(2, 100), At(2, 200), At(3), At(4)}},
    {"a page of 10 points or less cuts no line",
     8,
     1,
     2,
     kSpEndIndex,
     0,
     0,
     {},
     {},
     {At(1), At(2), At(3)}},
    {"titles are part of a first page that starts in them",
     200,
     1,
     8,
     kSpEndIndex,
     64,
     1,
     {},
     {},
     {At(1), At(4), At(6), At(8), At(10)}},
    {"behind the titles every page loses their size",
     200,
     3,
     6,
     7,
     64,
     1,
     {},
     {},
     {At(3), At(5), At(7)}},
    {"titles larger than the page leave one line a page",
     100,
     1,
     3,
     kSpEndIndex,
     150,
     2,
     {},
     {},
     {At(1), At(2), At(3), At(4)}},
    {"a print range ends where it ends", 1000, 2, 4, 5, 0, 0, {}, {}, {At(2), At(5)}},
};

class SpCutPagesTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(SpCutPagesTest, CutsTheAxisIntoItsPageStarts) {
    const TCutCase& c = GetParam();
    TSpPageAxis axis;
    axis.printer = c.extent > 0;
    axis.extent = c.extent > 0 ? c.extent * kPoint : kSpNoPageExtent;
    axis.first = c.first;
    axis.last = c.last;
    axis.end = c.end;
    axis.titleSize = int64_t(c.titleSize) * kPoint;
    axis.titleLines = c.titleLines;
    axis.line = [&c](int16_t j, Fixed* size, bool* mark) {
        const auto found = c.sizes.find(j);
        *size = (found != c.sizes.end() ? found->second : 64) * kPoint;
        *mark = c.breaks.count(j) != 0;
    };
    EXPECT_EQ(SpCutPages(axis), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpCutPagesTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<TCutCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SpPageOfNumberTest, PagesGoAcrossFirstOrDownFirst) {
    struct TCase {
        int32_t page;
        bool downFirst;
        bool found;
        int32_t column, row;
    };
    // Two column pages by three row pages.
    const TCase cases[] = {{1, false, true, 0, 0}, {2, false, true, 1, 0}, {4, false, true, 1, 1},
                           {6, false, true, 1, 2}, {1, true, true, 0, 0},  {2, true, true, 0, 1},
                           {4, true, true, 1, 0},  {6, true, true, 1, 2},  {7, false, false, 0, 0},
                           {0, true, false, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.page * 10 + c.downFirst);
        int32_t column = -1, row = -1;
        ASSERT_EQ(SpPageOfNumber(c.page, 2, 3, c.downFirst, &column, &row), c.found);
        if (!c.found) continue;
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
}

// A print job of a paper with the printable size the test gives, whose pages are drawn on a
// PostScript focus.
class TPaperJob final : public CPrintJob {
public:
    TPaperJob(CPrintHandler* handler, const TPoint& size, IFocus* page)
        : CPrintJob(nullptr, handler, nullptr), printable(size), focus(page) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropPrintableSize && !parameter) {
            if (out) out->AddToList(kTypePoint, &printable, sizeof printable, false, true);
            return 0;
        }
        return CPrintJob::GetProperty(tag, out, parameter, flag);
    }
    IFocus* OpenPage(uint16_t) override {
        ++opened;
        return focus;
    }
    void ClosePage(uint16_t, IFocus*) override { ++closed; }
    TPoint printable;
    IFocus* focus;
    int opened = 0;
    int closed = 0;
};

class SpPrintTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        handler = CSpPrintHandler::Of(sheet);
    }
    void TearDown() override {
        if (job) {
            handler->PrintDone(0, nullptr);
            handler->EndUse(0);
            job->Release();
        }
        SpViewTest::TearDown();
    }
    void Text(int16_t col, int16_t row, const std::u16string& s) {
        TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(T3DCoords(col, row, 1), &v), 0);
    }
    // A print of paper whose printable size is 210 by 170 points: pages of 200 by 160.
    void Prepare(IFocus* page = nullptr) {
        job = new TPaperJob(handler, TPoint(210 * kPoint, 170 * kPoint), page);
        handler->BeginUse(0, job, job, true, 0);
        handler->PreparePrint(kPrintPhaseBeforeDialog);
        handler->PreparePrint(kPrintPhaseAfterDialog);
    }
    bool PrintPage(int16_t page) {
        job->SetCurPageNumber(page);
        return handler->PrintAPage(0);
    }

    CSpPrintHandler* handler = nullptr; // the sheet's
    TPaperJob* job = nullptr;
};

TEST_F(SpPrintTest, TheSheetHasOnePrintHandler) {
    ASSERT_NE(handler, nullptr);
    sheet->AttachPrintHandler();
    EXPECT_EQ(CSpPrintHandler::Of(sheet), handler);
}

TEST_F(SpPrintTest, APageRangeIsKeptToTheSheetsPages) {
    // Columns A..C are 50, 30 and 40 points wide, the others 64; rows are 16 high. Up to F and
    // row 25 the pages are A..D, E..G by rows 1..10, 11..20, 21..30.
    Text(6, 25, u"last");
    Prepare();
    EXPECT_EQ(handler->ColumnPages(), 2);
    EXPECT_EQ(handler->RowPages(), 3);
    TPageRangeInfo range;
    range.firstPage = 0;
    range.lastPage = 99;
    EXPECT_EQ(handler->GetPageRangeInfo(&range), 1);
    EXPECT_EQ(range.firstPage, 1);
    EXPECT_EQ(range.lastPage, 6);
    EXPECT_TRUE(PrintPage(6));
    EXPECT_FALSE(PrintPage(7));
}

TEST_F(SpPrintTest, WithoutPrintableSizeTheSheetIsOnePage) {
    Text(30, 300, u"far");
    job = new TPaperJob(handler, TPoint(0, 0), nullptr);
    handler->BeginUse(0, job, job, true, 0);
    handler->PreparePrint(kPrintPhaseAfterDialog);
    EXPECT_EQ(handler->ColumnPages(), 1);
    EXPECT_EQ(handler->RowPages(), 1);
    EXPECT_TRUE(PrintPage(1));
    EXPECT_FALSE(PrintPage(2));
}

TEST_F(SpPrintTest, AnEmptySheetHasNoPages) {
    Prepare();
    EXPECT_EQ(int32_t(handler->ColumnPages()) * handler->RowPages(), 0);
    TPageRangeInfo range;
    EXPECT_EQ(handler->GetPageRangeInfo(&range), 1);
    EXPECT_GT(range.firstPage, range.lastPage);
    EXPECT_FALSE(PrintPage(1));
    EXPECT_EQ(job->opened, 0);
}

TEST_F(SpPrintTest, APageOfPostScriptHoldsItsCellsAndTheTitleLines) {
    // One title row and one title column. The column pages are A..D (the first holds the
    // title column), E..F and G..H behind it; the row pages 1..10, 11..19 and 20..28.
    sheet->SetMaxTitleLines(1, 1);
    Text(1, 1, u"Corner");
    Text(5, 1, u"OverE");
    Text(1, 12, u"Side12");
    Text(5, 11, u"Inside");
    Text(6, 19, u"Bottom");
    Text(5, 21, u"NextDown");
    Text(7, 11, u"NextAcross");
    Text(8, 25, u"Last");
    TPSFocusFixture ps(false);
    Prepare(static_cast<IFocus*>(ps.focus.Get()));
    ASSERT_EQ(handler->ColumnPages(), 3);
    ASSERT_EQ(handler->RowPages(), 3);
    // Across first: page 5 is the second column page of the second row page.
    ASSERT_TRUE(PrintPage(5));
    EXPECT_EQ(job->opened, 1);
    EXPECT_EQ(job->closed, 1);
    const std::string text = ps.Text();
    for (const char* shown : {"Corner", "OverE", "Side12", "Inside", "Bottom"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const char* other : {"NextDown", "NextAcross", "Last"})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
}

TEST_F(SpPrintTest, ThePageOrderIsTheSheetsFlag) {
    Text(6, 25, u"last");
    Text(5, 1, u"AcrossFirst");
    Text(1, 11, u"DownFirst");
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down);
        sheet->SetSpreadsheetFlag(kSpFlagPagesDownFirst, down);
        handler->SetDownFirst(down);
        TPSFocusFixture ps(false);
        Prepare(static_cast<IFocus*>(ps.focus.Get()));
        ASSERT_TRUE(PrintPage(2));
        const std::string text = ps.Text();
        EXPECT_EQ(text.find("AcrossFirst") != std::string::npos, !down);
        EXPECT_EQ(text.find("DownFirst") != std::string::npos, down);
        EXPECT_EQ((sheet->SpreadsheetFlags() & kSpFlagPagesDownFirst) != 0, down);
        handler->PrintDone(0, nullptr);
        handler->EndUse(0);
        job->Release();
        job = nullptr;
    }
}

TEST_F(SpPrintTest, APrintRangeIsAllThatPrints) {
    Text(1, 1, u"Outside");
    Text(2, 2, u"Inside");
    Text(8, 40, u"Beyond");
    TRefRange area;
    area.InitFrom(T3DRange::Of(2, 2, 1, 4, 31, 2)); // B2:C30
    ASSERT_EQ(sheet->CreateMarker(area, CStr(u"Area")), 1);
    CStr* name = CStr::Create(CStr(u"Area"));
    TValue named(name, kCStrClassTag);
    name->Release();
    ASSERT_EQ(sheet->SetProperty(0x016452BA, &named, nullptr), kStatusSpRepaired);
    TPSFocusFixture ps(false);
    Prepare(static_cast<IFocus*>(ps.focus.Get()));
    // B..C are 70 points wide; rows 2..11, 12..21 and 22..30.
    EXPECT_EQ(handler->ColumnPages(), 1);
    EXPECT_EQ(handler->RowPages(), 3);
    ASSERT_TRUE(PrintPage(1));
    const std::string text = ps.Text();
    EXPECT_NE(text.find("Inside"), std::string::npos);
    EXPECT_EQ(text.find("Outside"), std::string::npos);
    EXPECT_EQ(text.find("Beyond"), std::string::npos);
}

// The window view's breaks follow the user's marks: a marked row starts a page there, drawn
// with the manual line, and removing the mark takes that page away again.
TEST_F(SpPrintTest, AWindowViewsBreaksFollowTheMarks) {
    Text(6, 25, u"last");
    job = new TPaperJob(handler, TPoint(210 * kPoint, 170 * kPoint), nullptr);
    handler->BeginUse(0, job, job, true, 0);
    auto* window = new COpenSpView(document, sheet, nullptr, 0);
    views.push_back(window);
    int16_t columns = 0, rows = 0;
    const TPageBreak* list = window->GetPageBreaks(&columns, &rows);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rows, 3);
    const T3DRange line = T3DRange::Of(kSpWholeStart, 5, 1, kSpWholeEnd, 6, 2);
    const TValue target(kTypeT3DRange, &line, static_cast<int16_t>(sizeof line), false);
    const TValue on(kTypeBoolean, uintptr_t{1});
    ASSERT_EQ(sheet->SetProperty(kPropPageBreak, &on, &target), kStatusSpRepaired);
    window->CalcPageBreaks();
    list = window->GetPageBreaks(&columns, &rows);
    EXPECT_EQ(rows, 4);
    const TPageBreak* rowStarts = list + columns + 1;
    EXPECT_EQ(rowStarts[1], At(5, 0, true));
    EXPECT_EQ(rowStarts[2], At(15));
}

} // namespace

namespace {

// How often the text holds the word.
int Occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

// A printed sheet shows its grid lines only when the sheet asks for them: the horizontal and the
// vertical lines each by their own option; the screen shows them unless they are left out.
TEST_F(SpPrintTest, TheGridPrintsOnlyWhenAsked) {
    Text(1, 1, u"Gridded");
    Text(3, 4, u"Corner");
    std::string printed[4];
    for (int options = 0; options < 4; ++options) {
        sheet->SetSpreadsheetFlag(kSpFlagPrintHorizontalGrid, (options & 1) != 0);
        sheet->SetSpreadsheetFlag(kSpFlagPrintVerticalGrid, (options & 2) != 0);
        TPSFocusFixture ps(false);
        Prepare(static_cast<IFocus*>(ps.focus.Get()));
        ASSERT_TRUE(PrintPage(1));
        printed[options] = ps.Text();
        EXPECT_NE(printed[options].find("Gridded"), std::string::npos);
        handler->PrintDone(0, nullptr);
        handler->EndUse(0);
        job->Release();
        job = nullptr;
    }
    // Each grid line is one filled shape: the horizontal and the vertical lines each add
    // theirs, and both options add both.
    const std::string op = "eofill";
    const int none = Occurrences(printed[0], op);
    const int horizontal = Occurrences(printed[1], op) - none;
    const int vertical = Occurrences(printed[2], op) - none;
    EXPECT_GE(horizontal, 5);
    EXPECT_GE(vertical, 3);
    EXPECT_EQ(Occurrences(printed[3], op) - none, horizontal + vertical);
    EXPECT_EQ(Occurrences(printed[0], "0.75 0.75 0.75 c3"), 0);
}

// The selected cells made the print range are all that prints, and clearing it prints the
// whole sheet again.
TEST_F(SpPrintTest, SelectedCellsBecomeThePrintRange) {
    Text(1, 1, u"Inside");
    Text(3, 2, u"Outside");
    const T3DRange cells = T3DRange::Of(1, 1, 1, 3, 3, 2); // A1:B2
    sheet->StorePrintRange(&cells);
    T3DRange stored;
    ASSERT_TRUE(sheet->PrintRangeCells(&stored));
    EXPECT_EQ(stored.colStart, 1);
    EXPECT_EQ(stored.colEnd, 3);
    EXPECT_EQ(stored.rowEnd, 3);
    for (const bool ranged : {true, false}) {
        SCOPED_TRACE(ranged);
        if (!ranged) {
            sheet->StorePrintRange(nullptr);
            EXPECT_FALSE(sheet->PrintRangeCells(&stored));
        }
        TPSFocusFixture ps(false);
        Prepare(static_cast<IFocus*>(ps.focus.Get()));
        ASSERT_TRUE(PrintPage(1));
        const std::string text = ps.Text();
        EXPECT_NE(text.find("Inside"), std::string::npos);
        EXPECT_EQ(text.find("Outside") != std::string::npos, !ranged);
        handler->PrintDone(0, nullptr);
        handler->EndUse(0);
        job->Release();
        job = nullptr;
    }
    // A range of no cells stores nothing.
    const T3DRange none = T3DRange::Of(2, 2, 1, 2, 5, 2);
    sheet->StorePrintRange(&none);
    EXPECT_FALSE(sheet->PrintRangeCells(&stored));
}
