// The vertical Japanese layout rules: which characters move in their cells, by how much, and the
// correction of a style's character metric.
#include "text/layout_rules/jap_vert_text_rules.h"

#include "core/kernel/temp_ref.h"
#include "graphics/values/text_style_data.h"
#include "text/layout_rules/char_style_data.h"
#include "text/tests/program_tables_fixture.h"

#include <gtest/gtest.h>

namespace {

// A record as the caller prepares it, with marks that show what the rules leave alone.
TTextLayoutCharacterRules Prepared() {
    TTextLayoutCharacterRules r;
    r.amount = 7;
    r.offsetX = 0x1111;
    r.offsetY = 0x2222;
    return r;
}

// Resources from a folder that holds none: no 'UnCc' 3000.
class VerticalRulesWithoutTableTest : public NoProgramTablesTest {};

TEST_F(VerticalRulesWithoutTableTest, RecordsStayUntouchedButGlobalRulesAreGiven) {
    TempRef<CJapVertTextRules> rules(new CJapVertTextRules(nullptr));
    EXPECT_FALSE(rules->HasClasses());
    TTextLayoutCharacterRules r = Prepared();
    rules->GetCharacterRules(0x3002, &r);
    EXPECT_EQ(r.rulesFlag, 0);
    EXPECT_EQ(r.offsetX, 0x1111);
    EXPECT_EQ(r.offsetY, 0x2222);
    EXPECT_EQ(r.amount, 7);
    TTextLayoutGlobalRules g;
    g.recordSize = 6;
    rules->GetGlobalRules(&g);
    EXPECT_EQ(g.recordSize, 6);
    EXPECT_EQ(g.rules[0], 1);
    EXPECT_EQ(g.rules[1], 2);
    EXPECT_EQ(g.rules[2], 0);
    EXPECT_EQ(g.rules[3], 1);
    EXPECT_TRUE(rules->IsA(kCTextLayoutRulesClassTag));
}

class VerticalRulesTest : public ProgramTablesTest {};

TEST_F(VerticalRulesTest, PunctuationAndSmallKanaMove) {
    TempRef<CJapVertTextRules> rules(new CJapVertTextRules(nullptr));
    ASSERT_TRUE(rules->HasClasses());
    struct TCase {
        char16_t c;
        uint8_t flag;
        int32_t x, y;
        int16_t amount;
    } cases[] = {
        {0x3002, 1, -0x8000, 0x8000, 7}, // ideographic full stop
        {0x3001, 1, -0x8000, 0x8000, 7}, // ideographic comma
        {0xFF0C, 1, -0x8000, 0x8000, 7}, // full-width comma
        {0x3063, 1, 0x1111, 0x4000, 16}, // small tsu
        {0x30F6, 1, 0x1111, 0x4000, 16}, // small katakana ke
        {0x3042, 0, 0x1111, 0x2222, 7},  // a kana of class 1
        {u'.', 0, 0x1111, 0x2222, 7},    // looked up in page 0
    };
    for (const TCase& c : cases) {
        TTextLayoutCharacterRules r = Prepared();
        rules->GetCharacterRules(c.c, &r);
        EXPECT_EQ(r.rulesFlag, c.flag) << std::hex << int(c.c);
        EXPECT_EQ(r.offsetX, c.x) << std::hex << int(c.c);
        EXPECT_EQ(r.offsetY, c.y) << std::hex << int(c.c);
        EXPECT_EQ(r.amount, c.amount) << std::hex << int(c.c);
    }
}

TEST_F(VerticalRulesWithoutTableTest, CharacterMetricTakesTheCellHeight) {
    TempRef<CJapVertTextRules> rules(new CJapVertTextRules(nullptr));
    struct TCase {
        int32_t factor;
        int32_t expectedHeight;
    } cases[] = {
        {0x10000, 0x100000}, // 1.0: h unscaled (0x120000 - 0x20000)
        {0, 0x100000},       // no factor
        {-0x8000, 0x100000}, // a negative factor counts as none
        {0x8000, 0x80000},   // half of h, below the height: the height stays
        {0x18000, 0x180000}, // 1.5 x h
    };
    for (const TCase& c : cases) {
        TCharStyleMetric metric;
        metric.values[kMetricHeight] = 0x80000;
        metric.values[kMetricDepth] = 1;
        metric.values[kMetricAverageWidth] = 0x120000;
        TCharStyleData data;
        data.metricBase = 0x20000;
        data.metricFactor = c.factor;
        rules->ModifyCharStyleMetric(&metric, &data);
        EXPECT_EQ(metric.values[kMetricHeight], c.expectedHeight) << c.factor;
        EXPECT_EQ(metric.values[kMetricDepth], c.expectedHeight / 2) << c.factor;
    }
}

} // namespace
