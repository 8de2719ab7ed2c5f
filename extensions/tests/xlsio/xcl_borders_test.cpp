// A workbook's cell borders and fills come into the sheet with the cell formats: borders-biff8.xls
// is LibreOffice's export of borders.fods (soffice --headless --convert-to xls:"MS Excel 97"):
// A2:B3 boxed, A4:B4 filled yellow, C5:D5 filled light blue with a bottom line.
#include "extensions/tests/xlsio/xcl_import_fixture.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using XclBordersTest = XclImportTest;

TEST_F(XclBordersTest, BordersAndFillsComeWithTheCellFormats) {
    formatsOn = true;
    ASSERT_EQ(Translate(std::string(VORLANO_XLSIO_DATA_DIR) + "/borders-biff8.xls"), 0);
    CSpContents* sheet = Sheet(0);
    ASSERT_NE(sheet, nullptr);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    ASSERT_NE(borders, nullptr);
    const auto sides = [&](int16_t col, int16_t row) {
        const TSpAllBorders b = borders->BordersOfCell(T3DCoords(col, row, 1));
        return std::string(b.left.style ? "l" : "") + (b.right.style ? "r" : "") +
               (b.top.style ? "t" : "") + (b.bottom.style ? "b" : "");
    };
    EXPECT_EQ(sides(1, 2), "lrtb");
    EXPECT_EQ(sides(2, 3), "lrtb");
    EXPECT_EQ(sides(3, 5), "b");
    // A cell's border is its own side of the line: the top of A2 is not the bottom of A1.
    EXPECT_EQ(sides(1, 1), "");
    EXPECT_EQ(sides(1, 4), "");
    EXPECT_EQ(sides(5, 5), "");
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    ASSERT_NE(fills, nullptr);
    const int16_t plain = fills->BackgroundAt({1, 1, 1});
    const int16_t yellow = fills->BackgroundAt({1, 4, 1});
    const int16_t blue = fills->BackgroundAt({3, 5, 1});
    EXPECT_NE(yellow, plain);
    EXPECT_NE(blue, plain);
    EXPECT_NE(blue, yellow);
    EXPECT_EQ(fills->BackgroundAt({2, 4, 1}), yellow);
    EXPECT_EQ(fills->BackgroundAt({4, 5, 1}), blue);
    EXPECT_EQ(fills->BackgroundAt({1, 2, 1}), plain);
}

// Without the cell formats the workbook brings no borders.
TEST_F(XclBordersTest, WithoutTheCellFormatsNoBorders) {
    formatsOn = false;
    ASSERT_EQ(Translate(std::string(VORLANO_XLSIO_DATA_DIR) + "/borders-biff8.xls"), 0);
    CSpMatrixBorderMgr* borders = Sheet(0)->BorderMatrixMgr();
    EXPECT_TRUE(!borders || borders->HasNoBorders());
}

} // namespace
