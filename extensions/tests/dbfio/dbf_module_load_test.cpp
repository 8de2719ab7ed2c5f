// The dBASE import module as the program loads it: the extension manager opens the library after
// the spreadsheet module it needs and links, gives it its domain, the translator's and the
// reader's classes and makers are registered, and the module's translator description has the
// registry ask the translator about every file.
#include "extensions/tests/module_load_fixture.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "extensions/tests/export_entry_checks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/resource_spec.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDbfTranslatorClass = 0x1AB7042;
constexpr uint32_t kDbfReaderClass = 0x1ABA042;
constexpr int16_t kDbfTranslatorResource = 28240;

class DbfModuleLoadTest : public ModuleLoadTest {
protected:
    DbfModuleLoadTest() : ModuleLoadTest("dbfio", "Spreadsheet") {}
};

TEST_F(DbfModuleLoadTest, TheModuleRegistersItsTranslatorForTablesOfAnyName) {
    // The spreadsheet module is its provider.
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    for (uint32_t tag : {kDbfTranslatorClass, kDbfReaderClass}) {
        ASSERT_NE(TStruct::FindClassInfo(tag), nullptr) << std::hex << tag;
        TGenericFunction make = nullptr;
        EXPECT_NE(gConstructorList->FindConstructor(tag, &make), 0) << std::hex << tag;
    }
    EXPECT_EQ(TStruct::FindClassInfo(kDbfTranslatorClass)->base,
              TStruct::FindClassInfo(kCTranslatorClassTag));

    const std::vector<uint8_t> description =
        Resource(domain, kResTypeTranslators, kDbfTranslatorResource);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()), "dbfio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 1);
    EXPECT_EQ(registry.Header(1).classId, kDbfTranslatorClass);
    EXPECT_NE(registry.Header(1).kindFlags & kEntryAlwaysAsk, 0);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    EXPECT_EQ(match.extensionCount, 0);
    EXPECT_EQ(match.magicCount, 0);
}

TEST_F(DbfModuleLoadTest, TheModuleRegistersItsSheetExport) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    ExpectExportEntry(Resource(domain, kResTypeTranslators, 28241), 0x1AB9042, "dbf");
}

} // namespace

TEST_F(DbfModuleLoadTest, EntryPointsAreEachModulesOwnNotThoseOfTheModuleItLinks) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    CDomain* spreadsheet = nullptr;
    for (int32_t i = 2; i <= CDomain::Count(); ++i)
        if (CDomain* d = CDomain::At(i); d && QuibNameText(d->MainName()) == "Spreadsheet")
            spreadsheet = d;
    ASSERT_NE(spreadsheet, nullptr);
    // The spreadsheet module starts its calculation functions; the import, which links it and
    // has no start of its own, must not run the spreadsheet's a second time.
    EXPECT_NE(spreadsheet->LookupCodeExport("ExtensionInitialize"), nullptr);
    EXPECT_EQ(domain->LookupCodeExport("ExtensionInitialize"), nullptr);
    EXPECT_NE(domain->LookupCodeExport("__QuibExtInit"),
              spreadsheet->LookupCodeExport("__QuibExtInit"));
    // While the modules run, the sheet's functions are among the program's.
    CFunctionGroup* group = CFunctionGroupList::Complete()->Find(0x1663842);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsPlaceholder());
    quib.reset();
    EXPECT_EQ(CFunctionGroupList::Complete()->Find(0x1663842), nullptr);
}
