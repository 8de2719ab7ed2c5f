// The PDF and PostScript service's module entry: the module's own domain, which the service's
// class factory is registered with.
#include "runtime/extensions/extension_entry.h"

CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    return domain;
}
