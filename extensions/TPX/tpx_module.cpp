// What only the loadable module has: its own domain, which its hidden symbols keep apart from the
// program's. The tests link the module's other files into their program, where the program's
// domain serves.
#include "core/services/class_factory.h"

CDomain* gOwnDomain = nullptr;
