/*
 * Makes the Distiller method unavailable by throwing at every availability check.
 */
#include "extensions/pdfwriter/methods/distiller_method.h"

#include "core/kernel/exception.h"

namespace Pdfwriter {

void XDistillerWinMethod::CheckAvailable() {
    ThrowError(kStatusDistillerMissing);
}

} // namespace Pdfwriter
