// The PDF export module's own domain: the main program hands it to `__QuibExtInit` when the
// library is loaded, and the module's resource lookups pass it so that its own resource file is
// searched. Null before the module starts (the program's own domain then serves, as in the
// tests that link the module's files).
#pragma once

#include "runtime/extensions/extension_entry.h"

class CDomain;

CDomain* PdfwriterDomain();

VL_EXTENSION_ENTRY void __QuibExtTerm();
