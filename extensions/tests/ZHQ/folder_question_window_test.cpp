// The windows of the output folder's questions, as the program makes them from the module's
// resources: the question on a folder of web files with its check box (the record's boolean,
// written back by OK), and the warning on a folder that holds other things.
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/resources/resource_dict.h"
#include "desktop/windows/modal_window.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/module_window_fixture.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kTemplateType = 0x546D706Cu; // 'Tmpl'
constexpr int32_t kOK = 1;

class ZHQFolderQuestionTest : public ModuleWindowTest {
protected:
    ZHQFolderQuestionTest() : ModuleWindowTest("ZHQ") {}
};

TEST_F(ZHQFolderQuestionTest, TheQuestionHasATitledCheckBoxThatStartsFromTheRecord) {
    TResSpec spec{};
    EXPECT_EQ(TResourceDict::Get(kAlertZHQClearFolder, &spec), kTemplateType);
    TempRef<CWindow> window(PoseModalWindow(kAlertZHQClearFolder, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Export as Web Page");
    CView* view = window->FindSubViewWithTag(kElemZHQClearFolder, nullptr, kFindHiddenToo);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsA(kCCheckBoxClassTag));
    EXPECT_EQ(static_cast<CCheckBox*>(view)->Title().ToUTF8(),
              "Delete these files before the export");
    window->CloseWindow(0);

    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        TMessage record(0, nullptr);
        TValue start(kTypeBoolean, on ? 1 : 0);
        record.SetElement(kElemZHQClearFolder, &start, true);
        ScriptModalAnswers({kOK});
        EXPECT_EQ(AskWithWindow(kAlertZHQClearFolder, nullptr, nullptr, &record), kOK);
        TempRef<TValue> answer(record.LookupElement(kElemZHQClearFolder));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetBoolean(), on);
    }
}

TEST_F(ZHQFolderQuestionTest, TheWarningOnlyTells) {
    TResSpec spec{};
    EXPECT_EQ(TResourceDict::Get(kAlertZHQForeignFolder, &spec), kTemplateType);
    TempRef<CWindow> window(PoseModalWindow(kAlertZHQForeignFolder, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->FindSubViewWithTag(kElemZHQClearFolder, nullptr, kFindHiddenToo), nullptr);
    window->CloseWindow(0);
    ScriptModalAnswers({kOK});
    EXPECT_EQ(AskWithWindow(kAlertZHQForeignFolder, nullptr, nullptr, nullptr), kOK);
}

} // namespace
