// The typography module as the program loads it: loading registers no factory by itself, the
// first creation request registers the module's factories, the start-up pass once the
// extensions are open makes the typography service, which the program's typography action
// keeps to the end, and __QuibExtTerm withdraws the services but the PostScript font manager
// and the glyph-name table.
#include "extensions/tests/module_load_fixture.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/tpx_service_startup.h"
#include "runtime/application/application.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

// {97EDECFE-C81D-11D7-96E5-000A958A2DE0}: the PostScript font manager.
constexpr TGUID kPSFontManagerId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class TPXModuleLoadTest : public ModuleLoadTest {
protected:
    TPXModuleLoadTest() : ModuleLoadTest("TPX") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        // The glyph lists lie beside the module's resources.
        const std::filesystem::path built(TestBuildPath("program/Resources"));
        for (const char* list :
             {"Adobe_Glyph_List_2.txt", "AGL_for_New_Fonts_13.txt", "zapfdingbats_2.txt"})
            std::filesystem::copy_file(built / list, folder / list);
    }
};

TEST_F(TPXModuleLoadTest, FactoriesStartUpAndEnd) {
    const std::string file = LibraryFile();
    if (void* loaded = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is loaded already";
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    ASSERT_TRUE(factories);
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(quib->AutomaticExtensionsAreOpen());
    // The records of the four stream classes, over the stream's.
    for (const uint32_t tag : {0x3138042u, 0x3138842u, 0x3139042u, 0x313B042u}) {
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr) << std::hex << tag;
        EXPECT_EQ(record->base, TStruct::FindClassInfo(0xCC042)) << std::hex << tag;
    }

    // Loaded: the creators wait, no factory of the module is known.
    EXPECT_TRUE(HasPendingCreators());
    EXPECT_EQ(factories->UnregisterFactory(TPX::kFontServiceId), 0);
    EXPECT_EQ(factories->UnregisterFactory(kPSFontManagerId), 0);
    EXPECT_FALSE(registry->IsServiceRegistered(TPX::kFontServiceId));
    // The first creation request registers both.
    TempRef<IVLUnknown> manager(
        factories->CreateInstance(kPSFontManagerId, nullptr, IID_IVLUnknown));
    EXPECT_TRUE(manager);
    EXPECT_FALSE(HasPendingCreators());
    EXPECT_EQ(factories->CreateInstance(kPSFontManagerId, nullptr, IID_ISorvexFactoryService),
              nullptr);
    TempRef<IVLUnknown> fonts(registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService));
    EXPECT_TRUE(fonts);
    fonts.Clear();
    TempRef<IVLUnknown> registeredManager(
        registry->AcquireService(kPSFontManagerId, IID_IVLUnknown));
    ASSERT_TRUE(registeredManager);

    // The start-up pass: the typography service under its id, kept by the program's action.
    ASSERT_FALSE(registry->IsServiceRegistered(TPX::kTPXServiceId));
    Sorvex::TStartupAction::RunStartups();
    ASSERT_TRUE(registry->IsServiceRegistered(TPX::kTPXServiceId));
    TempRef<IVLUnknown> typography(registry->AcquireService(TPX::kTPXServiceId, IID_IVLUnknown));
    ASSERT_TRUE(typography);
    EXPECT_TRUE(registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId));
    TTPXServiceStartupAction programAction;
    EXPECT_TRUE(programAction.DoStartup());
    EXPECT_EQ(programAction.TypographyService(), typography.Get());
    typography.Clear();

    // While the application object lives, shutting down waits: the service stays.
    // Only its being there is looked at.
    CApplication* application = gApplication;
    gApplication = reinterpret_cast<CApplication*>(&programAction);
    Sorvex::TStartupAction::RunShutdowns(false);
    EXPECT_TRUE(registry->IsServiceRegistered(TPX::kTPXServiceId));
    EXPECT_FALSE(programAction.DoShutdown(false));
    EXPECT_NE(programAction.TypographyService(), nullptr);
    gApplication = nullptr;
    EXPECT_TRUE(programAction.DoShutdown(true));
    EXPECT_EQ(programAction.TypographyService(), nullptr);

    // The module's end: the services withdrawn (the font service made again to be so); the
    // PostScript font manager and the glyph-name table stay.
    auto term = reinterpret_cast<void (*)()>(dlsym(handle, "__QuibExtTerm"));
    ASSERT_NE(term, nullptr);
    term();
    EXPECT_FALSE(registry->IsServiceRegistered(TPX::kTPXServiceId));
    EXPECT_FALSE(registry->IsServiceRegistered(TPX::kFontServiceId));
    EXPECT_TRUE(registry->IsServiceRegistered(kPSFontManagerId));
    EXPECT_TRUE(registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId));

    Sorvex::TStartupAction::RunShutdowns(true);
    gApplication = application;
    registeredManager.Clear();
    manager.Clear();
    factories.Clear();
    registry.Clear();
    ReleaseSorvexServiceRegistry();
    quib.reset();
    dlclose(handle);
}

} // namespace
