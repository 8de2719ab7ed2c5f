// The Word 97 module as the program loads it at start-up: the extension manager opens the
// library, gives it its domain, and the module's resources (its descriptor and its language
// table) are found through that domain.
#include "extensions/tests/module_load_fixture.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "testing/test_paths.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class Word97ModuleLoadTest : public ModuleLoadTest {
protected:
    // The spreadsheet module is its provider: tables become its sheets.
    Word97ModuleLoadTest() : ModuleLoadTest("wordio97", "Spreadsheet") {}
};

TEST_F(Word97ModuleLoadTest, TheModuleLoadsWithItsDescriptorAndLanguageTable) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    void* handle = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "__QuibExtTerm"), nullptr);
    dlclose(handle);
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
    // The language table: a count, then 4 bytes an entry.
    const std::vector<uint8_t> table = Resource(domain, ResType("rtfL"), 21025);
    ASSERT_GE(table.size(), 4u);
    int32_t count;
    std::memcpy(&count, table.data(), 4);
    EXPECT_GT(count, 0);
    EXPECT_EQ(table.size(), 4u + size_t(count) * 4u);
    EXPECT_FALSE(Resource(domain, ResType("Str#"), 21027).empty());
}

// The translators' classes and makers are registered, and the module's translator description
// offers the import for compound files named ".doc", asking the translator itself.
TEST_F(Word97ModuleLoadTest, TheModuleRegistersItsTranslators) {
    constexpr uint32_t kImport = 0x1B4B842, kExport = 0x1B50842;
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    for (const uint32_t id : {kImport, kExport}) {
        SCOPED_TRACE(id);
        ASSERT_NE(TStruct::FindClassInfo(id), nullptr);
        TGenericFunction make = nullptr;
        EXPECT_NE(gConstructorList->FindConstructor(id, &make), 0);
    }
    EXPECT_EQ(TStruct::FindClassInfo(kImport)->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    const std::vector<uint8_t> description = Resource(domain, kResTypeTranslators, 21026);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                             "wordio97");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 1);
    EXPECT_EQ(registry.Header(1).classId, kImport);
    EXPECT_EQ(registry.Header(1).kindFlags & kEntryAskOutsideDialogs, kEntryAskOutsideDialogs);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    ASSERT_EQ(match.extensionCount, 1);
    EXPECT_EQ(std::memcmp(match.extensions[0].text, "doc", 3), 0);
    ASSERT_EQ(match.magicCount, 1);
    EXPECT_EQ(match.magic[0].length, 8);
    // The progress text and an error text of the module.
    EXPECT_FALSE(Resource(domain, ResType("Str#"), 21026).empty());
    EXPECT_FALSE(Resource(domain, kResTypeErrorTexts, 21026).empty());
}

} // namespace
