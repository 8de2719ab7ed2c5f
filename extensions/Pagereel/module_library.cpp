// The loadable slide-show extension: the library made of the extension's object files and its
// entry points. Once every module is loaded the application gets its slide-show controller and
// formulas the show's functions; both go again when the extension ends, while its code is still
// there.
#include "extensions/Pagereel/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetPagereelModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetPagereelModuleDomain(nullptr);
}

void ExtensionInitialize() {
    StartSlideShows();
}

void ExtensionTerminate() {
    EndSlideShows();
}
