// Fixtures for tests of the script manager's character tables: the program's own resources as
// the build compiled them, or resources from a folder that holds none; no table kept after the
// test.
#pragma once

#include "core/kernel/module_resources.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "text/encodings/script_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class ProgramTablesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CScriptManager::FreeTables(); // tables read, or found missing, before
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    void TearDown() override {
        CScriptManager::FreeTables();
        domains.reset();
        PinUILanguage("");
        KernelTest::TearDown();
    }

    std::unique_ptr<TTestDomainList> domains;
};

// Resources from a folder that holds none: every table is missing.
class NoProgramTablesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CScriptManager::FreeTables();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-no-tables-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "EN");
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(folder.string());
    }
    void TearDown() override {
        CScriptManager::FreeTables(); // a table found missing here is missing nowhere else
        domains.reset();
        PinUILanguage("");
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }

    std::filesystem::path folder;
    std::unique_ptr<TTestDomainList> domains;
};
