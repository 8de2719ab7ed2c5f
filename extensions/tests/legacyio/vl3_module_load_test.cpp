// The version-3 import module as the program loads it: the extension manager opens the library
// and gives it its domain, the translator's class and maker are registered, and the module's
// translator description offers it for version-3 documents and templates.
#include "extensions/tests/module_load_fixture.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads the import library as a running program does and then follows what the load left behind:
// the module's domain, the class record, the maker, and the translator description. The order
// matters, because the domain and the class and maker registrations are looked up only once the
// extension manager has opened the library. The description is then fed as raw bytes to a registry
// of the test's own, so the count of 2 is of this module's entries alone.
constexpr uint32_t kVL3TranslatorClass = 0x1A45042;
constexpr int16_t kVL3TranslatorResource = 20500;

class VL3ModuleLoadTest : public ModuleLoadTest {
protected:
    VL3ModuleLoadTest() : ModuleLoadTest("legacyio") {}
};

TEST_F(VL3ModuleLoadTest, TheModuleRegistersItsTranslatorForBothFileTypes) {
    const std::string file = LibraryFile();
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(reports.empty()) << reports.front();
    // RTLD_NOLOAD opens nothing new: it gives a handle only if the library is already in the
    // process. The handle counts as one more reference, which the dlclose gives back.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    dlclose(handle);
    CDomain* domain = ModuleDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());

    TStruct* record = TStruct::FindClassInfo(kVL3TranslatorClass);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsClass());
    EXPECT_EQ(record->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    TGenericFunction make = nullptr;
    EXPECT_NE(gConstructorList->FindConstructor(kVL3TranslatorClass, &make), 0);

    const std::vector<uint8_t> description =
        Resource(domain, kResTypeTranslators, kVL3TranslatorResource);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                             "legacyio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 2);
    const struct {
        const char* extension;
        uint8_t flags;
    } expected[] = {{"vl3", 0}, {"vls", kExtensionStationery}};
    // The registry counts its translators from 1, the expected array from 0.
    for (int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(registry.Header(i).classId, kVL3TranslatorClass);
        // Masked, so other kind flags may be set beside this one.
        EXPECT_EQ(registry.Header(i).kindFlags & kMatchSourceFile, kMatchSourceFile);
        TFileMatch match;
        ASSERT_TRUE(registry.GetFileMatch(i, &match));
        ASSERT_EQ(match.extensionCount, 1);
        EXPECT_EQ(match.extensions[0].length, 3);
        EXPECT_EQ(std::memcmp(match.extensions[0].text, expected[i - 1].extension, 3), 0);
        EXPECT_EQ(match.extensions[0].flags, expected[i - 1].flags);
    }
}

} // namespace
