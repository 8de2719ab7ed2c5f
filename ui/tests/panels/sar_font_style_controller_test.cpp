// The search dialog's font controller: it takes the font of its panel's target when the panel
// shows, holds the font chosen in the panel and writes it to the target when the panel performs.
#include "ui/panels/sar_font_style_controller.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "graphics/testing/font_access_stub.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

using TTestFont = graphics_testing::TFontAccessStub<>;

// A format record's stand-in: the font attribute it holds and how often it was written.
class CFontTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropSaRFont) return CObject::GetProperty(tag, out, parameter, flag);
        if (font && out) out->Set(font);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropSaRFont) return CObject::SetProperty(tag, value, parameter);
        ++writes;
        written = value ? value->AcquireInterface(TPX::IID_IFontAccess) : nullptr;
        if (written) written->Release(); // the test's fonts outlive the target
        return kStatusChanged;
    }
    IVLUnknown* font = nullptr; // not counted: the test's
    IVLUnknown* written = nullptr;
    int writes = 0;
};

class SaRFontStyleControllerTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        target = TempRef<CFontTarget>(new CFontTarget);
        window = TempRef<CWindow>(new CWindow);
        window->SetPanelFlags(kPanelDelaysCommands);
        window->SetTargetAndMessage(target.Get(), 0, 0);
    }
    void TearDown() override {
        window = TempRef<CWindow>();
        target = TempRef<CFontTarget>();
        DispatchTest::TearDown();
    }
    TempRef<CFontTarget> target;
    TempRef<CWindow> window;
    TTestFont first, second;
};

TEST_F(SaRFontStyleControllerTest, ThePanelsPerformWritesTheChosenFontToTheTarget) {
    target->font = &first;
    TempRef<CSaRFontStyleController> controller(new CSaRFontStyleController(window.Get(), nullptr));
    EXPECT_EQ(controller->Actor(), window.Get());
    controller->VisibilityWillChange(true);
    EXPECT_EQ(controller->Font(), &first);
    TValue chosen(static_cast<IVLUnknown*>(&second));
    EXPECT_EQ(controller->SetProperty(kPropSaRFont, &chosen, nullptr), kStatusChanged);
    EXPECT_EQ(target->writes, 0); // only the panel's perform writes it
    window->Perform(0);
    EXPECT_EQ(target->writes, 1);
    EXPECT_EQ(target->written, static_cast<IVLUnknown*>(&second));
    controller->VisibilityWillChange(false);
    controller->Remove();
}

TEST_F(SaRFontStyleControllerTest, WithoutAFontNothingIsWrittenAndAValueThatIsNoFontIsRefused) {
    TempRef<CSaRFontStyleController> controller(new CSaRFontStyleController(window.Get(), nullptr));
    controller->VisibilityWillChange(true);
    EXPECT_EQ(controller->Font(), nullptr);
    window->Perform(0);
    EXPECT_EQ(target->writes, 0);
    const TValue number(kTypeInt32, uintptr_t{3});
    EXPECT_ERROR_STATUS(controller->SetProperty(kPropSaRFont, &number, nullptr),
                        kStatusUnknownFont);
    EXPECT_EQ(controller->Font(), nullptr);
    // Choosing a style without a held font changes nothing.
    EXPECT_EQ(controller->SetProperty(kPropSaRFontStyle, &number, nullptr), 0);
    controller->VisibilityWillChange(false);
    controller->Remove();
}

} // namespace
