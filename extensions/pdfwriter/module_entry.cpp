#include "extensions/pdfwriter/module_entry.h"

// The domain the class factories name the methods' module by.
CDomain* gOwnDomain = nullptr;

namespace {

bool gEnded = false;

} // namespace

CDomain* PdfwriterDomain() {
    return gEnded ? nullptr : gOwnDomain;
}

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    gEnded = false;
    return domain;
}

void __QuibExtTerm() {
    gEnded = true;
}
