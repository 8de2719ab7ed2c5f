// Vertical text in the line composer: its reflows carry the program's vertical layout rules,
// each character stands in the cell those rules make, its bands are asked turned by a quarter
// and it is never laid out on whole points.
#include "text/tests/reflow/flow_test.h"

#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "text/layout_rules/char_style_data.h"
#include "text/layout_rules/jap_vert_text_rules.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflow_test::Pt;

// The metric every character style of the test text gives, and the metric data of its style.
struct TTestMetric {
    // gMetric is filled by position from braced lists in the tests, so the order of these fields
    // matters: ascent, descent, height, depth, average width, metric base.
    Fixed ascent = 0;
    Fixed descent = 0;
    Fixed height = 0;
    Fixed depth = 0;
    Fixed averageWidth = 0;
    int32_t metricBase = 0;
};
// One shared object, because the metric hook is a plain function pointer and cannot carry the
// fixture with it. Tests set it before they compose, and TearDown puts it back to zeros.
TTestMetric gMetric;

// Stands in for the program's metric function. It ignores the reflow and the position, so each
// character of the text measures the same and a line's height follows from gMetric alone.
bool TestMetric(const CTextReflow*, int32_t, TCharStyleMetric* metric, TCharStyleData* data) {
    metric->values[kMetricAscent] = gMetric.ascent;
    metric->values[kMetricDescent] = gMetric.descent;
    metric->values[kMetricHeight] = gMetric.height;
    metric->values[kMetricDepth] = gMetric.depth;
    metric->values[kMetricAverageWidth] = gMetric.averageWidth;
    data->metricBase = gMetric.metricBase;
    return true;
}

class VerticalTextTest : public reflow_test::FlowTextTest {
protected:
    // The base fixture goes first, since the text that gets its characters here comes from it. The
    // previous metric hook is kept for TearDown.
    void SetUp() override {
        FlowTextTest::SetUp();
        text->Insert(0, u"abc def");
        oldMetric = SetCharMetric(&TestMetric);
    }
    // The hook goes back before the base fixture is taken down, so later tests do not measure with
    // TestMetric.
    void TearDown() override {
        SetCharMetric(oldMetric);
        gMetric = TTestMetric();
        FlowTextTest::TearDown();
    }
    // A reflow made while the text's flags are `flags` (vertical text makes vertical reflows).
    CTextReflow* MakeReflow(uint32_t flags) {
        // The mask ~0u replaces all the flags at once. They are back at 0 when this returns, yet
        // the reflow stays vertical or horizontal as it was made. The caller owns the reflow and
        // must release it.
        text->SetTextFlags(flags, ~0u);
        auto* reflow = new CTextReflow(text, 0, 0);
        text->SetTextFlags(0, ~0u);
        return reflow;
    }
    // The first line composed into `column`: its bounds and baseline.
    void ComposeFirst(CTextReflow* reflow, const TRect& column, TRect* bounds, Fixed* ascent) {
        TLineComposer composer(reflow);
        int32_t behind = 0;
        // Composes from position 0 with the whole text on offer, at the top of the column.
        TComposedLine* line =
            composer.ComposeLine(0, blocks->TextLength(), column, 0, nullptr, &behind);
        *bounds = line->bounds;
        *ascent = line->ascent;
        // The line is given back here, which is why its bounds and ascent are copied out
        // beforehand.
        TComposedLine::Dispose(line, blocks);
    }

    TCharMetricFn oldMetric = nullptr;
};

TEST_F(VerticalTextTest, TheProgramKeepsOneSetOfVerticalRulesThatVerticalStylesCarry) {
    CJapVertTextRules* rules = CTextReflow::JapVertTextRules();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(CTextReflow::JapVertTextRules(), rules) << "made once and kept";
    EXPECT_TRUE(rules->IsA(kCJapVertTextRulesClassTag));

    // Both reflows come from the same text and live side by side, which shows that the direction
    // belongs to the reflow and not to the text's present flags.
    CTextReflow* vertical = MakeReflow(kTextFlagVertical);
    CTextReflow* horizontal = MakeReflow(0);
    EXPECT_TRUE(vertical->Vertical());
    EXPECT_FALSE(horizontal->Vertical());
    {
        // The inner scope ends both styles before the reflows are released.
        RStyle style;
        TComposedLine::ApplyLayoutRules(vertical, &style);
        ASSERT_NE(style.CharStyle(), nullptr);
        EXPECT_EQ(style.CharStyle()->layoutRules, rules);
        RStyle plain;
        TComposedLine::ApplyLayoutRules(horizontal, &plain);
        // A horizontal reflow may leave the style without character data or give it data that
        // carries no rules; either passes.
        EXPECT_TRUE(!plain.CharStyle() || !plain.CharStyle()->layoutRules);
    }
    vertical->Release();
    horizontal->Release();
}

TEST_F(VerticalTextTest, VerticalCharactersStandInTheCellTheRulesMake) {
    // A style 12 points high (9 above the baseline) whose characters average 20 points.
    struct TCase {
        const char* name;
        uint32_t textFlags;
        int32_t metricBase;
        Fixed height;
        Fixed baseline;
    } cases[] = {
        {"horizontal: ascent and descent", 0, 0, Pt(12), Pt(9)},
        {"vertical: a square cell, the baseline through its middle", kTextFlagVertical, 0, Pt(20),
         Pt(10)},
        {"vertical, the style's metric base taken off the width", kTextFlagVertical, Pt(4), Pt(16),
         Pt(8)},
        {"vertical, a cell below the style's height keeps the height", kTextFlagVertical, Pt(10),
         Pt(12), Pt(6)},
    };
    for (const TCase& c : cases) {
        // Only the metric base changes between the cases; the text flags decide whether the
        // average width counts at all.
        gMetric = {Pt(9), Pt(3), Pt(12), Pt(3), Pt(20), c.metricBase};
        CTextReflow* reflow = MakeReflow(c.textFlags);
        TRect bounds;
        Fixed ascent = 0;
        ComposeFirst(reflow, TRect(0, 0, Pt(200), Pt(500)), &bounds, &ascent);
        EXPECT_EQ(bounds.bottom - bounds.top, c.height) << c.name;
        EXPECT_EQ(ascent, c.baseline) << c.name;
        reflow->Release();
    }
}

TEST_F(VerticalTextTest, AVerticalLineAsksForItsBandTurnedByAQuarter) {
    gMetric = {Pt(9), Pt(3), Pt(12), Pt(3), Pt(6), 0};
    text->bandSpans = {{0, Pt(200)}};
    for (const uint32_t flags : {0u, kTextFlagVertical}) {
        CTextReflow* reflow = MakeReflow(flags);
        reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
        // Both passes share one text, so the counters start anew in each; otherwise the bands of
        // the horizontal pass would be counted as unturned ones in the vertical pass.
        text->bandsAsked = text->bandsTurned = 0;
        TRect bounds;
        Fixed ascent = 0;
        ComposeFirst(reflow, TRect(0, 0, Pt(200), Pt(500)), &bounds, &ascent);
        // Without this check the next one would also pass for vertical text when no band was
        // asked, as 0 equals 0.
        EXPECT_GT(text->bandsAsked, 0) << flags;
        EXPECT_EQ(text->bandsTurned, flags ? text->bandsAsked : 0) << flags;
        reflow->Release();
    }
}

TEST_F(VerticalTextTest, WholePointLayoutRoundsTheColumnButNeverForVerticalText) {
    gMetric = {Pt(9), Pt(3), Pt(12), Pt(3), Pt(6), 0};
    // The edges lie off whole points on purpose: 0x6000 is 0.375 point and rounds down to 0, while
    // 100 points and 0xA000 is 100.625 and rounds up to 101.
    const TRect column(0x6000, 0, Pt(100) + 0xA000, Pt(500));
    struct TCase {
        uint32_t textFlags;
        Fixed left;
        Fixed right;
    } cases[] = {
        {0, 0x6000, Pt(100) + 0xA000},
        {kTextFlagWholePoints, 0, Pt(101)},
        {kTextFlagWholePoints | kTextFlagVertical, 0x6000, Pt(100) + 0xA000},
    };
    for (const TCase& c : cases) {
        // MakeReflow leaves the text's flags at 0, so they have to be set a second time before
        // composing.
        CTextReflow* reflow = MakeReflow(c.textFlags);
        // The composer reads the text's flags as it composes.
        text->SetTextFlags(c.textFlags, ~0u);
        TRect bounds;
        Fixed ascent = 0;
        ComposeFirst(reflow, column, &bounds, &ascent);
        // Cleared again, so that the next case starts from a text without flags.
        text->SetTextFlags(0, ~0u);
        EXPECT_EQ(bounds.left, c.left) << std::hex << c.textFlags;
        EXPECT_EQ(bounds.right, c.right) << std::hex << c.textFlags;
        reflow->Release();
    }
}

TEST_F(VerticalTextTest, AVerticalReflowTakesItsContainersExtentTurned) {
    const TPoint extent(Pt(100), Pt(300));
    struct TCase {
        uint32_t textFlags;
        TPoint size; // the area's width and height
    } cases[] = {
        {0, extent},
        {kTextFlagVertical, TPoint(Pt(300), Pt(100))},
    };
    for (const TCase& c : cases) {
        // Each case gets a place and a text of its own, so neither flags nor containers carry over
        // from the case before.
        reflow_test::TFlowPlace other;
        reflow_test::TFlowText* t = other.Text();
        // The flags come before the chain and its reflows, because a reflow takes its direction
        // when it is made.
        t->SetTextFlags(c.textFlags, ~0u);
        t->MakeChain(1, extent);
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        EXPECT_EQ(reflow->Vertical(), c.textFlags != 0);
        // The container is 100 wide and 300 high. A vertical reflow sees it as 300 wide and 100
        // high, so its lines run along the container's height.
        EXPECT_EQ(reflow->Area().right - reflow->Area().left, c.size.x) << c.textFlags;
        EXPECT_EQ(reflow->Area().bottom - reflow->Area().top, c.size.y) << c.textFlags;
        // A new container size turns the same way.
        const TPoint larger(Pt(120), Pt(360));
        reflow->SetContainerArea(&larger, false, false);
        // For vertical text 120 by 360 becomes 360 by 120; horizontal text keeps the size as
        // given.
        const TPoint turned = c.textFlags ? TPoint(larger.y, larger.x) : larger;
        EXPECT_EQ(reflow->Area().right - reflow->Area().left, turned.x) << c.textFlags;
        EXPECT_EQ(reflow->Area().bottom - reflow->Area().top, turned.y) << c.textFlags;
    }
}

} // namespace
