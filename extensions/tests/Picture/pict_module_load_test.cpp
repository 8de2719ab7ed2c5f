// The picture module as the program loads it: the extension manager opens the library and
// registers the records it linked; the module is made by its constructor tag from its module
// list and started, reading its settings through its own resources.
#include "extensions/tests/module_load_fixture.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_module.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "storage/documents/mivo_document.h"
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

// Every class and record type of the module, by tag.
constexpr uint32_t kClassTags[] = {0x170C842, 0x1715842, 0x171E042, 0x170C042, 0x1730842, 0x1730042,
                                   0x1728042, 0x170D842, 0x1734042, 0x171E842, 0x1723042, 0x171C042,
                                   0x171F042, 0x172F042, 0x172E042, 0x1735042, 0x1721042, 0x1720042,
                                   0x1720842, 0x1729842, 0x172A042, 0x172B042, 0x172B842, 0x172A842,
                                   0x171A042, 0x1716042, 0x1736042, 0x1736842, 0x1732842};
constexpr uint32_t kRecordTags[] = {0x1710040, 0x171F840, 0x1720040, 0x1720840, 0x171E840};

int32_t SettingOf(CObject* module, int number) {
    return static_cast<CPictModule*>(module)->Setting(number);
}

class PictModuleLoadTest : public ModuleLoadTest {
protected:
    PictModuleLoadTest() : ModuleLoadTest("Picture") {}
    CDomain* Picture() const { return ModuleDomain(); }
    static CMivoModule* StartModule() {
        return ModuleLoadTest::StartModule(kPictModuleConstructorTag, kCPictModuleClassTag);
    }
};

TEST_F(PictModuleLoadTest, TheExtensionManagerLoadsRegistersAndStartsTheModule) {
    const std::string file = LibraryFile();
    if (void* loaded = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is loaded already: its records were linked before";
    }
    for (uint32_t tag : kClassTags)
        ASSERT_EQ(TStruct::FindClassInfo(tag), nullptr) << std::hex << tag;
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    CDomain* domain = Picture();
    ASSERT_NE(domain, nullptr);

    // Every class tag and record type found by its tag, registered once.
    std::map<uint32_t, int> inChain;
    for (TStruct* d = TStruct::Head(); d; d = d->next)
        ++inChain[d->tag];
    for (uint32_t tag : kClassTags) {
        SCOPED_TRACE(std::to_string(tag));
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->IsClass());
        EXPECT_EQ(inChain[tag], 1);
        EXPECT_EQ(gClassList->IndexOf(tag), record->classIndex);
    }
    for (uint32_t tag : kRecordTags) {
        SCOPED_TRACE(std::to_string(tag));
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->IsClass());
        EXPECT_EQ(inChain[tag], 1);
    }
    EXPECT_EQ(TStruct::FindClassInfo(0x170C842)->base, TStruct::FindClassInfo(0x1454842));
    EXPECT_EQ(TStruct::FindClassInfo(0x170C042)->base, TStruct::FindClassInfo(0x1450842));
    EXPECT_EQ(gClassList->InstanceSize(gClassList->IndexOf(0x1720840)), 26);
    EXPECT_EQ(gClassList->InstanceSize(gClassList->IndexOf(0x1720040)), 14);
    EXPECT_EQ(gClassList->InstanceSize(gClassList->IndexOf(0x171E840)), 4);
    // The document defaults of new pictures.
    ASSERT_NE(gDocumentDefaults.FindDefault(0x170C94A), nullptr);
    EXPECT_EQ(gDocumentDefaults.FindDefault(0x170C94A)->Data(), 0x7573416Bu); // "usAk"

    // The module's resources: its descriptor, the module list, the settings, the string lists.
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
    const std::vector<uint8_t> modules = Resource(domain, ResType("MoDe"), 1);
    ASSERT_EQ(modules.size(), 6u);
    EXPECT_EQ(uint32_t(modules[2] | modules[3] << 8 | modules[4] << 16 | modules[5] << 24),
              kPictModuleConstructorTag);
    const std::vector<uint8_t> settings = Resource(domain, ResType("PiSe"), 1);
    ASSERT_EQ(settings.size(), 40u);
    EXPECT_EQ(settings[0], 9);
    for (const int16_t list : {6501, 6514, 6515, 6516, 6518, 6519, 6521, 6522, 6523, 6525}) {
        TStringList strings(list, domain);
        EXPECT_GT(strings.Count(), 0) << list;
    }
    // The standard colour tables: a header of 8 bytes, then 8 bytes an entry.
    for (const auto& [id, entries] :
         {std::pair{1, 2}, {2, 4}, {4, 16}, {8, 256}, {33, 2}, {34, 4}, {36, 16}, {40, 256}}) {
        const std::vector<uint8_t> table = Resource(domain, ResType("clut"), int16_t(id));
        ASSERT_EQ(table.size(), size_t(8 + 8 * entries)) << id;
        EXPECT_EQ(table[6] << 8 | table[7], entries - 1) << id;
        // White first, black last.
        EXPECT_EQ(table[10], 0xFF) << id;
        EXPECT_EQ(table[table.size() - 6], 0) << id;
    }
    CStr link;
    TStringList(kPictStrOverview, domain).GetString(8, &link);
    EXPECT_EQ(link.ToUTF8(), "Link");
    EXPECT_EQ(TStringList(kPictStrStates, domain).Count(), 9);

    // Made by the tag of the module list, with the settings of its resource.
    TResourceDict::LoadDict();
    TResourceDict::AppendDict(RItem(AcquireDomainResource(domain, ResType("RTbl"), 1)), domain,
                              true);
    CMivoModule* module = StartModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(SettingOf(module, 1), 0x20000);
    EXPECT_EQ(SettingOf(module, 2), 50);
    EXPECT_EQ(SettingOf(module, 7), 32768);
    module->Release();

    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_EQ(dlsym(handle, "ExtensionInitialize"), nullptr);
    // The row converters and the conversion process are exported by name for other modules.
    EXPECT_NE(
        dlsym(handle, "_Z29DirectCMYK8ToDeviceDirectRGB8iP19TBitmapConvProcInfoP12TConvProcess"),
        nullptr);
    EXPECT_NE(dlsym(handle, "_ZN12TConvProcess18DoBitmapConversionEv"), nullptr);
    auto term = reinterpret_cast<void (*)()>(dlsym(handle, "__QuibExtTerm"));
    ASSERT_NE(term, nullptr);
    term();
    dlclose(handle);
}

} // namespace
