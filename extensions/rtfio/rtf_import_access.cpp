/*
 * The constructor hands on the low 16 option bits, then throws without touching the stream.
 */
#include "extensions/rtfio/rtf_import_access.h"

#include "core/kernel/exception.h"
#include "extensions/rtfio/rtf_control_words.h"

CRTFImportAccess::CRTFImportAccess(TStream*, CMivoDocument*, uint32_t options) {
    SetOptions(uint16_t(options));
    ThrowError(kRtfStatusBadObject);
}
