// The EPS export's module entry: the module's own domain.
#include "runtime/extensions/extension_entry.h"

CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    return domain;
}
