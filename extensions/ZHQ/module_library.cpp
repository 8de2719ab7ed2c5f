// The loadable web export module: the library made of the module's object files and its two
// entry points, kept out of those files so that programs linking them beside the spreadsheet and
// picture modules' files get one pair.
#include "extensions/ZHQ/module_entry.h"
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    SetZHQModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetZHQModuleDomain(nullptr);
}
