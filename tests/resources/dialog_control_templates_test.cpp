// A window template with a tab control whose pages are templates of the same module: the pages
// are made in their order (a missing one ends them), titled by their records, and the first is
// shown.
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "tests/resources/resource_fixture.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/tab_control.h"
#include "ui/views/view.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

namespace {

constexpr uint32_t kTabbedWindowKey = 0x7E0B5101;

// The program's formats of a window, a static text, a tab control and a page, a window with a
// tab control of three pages (the third missing) and the two pages' templates.
constexpr char kTabbedSource[] = R"(
resource 'CoTe' 700
  i16 4
  u32 0x66040 0x66042  i16 4
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x66017 0x3B880  u16 0     i16 2
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x193040 0x193042  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x1C5040 0x1C5042  i16 5
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x1C501A 0x3B880 u16 0     i16 2
  u32 0x1C502A 0x3B880 u16 0     i16 2
  u32 0x1C503A 0x3B880 u16 0x02  i16 2
  u32 0x198840 0x198842  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
end
resource 'Str#' 200
  "General"
  "View"
  "On the first page"
  "On the second page"
end
resource 'RTbl' 128
  0x7E0B5101 'Tmpl' 900
end
resource 'Tmpl' 900
  u32 0x66040    i16 16  u16 0  u32 0  i16 1  i16 0 0 400 300
  u32 0x1C5040   i16 20  u16 1  u32 0x7E0B5102  i16 10 10 390 250  i16 901 3  i16 2
  u32 0
end
resource 'Tmpl' 901
  u32 0x198840   i16 18  u16 1  u32 0x7E0B5103  i16 0 0 360 200  u16 1  u8 0 200
  u32 0x193040   i16 18  u16 1  u32 0  i16 8 8 200 26  u16 3  u8 0 200
  u32 0
end
resource 'Tmpl' 902
  u32 0x198840   i16 18  u16 1  u32 0x7E0B5104  i16 0 0 360 200  u16 2  u8 0 200
  u32 0x193040   i16 18  u16 1  u32 0  i16 8 8 200 26  u16 4  u8 0 200
  u32 0
end
)";

class DialogControlTemplates : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        Compile("Vorlano.rrc", {{kMainModuleName, kTabbedSource}});
        TResourceDict::LoadDict();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        auto* service = static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
        ASSERT_TRUE(service);
        previous = ExchangeViewFactory(service);
    }
    void TearDown() override {
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        ResourceTest::TearDown();
    }
    Sorvex::IConstructorService* previous = nullptr;
};

TEST_F(DialogControlTemplates, ATabControlMakesItsPagesFromTheTemplatesThatFollowItsFirst) {
    TempRef<CView> window(
        CView::CreateFromTemplate(kTabbedWindowKey, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->CanContain());
    CView* found = window->FindSubViewWithTag(0x7E0B5102, nullptr, kFindHiddenToo);
    ASSERT_TRUE(found && found->IsA(kCTabControlClassTag));
    auto* tabs = static_cast<CTabControl*>(found);
    // Two pages: the third template is missing.
    ASSERT_EQ(tabs->SubViewCount(), 2);
    const std::vector<std::u16string> titles = tabs->TabTitles();
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"General", u"View"}));
    EXPECT_EQ(tabs->Page(1)->Tag(), 0x7E0B5103u);
    EXPECT_EQ(tabs->Page(2)->Tag(), 0x7E0B5104u);
    // Each page holds its own views; the record's page 2 is shown, the other hidden.
    ASSERT_TRUE(tabs->Page(2)->CanContain());
    EXPECT_EQ(static_cast<CContainer*>(tabs->Page(2))->SubViewCount(), 1);
    EXPECT_EQ(tabs->Selected(), 2);
    EXPECT_TRUE(tabs->Page(1)->IsHidden());
    EXPECT_FALSE(tabs->Page(2)->IsHidden());
    if (window->IsA(kCWindowClassTag)) static_cast<CWindow*>(window.Get())->CloseWindow(0);
}

} // namespace
