// A fixture for tests of the script manager's character tables: the program's own resources as
// the build compiled them, and no table kept after the test.
#pragma once

#include "core/kernel/module_resources.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "platform/host/program_folder.h"
#include "text/script_manager.h"

#include <gtest/gtest.h>

#include <memory>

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
