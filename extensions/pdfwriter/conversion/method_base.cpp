#include "extensions/pdfwriter/conversion/method_base.h"

#include "core/kernel/exception.h"

namespace Pdfwriter {

void SetClassIDValue(TValue* out, const TGUID& classId) {
    if (!out) ThrowError(kStatusMissing);
    out->Set(kTypeMethodClassId, &classId, static_cast<int16_t>(sizeof(TGUID)), false);
}

} // namespace Pdfwriter
