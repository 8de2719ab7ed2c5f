// The question how selected cells go into a text, as the program makes its window from the
// module's resources: its text, the two check boxes that answer into the asker's record, and
// OK and Cancel.
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/tests/module_window_fixture.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSpAskFieldTransfer = 0x016600D7;
constexpr uint32_t kFieldQuestionTemplate = 0x546D706C; // 'Tmpl'
constexpr uint32_t kAsFields = 0x0166004A;
constexpr uint32_t kMarkedFields = 0x0166005A;
constexpr uint32_t kFieldOkButton = 0x00071014;
constexpr uint32_t kFieldCancelButton = 0x00071024;
constexpr int32_t kFieldOkAnswer = 1;

// The fixture is given the name of the Spreadsheet module, whose resources hold the window posed
// by both tests below.
class SpFieldQuestionTest : public ModuleWindowTest {
protected:
    SpFieldQuestionTest() : ModuleWindowTest("Spreadsheet") {}
};

TEST_F(SpFieldQuestionTest, TheQuestionHasTwoCheckBoxesAndTwoButtons) {
    TResSpec spec{};
    EXPECT_EQ(TResourceDict::Get(kSpAskFieldTransfer, &spec), kFieldQuestionTemplate);
    // The window is posed without running its modal loop to an answer, so its views can be looked
    // up at leisure; it has to be closed by hand at the end.
    TempRef<CWindow> window(PoseModalWindow(kSpAskFieldTransfer, nullptr));
    ASSERT_TRUE(window);
    const struct {
        uint32_t tag;
        const char* title;
        bool box;
    } controls[] = {
        {kAsFields, "As mail-merge fields", true},
        {kMarkedFields, "Mark the fields' references", true},
        {kFieldOkButton, "OK", false},
        {kFieldCancelButton, "Cancel", false},
    };
    for (const auto& c : controls) {
        CView* view = window->FindSubViewWithTag(c.tag, nullptr, kFindHiddenToo);
        ASSERT_NE(view, nullptr) << c.title;
        if (c.box) {
            // The class is asserted before the cast below, because a static_cast to the wrong view
            // class would make the title call undefined.
            ASSERT_TRUE(view->IsA(kCCheckBoxClassTag)) << c.title;
            EXPECT_EQ(static_cast<CCheckBox*>(view)->Title().ToUTF8(), c.title);
        } else {
            ASSERT_TRUE(view->IsA(kCPushButtonClassTag)) << c.title;
            auto* button = static_cast<CPushButton*>(view);
            EXPECT_EQ(button->Title().ToUTF8(), c.title);
            // The button's answer is what the modal loop hands back, so OK must carry 1 and Cancel
            // the common cancel answer that the next test scripts.
            EXPECT_EQ(button->Answer(),
                      c.tag == kFieldOkButton ? kFieldOkAnswer : kModalCancelAnswer);
        }
    }
    window->CloseWindow(0);
}

TEST_F(SpFieldQuestionTest, OkWritesTheBoxesIntoTheRecordAndCancelWritesNothing) {
    for (const int32_t answer : {kFieldOkAnswer, kModalCancelAnswer}) {
        SCOPED_TRACE(answer);
        // An empty record: the boxes start off as the template has them.
        TRecord record;
        // The answer is scripted before the window is asked for, since AskWithWindow returns only
        // once the window has one.
        ScriptModalAnswers({answer});
        EXPECT_EQ(AskWithWindow(kSpAskFieldTransfer, nullptr, nullptr, &record), answer);
        for (const uint32_t tag : {kAsFields, kMarkedFields}) {
            TempRef<TValue> box(record.LookupElement(tag));
            if (answer == kFieldOkAnswer) {
                // After OK both tags must exist in the record and read false, because an unticked
                // box is still written. After Cancel the lookup must find nothing, which tells
                // "not answered" from "answered no".
                ASSERT_TRUE(box) << std::hex << tag;
                EXPECT_FALSE(box->GetBoolean());
            } else {
                EXPECT_FALSE(box) << std::hex << tag;
            }
        }
    }
}

} // namespace
