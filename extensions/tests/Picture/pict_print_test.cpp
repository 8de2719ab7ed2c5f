// A picture printed on its own: the page tiles its size needs, the tile of each page, the page
// range kept to the tiles, and the print handler every picture gets.
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_print_handler.h"
#include "extensions/tests/Picture/pict_document_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace pict_print_test {

constexpr Fixed kPt = 0x10000;

// The count rounds up, but a small excess is forgiven: of a 500 point page, 0.003 (1.5 points)
// adds no tile while 0.01 (5 points) does. A page size of zero or less gives one tile, as does an
// empty picture, and the count is capped at 0x7FFF.
TEST(PictTiles, APictureAFractionBeyondWholePagesTakesNoMorePage) {
    struct TCase {
        const char* what;
        Fixed length, page;
        int32_t tiles;
    };
    const Fixed page = 500 * kPt;
    const TCase cases[] = {
        {"two pages exactly", 1000 * kPt, page, 2},
        {"2.003 pages", Fixed(2.003 * page), page, 2},
        {"2.01 pages", Fixed(2.01 * page), page, 3},
        {"half a page", page / 2, page, 1},
        {"no printable size", 1000 * kPt, 0, 1},
        {"a negative printable size", 1000 * kPt, -kPt, 1},
        {"an empty picture", 0, page, 1},
        {"a huge picture on a tiny page", 0x7FFF0000, 1, 0x7FFF},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PictTileCount(c.length, c.page), c.tiles) << c.what;
}

// Pages count from 1 and fill a row before the next one starts. With 2 columns and 3 rows, page 4
// has index 3, so column 3 % 2 = 1 and row 3 / 2 = 1; page 6 is the last.
TEST(PictTiles, PagesRunAlongTheRowsAndStopAfterTheLastTile) {
    struct TCase {
        int32_t page;
        bool exists;
        int32_t column, row;
    };
    const TCase cases[] = {{1, true, 0, 0}, {2, true, 1, 0},  {4, true, 1, 1},
                           {6, true, 1, 2}, {7, false, 0, 0}, {0, false, 0, 0}};
    for (const TCase& c : cases) {
        int32_t column = -1;
        int32_t row = -1;
        EXPECT_EQ(PictTileOfPage(c.page, 2, 3, &column, &row), c.exists) << c.page;
        // For a page without a tile only the result counts; the column and row in its case are
        // placeholders.
        if (c.exists) {
            EXPECT_EQ(column, c.column) << c.page;
            EXPECT_EQ(row, c.row) << c.page;
        }
    }
}

class PictPrintTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/print.vdoc");
    }
    void TearDown() override {
        // The document goes before the kernel that it was created under is torn down, the reverse
        // of SetUp.
        doc.reset();
        KernelTest::TearDown();
    }
    TestChild::TTempFolder folder;
    std::unique_ptr<pict_test::TDocumentFile> doc;
};

TEST_F(PictPrintTest, ARangeIsKeptWithinTheTilesOfThePicture) {
    CPictContents* picture = doc->NewPicture();
    // On 500 point pages, 900 / 500 = 1.8 gives 2 columns and 1200 / 500 = 2.4 gives 3 rows, so
    // the valid pages are 1 to 6.
    picture->PictInfo().size = TPoint(900 * kPt, 1200 * kPt);
    TempRef<CPPrintHandler> handler;
    // Built directly instead of through AttachPrintHandler, so the tiles can be counted for a
    // chosen page size without a print job.
    handler.Attach(new CPPrintHandler(picture));
    handler->CountTiles(TPoint(500 * kPt, 500 * kPt));
    EXPECT_EQ(handler->Columns(), 2);
    EXPECT_EQ(handler->Rows(), 3);
    TPageRangeInfo range;
    // Both ends lie outside the tiles and are pulled in, 0 to 1 and 99 to 6.
    range.firstPage = 0;
    range.lastPage = 99;
    EXPECT_EQ(handler->GetPageRangeInfo(&range), 1);
    EXPECT_EQ(range.firstPage, 1);
    EXPECT_EQ(range.lastPage, 6);
    TPageRangeInfo all;
    all.kind = 0;
    EXPECT_EQ(handler->GetPageRangeInfo(&all), 1);
    TPageRangeInfo other;
    other.kind = 1;
    EXPECT_EQ(handler->GetPageRangeInfo(&other), 0);
    // Without a printer the whole picture is one tile.
    handler->CountTiles(TPoint());
    EXPECT_EQ(handler->Columns(), 1);
    EXPECT_EQ(handler->Rows(), 1);
    // The coordinate range has a point more each way; the page is the picture's size.
    TPoint size;
    handler->GetCoordRange(&size, false);
    EXPECT_EQ(size, TPoint(901 * kPt, 1201 * kPt));
    // This holds although the last count was made with an empty page size.
    handler->PageSize(-1, &size);
    EXPECT_EQ(size, TPoint(900 * kPt, 1200 * kPt));
}

TEST_F(PictPrintTest, EveryPictureGetsOnePrintHandlerButAClipboardCopy) {
    CPictContents* picture = doc->NewPicture();
    picture->AttachPrintHandler();
    picture->AttachPrintHandler();
    int handlers = 0;
    // Walks the whole behavior list, since FindBehavior returns a single handler and could not
    // reveal a second one from the repeated call.
    for (CBehavior* b = picture->FirstBehavior(); b; b = b->NextBehavior())
        handlers += CObject::IsA(b, kCPPrintHandlerClassTag) ? 1 : 0;
    EXPECT_EQ(handlers, 1);
    CPictContents* unnamed = doc->NewPicture();
    // The flag is added to those already set, and before attaching, because AttachPrintHandler is
    // what has to see it.
    unnamed->SetComponentFlags(uint16_t(unnamed->ComponentFlags() | kCompUnnamed));
    unnamed->AttachPrintHandler();
    EXPECT_EQ(unnamed->FindBehavior(kCPPrintHandlerClassTag), nullptr);
}

} // namespace pict_print_test
