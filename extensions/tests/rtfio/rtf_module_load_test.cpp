// The RTF module as the program loads it at start-up: the extension manager opens the library,
// gives it its domain, and the module's resources (its descriptor and its control-word table)
// are found through that domain.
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

class RtfModuleLoadTest : public ModuleLoadTest {
protected:
    RtfModuleLoadTest() : ModuleLoadTest("rtfio") {}
};

TEST_F(RtfModuleLoadTest, TheModuleLoadsWithItsDescriptorAndControlWordTable) {
    const std::string file = LibraryFile();
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "__QuibExtTerm"), nullptr);
    dlclose(handle);
    CDomain* domain = ModuleDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
    // The table: a count, then 38 bytes a word, the header word first.
    const std::vector<uint8_t> table = Resource(domain, ResType("rtfC"), 20650);
    ASSERT_GE(table.size(), 4u + 38u);
    int32_t count;
    std::memcpy(&count, table.data(), 4);
    EXPECT_GT(count, 150);
    EXPECT_EQ(table.size(), 4u + size_t(count) * 38u);
    EXPECT_EQ(table[4], 3);
    EXPECT_EQ(std::memcmp(&table[5], "rtf", 3), 0);
}

// The translators' classes and makers are registered, and the module's translator description
// offers the import for files beginning "{\rtf" or named ".rtf".
TEST_F(RtfModuleLoadTest, TheModuleRegistersItsTranslators) {
    constexpr uint32_t kImport = 0x1A77042, kExport = 0x1A7E042;
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({LibraryFile()});
    EXPECT_TRUE(reports.empty()) << reports.front();
    CDomain* domain = ModuleDomain();
    ASSERT_NE(domain, nullptr);
    for (const uint32_t id : {kImport, kExport}) {
        SCOPED_TRACE(id);
        TStruct* record = TStruct::FindClassInfo(id);
        ASSERT_NE(record, nullptr);
        TGenericFunction make = nullptr;
        EXPECT_NE(gConstructorList->FindConstructor(id, &make), 0);
    }
    EXPECT_EQ(TStruct::FindClassInfo(kImport)->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    const std::vector<uint8_t> description = Resource(domain, kResTypeTranslators, 20650);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()), "rtfio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    // One entry opens files, the other reads pasted or dropped RTF data into a text.
    ASSERT_EQ(registry.TranslatorCount(), 2);
    EXPECT_EQ(registry.Header(1).classId, kImport);
    EXPECT_EQ(registry.Header(2).classId, kImport);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    ASSERT_EQ(match.extensionCount, 1);
    EXPECT_EQ(std::memcmp(match.extensions[0].text, "rtf", 3), 0);
    ASSERT_EQ(match.magicCount, 1);
    EXPECT_FALSE(registry.Header(1).kindFlags & kMatchSourceTransfer);
    EXPECT_TRUE(registry.Header(2).kindFlags & kMatchSourceTransfer);
    EXPECT_TRUE(registry.Header(2).kindFlags & kMatchTargetToken);
    EXPECT_FALSE(registry.Header(2).kindFlags & kMatchTargetKind) << "never a new document";
    // One type record each way: the type, its flags and a reserved word.
    uint8_t sources[16] = {};
    ASSERT_EQ(registry.GetDetail(2, kDetailSourceTypes, sources, sizeof sources), 8);
    uint32_t type = 0;
    std::memcpy(&type, sources, sizeof type);
    uint8_t targets[16] = {};
    ASSERT_EQ(registry.GetDetail(2, kDetailTargetTypes, targets, sizeof targets), 8);
    uint32_t target = 0;
    std::memcpy(&target, targets, sizeof target);
    EXPECT_EQ(target, 0x70042u) << "a text access";
    EXPECT_EQ(type, 0x53800u) << std::hex << type;
}

} // namespace
