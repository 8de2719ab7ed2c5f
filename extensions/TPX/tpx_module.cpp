// What only the loadable module has: its own domain, which its hidden symbols keep apart from the
// program's and which the extension manager hands it on loading. The tests link the module's
// other files into their program, where the program's domain serves.
#include "core/services/class_factory.h"
#include "runtime/extension_entry.h"

CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    return domain;
}
