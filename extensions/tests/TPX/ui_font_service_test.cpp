// The font service's user-interface fonts, and the 24 user-interface text styles that the
// typography start-up fills from it.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/tpx_service_startup.h"
#include "host/fonts/logical_dpi.h"
#include "host/tests/font_test_support.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "text/styles/ui_text_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

// The kinds of the faces and sizes at 96 dots per inch, with a 12-pixel menu font.
struct TKindRow {
    int32_t kind;
    const char* face;
    double size;
    int32_t bits;
};
constexpr TKindRow kRows[] = {
    {0, nullptr, 13, 0},
    {1, TPX::kUIFaceTahoma, 11, 0},
    {2, TPX::kUIFaceTahoma, 13, 0},
    {3, TPX::kUIFaceTahoma, 13, 0},
    {4, TPX::kUIFaceTahoma, 11, 0},
    {5, TPX::kUIFaceCourierNew, 13, 0},
    {6, TPX::kUIFaceCourierNew, 11, 0},
    {7, TPX::kUIFaceTovrek, 11, 0},
    {8, TPX::kUIFaceTovrek, 11, 0},
    {9, TPX::kUIFaceTahoma, 9, 1},
    {10, TPX::kUIFaceTahoma, 11, 0},
    {11, TPX::kUIFaceTahoma, 13, 0},
    {12, TPX::kUIFaceTahoma, 9, 0},
    {13, TPX::kUIFaceTahoma, 13, 0},
    {14, TPX::kUIFaceTahoma, 12, 0},
    {15, TPX::kUIFaceTahoma, 11, 0},
    {16, TPX::kUIFaceTahoma, 9, 0},
    {17, TPX::kUIFaceTahoma, 9, 1},
    {18, TPX::kUIFaceTahoma, 9, 0},
    {19, TPX::kUIFaceTahoma, 11, 0},
    {20, TPX::kUIFaceTahoma, 11, 0},
    {21, TPX::kUIFaceTahoma, 9, 0},
    {22, TPX::kUIFaceTahoma, 13, 0},
    {23, TPX::kUIFaceTahoma, 9, 0},
    {24, TPX::kUIFaceTovrek, 9, 0},
    {25, nullptr, 13, 0},
    {-1, nullptr, 13, 0},
};

TEST(UIFontSpecTest, KindsGiveTheirFacesAndSizes) {
    for (const TKindRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        const TPX::TUIFontSpec spec = TPX::UIFontSpecOf(row.kind, 96, 12);
        if (row.face) {
            ASSERT_NE(spec.fullName, nullptr);
            EXPECT_STREQ(spec.fullName, row.face);
        } else {
            EXPECT_EQ(spec.fullName, nullptr);
        }
        EXPECT_DOUBLE_EQ(spec.size, row.size);
        EXPECT_EQ(spec.styleBits, row.bits);
    }
}

TEST(UIFontSpecTest, TheScreenResolutionScalesTheMenuAndSmallFonts) {
    // At 120 dots per inch the two smallest kinds are 7.2 pixels at 96, which the screen shows
    // as 9 pixels; the menu font's height is scaled back to 96 the same way.
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(23, 120, 13).size, 7.2);
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(24, 120, 13).size * 120 / 96, 9);
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(14, 120, 15).size, 12);
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(14, 96, -15).size, 15); // a height's sign is dropped
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(2, 120, 13).size, 13);  // fixed sizes stay
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(23, 0, 13).size, 9);    // no resolution: 96
}

// A service that only exists, as the typography service does for the start-up.
class TPlainService final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {};

// The test fonts' environment, the program's registry without the font service it made, and
// the resolution of 96 dots per inch; all put back afterwards.
class UIFontServiceTest : public FontTest::TFontFolderTest {
protected:
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        HostFonts::SetLogicalDpi(96);
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        ASSERT_FALSE(registry->IsServiceRegistered(TPX::kFontServiceId));
    }
    void TearDown() override {
        service.Clear();
        if (registry) {
            TempRef<IVLUnknown> made(registry->AcquireService(TPX::kFontServiceId, IID_IVLUnknown));
            if (made) registry->UnregisterService(TPX::kFontServiceId, made.Get());
        }
        HostFonts::SetLogicalDpi(96);
        FontTest::TFontFolderTest::TearDown();
    }

    TPX::IFontService* Service() {
        if (!service)
            service.Attach(static_cast<TPX::IFontService*>(
                registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService)));
        return service.Get();
    }

    // The family that fontconfig itself matches for a name.
    static std::string MatchedFamily(const std::string& name) {
        std::string family;
        EXPECT_TRUE(FontTest::RunProgram({"fc-match", "-f", "%{family[0]}", name}, &family));
        return family;
    }

    static std::string TextOf(uint32_t atom) {
        TempRef<CStr> text(AcquireStringAtoms()->GetString(atom, nullptr));
        return text ? text->ToUTF8() : std::string();
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TPX::IFontService> service;
};

TEST_F(UIFontServiceTest, TheServiceAnswersEveryKindWithItsFont) {
    ASSERT_NE(Service(), nullptr);
    Service()->StartUp();
    EXPECT_DOUBLE_EQ(Service()->DefaultTextSize(), 10.0);
    const std::string tahoma = MatchedFamily(TPX::kUIFaceTahoma);
    const std::string courier = MatchedFamily(TPX::kUIFaceCourierNew);
    EXPECT_EQ(courier, "Liberation Mono"); // the metric-compatible family of the test fonts
    const auto& catalog = static_cast<TPX::XWinFontService*>(Service())->Catalog();
    ASSERT_FALSE(catalog.Faces().empty());

    for (const TKindRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        TempRef<TPX::ICommonUIFontInstance> font(static_cast<TPX::ICommonUIFontInstance*>(
            Service()->AcquireUIFontInstance(row.kind, TPX::IID_ICommonUIFontInstance)));
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->GetSize(), row.size);
        EXPECT_EQ(font->GetStyleBits(), row.bits);
        const auto* instance = static_cast<TPX::XWinUIFontInstance*>(font.Get());
        if (!row.face) {
            EXPECT_EQ(instance->Face().fullName, catalog.Faces()[0].fullName);
        } else if (row.face == TPX::kUIFaceTahoma) {
            EXPECT_EQ(instance->Face().family, tahoma);
        } else if (row.face == TPX::kUIFaceCourierNew) {
            EXPECT_EQ(instance->Face().family, courier);
        }
        TempRef<TPX::IFontInstance> asInstance(font.Get(), TPX::IID_IFontInstance);
        // None of the faces is installed: each is stood in for.
        EXPECT_EQ(asInstance->MatchLevel(), TPX::kMatchSubstitute);
        EXPECT_EQ(asInstance->GetSyntheticStyles(),
                  row.bits & ~static_cast<int32_t>(instance->FaceStyleBits()));
    }
}

TEST_F(UIFontServiceTest, AUserInterfaceFontAnswersForItsFace) {
    TempRef<IVLUnknown> font(Service()->AcquireUIFontInstance(5, TPX::IID_IFontInstance));
    ASSERT_TRUE(font); // the service starts itself when asked before its start-up
    TempRef<TPX::IFontAccess> access(font.Get(), TPX::IID_IFontAccess);
    EXPECT_EQ(TextOf(access->FamilyAtom()), "Liberation Mono");
    EXPECT_EQ(TextOf(access->FullNameAtom()), "Liberation Mono");
    EXPECT_EQ(TextOf(access->TypeFaceAtom()), "Regular");
    EXPECT_EQ(TextOf(access->PostScriptNameAtom()), "LiberationMono");
    EXPECT_EQ(access->NameAtom(TPX::kNameUniqueIdentifier, 0), 0u);
    EXPECT_EQ(access->NameAtom(TPX::kNameFull, 0), access->FullNameAtom());

    TempRef<TPX::IFontInstance> instance(font.Get(), TPX::IID_IFontInstance);
    EXPECT_EQ(instance->AcquireCollection(IID_IVLUnknown), nullptr);
    EXPECT_TRUE(instance->IsUsed());
    for (auto call :
         {+[](TPX::IFontInstance* i) { i->SetTypeFace(nullptr, 0); },
          +[](TPX::IFontInstance* i) { i->AcquireCopyInCollection(nullptr, IID_IVLUnknown); }}) {
        try {
            call(instance.Get());
            ADD_FAILURE() << "a user-interface font takes no typeface";
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            EXPECT_TRUE(error && error->ErrorCode() == kStatusBadParameter);
            e->Release();
        }
    }
    // Until the collections are there, the font stands for its document font.
    TempRef<TPX::ICommonUIFontInstance> common(font.Get(), TPX::IID_ICommonUIFontInstance);
    TempRef<IVLUnknown> document(common->AcquireDocumentInstance(TPX::IID_IFontAccess));
    EXPECT_EQ(document.Get(), static_cast<IVLUnknown*>(access.Get()));
}

TEST_F(UIFontServiceTest, WithoutAnyFontThereIsNoUserInterfaceFont) {
    const std::string empty = folder + "/empty.conf";
    std::ofstream(empty) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", empty.c_str(), 1); // the fixture puts it back
    Service()->StartUp();
    EXPECT_EQ(Service()->AcquireUIFontInstance(3, TPX::IID_IFontInstance), nullptr);
}

// The typography start-up with the least font service: a stand-in typography service and a
// loom; the user-interface styles emptied afterwards.
class UITextStylesFromServiceTest : public UIFontServiceTest {
protected:
    void SetUp() override {
        UIFontServiceTest::SetUp();
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            ASSERT_EQ(gUITextStyles[i].Record(), nullptr);
        ASSERT_EQ(gLoom, nullptr);
        typography.Attach(new TPlainService);
        registry->RegisterService(TPX::kTPXServiceId, typography.Get());
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
    }
    void TearDown() override {
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            gUITextStyles[i].Dispose();
        if (loom) loom->Release();
        if (registry) registry->UnregisterService(TPX::kTPXServiceId, typography.Get());
        UIFontServiceTest::TearDown();
    }

    TempRef<TPlainService> typography;
    CLoom* loom = nullptr;
};

TEST_F(UITextStylesFromServiceTest, TheTwentyFourStylesComeFromTheLeastService) {
    EXPECT_EQ(UITextStyle(3), nullptr); // empty until the start-up
    TTPXServiceStartupAction action;
    ASSERT_TRUE(action.DoStartup());
    for (const TKindRow& row : kRows) {
        if (row.kind < 1 || row.kind > kUITextStyleCount) continue;
        SCOPED_TRACE(row.kind);
        RStyle style(UITextStyle(row.kind));
        ASSERT_NE(style.Record(), nullptr);
        EXPECT_EQ(style.GetSize(), static_cast<Fixed>(std::floor(row.size * 65536 + 0.5)));
        EXPECT_EQ(style.GetStdStyles(), static_cast<uint32_t>(row.bits));
        EXPECT_TRUE(style.IsResolutionDependentMetricAllowed());
        // The style's font is the user-interface font of its kind.
        TempRef<TPX::ICommonUIFontInstance> font(static_cast<TPX::ICommonUIFontInstance*>(
            style.AcquireFontInstance(TPX::IID_ICommonUIFontInstance)));
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->GetSize(), row.size);
    }
    EXPECT_EQ(UITextStyle(0), nullptr);
    EXPECT_EQ(UITextStyle(25), UITextStyle(3));
    EXPECT_EQ(UITextStyle(-1), UITextStyle(3));

    // A style drafted from user-interface style 9 takes its font, size and bold.
    RStyle draft;
    draft.SetDraftStyle(9, 0, true, true, true, false);
    EXPECT_EQ(draft.GetSize(), 9 * kFixedOne);
    EXPECT_EQ(draft.GetStdStyles(), 1u);
    TempRef<TPX::ICommonUIFontInstance> drafted(static_cast<TPX::ICommonUIFontInstance*>(
        draft.AcquireFontInstance(TPX::IID_ICommonUIFontInstance)));
    ASSERT_TRUE(drafted);
    EXPECT_EQ(drafted->GetStyleBits(), 1);

    drafted.Clear();
    draft.Dispose();
    EXPECT_TRUE(action.DoShutdown(true));
}

} // namespace
