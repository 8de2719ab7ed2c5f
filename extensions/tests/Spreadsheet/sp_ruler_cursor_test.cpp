// The pointer over the border between two column letters or row numbers: the module's cursor
// table gives the strips' resize answer a cursor of its own for each direction, made from the
// module's cursor resources; elsewhere on the strips the arrow stays.
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "extensions/tests/module_window_fixture.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/cursors/cursor_picture.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kCursorBytes = kTestCursorPictureBytes;

class SpRulerCursorTest : public ModuleWindowTest {
protected:
    SpRulerCursorTest() : ModuleWindowTest("Spreadsheet") {}
    void SetUp() override {
        ModuleWindowTest::SetUp();
        CView::ReleaseCursorLookupTables(nullptr);
        desktop = TempRef<CDesktop>(new CDesktop);
    }
    void TearDown() override {
        CView::ReleaseCursorLookupTables(nullptr);
        desktop.Clear();
        ModuleWindowTest::TearDown();
    }
    // The cursor a strip of the tag shows for the answer of its hit test.
    int16_t Shown(uint32_t tag, uint32_t answer) {
        TempRef<CContainer> strip(new CContainer);
        strip->SetTag(tag);
        EXPECT_TRUE(strip->LookupCursor(answer));
        return desktop->CursorNumber();
    }
    std::vector<uint8_t> Picture(int16_t number, CDomain* domain) {
        return CursorPicture(number, domain);
    }
    TempRef<CDesktop> desktop;
};

TEST_F(SpRulerCursorTest, ABorderShowsTheResizeCursorOfItsDirection) {
    const int16_t columns = Shown(kSpRulerTagHorizontal, kSpCursorResize);
    const int16_t rows = Shown(kSpRulerTagVertical, kSpCursorResize);
    EXPECT_NE(columns, 0) << "not the arrow over a column's border";
    EXPECT_NE(rows, 0) << "not the arrow over a row's border";
    EXPECT_NE(columns, rows) << "each direction its own cursor";
    // The table's own module holds the pictures.
    CDomain* module = desktop->CursorDomain();
    ASSERT_NE(module, nullptr);
    for (const int16_t number : {columns, rows}) {
        const std::vector<uint8_t> picture = Picture(number, module);
        ASSERT_EQ(static_cast<int32_t>(picture.size()), kCursorBytes) << number;
        // The hot spot (row, column) lies inside the picture.
        const int row = picture[256] | (picture[257] << 8);
        const int column = picture[258] | (picture[259] << 8);
        EXPECT_LT(row, 32);
        EXPECT_LT(column, 32);
    }
    EXPECT_NE(Picture(columns, module), Picture(rows, module));
    // Off a border, and on a fixed sheet's border, the arrow.
    for (const uint32_t tag : {kSpRulerTagHorizontal, kSpRulerTagVertical}) {
        EXPECT_EQ(Shown(tag, kSpCursorOutside), 0);
        EXPECT_EQ(Shown(tag, kSpCursorFixedBoundary), 0);
    }
}

// The sheet view's cursors over its cells, its selection and the outside each show a picture
// of the module's (the edit cell the text cursor, the outside the arrow); a code the table
// does not know shows the view's own, the plus over the cells.
TEST_F(SpRulerCursorTest, TheSheetViewsCursorsShowTheirPictures) {
    const int16_t own = Shown(kCSpViewClassTag, kSpCursorViewDefault);
    EXPECT_GT(own, 1) << "the cells' cursor is a picture of the module's";
    EXPECT_EQ(Shown(kCSpViewClassTag, 0x1646FF7), own);
    EXPECT_EQ(Shown(kCSpViewClassTag, kSpCursorOutside), 0);
    EXPECT_EQ(Shown(kCSpViewClassTag, kSpCursorEditCell), 1);
    CDomain* module = desktop->CursorDomain();
    ASSERT_NE(module, nullptr);
    std::vector<std::vector<uint8_t>> pictures{Picture(own, module)};
    for (const uint32_t code : {kSpCursorFillHandle, kSpCursorProtected, kSpCursorRichText}) {
        const int16_t number = Shown(kCSpViewClassTag, code);
        ASSERT_GT(number, 1) << std::hex << code;
        const std::vector<uint8_t> picture = Picture(number, desktop->CursorDomain());
        ASSERT_EQ(static_cast<int32_t>(picture.size()), kCursorBytes) << std::hex << code;
        for (const std::vector<uint8_t>& other : pictures)
            EXPECT_NE(picture, other) << std::hex << code << " looks like another cursor";
        pictures.push_back(picture);
    }
    EXPECT_EQ(Shown(kCSpViewClassTag, kSpCursorCell), own) << "pointing at cells for a formula";
    EXPECT_EQ(Shown(kCSpViewClassTag, kSpCursorAddress),
              Shown(kCSpViewClassTag, kSpCursorRichText));
}

} // namespace
