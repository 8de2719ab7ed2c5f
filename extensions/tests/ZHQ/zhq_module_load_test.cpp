// The web export module as the program loads it at start-up: the extension manager opens the
// library beside the spreadsheet and picture modules it needs, gives it its domain, and the
// module's descriptor is found through that domain.
#include "extensions/tests/module_load_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class ZHQModuleLoadTest : public ModuleLoadTest {
protected:
    ZHQModuleLoadTest()
        : ModuleLoadTest("ZHQ", std::vector<std::string>{"Spreadsheet", "Picture"}) {}
};

TEST_F(ZHQModuleLoadTest, TheModuleLoadsBesideTheModulesItNeeds) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    void* handle = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "__QuibExtTerm"), nullptr);
    dlclose(handle);
}

} // namespace
