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

#include "core/strings/str.h"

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

// A family of two typefaces, "Regular" and "Bold", each a font that names its family.
class TTwoFaceFamily;
class TFaceFont : public TTestFont {
public:
    IVLUnknown* AcquireFamily(const TGUID&) override;
    TTwoFaceFamily* family = nullptr;
};
class TTwoFaceFamily : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontFamily>> {
public:
    TTwoFaceFamily() {
        regular.family = this;
        bold.family = this;
    }
    uint32_t FamilyAtom() override { return 0; }
    IVLUnknown* AcquireMatchingInstance(uint32_t, const int32_t*, int32_t, const TGUID&) override {
        return nullptr;
    }
    void GetStyleCoverage(int32_t out[2]) override { out[0] = out[1] = 0; }
    IVLUnknown* AcquireTypeFaceByName(const TValue* name, const TGUID&) override {
        TempRef<CStr> text(name ? name->AcquireStr() : nullptr);
        TFaceFont* face = !text                           ? nullptr
                          : text->ToUTF16() == u"Bold"    ? &bold
                          : text->ToUTF16() == u"Regular" ? &regular
                                                          : nullptr;
        if (face) face->AddRef();
        return face;
    }
    TFaceFont regular, bold;
};
IVLUnknown* TFaceFont::AcquireFamily(const TGUID&) {
    if (!family) return nullptr;
    family->AddRef();
    return static_cast<TPX::IFontFamily*>(family);
}

TValue StyleName(const char16_t* name) {
    TValue value;
    TSafeObjPtr text(CStr::Create(CStr(name)));
    value.Set(text.Get(), kCStrClassTag);
    return value;
}

TEST_F(SaRFontStyleControllerTest, ChoosingATypefaceOfTheHeldFontsFamilyChangesOnlyToAnotherOne) {
    TTwoFaceFamily family;
    target->font = &family.regular;
    TempRef<CSaRFontStyleController> controller(new CSaRFontStyleController(window.Get(), nullptr));
    controller->VisibilityWillChange(true);
    ASSERT_EQ(controller->Font(), &family.regular);
    // The style the held font already has: nothing changes.
    const TValue regular = StyleName(u"Regular");
    EXPECT_EQ(controller->SetProperty(kPropSaRFontStyle, &regular, nullptr), 0);
    EXPECT_EQ(controller->Font(), &family.regular);
    // A style the family lacks: nothing either.
    const TValue oblique = StyleName(u"Oblique");
    EXPECT_EQ(controller->SetProperty(kPropSaRFontStyle, &oblique, nullptr), 0);
    const TValue bold = StyleName(u"Bold");
    EXPECT_EQ(controller->SetProperty(kPropSaRFontStyle, &bold, nullptr), kStatusChanged);
    EXPECT_EQ(controller->Font(), &family.bold);
    window->Perform(0);
    EXPECT_EQ(target->written, static_cast<IVLUnknown*>(&family.bold));
    controller->VisibilityWillChange(false);
    controller->Remove();
}

TEST_F(SaRFontStyleControllerTest, ThePropertiesAnswerWhatTheFontPanelsAsk) {
    target->font = &first;
    TempRef<CSaRFontStyleController> controller(new CSaRFontStyleController(window.Get(), nullptr));
    // Before the panel shows no font is held.
    TValue none;
    EXPECT_EQ(controller->GetProperty(kPropSaRFont, &none, nullptr, false), 0);
    EXPECT_TRUE(none.IsEmpty());
    controller->VisibilityWillChange(true);
    struct TCase {
        uint32_t tag;
        int32_t status;
        bool value; // whether an answer comes with it
    } cases[] = {
        {kPropSaRFont, 0, true},
        {kPropSaRFontAlias, 0, true},
        {0xA081A, 0, false},                        // answered with nothing
        {0x9103A, kStatusRefused, false},           // the target piece is not this panel's
        {kPropFontListForm, 0, true},               // the default form without the application's
        {kPropSaRFontFamilyStyles, 0x6A028, false}, // a font without a family lists no styles
    };
    for (const TCase& c : cases) {
        TValue out;
        EXPECT_EQ(controller->GetProperty(c.tag, &out, nullptr, false), c.status)
            << std::hex << c.tag;
        EXPECT_EQ(!out.IsEmpty(), c.value) << std::hex << c.tag;
    }
    TValue font;
    controller->GetProperty(kPropSaRFontAlias, &font, nullptr, false);
    TempRef<IVLUnknown> held(font.AcquireInterface(TPX::IID_IFontAccess));
    EXPECT_EQ(held.Get(), static_cast<IVLUnknown*>(&first));
    TValue form;
    controller->GetProperty(kPropFontListForm, &form, nullptr, false);
    EXPECT_EQ(form.GetTag(), 0x146B7A7u);
    // A new form of the font list: the list is to be read again.
    EXPECT_EQ(controller->SetProperty(kPropFontListForm, &form, nullptr), kStatusChanged);

    // A new target of the panel is read again; other changes go on to the base.
    target->font = &second;
    EXPECT_EQ(controller->PanelChanged(0x91019), 0);
    EXPECT_EQ(controller->Font(), &second);
    EXPECT_EQ(controller->PanelChanged(0x12345), kStatusPassToBase);
    EXPECT_EQ(controller->Font(), &second);
    controller->VisibilityWillChange(false);
    controller->Remove();
}

} // namespace
