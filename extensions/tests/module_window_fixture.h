// The program's and a module's resources in English, their dictionary and a view factory that
// reads the template formats of these resources: what a test of a module's dialog window
// needs to make the window as the program makes it.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"
#include "core/tests/test_domain_list.h"
#include "desktop/windows/modal_window.h"
#include "host/files/program_folder.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/test_paths.h"
#include "ui/views/view_template.h"

#include <gtest/gtest.h>

#include <memory>

class ModuleWindowTest : public LoomTest {
protected:
    explicit ModuleWindowTest(const char* module) : module(module) {}
    void SetUp() override {
        LoomTest::SetUp();
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        domains->Add(module, TestBuildPath("program/Resources"));
        TResourceDict::LoadDict();
        TResourceDict::AppendExtensions(nullptr);
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        auto* service = static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
        previous = ExchangeViewFactory(service);
    }
    void TearDown() override {
        ScriptModalAnswers({});
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        TResourceDict::FreeDict();
        domains.reset();
        PinUILanguage("");
        LoomTest::TearDown();
    }

    const char* module;
    std::unique_ptr<TTestDomainList> domains;
    Sorvex::IConstructorService* previous = nullptr;
};
