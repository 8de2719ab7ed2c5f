// The button module as the program loads it: the extension manager opens the library and
// registers the records it linked; the module is made by its constructor tag from its module
// list, and a new button made through the constructor list takes its title from the module's
// own string list.
#include "extensions/tests/module_load_fixture.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "core/persistence/cluster.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>

namespace {

// Every class of the module, by tag, with its base.
constexpr std::pair<uint32_t, uint32_t> kClasses[] = {
    {0x1D50842, 0x1559042}, {0x1D51042, 0x1566042}, {0x1D4D042, 0x1454842}, {0x1D4D842, 0x1487042},
    {0x1D50042, 0x1485842}, {0x1D4C042, 0x1450842}, {0x1D4C842, 0x1459042}, {0x1D4E042, 0x146B842}};
constexpr uint32_t kModuleConstructor = 0x1D4C016;
constexpr uint32_t kModuleClass = 0x1D4C042;
constexpr uint32_t kButtonClass = 0x1D4D042;

class ButtonModuleLoadTest : public ModuleLoadTest {
protected:
    ButtonModuleLoadTest() : ModuleLoadTest("Button") {}
};

TEST_F(ButtonModuleLoadTest, TheExtensionManagerLoadsRegistersAndStartsTheModule) {
    const std::string file = LibraryFile();
    if (void* loaded = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the module is loaded already: its records were linked before";
    }
    for (const auto& [tag, base] : kClasses)
        ASSERT_EQ(TStruct::FindClassInfo(tag), nullptr) << std::hex << tag;
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions({file});
    EXPECT_TRUE(reports.empty()) << reports.front();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    CDomain* domain = ModuleDomain();
    ASSERT_NE(domain, nullptr);

    // Every class found by its tag, registered once, on its base.
    std::map<uint32_t, int> inChain;
    for (TStruct* d = TStruct::Head(); d; d = d->next)
        ++inChain[d->tag];
    for (const auto& [tag, base] : kClasses) {
        SCOPED_TRACE(std::to_string(tag));
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->IsClass());
        EXPECT_EQ(inChain[tag], 1);
        EXPECT_EQ(gClassList->IndexOf(tag), record->classIndex);
        if (TStruct* b = TStruct::FindClassInfo(base)) {
            EXPECT_EQ(record->base, b);
        }
    }

    // The module's resources: its descriptor, the module list and string list 8000.
    EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
    const std::vector<uint8_t> modules = Resource(domain, ResType("MoDe"), 1);
    ASSERT_EQ(modules.size(), 6u);
    EXPECT_EQ(uint32_t(modules[2] | modules[3] << 8 | modules[4] << 16 | modules[5] << 24),
              kModuleConstructor);
    // The component class the program offers for new components.
    const std::vector<uint8_t> component = Resource(domain, ResType("CoDe"), 100);
    ASSERT_GE(component.size(), 8u);
    EXPECT_EQ(uint32_t(component[0] | component[1] << 8 | component[2] << 16 | component[3] << 24),
              kButtonClass);
    EXPECT_EQ(component[4] | component[5] << 8, 1);
    TStringList strings(8000, domain);
    EXPECT_EQ(strings.Count(), 2);
    CStr title;
    strings.GetString(2, &title);
    EXPECT_FALSE(title.IsEmpty());
    // The button's window: its template, its title, labels and choices, and the second click of
    // a double click, which selects the button (and so opens the window) instead of pressing it.
    EXPECT_FALSE(Resource(domain, ResType("Tmpl"), 2130).empty());
    TStringList window(2130, domain);
    EXPECT_EQ(window.Count(), 31);
    const std::vector<uint8_t> clicks = Resource(domain, ResType("MoMo"), 100);
    ASSERT_EQ(clicks.size(), 26u);
    EXPECT_EQ(clicks[4] | clicks[5] << 8, 2);
    EXPECT_EQ(clicks[20], 2);
    EXPECT_EQ(uint32_t(clicks[22] | clicks[23] << 8 | clicks[24] << 16 | clicks[25] << 24),
              0x1D4E017u);

    CMivoModule* module = StartModule(kModuleConstructor, kModuleClass);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->SupportsDescriptorKind(kButtonClass));
    EXPECT_FALSE(module->SupportsDescriptorKind(0x1645042));
    module->Release();

    // A new button made by its class tag, initialised: one title, string 2 of list 8000.
    {
        auto* container = new CMemoryClusterStore;
        auto* document = new CMivoDocument;
        container->SetDocument(document);
        TGenericFunction make = nullptr;
        ASSERT_NE(gConstructorList->FindConstructor(kButtonClass, &make), 0);
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kButtonClass, 1);
        CObject* made = reinterpret_cast<CObject* (*)(uintptr_t, uintptr_t)>(make)(
            reinterpret_cast<uintptr_t>(placeholder), 0);
        cluster.SetClusterHead(made, &placeholder);
        made->Release();
        auto* button = static_cast<CMivoComponent*>(made);
        bool done = false;
        button->Initialize(nullptr, &done, nullptr, false, nullptr);
        TValue titles;
        ASSERT_EQ(button->GetProperty(0x1D4D09A, &titles, nullptr, false), 0);
        CStr* text = titles.AcquireStr();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), title.ToUTF8() + "\r");
        text->Release();
        // Two default names take consecutive numbers of the document.
        CStr* first = button->CreateDefaultName();
        CStr* second = button->CreateDefaultName();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        CStr base;
        strings.GetString(1, &base);
        EXPECT_FALSE(base.IsEmpty());
        EXPECT_NE(first->ToUTF8(), second->ToUTF8());
        EXPECT_NE(first->ToUTF8().find('1'), std::string::npos) << first->ToUTF8();
        EXPECT_NE(second->ToUTF8().find('2'), std::string::npos) << second->ToUTF8();
        first->Release();
        second->Release();
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }

    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_EQ(dlsym(handle, "ExtensionInitialize"), nullptr);
    auto term = reinterpret_cast<void (*)()>(dlsym(handle, "__QuibExtTerm"));
    ASSERT_NE(term, nullptr);
    term();
    dlclose(handle);
}

} // namespace
