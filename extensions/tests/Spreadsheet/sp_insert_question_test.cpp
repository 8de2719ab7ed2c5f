// The question asked before whole columns or rows are inserted by a click on a title, as the
// program makes its window from the module's resources: its text, and Insert going on while
// Cancel cancels.
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/tests/module_window_fixture.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSpAskInsertLines = 0x016600E7;
constexpr uint32_t kSpAskInsertColumns = 0x016600C7;
constexpr uint32_t kSpAskInsertRows = 0x016600B7;
constexpr uint32_t kTemplateType = 0x546D706C; // 'Tmpl'
constexpr uint32_t kQuestionText = 0x00067067;
constexpr uint32_t kInsertButton = 0x00071014;
constexpr uint32_t kCancelButton = 0x00071024;
constexpr int32_t kInsertAnswer = 1;

class SpInsertQuestionTest : public ModuleWindowTest {
protected:
    SpInsertQuestionTest() : ModuleWindowTest("Spreadsheet") {}
};

TEST_F(SpInsertQuestionTest, TheQuestionHasItsTextAndTwoButtons) {
    TResSpec spec{};
    EXPECT_EQ(TResourceDict::Get(kSpAskInsertLines, &spec), kTemplateType);
    TempRef<CWindow> window(PoseModalWindow(kSpAskInsertLines, nullptr));
    ASSERT_TRUE(window);
    CView* text = window->FindSubViewWithTag(kQuestionText, nullptr, kFindHiddenToo);
    ASSERT_NE(text, nullptr);
    const struct {
        uint32_t tag;
        const char* title;
    } buttons[] = {{kInsertButton, "Insert"}, {kCancelButton, "Cancel"}};
    for (const auto& b : buttons) {
        CView* view = window->FindSubViewWithTag(b.tag, nullptr, kFindHiddenToo);
        ASSERT_NE(view, nullptr) << b.title;
        ASSERT_TRUE(view->IsA(kCPushButtonClassTag)) << b.title;
        auto* button = static_cast<CPushButton*>(view);
        EXPECT_EQ(button->Title().ToUTF8(), b.title);
        EXPECT_EQ(button->Answer(), b.tag == kInsertButton ? kInsertAnswer : kModalCancelAnswer);
    }
    window->CloseWindow(0);
}

TEST_F(SpInsertQuestionTest, InsertGoesOnAndCancelCancels) {
    for (const int32_t answer : {kInsertAnswer, kModalCancelAnswer}) {
        ScriptModalAnswers({answer});
        EXPECT_EQ(AskWithWindow(kSpAskInsertLines, nullptr, nullptr, nullptr), answer);
    }
}

// Sheet > Insert Columns… and Insert Rows… ask how many in a window titled with the command.
TEST_F(SpInsertQuestionTest, TheCountQuestionsAreTitledWithTheirCommand) {
    const struct {
        uint32_t id;
        const char* title;
    } questions[] = {{kSpAskInsertColumns, "Insert Columns"}, {kSpAskInsertRows, "Insert Rows"}};
    for (const auto& q : questions) {
        TempRef<CWindow> window(PoseModalWindow(q.id, nullptr));
        ASSERT_TRUE(window) << q.title;
        EXPECT_EQ(window->Title().ToUTF8(), q.title);
        window->CloseWindow(0);
    }
}

} // namespace
