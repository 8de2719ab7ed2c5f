// The Word 97 module's own domain: the main program hands it to `__QuibExtInit` when the library
// is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (the program's own domain then serves, as in the tests
// that link the module's files), the value 1 once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

inline CDomain* const kWord97DomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* Word97ModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing.
bool Word97ModuleEnded();
// Set by the module's entry points.
void SetWord97ModuleDomain(CDomain* domain);
