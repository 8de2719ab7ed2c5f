// A window template with a group box, a button manager, a radio bar and a pop-down menu: each
// is made from its record, framed and titled by it and entered into the window.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "desktop/window_behaviors/win_popdown_menu.h"
#include "tests/resources/resource_fixture.h"
#include "ui/menus/menu.h"
#include "ui/views/container.h"
#include "ui/views/controls/item_box.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/controls/radio_bar.h"
#include "ui/views/view.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <string>

namespace {

// Compiles a textual resource source, builds a window from the template record it holds, and
// checks the four controls that come out. The window key leads through the 'RTbl' row to 'Tmpl'
// 1110, whose records carry each control's class tag, view tag, frame and title. The fixture puts
// a constructor service in place as the view factory before the test body and puts the former one
// back afterwards, so the body can create views directly by key.
constexpr uint32_t kMenuControlsWindowKey = 0x7E0B5201;

// The program's formats of a window and of the four controls, and a window holding one of each.
constexpr char kMenuControlsSource[] = R"(
resource 'CoTe' 700
  i16 1
  u32 0x66040 0x66042  i16 4
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x66017 0x3B880  u16 0     i16 2
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
end
resource 'CoTe' 1110
  i16 4
  u32 0x190840 0x190842  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x197040 0x197042  i16 4
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x6A02A 0x3E800  u16 0     i16 4
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x1C9040 0x1C9042  i16 3
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x6A02A 0x3E800  u16 0     i16 4
  u32 0x1AB040 0x1AB042  i16 5
  u32 0x65027 0x34800  u16 0     i16 4
  u32 0x65037 0x8C840  u16 0xC0  i16 8
  u32 0x6A02A 0x3E800  u16 0     i16 4
  u32 0x71017 0x4A000  u16 0x02  i16 4
  u32 0x1AB01A 0x3B880 u16 0x02  i16 2
end
resource 'AMnu' 1110
  u32 0  i16 5  i16 0  akstr "Insert"
  i16 2  u32 0  u32 0
end
resource 'Str#' 200
  "Alignment"
  "Insert"
end
resource 'RTbl' 128
  0x7E0B5201 'Tmpl' 1110
end
resource 'Tmpl' 1110
  u32 0x66040    i16 16  u16 0  u32 0  i16 1  i16 0 0 400 300
  u32 0x190840   i16 18  u16 1  u32 0x7E0B5202  i16 10 10 390 120  u16 1  u8 0 200
  u32 0x197040   i16 18  u16 0  u32 0x7E0B5203  i16 20 30 380 110  u32 0
  u32 0x1C9040   i16 18  u16 0  u32 0x7E0B5204  i16 10 140 200 166  u32 0
  u32 0x1AB040   i16 24  u16 3  u32 0x7E0B5205  i16 220 140 390 166  u32 0  u16 2  u8 0 200
    i16 1110
  u32 0
end
)";

class MenuControlTemplates : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The file has to be compiled before LoadDict, since the dictionary is loaded from the
        // resources present at that moment.
        Compile("Vorlano.rrc", {{kMainModuleName, kMenuControlsSource}});
        TResourceDict::LoadDict();
        // The registry and factory references end with this method, while the created service is
        // held by a plain pointer and lives on until TearDown releases it.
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
        // The exchange hands back the service installed by SetUp. Restoring the former factory
        // first means the slot no longer points at ours when its reference is dropped.
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        ResourceTest::TearDown();
    }
    // The factory that was in place before SetUp, kept so that TearDown can restore it.
    Sorvex::IConstructorService* previous = nullptr;
};

TEST_F(MenuControlTemplates, EachMenuControlIsMadeFromItsRecordInsideTheWindow) {
    TempRef<CView> window;
    try {
        window.Attach(
            CView::CreateFromTemplate(kMenuControlsWindowKey, nullptr, nullptr, 0, nullptr));
    } catch (CException* x) {
        ADD_FAILURE() << std::hex
                      << (dynamic_cast<CErrorException*>(x)
                              ? dynamic_cast<CErrorException*>(x)->ErrorCode()
                              : -1);
        // The exception is caught by pointer, so the handler must release it. ADD_FAILURE does not
        // leave the test, so this line is still reached, and the assertion on the window then ends
        // the test.
        x->Release();
    }
    ASSERT_TRUE(window);
    // Expected values are in whole units and become Fixed only when compared. Records give left,
    // top, right and bottom, so the pop-down's 220 and 390 make a width of 170. Titles come from
    // 'Str#' 200: entry 1 is "Alignment", entry 2 "Insert"; the two records with a zero there
    // expect an empty title.
    struct Case {
        uint32_t tag;
        uint32_t classTag;
        const char* title;
        Fixed left, top, width;
    } cases[] = {
        {0x7E0B5202, kCItemBoxClassTag, "Alignment", 10, 10, 380},
        {0x7E0B5203, kCButtonManagerClassTag, "", 20, 30, 360},
        {0x7E0B5204, kCRadioBarClassTag, "", 10, 140, 190},
        {0x7E0B5205, kCPopDownMenuClassTag, "Insert", 220, 140, 170},
    };
    for (const Case& c : cases) {
        CView* found = window->FindSubViewWithTag(c.tag, nullptr, kFindHiddenToo);
        ASSERT_TRUE(found) << std::hex << c.tag;
        EXPECT_TRUE(found->IsA(c.classTag)) << std::hex << c.tag;
        // The button manager's frame lies within the item box's, yet its parent must still be the
        // window: the controls are siblings.
        EXPECT_EQ(found->SuperView(), window.Get());
        EXPECT_EQ(static_cast<CControl*>(found)->Title().ToUTF8(), c.title);
        EXPECT_EQ(found->Location().x, IntToFixed(c.left));
        EXPECT_EQ(found->Location().y, IntToFixed(c.top));
        EXPECT_EQ(found->Size().x, IntToFixed(c.width));
    }
    // The pop-down's menu holds the pull-down its record names.
    CView* popDown = window->FindSubViewWithTag(0x7E0B5205, nullptr, kFindHiddenToo);
    ASSERT_TRUE(popDown);
    auto* member = static_cast<CWinPopdownMenu*>(popDown->FindBehavior(kCWinPopdownMenuClassTag));
    ASSERT_TRUE(member && member->Menu());
    // The pop-down's record ends with 1110, the number of the 'AMnu' resource, which lists two
    // elements.
    EXPECT_EQ(member->Menu()->Count(), 2);
    if (window->IsA(kCWindowClassTag)) static_cast<CWindow*>(window.Get())->CloseWindow(0);
}

} // namespace
