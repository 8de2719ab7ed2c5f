// The chart module's own domain: the main program hands it to `__QuibExtInit` when the library
// is loaded (which starts the module with it), and the module's resource lookups pass it so
// that its own resource file is searched. Null before the module starts (the program's own
// domain then serves, as in the tests that link the module's files), the value 1 once
// `__QuibExtTerm` ended it. The entry points themselves are the loadable library's, so that a
// program may link the module's files beside another module's.
#pragma once

#include "runtime/extensions/extension_entry.h"

#include <cstdint>

class CDomain;
class CStr;

inline CDomain* const kCgDomainTerminated = reinterpret_cast<CDomain*>(1);

CDomain* CgModuleDomain();
bool CgModuleEnded();
// A new copy of item `item` of the module's string list `list`; null when the module's texts
// cannot be read (the caller then goes on without the text).
CStr* CgNewModuleString(int16_t list, int32_t item);

CDomain* CgStartModule(CDomain* domain);
void CgEndModule();
