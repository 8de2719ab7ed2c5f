// The SYLK module as the program loads it: the extension manager opens the library after the
// spreadsheet module it needs and links, gives it its domain, the translator's class and maker
// are registered, and the module's translator description offers it for ".slk" files.
#include "extensions/tests/module_load_fixture.h"
#include "extensions/tests/export_entry_checks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/resource_spec.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "testing/test_paths.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSylkTranslatorClass = 0x1AA9042;
constexpr int16_t kSylkTranslatorResource = 27955;

class SylkModuleLoadTest : public ModuleLoadTest {
protected:
    SylkModuleLoadTest() : ModuleLoadTest("sylkio", "Spreadsheet") {}
};

TEST_F(SylkModuleLoadTest, TheModuleRegistersItsTranslatorForSylkFiles) {
    // The spreadsheet module is its provider.
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);

    TStruct* record = TStruct::FindClassInfo(kSylkTranslatorClass);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    TGenericFunction make = nullptr;
    EXPECT_NE(gConstructorList->FindConstructor(kSylkTranslatorClass, &make), 0);

    const std::vector<uint8_t> description =
        Resource(domain, kResTypeTranslators, kSylkTranslatorResource);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                             "sylkio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 1);
    EXPECT_EQ(registry.Header(1).classId, kSylkTranslatorClass);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    ASSERT_EQ(match.extensionCount, 1);
    EXPECT_EQ(std::memcmp(match.extensions[0].text, "slk", 3), 0);
    EXPECT_EQ(match.magicCount, 0);
}

TEST_F(SylkModuleLoadTest, TheModuleRegistersItsSheetExport) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    ExpectExportEntry(Resource(domain, kResTypeTranslators, 27956), 0x1AA9842, "slk");
}

} // namespace
