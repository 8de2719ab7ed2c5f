// The spreadsheet module's own domain: the main program hands it to `__QuibExtInit` when the
// library is loaded, and every resource lookup of the module passes it so that the module's own
// resource file is searched. Null before the module starts (the program's own domain then
// serves, as in the tests that link the module's files), the value 1 once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

// What `__QuibExtTerm` leaves in the module domain: not null, so that a late lookup does not
// fall back to the program's own resources.
inline CDomain* const kSpDomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* SpModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing rather than read through
// the marker or fall back to the program's resources.
bool SpModuleEnded();

VL_EXTENSION_ENTRY void __QuibExtTerm();
