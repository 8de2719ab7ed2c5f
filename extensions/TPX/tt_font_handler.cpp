/*
 * Makes a handler over the given tables and returns it under the interface the caller asks for.
 */
#include "extensions/TPX/tt_font_handler.h"

#include "core/kernel/temp_ref.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"

namespace TPX {

IVLUnknown* CreateTrueTypeHandler(ITTTableDataAccess* tables, const TGUID& iid) {
    TempRef<XTTFontHandler> handler;
    handler.Attach(new XTTFontHandler(tables));
    return handler->AcquireInterface(iid);
}

} // namespace TPX
