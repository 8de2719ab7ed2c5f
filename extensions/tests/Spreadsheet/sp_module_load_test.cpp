// The spreadsheet module as the program loads it: the extension manager opens the library with
// dlopen and registers the records it linked; the module is made by its constructor tag from
// its module list and started, reading its own resources through its domain.
#include "extensions/tests/module_load_fixture.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/lists/list.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "runtime/hooks/application_files.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "transfer/translator_registry/translator_registry.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kModuleClasses = 50;
constexpr int kModuleStructures = 31;

// The module's class is the module's own: the test program reads its fields through the
// header alone (built without the dynamic type checks, whose type information the module
// keeps to itself).
int32_t MetricOf(CObject* module, int index) {
    return static_cast<CSpModule*>(module)->Metric(index);
}
float MetricFloatOf(CObject* module, int index) {
    return static_cast<CSpModule*>(module)->MetricFloat(index);
}
std::u16string AlphabetOf(CObject* module) {
    return static_cast<CSpModule*>(module)->ColumnAlphabet().ToUTF16();
}

class SpModuleLoadTest : public ModuleLoadTest {
protected:
    SpModuleLoadTest() : ModuleLoadTest("Spreadsheet") {}
    CDomain* Spreadsheet() const { return ModuleDomain(); }
    // The module made by its constructor tag and started.
    static CMivoModule* StartModule() {
        return ModuleLoadTest::StartModule(kSpModuleConstructorTag, kCSpModuleClassTag);
    }
};

TEST_F(SpModuleLoadTest, TheExtensionManagerLoadsRegistersAndStartsTheModule) {
    const std::string file = LibraryFile();
    if (void* loaded = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is loaded already: its records were linked before";
    }
    TStruct* const oldHead = TStruct::Head();
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    CDomain* domain = Spreadsheet();
    ASSERT_NE(domain, nullptr);

    // Every record the library linked is registered once, its base resolved in the program or
    // in the module.
    std::map<uint32_t, int> inChain;
    for (TStruct* d = TStruct::Head(); d; d = d->next)
        ++inChain[d->tag];
    int classes = 0, structures = 0;
    for (TStruct* d = TStruct::Head(); d && d != oldHead; d = d->next) {
        SCOPED_TRACE(std::to_string(d->tag));
        (d->IsClass() ? classes : structures) += 1;
        EXPECT_EQ(inChain[d->tag], 1);
        EXPECT_GT(d->classIndex, 0);
        EXPECT_EQ(gClassList->IndexOf(d->tag), d->classIndex);
        if (TStruct* base = TStruct::FindClassInfo(d->baseTag)) {
            EXPECT_EQ(d->base, base);
        }
    }
    EXPECT_EQ(classes, kModuleClasses);
    EXPECT_EQ(structures, kModuleStructures);
    // A base in the program, and bases in the module whatever the link order.
    EXPECT_EQ(TStruct::FindClassInfo(0x1644042)->base, TStruct::FindClassInfo(0x1450842));
    EXPECT_EQ(TStruct::FindClassInfo(0x1644842)->base, TStruct::FindClassInfo(0x1459042));
    EXPECT_EQ(TStruct::FindClassInfo(0x164E842)->base, TStruct::FindClassInfo(0x1645042));
    EXPECT_EQ(TStruct::FindClassInfo(0x164A042)->base, TStruct::FindClassInfo(0x1648842));
    EXPECT_EQ(TStruct::FindClassInfo(0x1659840)->base, TStruct::FindClassInfo(0x1659040));

    // Defaults and filters in place.
    ASSERT_NE(gUIDefaults.FindDefault(0x1645247), nullptr);
    EXPECT_EQ(gUIDefaults.FindDefault(0x1645247)->Data(), 0x66644164u); // "fdAd"
    ASSERT_NE(gDocumentDefaults.FindDefault(0x16452DA), nullptr);
    ASSERT_NE(gGlobalDefaults.FindDefault(0x164531A), nullptr);
    EXPECT_NE(CList::LookupFilter(0x16452C7), nullptr);
    for (const uint32_t filter : {0x1649817u, 0x1669817u, 0x1668867u})
        EXPECT_NE(CList::LookupFilter(filter), nullptr) << std::hex << filter;
    // The style filters answer for the sheet's style properties (a negative request is refused
    // as such), and nothing answers for others.
    for (const uint32_t property : {0x164527Au, 0x164528Au})
        EXPECT_EQ(gDocumentPrefFilters.CallFilter(nullptr, -1, property, nullptr, nullptr, false),
                  static_cast<int32_t>(0x8003B018))
            << std::hex << property;
    EXPECT_EQ(gDocumentPrefFilters.CallFilter(nullptr, -1, 0x1645999, nullptr, nullptr, false),
              kStatusPropertyRefused);

    // The module's resources: its descriptor, the module list, the string lists.
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
    const std::vector<uint8_t> modules = Resource(domain, ResType("MoDe"), 1);
    ASSERT_EQ(modules.size(), 6u);
    EXPECT_EQ(modules[0] | modules[1] << 8, 1);
    EXPECT_EQ(uint32_t(modules[2] | modules[3] << 8 | modules[4] << 16 | modules[5] << 24),
              kSpModuleConstructorTag);
    for (const int16_t list : {5500, 5501, 5510}) {
        TStringList strings(list, domain);
        EXPECT_GT(strings.Count(), 0) << list;
    }
    // The parse tables of the two reference notations.
    for (const int16_t tables : {5851, 5852}) {
        EXPECT_FALSE(Resource(domain, ResType("PaTa"), tables).empty()) << tables;
        EXPECT_FALSE(Resource(domain, ResType("YNTa"), tables).empty()) << tables;
    }

    // The plain-text export of cells is among the translators, made by its class.
    {
        TempRef<CTranslators> registry(new CTranslators);
        int32_t at = 0;
        for (int32_t i = 1; i <= registry->TranslatorCount(); ++i)
            if (registry->Name(i)->ToUTF8() == "Tab-Separated Text") at = i;
        ASSERT_GT(at, 0);
        EXPECT_EQ(registry->Header(at).classId, 0x1666042u);
        CObject* exporter = registry->GetTranslator(at);
        ASSERT_NE(exporter, nullptr);
        EXPECT_TRUE(exporter->IsA(kCTranslatorClassTag));
        registry->FreeTranslator(exporter, at);
    }

    // Made by the tag of the module list: the metrics of its layout resource.
    TResourceDict::LoadDict();
    TResourceDict::AppendDict(RItem(AcquireDomainResource(domain, ResType("RTbl"), 1)), domain,
                              true);
    CMivoModule* module = StartModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(MetricOf(module, 12), 0x8000); // the resource's
    EXPECT_EQ(MetricOf(module, 5), 21 * 65536);
    EXPECT_FLOAT_EQ(MetricFloatOf(module, 12), 0.5f);
    // The titles from the module's own string list (no title font here).
    EXPECT_EQ(AlphabetOf(module), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    module->Release();

    // Without the resource: the defaults.
    TResourceDict::RemoveResource(kSpLayoutMetricsKey);
    module = StartModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(MetricOf(module, 12), 0);
    EXPECT_EQ(MetricOf(module, 0), 13 * 65536);
    module->Release();

    // The entry points: __QuibExtInit and __QuibExtTerm, and the start and end that install
    // and take back the sheet's calculation functions.
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "ExtensionInitialize"), nullptr);
    EXPECT_NE(dlsym(handle, "ExtensionTerminate"), nullptr);
    auto term = reinterpret_cast<void (*)()>(dlsym(handle, "__QuibExtTerm"));
    ASSERT_NE(term, nullptr);
    TResourceDict::AppendDict(RItem(AcquireDomainResource(domain, ResType("RTbl"), 1)), domain,
                              true);
    term();
    // The module's domain is the ended mark now: a module made later reads nothing of its own.
    module = StartModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(MetricOf(module, 12), 0);
    EXPECT_TRUE(AlphabetOf(module).empty());
    module->Release();
    dlclose(handle);
}

} // namespace
