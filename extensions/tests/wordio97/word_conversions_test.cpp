// The values that character and paragraph records become in text styles.
#include "extensions/wordio97/word_conversions.h"

#include <gtest/gtest.h>

namespace {

using namespace Word97;

TEST(WordConversionsTest, SizesAndDistances) {
    // Sizes come in half points and go out as 16.16 fixed point: 21 is 10.5 points, 0xA8000. A
    // size of 0 becomes 10 points.
    EXPECT_EQ(CharSizePoints(0), 10 << 16);
    EXPECT_EQ(CharSizePoints(21), 0xA8000);
    EXPECT_EQ(CharSizePoints(24), 12 << 16);
    // A twip is a twentieth of a point, so -30 is -1.5. Rounding is symmetric about zero, as the
    // values for 1 and -1 show.
    EXPECT_EQ(TwipsToPoints(-30), -0x18000);
    EXPECT_EQ(TwipsToPoints(1440), 72 << 16);
    EXPECT_EQ(TwipsToPoints(1), 3277) << "65536 / 20 = 3276.8, rounded";
    EXPECT_EQ(TwipsToPoints(-1), -3277);
}

TEST(WordConversionsTest, BaselinesAndUnderlines) {
    // A superscript is raised by half and scaled to three quarters, both as relative fractions. An
    // explicit position of 6 half points gives an absolute offset of 3 points at full scale.
    const TBaseline super = BaselineOf(1, 0, false);
    EXPECT_TRUE(super.relative);
    EXPECT_EQ(super.offset, 0x8000);
    EXPECT_EQ(super.scale, 0xC000);
    EXPECT_EQ(BaselineOf(2, 0, false).offset, -0x8000);
    const TBaseline raised = BaselineOf(0, 6, true);
    EXPECT_FALSE(raised.relative);
    EXPECT_EQ(raised.offset, 3 << 16);
    EXPECT_EQ(raised.scale, 0x10000);
    // The flag is written on both outcomes: code 2 sets it and code 7 clears it again.
    bool words = false;
    EXPECT_EQ(UnderlineCode(2, &words), Word97::kCodeUnderline);
    EXPECT_TRUE(words);
    EXPECT_EQ(UnderlineCode(7, &words), Word97::kCodeNone);
    EXPECT_FALSE(words);
    EXPECT_EQ(UnderlineCode(3, &words), Word97::kCodeDoubleUnderline);
    EXPECT_EQ(Word97::kCodeNone, 0x2D2D2D2Du);
}

TEST(WordConversionsTest, ParagraphValues) {
    EXPECT_EQ(AlignmentCode(3), kCodeJustified);
    EXPECT_EQ(AlignmentCode(4), kCodeLeft);
    const TFixed left = LeftIndentPoints(720);
    EXPECT_EQ(left, 36 << 16);
    EXPECT_EQ(FirstLineIndentPoints(left, -360), 18 << 16);
    // 20000 twips would be 1000 points, and indents are held between 0 and 850. The first line's
    // indent is added to the left one and the sum is held to the same range.
    EXPECT_EQ(LeftIndentPoints(20000), 850 << 16);
    EXPECT_EQ(LeftIndentPoints(-5), 0);
    EXPECT_EQ(FirstLineIndentPoints(850 << 16, 1440), 850 << 16);
    EXPECT_EQ(FirstLineIndentPoints(0, -720), 0);
    // A proportional value counts in 240ths of a line: 360 / 240 = 1.5, or 0x18000. A negative
    // distance gives an exact height, 300 / 20 = 15 points, and zero falls back to single spacing.
    const TLineSpacing oneAndHalf = LineSpacingOf(360, 1);
    EXPECT_TRUE(oneAndHalf.proportional);
    EXPECT_EQ(oneAndHalf.value, 0x18000);
    const TLineSpacing exact = LineSpacingOf(-300, 0);
    EXPECT_FALSE(exact.proportional);
    EXPECT_EQ(exact.value, 15 << 16);
    EXPECT_EQ(LineSpacingOf(0, 0).value, 0x10000);
    // The low three bits hold the alignment and the next three the leader: 0x0B is alignment 3,
    // which maps to 4, and leader 1, a dot. Leader 5, from 0x28, gives no character.
    EXPECT_EQ(TabAlignment(0x0B), 4);
    EXPECT_EQ(TabLeader(0x0B), u'.');
    EXPECT_EQ(TabAlignment(0x07), 1);
    EXPECT_EQ(TabLeader(0x20), u'_');
    EXPECT_EQ(TabLeader(0x28), 0);
}

} // namespace
