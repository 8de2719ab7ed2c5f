// The chart module as the program loads it: the extension manager opens the library and
// registers the records it linked, each once, with its base resolved.
#include "extensions/tests/module_load_fixture.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/resources/resource_dict.h"
#include "extensions/Chartwork/model/value_list.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "runtime/hooks/application_files.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class ChartModuleLoadTest : public ModuleLoadTest {
protected:
    ChartModuleLoadTest() : ModuleLoadTest("Chartwork") {}
};

} // namespace

TEST_F(ChartModuleLoadTest, TheExtensionManagerLoadsTheModuleAndRegistersItsRecords) {
    const std::string file = LibraryFile();
    // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle
    // counts as a reference, so it is closed before skipping; with the records linked earlier, the
    // walk below would find no new ones.
    if (void* loaded = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is loaded already: its records were linked before";
    }
    TStruct* const oldHead = TStruct::Head();
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(ModuleDomain(), nullptr);
    // Counts tags over the whole chain, older records included, so a new record repeating an
    // earlier tag shows up as 2.
    std::map<uint32_t, int> inChain;
    for (TStruct* d = TStruct::Head(); d; d = d->next)
        ++inChain[d->tag];
    int records = 0;
    // New records are linked in front of the old head, so the walk stops there.
    for (TStruct* d = TStruct::Head(); d && d != oldHead; d = d->next) {
        SCOPED_TRACE(std::to_string(d->tag));
        ++records;
        EXPECT_EQ(inChain[d->tag], 1);
        EXPECT_GT(d->classIndex, 0);
        EXPECT_EQ(gClassList->IndexOf(d->tag), d->classIndex);
        // A zero baseTag means there is no base to resolve.
        if (d->baseTag) {
            EXPECT_NE(d->base, nullptr);
        }
    }
    EXPECT_GE(records, 12);
    const int32_t list = gClassList->IndexOf(kCGValueListClassTag);
    // Stops here because the index is used to fetch the record next.
    ASSERT_GT(list, 0);
    EXPECT_EQ(gClassList->Record(list)->fields.size(), 6u);
    dlclose(handle);
}
