// The window of the import options, as the program makes it from the module's resources: three
// check boxes titled from the module's texts, each showing the request's option of its tag, and
// OK writing all three into the request while Cancel leaves it untouched.
#include "extensions/legacyio/vl3_translator.h"

#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "extensions/legacyio/vl3_pages.h"
#include "runtime/alerts/caution.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/templates/constructor_service.h"
#include "core/tests/test_domain_list.h"
#include "desktop/windows/modal_window.h"
#include "host/files/program_folder.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/test_paths.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include "extensions/tests/module_window_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr uint32_t kOptionKeys[] = {kElemVL3FirstOption, kElemVL3PictureOption,
                                    kElemVL3HalfPointOption};
constexpr int32_t kOK = 1;
// The module's string list of the window's texts.
constexpr int16_t kVL3OptionsStrings = 200;

// The program's and the import module's resources, as the program makes the window.
class VL3OptionsWindowTest : public ModuleWindowTest {
protected:
    VL3OptionsWindowTest() : ModuleWindowTest("legacyio") {}
    // The request's boolean of the key: -1 when it has none.
    static int Option(TRecord& request, uint32_t key) {
        TempRef<TValue> value(request.LookupElement(key));
        if (!value || value->IsEmpty()) return -1;
        return value->GetBoolean() ? 1 : 0;
    }
};

TEST_F(VL3OptionsWindowTest, TheWindowHasThreeTitledCheckBoxesThatStartOn) {
    TResSpec spec{};
    EXPECT_EQ(TResourceDict::Get(kVL3OptionsDialog, &spec), 0x546D706Cu) << "the window's 'Tmpl'";
    TempRef<CWindow> window(PoseModalWindow(kVL3OptionsDialog, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Open a Version 3 File");
    const char* titles[] = {"Make named character styles from the text formats",
                            "Keep pictures as pictures, not their embedded contents",
                            "Move frames and lines by half a point, as version 3 drew them"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CView* view = window->FindSubViewWithTag(kOptionKeys[i], nullptr, kFindHiddenToo);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->IsA(kCCheckBoxClassTag));
        auto* box = static_cast<CCheckBox*>(view);
        EXPECT_EQ(box->Title().ToUTF8(), titles[i]);
        EXPECT_EQ(box->State(), kButtonOn);
        TValue value;
        ASSERT_GE(box->GetProperty(kPropControlValue, &value, nullptr, false), 0);
        EXPECT_EQ(value.Type(), kTypeBoolean);
        EXPECT_TRUE(value.GetBoolean());
    }
    window->CloseWindow(0);
}

TEST_F(VL3OptionsWindowTest, OKWritesTheThreeOptionsAndCancelLeavesTheRequest) {
    const struct {
        int32_t answer;
        int expected[3];
    } cases[] = {
        // The request's picture option (false) is shown and written back; the others start on.
        {kOK, {1, 0, 1}},
        {kModalCancelAnswer, {-1, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TMessage request(0, nullptr);
        TValue off(kTypeBoolean, uintptr_t{0});
        request.SetElement(kElemVL3PictureOption, &off, true);
        ScriptModalAnswers({c.answer});
        EXPECT_EQ(AskWithWindow(kVL3OptionsDialog, nullptr, nullptr, &request), c.answer);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Option(request, kOptionKeys[i]), c.expected[i]) << i;
    }
}

} // namespace

namespace {

// Each user-interface language has the window's seven texts, German Swiss through German.
TEST(VL3OptionsWindowTextsTest, TheTextsAreThereInEveryLanguage) {
    const struct {
        const char* language;
        const char* cancel; // entry 7
    } cases[] = {{"EN", "Cancel"},
                 {"de", "Abbrechen"},
                 {"de_CH", "Abbrechen"},
                 {"fr", "Annuler"},
                 {"nl", "Annuleren"}};
    for (const auto& c : cases) {
        PinUILanguage(c.language);
        {
            TTestDomainList domains(TestBuildPath("program/Resources"));
            TStringList list(kVL3OptionsStrings, domains.Add("legacyio"));
            EXPECT_EQ(list.Count(), 7) << c.language;
            CStr s;
            list.GetString(7, &s);
            EXPECT_EQ(s.ToUTF8(), c.cancel) << c.language;
        }
    }
    PinUILanguage("");
}

// The import's other texts in every language: the caution before converting, the progress
// texts and the ruler names, each list whole.
TEST(VL3OptionsWindowTextsTest, TheImportsTextsAreThereInEveryLanguage) {
    const struct {
        const char* language;
        const char* horizontal; // the first ruler's name
    } cases[] = {{"EN", "Version 3 Horizontal"},
                 {"de", "Version 3 horizontal"},
                 {"fr", "Version 3 horizontale"},
                 {"nl", "Versie 3 horizontaal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        PinUILanguage(c.language);
        {
            TTestDomainList domains(TestBuildPath("program/Resources"));
            CDomain* module = domains.Add("legacyio");
            TStringList progress(kVL3ProgressList, module);
            EXPECT_EQ(progress.Count(), 6);
            TStringList rulers(kVL3RulerNamesList, module);
            ASSERT_EQ(rulers.Count(), 2);
            CStr s;
            rulers.GetString(1, &s);
            EXPECT_EQ(s.ToUTF8(), c.horizontal);
            RItem caution(kResTypeCaution, kVL3AlertList, module);
            EXPECT_FALSE(caution.IsEmpty());
        }
    }
    PinUILanguage("");
}

} // namespace
