#include "extensions/TPX/tt_font_handler.h"

namespace TPX {

IVLUnknown* CreateTrueTypeHandler(ITTTableDataAccess*, const TGUID&) {
    return nullptr;
}

} // namespace TPX
