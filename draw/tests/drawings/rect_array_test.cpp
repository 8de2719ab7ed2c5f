// The collector of the rectangles a drawing's change redraws: kept in order up to a hundred,
// then collapsed into their union, which later rectangles widen.
#include "draw/drawings/rect_array.h"

#include <gtest/gtest.h>

namespace {

TRect Square(int32_t at, int32_t size = 1) {
    return TRect(at << 16, at << 16, (at + size) << 16, (at + size) << 16);
}

TEST(RectArrayTest, KeepsRectanglesInOrderUntilMoreThanAHundredCollapseIntoTheirUnion) {
    CRectArray rects;
    EXPECT_EQ(rects.Count(), 0);
    for (int32_t i = 0; i < kRectArrayMostRects; ++i)
        rects.Add(Square(i));
    ASSERT_EQ(rects.Count(), kRectArrayMostRects);
    EXPECT_FALSE(rects.Collapsed());
    for (int32_t i = 0; i < kRectArrayMostRects; ++i)
        EXPECT_EQ(rects[i], Square(i)) << i;
    // The 101st rectangle collapses them all.
    rects.Add(Square(-5, 2));
    ASSERT_EQ(rects.Count(), 1);
    EXPECT_TRUE(rects.Collapsed());
    EXPECT_EQ(rects[0], TRect(-5 << 16, -5 << 16, 100 << 16, 100 << 16));
    // Later ones widen the one rectangle.
    rects.Add(Square(300, 10));
    ASSERT_EQ(rects.Count(), 1);
    EXPECT_EQ(rects[0], TRect(-5 << 16, -5 << 16, 310 << 16, 310 << 16));
}

TEST(RectArrayTest, AnEmptyCollectorHoldsNothingAndOneRectangleStaysItself) {
    CRectArray rects;
    EXPECT_EQ(rects.Rects(), nullptr);
    const TRect far(-(1 << 30), 7, 1 << 30, 9);
    rects.Add(far);
    ASSERT_EQ(rects.Count(), 1);
    EXPECT_EQ(rects[0], far);
    EXPECT_FALSE(rects.Collapsed());
}

} // namespace
