/*
 * Checks how a drawing is cut into printed pages, first through two free functions and then
 * through the handler that serves the print job. DrawPageCount gives the pages along one length
 * and DrawPageCell turns a page number into a column and row. The handler tests call LayOutPages
 * first where they read columns, rows, pages left out or printed pages, since those answers
 * describe the latest layout. Page ranges are clipped to the same printed count.
 */
#include "draw/drawings/draw_print_handler.h"

#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_contents.h"
#include "draw/tests/draw_fixture.h"
#include "print/handlers/print_handler.h"

#include <gtest/gtest.h>

namespace {

// A 16.16 fixed-point value: PF(1) is 65536. Whole numbers up to 32767 fit, so PF(30000) in the
// table below is still in range.
constexpr Fixed PF(int32_t n) {
    return Fixed(n * 0x10000);
}

TEST(DrawPageCount, PagesAcrossALengthWithAndWithoutOverlap) {
    struct Case {
        Fixed length, page, overlap;
        int16_t pages;
    };
    // With an overlap each further page advances by the page less the overlap: 1000 on pages of
    // 400 lapping 100 starts pages at 0, 300 and 600, and the third ends exactly at 1000. The last
    // case would need 1,966,080,000 pages and is cut to 32767.
    const Case cases[] = {
        {PF(1000), PF(400), 0, 3},
        {PF(500), PF(300), 0, 2},
        {PF(1000), PF(400), PF(100), 3},
        {PF(400), PF(400), 0, 1},        // exactly one page
        {PF(400) + 1, PF(400), 0, 2},    // one unit more takes another
        {PF(1000), 0, 0, 1},             // no page size known
        {PF(1000), PF(400), PF(400), 1}, // an overlap as large as the page cannot advance
        {PF(30000), 1, 0, INT16_MAX},    // kept within a 16-bit count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " on " << c.page << " lap " << c.overlap);
        EXPECT_EQ(DrawPageCount(c.length, c.page, c.overlap), c.pages);
    }
}

TEST(DrawPageCell, PageOrderAlongRowsOrDownColumns) {
    int16_t column = -1;
    int16_t row = -1;
    // Pages count from one, cells from zero. Page 5 of 3 columns by 2 rows has index 4: along rows
    // that is column 4 % 3 = 1, row 4 / 3 = 1, and down columns it is column 4 / 2 = 2, row 4 % 2
    // = 0.
    ASSERT_TRUE(DrawPageCell(5, 3, 2, false, &column, &row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    ASSERT_TRUE(DrawPageCell(5, 3, 2, true, &column, &row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
    ASSERT_TRUE(DrawPageCell(1, 3, 2, true, &column, &row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    // Six cells exist, so 7 lies past the last page and 0 before the first.
    EXPECT_FALSE(DrawPageCell(7, 3, 2, false, &column, &row));
    EXPECT_FALSE(DrawPageCell(0, 3, 2, false, &column, &row));
}

class DrawPrintHandler : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        handler = new CDrawPrintHandler(contents);
    }
    void TearDown() override {
        // The handler was built on the drawing, so it is released before the base fixture tears
        // down.
        handler->Release();
        DrawTest::TearDown();
    }
    CDrawPrintHandler* handler = nullptr;
};

TEST_F(DrawPrintHandler, EmptyPagesAtTheEndOfTheLastRowAreLeftOut) {
    // Nothing reaches below the first row: of 3 × 2 pages the last row's are all empty but
    // the one the walk counts from.
    Append(Record(1, TRect(PF(10), PF(10), PF(200), PF(200))));
    // 1000 over 400 makes three columns and 500 over 300 two rows. Two of the six pages are left
    // out, so four print.
    handler->LayOutPages(TPoint(PF(1000), PF(500)), PF(400), PF(300), 0);
    EXPECT_EQ(handler->Columns(), 3);
    EXPECT_EQ(handler->Rows(), 2);
    EXPECT_EQ(handler->PagesLeftOut(), 2);
    EXPECT_EQ(handler->PrintedPages(), 4);
    // An object in the last row reaching across to x = 500 needs its second page there.
    Append(Record(1, TRect(PF(300), PF(350), PF(500), PF(400))));
    // Laid out again because the object came after the last layout. It starts at y = 350, in the
    // second row, and its right edge of 500 lies in the second column, so only the third page
    // there stays empty.
    handler->LayOutPages(TPoint(PF(1000), PF(500)), PF(400), PF(300), 0);
    EXPECT_EQ(handler->PagesLeftOut(), 1);
    EXPECT_EQ(handler->PrintedPages(), 5);
    EXPECT_EQ(handler->CoordRange(), TPoint(PF(1001), PF(501)));
}

TEST_F(DrawPrintHandler, WithoutAPageSizeTheDrawingIsOnePage) {
    Append(Record(1, TRect(PF(10), PF(10), PF(900), PF(900))));
    handler->LayOutPages(TPoint(PF(1000), PF(1000)), 0, 0, 0);
    EXPECT_EQ(handler->Columns(), 1);
    EXPECT_EQ(handler->Rows(), 1);
    EXPECT_EQ(handler->PrintedPages(), 1);
}

TEST_F(DrawPrintHandler, PageRangesAreKeptWithinThePrintedPages) {
    // Nothing has been appended here, yet four of the six pages count as printed; 4 is therefore
    // the upper bound for the range below.
    handler->LayOutPages(TPoint(PF(1000), PF(500)), PF(400), PF(300), 0);
    ASSERT_EQ(handler->PrintedPages(), 4);
    TPageRangeInfo range;
    range.kind = 2;
    range.firstPage = -3;
    range.lastPage = 40;
    EXPECT_EQ(handler->GetPageRangeInfo(&range), 1);
    EXPECT_EQ(range.firstPage, 1);
    EXPECT_EQ(range.lastPage, 4);
    TPageRangeInfo all;
    all.kind = 0;
    // Kinds 0 and 2 are answered with 1, while kind 1 gets 0.
    EXPECT_EQ(handler->GetPageRangeInfo(&all), 1);
    TPageRangeInfo current;
    current.kind = 1;
    EXPECT_EQ(handler->GetPageRangeInfo(&current), 0);
}

TEST_F(DrawPrintHandler, TheCoordinateRangeIsTheDrawingPlusAPoint) {
    TPoint size;
    contents->GetComponentSize(&size);
    TPoint range;
    // No layout is needed for these two answers: the range is one unit larger than the drawing
    // each way, and the page size is the drawing's size without that unit.
    handler->GetCoordRange(&range, false);
    EXPECT_EQ(range, TPoint(size.x + PF(1), size.y + PF(1)));
    TPoint page;
    handler->PageSize(1, &page);
    EXPECT_EQ(page, size);
}

} // namespace
