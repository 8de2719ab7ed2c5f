// The title section: its text part made on first need, its size round the text and what a
// click on it names.
#include "chart_document_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/views/title_container.h"
#include "ui/views/layout/layouter.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

namespace {

class TitleContainerTest : public ChartDocumentFileTest {
protected:
    TitleContainerTest() : ChartDocumentFileTest("title.vld") {}
    static constexpr Fixed kPt = 0x10000;
};

// A chart whose title has no text part gets one with the first title view; the section wants
// the text's size with 4 pt round it, at most the room; a click in the margin names the
// title's frame, one further in its text.
TEST_F(TitleContainerTest, ATitleGetsItsPartSizesToItsTextAndNamesItsFrameOrText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGTitleHelper* helper = chart->TitleHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(helper->TextPart(), 0);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    ASSERT_GT(helper->TextPart(), 0) << "the first title view made the part";
    const auto part = static_cast<uint32_t>(helper->TextPart());
    CSmallText* text = chart->ModuleDocument()->SmallText();
    TempRef<CStr> words;
    words.Attach(new CStr(u"Sales by region"));
    TValue value;
    value.Set(words.Get(), kTypeCStr);
    text->SetDataForPart(part, &value);

    TRect measured;
    // The text is wrapped to the room less the margins.
    chart->ModuleDocument()->GetSMMetrics(part, 392 * kPt, &measured, nullptr, nullptr);
    TLayoutPB block;
    block.max = TPoint(400 * kPt, 300 * kPt);
    block.desired = block.max;
    title->DesiredSizeSelf(&block);
    EXPECT_EQ(block.desired.x, measured.right - measured.left + 8 * kPt);
    EXPECT_EQ(block.desired.y, measured.bottom - measured.top + 8 * kPt);
    block.max = TPoint(10 * kPt, 5 * kPt);
    title->DesiredSizeSelf(&block);
    EXPECT_EQ(block.desired, TPoint(10 * kPt, 5 * kPt)) << "never more than the room";

    struct Case {
        TPoint at;
        uint32_t element;
    } cases[] = {{TPoint(2 * kPt, 2 * kPt), kCgTitleFramePart}, {TPoint(100 * kPt, 20 * kPt), 0}};
    for (const Case& c : cases) {
        TToken token;
        ASSERT_TRUE(title->HitTest(c.at, 0, &token));
        EXPECT_EQ(token.Object(), helper);
        TGSel sel;
        ASSERT_TRUE(TGSel::From(token.PartCode(), &sel));
        EXPECT_EQ(sel.part, kPartCgText);
        EXPECT_EQ(sel.element, c.element);
    }
}

} // namespace
