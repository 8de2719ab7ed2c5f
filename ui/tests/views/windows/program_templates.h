// The program's own resources in English for the tests of windows made from its templates: the
// resource dictionary read from them and a view factory of the test's own, which reads the
// template formats of these resources on first use. Everything is put back when it ends.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"
#include "core/tests/test_domain_list.h"
#include "ui/views/view_template.h"

class TProgramTemplates {
public:
    TProgramTemplates() {
        TResourceDict::LoadDict();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        auto* service = static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
        previous = ExchangeViewFactory(service);
    }
    ~TProgramTemplates() {
        if (Sorvex::IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
        TResourceDict::FreeDict();
    }
    TProgramTemplates(const TProgramTemplates&) = delete;
    TProgramTemplates& operator=(const TProgramTemplates&) = delete;

private:
    TEnglishProgramResources resources;
    Sorvex::IConstructorService* previous = nullptr;
};
