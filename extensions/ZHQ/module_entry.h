// The web export module's own domain: the main program hands it to `__QuibExtInit` when the
// library is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (the program's own domain then serves, as in the tests
// that link the module's files) and again once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

CDomain* ZHQModuleDomain();
// Set by the module's entry points.
void SetZHQModuleDomain(CDomain* domain);
