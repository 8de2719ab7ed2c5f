// The creation of the font handler over a font's sfnt tables.
#pragma once

#include "core/kernel/interfaces.h"

namespace TPX {

class ITTTableDataAccess;

// A new handler over the table access, as `iid`; its construction errors pass on.
IVLUnknown* CreateTrueTypeHandler(ITTTableDataAccess* tables, const TGUID& iid);

} // namespace TPX
