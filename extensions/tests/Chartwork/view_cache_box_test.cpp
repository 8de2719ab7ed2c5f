// The plot box of the per-view cache: corners, offset, lengths, reset; and the cache's copy.
#include "extensions/Chartwork/model/view_cache.h"

#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/semaphore.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void ExpectCorner(const TGVector& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(GQuader, AConstructedBoxSpansTheChartSpace) {
    TGQuader box;
    double b[6];
    // The values come out as low and high pairs, x first, then y, then z.
    box.Get(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    const double expected[6] = {-100, 100, -100, 100, -100, 100};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(b[i], expected[i]) << i;
    // Left is the low x, top the high y and front the high z, so the front top left corner is
    // (-100, 100, 100).
    ExpectCorner(box.Get(kCornerFrontTopLeft), -100, 100, 100);
    ExpectCorner(box.Get(kCornerBackBottomRight), 100, -100, -100);
}

TEST(GQuader, TheEightCornersOfASetBoxWithAnObliqueOffset) {
    TGQuader box;
    // The back face is the front face moved by the offset: x 20 becomes 20 + 3 = 23 and y -30
    // becomes -30 + 4 = -26. The depth of -50 to 60 is lost.
    box.Set(-10, 20, -30, 40, -50, 60);
    // The offset flattens the box (z0 and z1 become 0) and moves the back face.
    EXPECT_TRUE(box.SetOffset(3, 4));
    struct Row {
        uint8_t corner;
        double x, y, z;
    };
    // The low four bits name the front corners in the order top left, top right, bottom left,
    // bottom right. The high four name the back corners in the same order, so a back bit is its
    // front bit shifted left by four.
    const Row rows[] = {
        {0x01, -10, 40, 0},     {0x02, 20, 40, 0},     {0x04, -10, -30, 0},     {0x08, 20, -30, 0},
        {0x10, -10 + 3, 44, 0}, {0x20, 20 + 3, 44, 0}, {0x40, -10 + 3, -26, 0}, {0x80, 23, -26, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.corner);
        ExpectCorner(box.Get(r.corner), r.x, r.y, r.z);
    }
}

TEST(GQuader, TheCornersOfASetBoxWithoutOffsetLieOnBothFaces) {
    TGQuader box;
    // With no offset set, both faces share x and y and differ in depth alone, the front at 60 and
    // the back at -50.
    box.Set(-10, 20, -30, 40, -50, 60);
    struct Row {
        uint8_t corner;
        double x, y, z;
    };
    const Row rows[] = {
        {0x01, -10, 40, 60},  {0x02, 20, 40, 60},  {0x04, -10, -30, 60},  {0x08, 20, -30, 60},
        {0x10, -10, 40, -50}, {0x20, 20, 40, -50}, {0x40, -10, -30, -50}, {0x80, 20, -30, -50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.corner);
        ExpectCorner(box.Get(r.corner), r.x, r.y, r.z);
    }
}

TEST(GQuader, CornersOfNoBitAndFrontCornersOfTheBackFace) {
    TGQuader box;
    box.Set(-10, 20, -30, 40, -50, 60);
    // Addresses are compared, not values: a combined or empty corner value must answer the very
    // corner object of the front top left.
    EXPECT_EQ(&box.Get(0x03), &box.Get(kCornerFrontTopLeft));
    EXPECT_EQ(&box.Get(0), &box.Get(kCornerFrontTopLeft));
    struct Row {
        uint8_t corner, front;
    };
    // A back corner maps to the front corner before it, 0x40 to 0x04, and a front corner to
    // itself. Combined values such as 0x03 and 0xFF fall back to 0x01.
    const Row rows[] = {{0x40, 0x04}, {0x04, 0x04}, {0x20, 0x02}, {0x02, 0x02}, {0x80, 0x08},
                        {0x08, 0x08}, {0x10, 0x01}, {0x01, 0x01}, {0x03, 0x01}, {0xFF, 0x01}};
    // The cast makes a failure print a number, since a uint8_t is streamed as a character.
    for (const Row& r : rows)
        EXPECT_EQ(&box.GetFront(r.corner), &box.Get(r.front)) << int(r.corner);
}

TEST(GQuader, SetOffsetWithTheStoredOffsetAnswersFalseAndStillFlattens) {
    TGQuader box;
    // The answer tells whether the offset changed, not whether the box did, so a caller cannot
    // take false to mean the geometry is untouched. A change in one component, 6 to 7, is enough
    // for true.
    EXPECT_TRUE(box.SetOffset(5, 6));
    EXPECT_FALSE(box.SetOffset(5, 6));
    EXPECT_TRUE(box.SetOffset(5, 7));
    // A deep box whose stored offset is already the one given: false, and flat all the same.
    TGQuader deep;
    EXPECT_FALSE(deep.SetOffset(0, 0)); // no offset before either
    double b[6];
    deep.Get(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    EXPECT_DOUBLE_EQ(b[4], 0); // the reference depth went too
    EXPECT_DOUBLE_EQ(b[5], 0);
    EXPECT_DOUBLE_EQ(deep.Z0(), 0);
    EXPECT_DOUBLE_EQ(deep.Z1(), 0);
    ExpectCorner(deep.Get(kCornerBackTopLeft), -100, 100, 0);
}

TEST(GQuader, LengthsAlongTheAxesOfTheTags) {
    TGQuader box;
    // The three sides differ, 30, 75 and 115, and none equals the 100 given for an unknown tag, so
    // a mixed-up axis shows.
    box.Set(-10, 20, -30, 45, -50, 65);
    const struct {
        uint32_t tag;
        double length;
    } rows[] = {{0x16B581A, 30},  {0x16BB88A, 30}, {0x16BBA5A, 30},  {0x16BBA6A, 30},
                {0x16B582A, 75},  {0x16BB89A, 75}, {0x16B583A, 115}, {0x16BB8AA, 115},
                {0x16B584A, 100}, {0, 100},        {0xFFFFFFFF, 100}};
    for (const auto& r : rows) {
        // The start value of -1 is no possible length here, so an answer that was never written
        // would be noticed. GetLength returns a reference to this same variable.
        double out = -1;
        double& answer = box.GetLength(&out, r.tag);
        EXPECT_EQ(&answer, &out);
        EXPECT_DOUBLE_EQ(out, r.length) << std::hex << r.tag;
    }
}

TEST(GQuader, ResetToTheReferenceKeepsTheOffsetAndResetToDefaultDropsIt) {
    TGQuader box;
    box.Set(-10, 20, -30, 40, -50, 60);
    box.SetOffset(2, 3);
    // Size multiplies coordinates about the origin: x1 goes from 20 to 40 and y0 from -30 to -90.
    // The reference box is left alone, which lets Reset(false) bring the old values back.
    box.Size(2, 3, 4);
    EXPECT_DOUBLE_EQ(box.X1(), 40);
    EXPECT_DOUBLE_EQ(box.Y0(), -90);
    box.Reset(false);
    EXPECT_DOUBLE_EQ(box.X0(), -10);
    EXPECT_DOUBLE_EQ(box.X1(), 20);
    EXPECT_DOUBLE_EQ(box.Y0(), -30);
    EXPECT_DOUBLE_EQ(box.Y1(), 40);
    EXPECT_DOUBLE_EQ(box.OffsetX(), 2);
    // The corners are rebuilt with the kept offset: -10 + 2 = -8 and -30 + 3 = -27. The depth
    // stays 0 because SetOffset flattened the reference too.
    ExpectCorner(box.Get(kCornerBackBottomLeft), -8, -27, 0);
    // A full reset goes back to the constructed box of -100 to 100, not to the one given to Set,
    // and its depth returns.
    box.Reset(true);
    EXPECT_DOUBLE_EQ(box.OffsetX(), 0);
    EXPECT_DOUBLE_EQ(box.Z0(), -100);
    ExpectCorner(box.Get(kCornerBackBottomLeft), -100, -100, -100);
}

TEST(GQuader, SizeScalesEachAxisAndOneFactorAllThree) {
    TGQuader box;
    box.Size(0.5);
    EXPECT_DOUBLE_EQ(box.X0(), -50);
    EXPECT_DOUBLE_EQ(box.Y1(), 50);
    EXPECT_DOUBLE_EQ(box.Z1(), 50);
    ExpectCorner(box.Get(kCornerFrontBottomRight), 50, -50, 50);
}

class ViewCacheTest : public KernelTest {};

TEST_F(ViewCacheTest, ANewCacheHasItsKeyFlagsAndRanges) {
    TGViewCache cache(0x1234);
    EXPECT_EQ(cache.ViewKey(), 0x1234u);
    EXPECT_EQ(cache.StateFlags(), 6);
    // The ranges are held in fixed point, so they are compared with converted values and not with
    // plain integers.
    EXPECT_EQ(cache.logicalRange.left, IntToFixed(-100));
    EXPECT_EQ(cache.logicalRange.bottom, IntToFixed(100));
    EXPECT_EQ(cache.autoGraphRect.right, IntToFixed(100));
    EXPECT_EQ(cache.autoGraphRect.top, 0);
    EXPECT_EQ(cache.layoutWord, 0u);
    EXPECT_DOUBLE_EQ(cache.unitStep.x, 0.0);
    EXPECT_NE(cache.Semaphore(), nullptr);
    EXPECT_EQ(cache.LayoutGroup(), nullptr);
    EXPECT_EQ(cache.PendingRecalc(), nullptr);
    // A 16-bit key widened with its sign would come back as 0xFFFFFFFF.
    TGViewCache wide(0xFFFF);
    EXPECT_EQ(wide.ViewKey(), 0xFFFFu); // zero-extended
}

TEST_F(ViewCacheTest, TheCopyHasASemaphoreOfItsOwnAndNoTimerOrLayoutGroup) {
    TGViewCache cache(7);
    cache.box.Set(-1, 2, -3, 4, -5, 6);
    cache.drawRect = TRect(1, 2, 3, 4);
    cache.extras.marginLeft = IntToFixed(9);
    cache.layoutWord = 0x5;
    cache.SetStateFlags(kCacheValid, true);
    CView view;
    cache.MarkViewLayoutDirty(&view);
    // The source must really have a layout group at this point, or the null group in the copy
    // would prove nothing.
    ASSERT_NE(cache.LayoutGroup(), nullptr);
    TGViewCache copy(cache);
    EXPECT_NE(copy.Semaphore(), nullptr);
    // One semaphore shared by both caches would tie their locking and its lifetime together.
    EXPECT_NE(copy.Semaphore(), cache.Semaphore());
    EXPECT_EQ(copy.LayoutGroup(), nullptr);
    EXPECT_EQ(copy.PendingRecalc(), nullptr);
    EXPECT_EQ(copy.ViewKey(), 7u);
    EXPECT_EQ(copy.StateFlags(), cache.StateFlags());
    EXPECT_DOUBLE_EQ(copy.box.X1(), 2);
    // The corners are copied along with the bounds, so the copy answers them without another Set.
    ExpectCorner(copy.box.Get(kCornerBackBottomLeft), -1, -3, -5);
    EXPECT_EQ(copy.drawRect.right, 3);
    EXPECT_EQ(copy.extras.marginLeft, IntToFixed(9));
    EXPECT_EQ(copy.layoutWord, 0x5u);
    // The view is declared after the cache and so destroyed before it; the group is ended while
    // both still exist.
    cache.EndLayoutGroup(nullptr);
}

TEST_F(ViewCacheTest, ClearLayoutExtrasZeroesMarginsAndExtraSpaces) {
    TGViewCache cache;
    cache.extras.marginTop = 1;
    cache.extras.marginRight = 2;
    cache.extras.extraBottom = 3;
    cache.extras.extraLeft = 4;
    // A value other than zero makes it visible that clearing the extras leaves this word alone.
    cache.layoutWord = 0x1000000;
    cache.ClearLayoutExtras();
    EXPECT_EQ(cache.extras.marginTop, 0);
    EXPECT_EQ(cache.extras.marginRight, 0);
    EXPECT_EQ(cache.extras.extraBottom, 0);
    EXPECT_EQ(cache.extras.extraLeft, 0);
    EXPECT_EQ(cache.layoutWord, 0x1000000u); // the layout word is the chart types'
}

} // namespace
