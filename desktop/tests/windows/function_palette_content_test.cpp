// The function palette as the palette service floats and docks it: the views of its window
// template (the category and function lists) with the call, the description and the Insert
// button in a view of the template's size, the palette the open one while its content stands.
#include "calc/editing/function_palette.h"

#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "runtime/application/application.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/palettes/palette_content.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FunctionPaletteContentTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        app = new CApplication;
    }
    void TearDown() override {
        app->Release();
        templates.reset();
        LoomTest::TearDown();
    }
    std::unique_ptr<TProgramTemplates> templates;
    CApplication* app = nullptr;
};

TEST_F(FunctionPaletteContentTest, TheContentHoldsTheTemplatesListsAndThePaletteWhileItStands) {
    const TPaletteDescription* described = FindPaletteDescription(kFunctionPaletteTemplate);
    ASSERT_NE(described, nullptr);
    ASSERT_NE(described->makeContent, nullptr);
    ASSERT_NE(described->gone, nullptr);
    EXPECT_EQ(PaletteDescriptionTitle(*described).ToUTF8(), "Insert Function");
    EXPECT_EQ(described->flags, 0) << "its flags come from its palette resource alone";
    ASSERT_EQ(FunctionPalette(), nullptr);
    TempRef<CView> content;
    content.Attach(described->makeContent(described->width));
    ASSERT_NE(content.Get(), nullptr);
    EXPECT_FALSE(content->IsA(kCWindowClassTag));
    EXPECT_EQ(content->Size().x, IntToFixed(described->width));
    EXPECT_EQ(content->Size().y, IntToFixed(described->height));
    for (uint32_t tag : {kFunctionCategoryViewTag, kFunctionNameViewTag}) {
        SCOPED_TRACE(tag);
        CView* list = content->FindSubViewWithTag(tag, nullptr, 0);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->IsA(kCActaWrapperClassTag));
        EXPECT_EQ(list->SuperView(), content.Get());
    }
    CFunctionPalette* palette = FunctionPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Host(), content.Get());
    // Without a field of its own or a formula line in front, Insert has nowhere to go.
    EXPECT_EQ(palette->Field(), nullptr);
    EXPECT_LT(palette->Insert(), 0);
    described->gone(content.Get());
    EXPECT_EQ(FunctionPalette(), nullptr);
}

} // namespace
