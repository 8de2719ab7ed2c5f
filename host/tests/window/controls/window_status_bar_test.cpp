// Status bars: the parts' edges and rectangles, their texts, owner-drawn parts drawn by the
// parent with the data they were given, and the size grip.
#include "control_test_support.h"
#include "host/window/painting/classic_painter.h"

#include <string>

using namespace ControlTest;

namespace {

// Sends a status bar window messages and checks what it answers and paints. Parts are set first,
// then read back as edges, rectangles and texts. The second test forces a repaint and looks at
// both the draw requests the parent recorded and the pixels of a screenshot.
class StatusBars : public TControlTest {};

// The buffer starts zeroed, so a cleared part reads back as an empty string. The message carries
// no buffer size, so the text and its terminator must fit in 256 units.
std::u16string PartText(HWND bar, int32_t part) {
    char16_t text[256] = {};
    SendMessageW(bar, kSBGetTextW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(StatusBars, PartsReachTheirRightEdgesAndKeepTheirTexts) {
    HWND bar = Control(kStatusBarClass, kSBARSSizeGrip, 0, 100, 400, 22);
    ASSERT_TRUE(bar);
    const int32_t edges[3] = {200, 300, -1};
    EXPECT_EQ(SendMessageW(bar, kSBSetParts, 3, reinterpret_cast<LPARAM>(edges)), 1);
    int32_t back[4] = {};
    // Room for four edges is offered, yet the answer is 3, the number of parts.
    EXPECT_EQ(SendMessageW(bar, kSBGetParts, 4, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[0], 200);
    EXPECT_EQ(back[2], -1);
    RECT r{};
    ASSERT_EQ(SendMessageW(bar, kSBGetRect, 1, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_GT(r.left, 200);
    EXPECT_EQ(r.right, 300);
    ASSERT_EQ(SendMessageW(bar, kSBGetRect, 2, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.right, 400) << "the last part reaches the end";
    EXPECT_EQ(SendMessageW(bar, kSBGetRect, 3, reinterpret_cast<LPARAM>(&r)), 0);

    EXPECT_EQ(SendMessageW(bar, kSBSetTextW, 0, reinterpret_cast<LPARAM>(u"Ready")), 1);
    EXPECT_EQ(SendMessageW(bar, kSBSetTextA, 1, reinterpret_cast<LPARAM>("Page 1")), 1);
    EXPECT_EQ(PartText(bar, 0), u"Ready");
    EXPECT_EQ(PartText(bar, 1), u"Page 1");
    EXPECT_EQ(SendMessageW(bar, kSBGetTextLengthW, 0, 0), 5);
    SendMessageW(bar, kSBSetTextW, 0, 0);
    EXPECT_EQ(PartText(bar, 0), u"");
    EXPECT_EQ(SendMessageW(bar, kSBSetTextW, 9, reinterpret_cast<LPARAM>(u"x")), 0)
        << "no such part";
    EXPECT_EQ(SendMessageW(bar, kSBSetParts, 0, reinterpret_cast<LPARAM>(edges)), 0);
}

TEST_F(StatusBars, AnOwnerDrawnPartIsDrawnByTheParentWithItsData) {
    HWND bar = Control(kStatusBarClass, kSBARSSizeGrip, 0, 100, 400, 22);
    const int32_t edges[2] = {200, -1};
    SendMessageW(bar, kSBSetParts, 2, reinterpret_cast<LPARAM>(edges));
    // For an owner-drawn part the last argument is a plain value, not a text pointer: 77 is kept
    // and handed back where another part gives its text length.
    SendMessageW(bar, kSBSetTextA, kSBTOwnerDraw | 1, 77);
    SendMessageW(bar, kSBSetTextW, 0, reinterpret_cast<LPARAM>(u"Message"));
    Forget();
    InvalidateRect(bar, nullptr, 1);
    UpdateWindow(bar);
    const auto drawn = Notices(kWMDrawItem);
    ASSERT_EQ(drawn.size(), 1u) << "only the owner-drawn part";
    EXPECT_EQ(drawn[0].itemId, 1u);
    EXPECT_EQ(SendMessageW(bar, kSBGetTextLengthW, 1, 0), 77) << "its data";
    Shoot();
    // The bar spans x 0 to 400 and y 100 to 122, so this is its bottom right corner, 8 by 10
    // pixels.
    RECT grip{392, 112, 400, 122};
    EXPECT_TRUE(HasColour(grip, kColorBtnShadow)) << "the size grip";
}

} // namespace
