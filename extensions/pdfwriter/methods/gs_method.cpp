#include "extensions/pdfwriter/methods/gs_method.h"

#include "core/kernel/exception.h"
#include "host/processes/child_process.h"

namespace Pdfwriter {

void XGSConverterMethod::CheckAvailable() {
    if (HostProcess::FindProgram("gs").empty()) ThrowError(kStatusGhostscriptMissing);
}

int32_t XGSConverterMethod::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kPropGhostscriptProbe && !parameter) return 0;
    return TConversionMethod::GetProperty(tag, out, parameter, flag);
}

} // namespace Pdfwriter
