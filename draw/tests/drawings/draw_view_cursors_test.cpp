// The pointer over a drawing: each situation the drawing view and its tools name shows a
// picture of the program's resources (the text situations the text cursor), pictures told
// apart where a press does different things, and the arrow where nothing is named.
#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/curve_drag.h"
#include "draw/tools/mouse_create.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/cursors/cursor_picture.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

constexpr int32_t kCursorBytes = kTestCursorPictureBytes;
constexpr int16_t kTextCursor = 1;

class DrawViewCursors : public ::testing::Test {
protected:
    void SetUp() override {
        CView::ReleaseCursorLookupTables(nullptr);
        desktop = TempRef<CDesktop>(new CDesktop);
        view->SetTag(kCDrawViewClassTag);
    }
    void TearDown() override {
        CView::ReleaseCursorLookupTables(nullptr);
        desktop.Clear();
    }
    int16_t Shown(uint32_t code) {
        EXPECT_TRUE(view->LookupCursor(code));
        return desktop->CursorNumber();
    }
    std::vector<uint8_t> Picture(int16_t number) {
        return CursorPicture(number, desktop->CursorDomain());
    }
    TEnglishProgramResources resources;
    TempRef<CDesktop> desktop;
    TempRef<CContainer> view{new CContainer};
};

TEST_F(DrawViewCursors, EverySituationShowsItsPicture) {
    // Situations of one group share a picture; the groups differ.
    const std::vector<std::vector<uint32_t>> groups = {
        {kCursorBody, kCursorMasterCopy},
        {kCursorLockedMaster},
        {kCursorResize, kCursorResizeOther, kCursorCreate},
        {kCursorCentre, 0x014F6077},         // the centre handle; turning
        {kCursorSideHorizontal, 0x01452877}, // and a vertical guide
        {kCursorSideVertical, 0x01452887},   // and a horizontal guide
        {kCursorSkewHorizontal, kCursorSkewVertical},
        {kCursorSplit, kCursorNoSplit},
        {kCursorInsert, kCursorNoInsert},
        {kCursorDelete, kCursorNoDelete},
    };
    std::map<int16_t, size_t> groupOf;
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t g = 0; g < groups.size(); ++g) {
        const int16_t first = Shown(groups[g].front());
        ASSERT_GT(first, kTextCursor) << std::hex << groups[g].front();
        for (const uint32_t code : groups[g])
            EXPECT_EQ(Shown(code), first) << std::hex << code;
        EXPECT_EQ(groupOf.count(first), 0u) << "group " << g << " shares a picture";
        groupOf[first] = g;
        const std::vector<uint8_t> picture = Picture(first);
        ASSERT_EQ(static_cast<int32_t>(picture.size()), kCursorBytes) << first;
        const int row = picture[256] | (picture[257] << 8);
        const int column = picture[258] | (picture[259] << 8);
        EXPECT_LT(row, 32);
        EXPECT_LT(column, 32);
        for (const std::vector<uint8_t>& other : pictures)
            EXPECT_NE(picture, other) << "group " << g;
        pictures.push_back(picture);
    }
    // A text frame to draw out and a text under the pointer: the text cursor.
    EXPECT_EQ(Shown(0x014F60B7), kTextCursor);
    EXPECT_EQ(Shown(0x014F61B7), kTextCursor);
    // The view's default situation and one nobody names: the arrow.
    EXPECT_EQ(Shown(0x0007106A), 0);
    EXPECT_EQ(Shown(0x014F6FF7), 0);
}

} // namespace
