// The version-3 import module's own domain: the main program hands it to `__QuibExtInit` when
// the library is loaded, and the module's resource lookups pass it so that its own resource file
// is searched. Null before the module starts (the program's own domain then serves, as in the
// tests that link the module's files), the value 1 once `__QuibExtTerm` ran.
#pragma once

#include "runtime/extensions/extension_entry.h"

#include <cstdint>
#include <vector>

class CDomain;

inline CDomain* const kLegacyDomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* LegacyModuleDomain();
// Whether `__QuibExtTerm` ran: the module's lookups then find nothing.
bool LegacyModuleEnded();

// Sets the module's domain: the entry points do when the module is loaded and ended (with
// kLegacyDomainTerminated), and the tests that link the module's files.
void SetLegacyModuleDomain(CDomain* domain);

// The bytes of a resource of the module, empty when it is missing or the module has no domain.
std::vector<uint8_t> ModuleResource(uint32_t type, int16_t id);
