// Views the user moves and resizes: the eight handles of the handle rectangle, the edges each
// handle drags (normalised, kept 4 points inside the super-view), the outsets; and the handle
// bitmaps, each pattern and where it is placed.
#include "ui/views/handle_drawer.h"
#include "ui/mouse/user_sizeable_view.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr Fixed P(int32_t points) {
    return points * kFixedOne;
}

class UserSizeableViewTest : public KernelTest {};

TEST_F(UserSizeableViewTest, EachHandleDragsItsOwnEdges) {
    const TRect start(P(10), P(20), P(110), P(70));
    struct TCase {
        int32_t handle;
        TRect expected;
    };
    // A drag by (+5, +7) with room all around.
    const TCase cases[] = {
        {1, TRect(P(15), P(27), P(110), P(70))}, {2, TRect(P(10), P(27), P(110), P(70))},
        {3, TRect(P(10), P(27), P(115), P(70))}, {4, TRect(P(15), P(20), P(110), P(77))},
        {5, TRect(P(10), P(20), P(110), P(77))}, {6, TRect(P(10), P(20), P(115), P(77))},
        {7, TRect(P(15), P(20), P(110), P(70))}, {8, TRect(P(10), P(20), P(115), P(70))},
        {0, TRect(P(15), P(27), P(115), P(77))},
    };
    for (const TCase& c : cases) {
        const TRect r = CUserSizeableView::DragRect(start, c.handle, P(5), P(7), true, P(500),
                                                    P(500));
        EXPECT_EQ(r.left, c.expected.left) << "handle " << c.handle;
        EXPECT_EQ(r.top, c.expected.top) << "handle " << c.handle;
        EXPECT_EQ(r.right, c.expected.right) << "handle " << c.handle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << "handle " << c.handle;
    }
}

TEST_F(UserSizeableViewTest, ARectangleDraggedPastItselfIsNormalisedAndKeptInside) {
    // The right edge dragged left past the left one: the edges swap.
    const TRect flipped =
        CUserSizeableView::DragRect(TRect(P(50), P(50), P(100), P(80)), 8, P(-70), 0, true,
                                    P(300), P(300));
    EXPECT_EQ(flipped.left, P(30));
    EXPECT_EQ(flipped.right, P(50));
    // Moved off the bottom right: 4 points stay inside; off the top left the same.
    const TRect off = CUserSizeableView::DragRect(TRect(P(10), P(10), P(60), P(40)), 0, P(400),
                                                  P(400), true, P(200), P(100));
    EXPECT_EQ(off.left, P(196));
    EXPECT_EQ(off.top, P(96));
    EXPECT_EQ(off.right - off.left, P(50)) << "the size is kept";
    const TRect up = CUserSizeableView::DragRect(TRect(P(10), P(10), P(60), P(40)), 0, P(-400),
                                                 P(-400), true, P(200), P(100));
    EXPECT_EQ(up.right, P(4));
    EXPECT_EQ(up.bottom, P(4));
    // Without the option nothing holds it.
    const TRect free = CUserSizeableView::DragRect(TRect(P(10), P(10), P(60), P(40)), 0,
                                                   P(-400), 0, false, P(200), P(100));
    EXPECT_EQ(free.left, P(-390));
}

TEST_F(UserSizeableViewTest, TheHandlesLieOnTheFrameOrItsOutsets) {
    const TRect frame(P(10), P(20), P(110), P(71));
    EXPECT_EQ(CUserSizeableView::HandlePoint(frame, 1), ::TPoint(P(10), P(20)));
    EXPECT_EQ(CUserSizeableView::HandlePoint(frame, 5), ::TPoint(P(60), P(71)));
    EXPECT_EQ(CUserSizeableView::HandlePoint(frame, 7), ::TPoint(P(10), (P(20) + P(71)) / 2));
    EXPECT_EQ(CUserSizeableView::HandlePoint(frame, 8), ::TPoint(P(110), (P(20) + P(71)) / 2));

    TRect at(P(10), P(20), P(110), P(70));
    TempRef<CUserSizeableView> view(new CUserSizeableView(nullptr, nullptr, &at, 0));
    EXPECT_EQ(view->Options(), kSizeableKeepInside);
    TRect outsets;
    view->SizeInfo(kSizeOutsets, &outsets);
    EXPECT_EQ(outsets.left, P(-2));
    EXPECT_EQ(outsets.bottom, P(2));
    TRect handles = view->HandleRect();
    EXPECT_EQ(handles.left, P(10));
    EXPECT_EQ(handles.bottom, P(70));
    view->SetOptions(kSizeableKeepInside | kSizeableHandlesOnOutsets);
    handles = view->HandleRect();
    EXPECT_EQ(handles.left, P(8));
    EXPECT_EQ(handles.bottom, P(72));
    // Without the handle mark a handle covers 4 points around its point.
    EXPECT_EQ(view->GetHandleHit(::TPoint(P(9), P(19)), nullptr), 1);
    EXPECT_EQ(view->GetHandleHit(::TPoint(P(110), P(45)), nullptr), 8);
    EXPECT_EQ(view->GetHandleHit(::TPoint(P(50), P(45)), nullptr), 0);
    view->SetUserSizeableRect(TRect(P(0), P(0), P(40), P(30)), true);
    EXPECT_EQ(view->Size(), ::TPoint(P(40), P(30)));
}

// The pattern rows of a handle kind, as 'X' and '.'.
std::string Rows(THandleDrawer::TKind kind) {
    std::string s;
    const int32_t n = THandleDrawer::PatternSize(kind);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x)
            s += THandleDrawer::PixelSet(kind, x, y) ? 'X' : '.';
        s += '/';
    }
    return s;
}

TEST_F(UserSizeableViewTest, TheHandleBitmapsHaveTheirPatternsAndAreCentredOnTheirPoint) {
    EXPECT_EQ(Rows(THandleDrawer::kCheckered), "X.X./.X.X/X.X./.X.X/");
    EXPECT_EQ(Rows(THandleDrawer::kCross), "X...X/.X.X./..X../.X.X./X...X/");
    EXPECT_EQ(Rows(THandleDrawer::kDottedOutline),
              "X.X.X./.....X/X...../.....X/X...../.X.X.X/");
    EXPECT_EQ(Rows(THandleDrawer::kDisc), ".XX./XXXX/XXXX/.XX./");
    EXPECT_EQ(THandleDrawer::PatternSize(THandleDrawer::kRing), 9);

    const RShape& ring = THandleDrawer::ShapeAt(THandleDrawer::kRing, ::TPoint(P(20), P(30)));
    ASSERT_EQ(ring.Type(), kShapeBitmap);
    const auto* bitmap = static_cast<const TBitmap*>(ring.Geometry(kShapeBitmap));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->position, ::TPoint(P(20) - P(9) / 2, P(30) - P(9) / 2));
    EXPECT_EQ(bitmap->depth, 4);
    EXPECT_EQ(bitmap->rowBytes, 8);
    // Row 0 of the ring: ..X.X.X.. -> the pixels 2, 4 and 6 are 15 (high nibble first).
    const auto* pixels = static_cast<const uint8_t*>(bitmap->pixels);
    EXPECT_EQ(pixels[0], 0x00);
    EXPECT_EQ(pixels[1], 0xF0);
    EXPECT_EQ(pixels[2], 0xF0);
    EXPECT_EQ(pixels[3], 0xF0);
    EXPECT_EQ(ring.Attributes() & 0x8000, 0x8000);
    // Moving it again moves only the position.
    const RShape& moved = THandleDrawer::ShapeAt(THandleDrawer::kRing, ::TPoint(0, 0));
    EXPECT_EQ(static_cast<const TBitmap*>(moved.Geometry(kShapeBitmap))->position,
              ::TPoint(-P(9) / 2, -P(9) / 2));
}

} // namespace
