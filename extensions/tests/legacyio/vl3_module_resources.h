// The version-3 import's module resources, and the picture module that takes its converted
// pictures, as the loaded modules have them: shared by the tests of whole imports and the
// import's fuzz target.
#pragma once

#include "core/tests/test_domain_list.h"
#include "extensions/legacyio/module_entry.h"
#include "host/files/program_folder.h"
#include "testing/test_paths.h"
#include "transfer/translator_registry/translator_registry.h"

#include <dlfcn.h>

// The module's own resources while it lives: its domain as the loaded module has it.
struct TLegacyModuleResources {
    TLegacyModuleResources() {
        SetLegacyModuleDomain(domains.Add("legacyio", TestBuildPath("program/Resources")));
    }
    ~TLegacyModuleResources() { SetLegacyModuleDomain(nullptr); }
    TTestDomainList domains{ProgramResourceFolder()};
};

// The picture module started with its own resources (and so its readers), for as long as the
// holder lives. The program links the module's library.
class TPictureModule {
public:
    explicit TPictureModule(TTestDomainList* domains) {
        library =
            dlopen(TestBuildPath("program/Extensions/Picture.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library) start = reinterpret_cast<TEntry>(dlsym(library, "__QuibExtInit"));
        if (!start) return;
        start(domains->Add("Picture", TestBuildPath("program/Resources")));
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    ~TPictureModule() {
        if (start) start(nullptr);
        if (library) dlclose(library);
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    TPictureModule(const TPictureModule&) = delete;
    TPictureModule& operator=(const TPictureModule&) = delete;
    bool Started() const { return start != nullptr; }

private:
    using TEntry = CDomain* (*)(CDomain*);
    void* library = nullptr;
    TEntry start = nullptr;
};
