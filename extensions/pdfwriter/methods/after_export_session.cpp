/*
 * Separates the known after-export actions from other values, for stored settings and SetProperty
 * alike.
 */
#include "extensions/pdfwriter/methods/after_export_session.h"

namespace Pdfwriter {

bool IsAfterExportAction(uint32_t action) {
    return action == kAfterExportNothing || action == kAfterExportAskOpen ||
           action == kAfterExportOpen;
}

} // namespace Pdfwriter
