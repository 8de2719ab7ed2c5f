// The RTF module as the program loads it at start-up: the extension manager opens the library,
// gives it its domain, and the module's resources (its descriptor and its control-word table)
// are found through that domain.
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/tests/kernel_fixture.h"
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

namespace fs = std::filesystem;

class RtfModuleLoadTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        folder = fs::temp_directory_path() / ("vorlano-rtfmodule-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "EN");
        fs::copy_file(fs::path(TestBuildPath("Resources")) / "Vorlano.rrc", folder / "Vorlano.rrc");
        fs::copy_file(fs::path(TestBuildPath("program/Resources")) / "rtfio.rrc",
                      folder / "rtfio.rrc");
        fs::copy_file(fs::path(TestBuildPath("program/Resources")) / "EN" / "Localized.rrc",
                      folder / "EN" / "Localized.rrc");
        PinUILanguage("EN");
        CDomain::SetResourceFolder(folder.string());
        CQuib::SetErrorReporter(
            [](int32_t status, const std::string& file, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(file + " " +
                                                                           std::to_string(status));
            },
            &reports);
    }
    void TearDown() override {
        quib.reset();
        CQuib::SetErrorReporter(nullptr, nullptr);
        CDomain::SetResourceFolder("");
        PinUILanguage("");
        fs::remove_all(folder);
        KernelTest::TearDown();
    }
    static std::vector<uint8_t> Resource(CDomain* domain, uint32_t type, int16_t id) {
        RItem item(AcquireDomainResource(domain, type, id));
        std::vector<uint8_t> bytes;
        if (item.IsEmpty()) return bytes;
        THandle handle;
        item.Lock(&handle, false);
        bytes.assign(handle.Lock(), handle.Lock() + item.Size());
        item.Unlock(&handle);
        return bytes;
    }

    fs::path folder;
    std::unique_ptr<CQuib> quib;
    std::vector<std::string> reports;
};

TEST_F(RtfModuleLoadTest, TheModuleLoadsWithItsDescriptorAndControlWordTable) {
    const std::string file = TestBuildPath("program/Extensions/rtfio.vlx");
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "__QuibExtTerm"), nullptr);
    dlclose(handle);
    CDomain* domain = nullptr;
    for (int32_t i = 2; i <= CDomain::Count(); ++i)
        if (CDomain* d = CDomain::At(i); d && QuibNameText(d->MainName()) == "rtfio") domain = d;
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

} // namespace
