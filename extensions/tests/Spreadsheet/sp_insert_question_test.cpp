// The question asked before whole columns or rows are inserted by a click on a title, as the
// program makes its window from the module's resources: its text, and Insert going on while
// Cancel cancels.
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "core/tests/test_domain_list.h"
#include "desktop/windows/modal_window.h"
#include "host/files/program_folder.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/test_paths.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint32_t kSpAskInsertLines = 0x016600E7;
constexpr uint32_t kTemplateType = 0x546D706C; // 'Tmpl'
constexpr uint32_t kQuestionText = 0x00067067;
constexpr uint32_t kInsertButton = 0x00071014;
constexpr uint32_t kCancelButton = 0x00071024;
constexpr int32_t kInsertAnswer = 1;

class SpInsertQuestionTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        domains->Add("Spreadsheet", TestBuildPath("program/Resources"));
        TResourceDict::LoadDict();
        TResourceDict::AppendExtensions(nullptr);
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        auto* service = static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
        previous = ExchangeViewFactory(service);
    }
    void TearDown() override {
        ScriptModalAnswers({});
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        TResourceDict::FreeDict();
        domains.reset();
        PinUILanguage("");
        LoomTest::TearDown();
    }
    std::unique_ptr<TTestDomainList> domains;
    Sorvex::IConstructorService* previous = nullptr;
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

} // namespace
