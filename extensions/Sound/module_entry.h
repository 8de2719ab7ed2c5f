// The sound module's own domain: the main program hands it to `__QuibExtInit` when the library
// is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (the program's own domain then serves, as in the
// tests that link the module's files), the value 1 once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

inline CDomain* const kSndDomainTerminated = reinterpret_cast<CDomain*>(1);

// The domain for the module's own lookups: null before the start and after the end.
CDomain* SndModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing.
bool SndModuleEnded();

VL_EXTENSION_ENTRY void __QuibExtTerm();
