// The loadable Word 6/95 module: the library made of the module's object files and its two entry
// points, kept out of those files so that programs linking them beside the spreadsheet module's
// files get one pair. It exports no `ExtensionInitialize` and no `ExtensionTerminate`, which the
// extension manager treats as absent.
#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio97/module_entry.h"

// The import routines shared with the Word 97 module look their resources up in this module's
// file, which holds them under the same numbers.
CDomain* __QuibExtInit(CDomain* domain) {
    SetWord6ModuleDomain(domain);
    SetWord97ModuleDomain(domain);
    return domain;
}

void __QuibExtTerm() {
    SetWord6ModuleDomain(kWord6DomainTerminated);
    SetWord97ModuleDomain(kWord97DomainTerminated);
}
