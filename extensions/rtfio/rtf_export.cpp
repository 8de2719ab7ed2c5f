#include "extensions/rtfio/rtf_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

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
    const int32_t maker = RegisterMaker(sClass.tag, &MakeRtfExport);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &RtfExportHandler);
}

int32_t CRTFExport::HandleTranslate(TMessage*) {
    return kStatusNotAvailable;
}
