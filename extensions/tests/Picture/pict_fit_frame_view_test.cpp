// The frame-fitting preview: the sample page's column, text block and bars, the frame around the
// centred picture and the bars it cuts, the soft limit that keeps large distances inside the
// column, and the values the view keeps for its target.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_fit_frame_view.h"

#include <gtest/gtest.h>

namespace pict_fit_frame_view_test {

constexpr Fixed kPt = 0x10000;

TEST(PictFitFrame, TheSoftLimitKeepsSizesBelowTheRoom) {
    const Fixed room = 100 * kPt;
    EXPECT_EQ(PictSoftLimit(50 * kPt, room), 50 * kPt);
    EXPECT_EQ(PictSoftLimit(90 * kPt, room), 90 * kPt);
    Fixed before = 90 * kPt;
    for (const Fixed total : {91 * kPt, 120 * kPt, 400 * kPt, 30000 * kPt}) {
        SCOPED_TRACE(total / kPt);
        const Fixed soft = PictSoftLimit(total, room);
        EXPECT_GE(soft, before);
        EXPECT_LE(soft, room);
        before = soft;
    }
}

TEST(PictFitFrame, TheSamplePageHasItsColumnParagraphsAndCentredPicture) {
    const Fixed none[4] = {0, 0, 0, 0};
    const TPictFitFrameLayout l =
        PictFitFrameLayout({200 * kPt, 200 * kPt}, {48 * kPt, 36 * kPt}, none);
    EXPECT_EQ(l.columnLeft, 20 * kPt);
    EXPECT_EQ(l.columnWidth, 160 * kPt);
    // 165 pt of room is four paragraphs of 38 pt, less the gap after the last.
    EXPECT_EQ(l.textHeight, 147 * kPt);
    EXPECT_EQ(l.textTop, 26 * kPt + kPt / 2);
    EXPECT_EQ(l.picture, TRect(76 * kPt, 82 * kPt, 124 * kPt, 118 * kPt));
    // Without distances the frame keeps 1 pt around the picture.
    EXPECT_EQ(l.textFrame, TRect(75 * kPt, 81 * kPt, 125 * kPt, 119 * kPt));
    ASSERT_FALSE(l.bars.empty());
    // The first bar of a paragraph is indented by a tenth of the column, the seventh shortened.
    EXPECT_EQ(l.bars[0], TRect(36 * kPt, l.textTop, 180 * kPt, l.textTop + 3 * kPt));
    EXPECT_EQ(l.bars[6].right, 160 * kPt);
    EXPECT_EQ(l.bars[7].top, l.bars[6].top + 8 * kPt);
    // Bars that meet the frame are cut at its sides; none enters it.
    int cut = 0;
    for (const TRect& bar : l.bars) {
        const bool meets = bar.top < l.textFrame.bottom && bar.bottom > l.textFrame.top;
        if (!meets) continue;
        EXPECT_TRUE(bar.right <= l.textFrame.left || bar.left >= l.textFrame.right);
        ++cut;
    }
    EXPECT_GT(cut, 0);
}

TEST(PictFitFrame, DistancesGrowTheFrameAndLargeOnesStayInsideTheColumn) {
    const Fixed some[4] = {10 * kPt, 5 * kPt, 10 * kPt, 5 * kPt};
    const TPictFitFrameLayout l =
        PictFitFrameLayout({200 * kPt, 200 * kPt}, {48 * kPt, 36 * kPt}, some);
    EXPECT_EQ(l.termH, FixMul(20 * kPt, 13107) + kPt); // (10 + 10) x 0.2 + 1
    EXPECT_EQ(l.offsetH, FixMul(10 * kPt, 13107));     // 10 x 0.2
    const Fixed huge[4] = {900 * kPt, 10 * kPt, 900 * kPt, 10 * kPt};
    const TPictFitFrameLayout big =
        PictFitFrameLayout({200 * kPt, 200 * kPt}, {48 * kPt, 36 * kPt}, huge);
    const Fixed width = big.textFrame.right - big.textFrame.left;
    EXPECT_LE(width, big.columnWidth - 2 * kPt);
    EXPECT_LT(width, big.columnWidth);
    EXPECT_GT(width, (big.columnWidth - 2 * kPt) * 9 / 10);
    // The other axis shrinks with it.
    EXPECT_LT(big.termV, FixMul(20 * kPt, 13107) + kPt);
}

class PictFitFrameViewTest : public KernelTest {};

TEST_F(PictFitFrameViewTest, WithoutATargetTheViewOffersNoClipPathAndKeepsWhatIsSet) {
    TempRef<CFitFrameToPictView> view(new CFitFrameToPictView(nullptr, nullptr, nullptr, 0));
    TValue clip;
    EXPECT_EQ(view->GetProperty(kPictFitPropClipPath, &clip, nullptr, false), 0x0003C0A8);
    EXPECT_FALSE(clip.GetBoolean());
    EXPECT_EQ(view->Mode(), 1);
    // Only the second distance changes: it is kept, and with no panel to defer to it is written
    // at once, which clears the changed bits.
    const TValue top(0x01494000, uintptr_t(uint32_t(12 * kPt)));
    EXPECT_EQ(view->SetProperty(kPictFitPropDistances[1], &top, nullptr), 0x0003C028);
    EXPECT_EQ(view->Distance(1), 12 * kPt);
    EXPECT_EQ(view->Distance(0), 0);
    EXPECT_EQ(view->ChangedBits(), 0);
    EXPECT_FALSE(view->Delayed());
    EXPECT_EQ(view->SetProperty(kPictFitPropDistances[1], &top, nullptr), 0);
    TValue read;
    ASSERT_EQ(view->GetProperty(kPictFitPropDistances[1], &read, nullptr, false), 0);
    EXPECT_EQ(read.Type(), 0x01494000u);
    EXPECT_EQ(read.GetFixed(), 12 * kPt);
    const TValue on(kTypeBoolean, 1u);
    EXPECT_EQ(view->SetProperty(kPictFitPropClipPath, &on, nullptr), 0x0003C028);
    EXPECT_EQ(view->Mode(), 3);
}

} // namespace pict_fit_frame_view_test
