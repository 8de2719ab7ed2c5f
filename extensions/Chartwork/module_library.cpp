// The loadable chart module: the library made of the module's object files, with its entry
// points (`__QuibExtInit`, `__QuibExtTerm`); the static registrations come with those files.
#include "extensions/Chartwork/module_entry.h"

CDomain* __QuibExtInit(CDomain* domain) {
    return CgStartModule(domain);
}

VL_EXTENSION_ENTRY void __QuibExtTerm();
void __QuibExtTerm() {
    CgEndModule();
}
