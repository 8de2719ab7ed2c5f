// The picture module loaded as the program loads it, with its resources in the resource
// dictionary and its domain as the module's own, set back at the end.
#pragma once

#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_dict.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/tests/module_load_fixture.h"

class PictModuleResourcesTest : public ModuleLoadTest {
protected:
    PictModuleResourcesTest() : ModuleLoadTest("Picture") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        domain = CDomain::Add(LibraryFile());
        before = PictModuleDomain();
        __QuibExtInit(domain);
        extensionsLoaded = TResourceDict::sExtensionsLoaded;
        TResourceDict::LoadDict();
        TResourceDict::AppendDict(RItem(AcquireDomainResource(domain, ResType("RTbl"), 1)), domain,
                                  true);
    }
    void TearDown() override {
        TResourceDict::FreeDict();
        TResourceDict::sExtensionsLoaded = extensionsLoaded;
        __QuibExtInit(before);
        ModuleLoadTest::TearDown();
    }
    CDomain* domain = nullptr;
    CDomain* before = nullptr;
    bool extensionsLoaded = false;
};
