// A test of an extension module as the program loads it: a folder of its own holds the program's
// resource file, the module's and the English localized one as the build made them, the
// extension manager's error reports are gathered, and everything is set back at the end.
#pragma once

#include "runtime/hooks/mivo_module.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_dict.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ModuleLoadTest : public KernelTest {
protected:
    explicit ModuleLoadTest(std::string name) : moduleName(std::move(name)) {}
    // A module that links another: the provider's resource file lies beside the module's too.
    ModuleLoadTest(std::string name, std::string provider)
        : moduleName(std::move(name)), providerNames{std::move(provider)} {}
    ModuleLoadTest(std::string name, std::vector<std::string> providers)
        : moduleName(std::move(name)), providerNames(std::move(providers)) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        KernelTest::SetUp();
        folder = fs::temp_directory_path() /
                 ("vorlano-module-" + moduleName + "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "EN");
        fs::copy_file(fs::path(TestBuildPath("Resources")) / "Vorlano.rrc", folder / "Vorlano.rrc");
        const fs::path built(TestBuildPath("program/Resources"));
        fs::copy_file(built / (moduleName + ".rrc"), folder / (moduleName + ".rrc"));
        for (const std::string& provider : providerNames)
            fs::copy_file(built / (provider + ".rrc"), folder / (provider + ".rrc"));
        fs::copy_file(built / "EN" / "Localized.rrc", folder / "EN" / "Localized.rrc");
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
        TResourceDict::FreeDict();
        quib.reset();
        CQuib::SetErrorReporter(nullptr, nullptr);
        CDomain::SetResourceFolder("");
        PinUILanguage("");
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }

    // The module's library as the build placed it.
    std::string LibraryFile() const {
        return TestBuildPath("program/Extensions/" + moduleName + ".vlx");
    }
    // Loads the module beside its providers' libraries (providers go first, whatever the order
    // given) and checks that it loaded without reports and holds its descriptor; the
    // module's domain, or null (with a failure) when it did not load.
    CDomain* LoadWithProvider() {
        const std::string file = LibraryFile();
        std::vector<std::string> files{file};
        for (const std::string& provider : providerNames)
            files.push_back(file.substr(0, file.rfind('/') + 1) + provider + ".vlx");
        quib = std::make_unique<CQuib>();
        quib->LoadExtensions(files);
        EXPECT_TRUE(reports.empty()) << reports.front();
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << "the library was not loaded";
        if (!handle) return nullptr;
        dlclose(handle);
        CDomain* domain = ModuleDomain();
        EXPECT_NE(domain, nullptr);
        if (domain) {
            EXPECT_FALSE(Resource(domain, ResType("Quib"), 1).empty());
        }
        return domain;
    }
    // The domain the extension manager gave the module, or null before it is loaded.
    CDomain* ModuleDomain() const {
        for (int32_t i = 2; i <= CDomain::Count(); ++i)
            if (CDomain* d = CDomain::At(i); d && QuibNameText(d->MainName()) == moduleName)
                return d;
        return nullptr;
    }
    // The bytes of one of a domain's resources; empty when it has none.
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
    // The module made by its constructor tag and started; null without a constructor.
    static CMivoModule* StartModule(uint32_t constructorTag, uint32_t classTag) {
        TGenericFunction make = nullptr;
        if (gConstructorList->FindConstructor(constructorTag, &make) == 0) return nullptr;
        CObject* made = reinterpret_cast<CObject* (*)()>(make)();
        EXPECT_EQ(made->Class()->tag, classTag);
        EXPECT_TRUE(made->IsA(0x1450842)); // a CMivoModule
        auto* started = static_cast<CMivoModule*>(made);
        EXPECT_EQ(started->Initialize(), 0);
        return started;
    }

    std::string moduleName;
    std::vector<std::string> providerNames;
    std::filesystem::path folder;
    std::unique_ptr<CQuib> quib;
    std::vector<std::string> reports;
};
