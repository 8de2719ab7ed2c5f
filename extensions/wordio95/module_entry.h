// The Word 6/95 module's own domain: the main program hands it to `__QuibExtInit` when the
// library is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (as in the tests that link the module's files), the
// value 1 once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

inline CDomain* const kWord6DomainTerminated = reinterpret_cast<CDomain*>(1);

// Null before the module starts and after it ended.
CDomain* Word6ModuleDomain();
// For tests that use the module's files outside the library.
void SetWord6ModuleDomain(CDomain* domain);

VL_EXTENSION_ENTRY void __QuibExtTerm();
