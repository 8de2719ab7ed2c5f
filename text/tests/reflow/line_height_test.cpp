// A line's height: the pieces' metrics with the leading shared above and below, the character
// style's extra line spacing (kept out of the height by exact spacing), and the layout on
// whole points, which rounds the metrics, cuts the distance and puts three quarters of an
// exact spacing above the first line of a box.
#include "text/tests/reflow/flow_test.h"

#include "graphics/values/text_style_data.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using reflow_test::Pt;

// A font of 7.75 points above the baseline and 2.25 below, in a line height of 10.5.
TPieceMetric HeightFont(Fixed extra = 0, Fixed raise = 0) {
    return {Pt(7.75), Pt(2.25), Pt(10.5), Pt(2.25), extra, raise};
}
// A font without leading: 8 above, 2 below.
TPieceMetric HeightPlain(Fixed extra = 0) {
    return {Pt(8), Pt(2), Pt(10), Pt(2), extra, 0};
}

TEST(LineHeightTest, PiecesBuildTheLineHeightAsWorkedOutByHand) {
    struct Case {
        const char* what;
        std::vector<TPieceMetric> pieces;
        bool wholePoints;
        bool exact;
        Fixed ascent, descent, baseline, extra, extraAscent;
    };
    const Case cases[] = {
        {"no leading", {HeightPlain()}, false, false, Pt(8), Pt(2), Pt(8), 0, 0},
        // g = (10.5 - 2.25 - 7.75) / 2 = 0.25; the baseline is 10.5 - 2.25 below the top.
        {"leading shared", {HeightFont()}, false, false, Pt(8), Pt(2.5), Pt(8.25), 0, 0},
        // a = round(7.75 + round(0.5)) = 9, d = round(2.25) = 2, h = 11, k = 2, g = 0.
        {"whole points", {HeightFont()}, true, false, Pt(9), Pt(2), Pt(9), 0, 0},
        // e = 2: a = 10, h = 12: g = 0; baseline 12 - 2.
        {"extra of 2", {HeightPlain(Pt(2))}, false, false, Pt(10), Pt(2), Pt(10), Pt(2), -Pt(2)},
        {"extra of 2, exact",
         {HeightPlain(Pt(2))},
         false,
         true,
         Pt(8),
         Pt(2),
         Pt(8),
         Pt(2),
         -Pt(2)},
        // e = -2: d and h grow by 0 + 1: d = 3, h = 11; baseline 11 - 2.
        {"extra of -2", {HeightPlain(-Pt(2))}, false, false, Pt(8), Pt(3), Pt(9), 0, Pt(1)},
        {"extra of -2, exact", {HeightPlain(-Pt(2))}, false, true, Pt(8), Pt(2), Pt(8), 0, Pt(1)},
        // e = 0.5 is below 1: d and h shrink by 0.25.
        {"extra of 0.5",
         {HeightPlain(Pt(0.5))},
         false,
         false,
         Pt(8),
         Pt(1.75),
         Pt(7.75),
         0,
         -Pt(0.25)},
        // e = 2 on whole points: a = 9 + 2, h = 13.
        {"whole points, extra",
         {HeightFont(Pt(2))},
         true,
         false,
         Pt(11),
         Pt(2),
         Pt(11),
         Pt(2),
         -Pt(2)},
        {"raise of 3",
         {{Pt(8), Pt(2), Pt(10), Pt(2), 0, Pt(3)}},
         false,
         false,
         Pt(11),
         Pt(2),
         Pt(11),
         0,
         0},
        // The second piece's descent grows by the line's extra of 2 (less its own 0 / 2).
        {"extra carried",
         {HeightPlain(Pt(2)), HeightPlain()},
         false,
         false,
         Pt(10),
         Pt(4),
         Pt(10),
         Pt(2),
         0},
        // The largest of each: the smaller font adds nothing.
        {"two sizes",
         {HeightPlain(), {Pt(4), Pt(1), Pt(5), Pt(1), 0, 0}},
         false,
         false,
         Pt(8),
         Pt(2),
         Pt(8),
         0,
         0},
    };
    for (const Case& c : cases) {
        TLineHeight line;
        for (const TPieceMetric& piece : c.pieces)
            line.Add(piece, c.wholePoints, c.exact);
        EXPECT_EQ(line.ascent, c.ascent) << c.what;
        EXPECT_EQ(line.descent, c.descent) << c.what;
        EXPECT_EQ(line.baseline, c.baseline) << c.what;
        EXPECT_EQ(line.extra, c.extra) << c.what;
        EXPECT_EQ(line.extraAscent, c.extraAscent) << c.what;
    }
}

// The metric and extra spacing every character style of the test text gives.
TPieceMetric gPieceMetric;
TCharLineExtra gPieceExtra;

bool PieceMetric(const CTextReflow*, int32_t, TCharStyleMetric* metric, TCharStyleData*) {
    metric->values[kMetricAscent] = gPieceMetric.ascent;
    metric->values[kMetricDescent] = gPieceMetric.descent;
    metric->values[kMetricHeight] = gPieceMetric.height;
    metric->values[kMetricDepth] = gPieceMetric.depth;
    return true;
}
bool PieceExtra(const CTextReflow*, int32_t, TCharLineExtra* extra) {
    *extra = gPieceExtra;
    return true;
}

class LineHeightComposeTest : public reflow_test::FlowTextTest {
protected:
    void SetUp() override {
        FlowTextTest::SetUp();
        text->Insert(0, u"abc def");
        gPieceMetric = HeightFont();
        gPieceExtra = TCharLineExtra();
        oldMetric = SetCharMetric(&PieceMetric);
        oldExtra = SetCharExtra(&PieceExtra);
    }
    void TearDown() override {
        SetCharMetric(oldMetric);
        SetCharExtra(oldExtra);
        FlowTextTest::TearDown();
    }
    // The first line of a box composed at `top`: its bounds and baseline.
    void ComposeFirst(uint32_t flags, Fixed top, TRect* bounds, Fixed* baseline) {
        text->SetTextFlags(flags, ~0u);
        auto* reflow = new CTextReflow(text, 0, 0);
        {
            TLineComposer composer(reflow);
            int32_t behind = 0;
            TComposedLine* line = composer.ComposeLine(
                0, blocks->TextLength(), TRect(0, 0, Pt(200), Pt(500)), top, nullptr, &behind);
            *bounds = line->bounds;
            *baseline = line->ascent;
            TComposedLine::Dispose(line, blocks);
        }
        reflow->Release();
        text->SetTextFlags(0, ~0u);
    }

    TCharMetricFn oldMetric = nullptr;
    TCharExtraFn oldExtra = nullptr;
};

TEST_F(LineHeightComposeTest, ComposedLinesTakeTheHeightsWorkedOutByHand) {
    struct Case {
        const char* what;
        uint32_t flags;
        Fixed extra;
        int16_t spacingKind;
        Fixed spacing;
        Fixed addedBefore;
        Fixed top;
        Fixed lineTop, lineBottom, baseline;
    };
    const Case cases[] = {
        // Ascent 8 and descent 2.5 (the leading shared), the baseline 8.25 below the top.
        {"plain", 0, 0, kSpacingFraction, 0x10000, 0, 0, 0, Pt(10.5), Pt(8.25)},
        // Ascent 7.75 + 2 + 0.25, descent 2.5; baseline 12.5 - 2.25.
        {"extra of 2", 0, Pt(2), kSpacingFraction, 0x10000, 0, 0, 0, Pt(12.5), Pt(10.25)},
        // Exact 14 points: the extra grows nothing; the baseline takes the 3.5 left over.
        {"exact, extra", 0, Pt(2), kSpacingPoints, Pt(14), 0, 0, 0, Pt(14), Pt(11.75)},
        // 9 + 2 whole points.
        {"whole points", kTextFlagWholePoints, 0, kSpacingFraction, 0x10000, 0, 0, 0, Pt(11),
         Pt(9)},
        // 11 × 1.5 = 16.5, cut to 16; the baseline 9 + 5.
        {"whole points, 1.5 lines", kTextFlagWholePoints, 0, kSpacingFraction, 0x18000, 0, 0, 0,
         Pt(16), Pt(14)},
        // A top of 10.25 is rounded to 10.
        {"whole points, top rounded", kTextFlagWholePoints, 0, kSpacingFraction, 0x10000, 0,
         Pt(10.25), Pt(10), Pt(21), Pt(9)},
        // The space before of 3.5 less the extra of 2: 1.5, rounded to 2; height 9 + 2 + 2.
        {"whole points, space before", kTextFlagWholePoints, Pt(2), kSpacingFraction, 0x10000,
         Pt(3.5), 0, Pt(2), Pt(15), Pt(11)},
        // Without whole points the space before stays whole.
        {"space before", 0, Pt(2), kSpacingFraction, 0x10000, Pt(3.5), 0, Pt(3.5), Pt(16),
         Pt(10.25)},
        // Exact 14: three quarters of it (10.5) less the extra ascent of -2: the top at 12.5,
        // rounded to 13; the baseline 9 + (14 - 11).
        {"whole points, exact", kTextFlagWholePoints, Pt(2), kSpacingPoints, Pt(14), 0, 0, Pt(13),
         Pt(27), Pt(12)},
        // Exact 13.5 is cut to 13: 9.75 above, with no extra; the top rounded to 10.
        {"whole points, exact cut", kTextFlagWholePoints, 0, kSpacingPoints, Pt(13.5), 0, 0, Pt(10),
         Pt(23), Pt(11)},
    };
    for (const Case& c : cases) {
        TRParaProp props;
        props.lineSpacing = {c.spacingKind, c.spacing};
        props.addedBefore = c.addedBefore;
        text->paragraph = props;
        gPieceExtra.amount = c.extra;
        TRect bounds;
        Fixed baseline = 0;
        ComposeFirst(c.flags, c.top, &bounds, &baseline);
        EXPECT_EQ(bounds.top, c.lineTop) << c.what;
        EXPECT_EQ(bounds.bottom, c.lineBottom) << c.what;
        EXPECT_EQ(baseline, c.baseline) << c.what;
    }
}

TEST_F(LineHeightComposeTest, ALineFarDownOrOfImmenseSpacingStaysInTheRange) {
    // The last whole point of the 16.16 range.
    constexpr Fixed kLast = INT32_MAX & ~0xFFFF;
    struct Case {
        const char* what;
        uint32_t flags;
        int16_t spacingKind;
        Fixed spacing;
        Fixed top;
        Fixed lineTop, lineBottom;
    };
    const Case cases[] = {
        {"near the range's end", 0, kSpacingPoints, Pt(20), kLast - Pt(12), kLast - Pt(12), kLast},
        {"on whole points", kTextFlagWholePoints, kSpacingFraction, 0x20000, kLast - Pt(12),
         kLast - Pt(12), kLast},
        // 8192 points at most, however large the spacing.
        {"immense spacing", 0, kSpacingPoints, INT32_MAX, 0, 0, kMaxLineHeight},
        {"immense fraction", 0, kSpacingFraction, INT32_MAX, Pt(10), Pt(10),
         Pt(10) + kMaxLineHeight},
    };
    for (const Case& c : cases) {
        TRParaProp props;
        props.lineSpacing = {c.spacingKind, c.spacing};
        text->paragraph = props;
        TRect bounds;
        Fixed baseline = 0;
        ComposeFirst(c.flags, c.top, &bounds, &baseline);
        EXPECT_EQ(bounds.top, c.lineTop) << c.what;
        EXPECT_EQ(bounds.bottom, c.lineBottom) << c.what;
    }
}

TEST_F(LineHeightComposeTest, AProportionalExtraIsAFactorOfTheFontSize) {
    struct Case {
        Fixed amount;
        bool proportional;
        Fixed size;
        Fixed scale;
        Fixed expected;
    };
    const Case cases[] = {
        {Pt(2), false, Pt(12), 0x8000, Pt(2)},
        // 0.25 divided by the scale of 0.5, of 12 points.
        {0x4000, true, Pt(12), 0x8000, Pt(6)},
        // A negative factor is not divided by the scale.
        {-0x4000, true, Pt(12), 0x8000, -Pt(3)},
        {0x4000, true, Pt(12), 0x10000, Pt(3)},
    };
    for (const Case& c : cases) {
        gPieceExtra = {c.amount, c.proportional, c.size, c.scale};
        EXPECT_EQ(TComposedLine::ExtraSpacingAt(nullptr, 0), c.expected)
            << c.amount << (c.proportional ? " proportional" : "");
    }
    // Without a style that gives one, there is none.
    SetCharExtra(nullptr);
    EXPECT_EQ(TComposedLine::ExtraSpacingAt(nullptr, 0), 0);
    SetCharExtra(&PieceExtra);
}

} // namespace
