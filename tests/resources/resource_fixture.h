// A fixture for tests that read resources: compiles resource sources given as text into a
// temporary Resources folder and reads the domains' resources from it.
#pragma once

#include "core/resources/resource_dict.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"
#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ResourceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-res-" + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                  "-" + info->name());
        std::filesystem::remove_all(folder);
        // English always has a folder: the language chain ends there.
        std::filesystem::create_directories(folder / "EN");
        domains = std::make_unique<TTestDomainList>(folder.string());
        PinUILanguage("EN");
    }
    void TearDown() override {
        TResourceDict::FreeDict();
        TResourceDict::sExtensionsLoaded = false;
        domains.reset();
        PinUILanguage("");
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }

    // Compiles the sources (module name -> source text) into a file below the folder
    // ("Vorlano.rrc", "EN/Localized.rrc").
    void Compile(const std::string& file, const std::map<std::string, std::string>& sources) {
        std::vector<ResComp::TModuleResources> modules;
        std::vector<std::string> errors;
        for (const auto& [module, text] : sources) {
            modules.push_back({module, {}});
            ASSERT_TRUE(ResComp::ParseSource(text, module, &modules.back().resources, &errors))
                << (errors.empty() ? "" : errors.front());
        }
        std::vector<uint8_t> image;
        ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors))
            << (errors.empty() ? "" : errors.front());
        WriteFile(file, image);
    }
    void WriteFile(const std::string& file, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
    std::unique_ptr<TTestDomainList> domains;
};

// The program's own resources as the build compiled them into its Resources folder.
class ProgramResourcesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    void TearDown() override {
        domains.reset();
        PinUILanguage("");
        KernelTest::TearDown();
    }

    std::unique_ptr<TTestDomainList> domains;
};
