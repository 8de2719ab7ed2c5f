// The RTF module's own domain: the main program hands it to `__QuibExtInit` when the library is
// loaded, and the module's resource lookups pass it so that its own resource file is searched.
// Null before the module starts (the program's own domain then serves, as in the tests that link
// the module's files), the value 1 once `__QuibExtTerm` ran. The entry points live in the
// loadable library alone, so that programs linking these files beside another module's get one
// pair.
#pragma once

class CDomain;

inline CDomain* const kRtfDomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* RtfModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing.
bool RtfModuleEnded();
// What the entry points set (the tests set it too).
void SetRtfModuleDomain(CDomain* domain);
