// The loadable regular-polygon extension: the library made of the extension's object files. Its
// tool class and the document defaults of the corner count and the rotation are static
// registrations that come and go with the library.
#include "runtime/extensions/extension_entry.h"

VL_EXTENSION_ENTRY void __QuibExtTerm();

CDomain* __QuibExtInit(CDomain* domain) {
    return domain;
}

void __QuibExtTerm() {}
