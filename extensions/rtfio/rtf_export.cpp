#include "extensions/rtfio/rtf_export.h"

#include "core/kernel/message.h"
#include "transfer/translators/text_import.h"

TClass CRTFExport::sClass(kCRTFExportClassTag, kCObjectClassTag, 0, &CRTFExport::RegisterClass);

namespace {

uintptr_t RtfExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CRTFExport*>(self)->HandleTranslate(message));
}

CObject* MakeRtfExport(uintptr_t) {
    return new CRTFExport;
}

} // namespace

void CRTFExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeRtfExport, &RtfExportHandler);
}

int32_t CRTFExport::HandleTranslate(TMessage*) {
    return kStatusNotAvailable;
}
