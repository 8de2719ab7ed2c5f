// The Word 97 module as the program loads it at start-up: the extension manager opens the
// library, gives it its domain, and the module's resources (its descriptor and its language
// table) are found through that domain.
#include "extensions/tests/module_load_fixture.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "testing/test_paths.h"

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

} // namespace
