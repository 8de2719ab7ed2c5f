// The dBASE import module's own domain: the main program hands it to `__QuibExtInit` when the
// library is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (the program's own domain then serves), the value 1
// once `__QuibExtTerm` ran. The entry points live in the loadable library alone (the module links
// the spreadsheet module, whose files have entry points of their own); the tests that link the
// module's files set the domain directly.
#pragma once

class CDomain;

inline CDomain* const kDbfDomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* DbfModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing.
bool DbfModuleEnded();
void SetDbfModuleDomain(CDomain* domain);
