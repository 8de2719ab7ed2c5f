// The title view: made from its template with its title and text style, its height from the
// style's line height, the rule two points above its bottom and the title on its line, cut to
// the room there is.
#include "ui/views/controls/title_view.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/template_fixture.h"
#include "graphics/shapes/shape.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/static_text_wrap.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kTitleTag = 0x7E0C1001;

class TitleViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
    }
    void TearDown() override {
        templates.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TProgramTemplates> templates;
};

std::u16string ShapeText(const RShape& shape) {
    const TTextRecord* text = shape.GetText();
    if (!text) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text->characters),
                          static_cast<size_t>(text->length / 2));
}

TEST_F(TitleViewTest, ATemplateMakesItWithItsTitleAndStyle) {
    TTemplateBytes window, title, all;
    window.U16(0).U32(0).U16(1);
    window.U16(0).U16(0).U16(300).U16(200);
    title.U16(0x3).U32(kTitleTag); // title and style given
    title.U16(10).U16(10).U16(210).U16(30);
    title.U16(27).U16(71 << 8); // list 71, string 27
    title.U16(5);
    all.Record(kFmtTemplateWindow, window).Record(kFmtTitleView, title).End();
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    ASSERT_TRUE(made);
    CView* found = made->FindSubViewWithTag(kTitleTag, nullptr, kFindHiddenToo);
    ASSERT_TRUE(found && found->IsA(kCTitleViewClassTag));
    auto* view = static_cast<CTitleView*>(found);
    ASSERT_TRUE(view->Title());
    EXPECT_FALSE(view->Title()->IsEmpty());
    EXPECT_EQ(view->StyleIndex(), 5);
    EXPECT_EQ(view->Size(), TPoint(IntToFixed(200), IntToFixed(20)));
    EXPECT_TRUE(view->ViewFlags() & kViewLayoutRoot);
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
}

TEST_F(TitleViewTest, TheRuleAndTheTitleSitOnTheirLines) {
    const TRect bounds(0, 0, IntToFixed(120), IntToFixed(24));
    const CStr text(u"Colours");
    TempRef<CTitleView> view(new CTitleView(nullptr, nullptr, &bounds, &text, 0, 0));
    EXPECT_EQ(view->StyleIndex(), kTitleViewDefaultStyle);
    TLine rule;
    view->RuleShape().GetLine(&rule);
    EXPECT_EQ(rule.y0, IntToFixed(22));
    EXPECT_EQ(rule.y1, IntToFixed(22));
    EXPECT_EQ(rule.x0, 0);
    EXPECT_EQ(rule.x1, IntToFixed(120));
    RShape shape = view->TitleShape();
    EXPECT_EQ(ShapeText(shape), u"Colours");
    const TTextRecord* record = shape.GetText();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->anchor.x, IntToFixed(4) + kFixedOne / 2);
    const Fixed l = view->LineHeight(), d = view->Descent();
    EXPECT_EQ(record->anchor.y, (IntToFixed(24) + l - IntToFixed(2)) / 2 - d);

    // Its height follows the style's line height unless it is fixed.
    TLayoutPB free;
    view->DesiredSizeSelf(&free);
    EXPECT_EQ(free.desired.y, IntToFixed(static_cast<int32_t>(std::floor(l / 65536.0 + 3.5)) + 2));
    TLayoutPB fixed;
    fixed.kindY = kLayoutPBFixed;
    fixed.desired.y = IntToFixed(50);
    view->DesiredSizeSelf(&fixed);
    EXPECT_EQ(fixed.desired.y, IntToFixed(50));
}

TEST_F(TitleViewTest, ALongTitleIsCutToTheRoomAndNoneShowsNothing) {
    const TRect narrow(0, 0, IntToFixed(40), IntToFixed(20));
    const CStr text(u"A rather long heading of a palette");
    TempRef<CTitleView> view(new CTitleView(nullptr, nullptr, &narrow, &text, 0, 0));
    const std::u16string shown = ShapeText(view->TitleShape());
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), text.ToUTF16().size());
    EXPECT_EQ(text.ToUTF16().compare(0, shown.size(), shown), 0);
    Sorvex::TStaticTextWrap measure(CStr(), nullptr, false, 0);
    EXPECT_LE(measure.Measure(shown), IntToFixed(32));

    TempRef<CTitleView> untitled(new CTitleView(nullptr, nullptr, &narrow, nullptr, 0, 0));
    EXPECT_FALSE(untitled->TitleShape().Record());
    // A title view entered into a parent is its sub-view.
    TempRef<CContainer> parent(new CContainer);
    TempRef<CTitleView> child(new CTitleView(nullptr, parent.Get(), &narrow, &text, 2, 0));
    EXPECT_EQ(parent->SubView2Index(child.Get()), 1);
    parent->RemoveAllSubViews(false);
}

} // namespace
