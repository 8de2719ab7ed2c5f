// The button module's entry for a test program that links the button's files beside the web
// export's: the module is not started (the program's own domain serves its lookups) and never
// ends.
#include "extensions/Button/module_entry.h"

CDomain* BtModuleDomain() {
    return nullptr;
}

bool BtModuleEnded() {
    return false;
}
