// The TrueType font handler over a font's sfnt tables, in its least form: its creation answers
// null until the handler itself is there.
#pragma once

#include "core/kernel/interfaces.h"

namespace TPX {

class ITTTableDataAccess;

// A new handler over the table access, as `iid`; null for now.
IVLUnknown* CreateTrueTypeHandler(ITTTableDataAccess* tables, const TGUID& iid);

} // namespace TPX
