#include "extensions/wordio97/word97_export.h"

#include "core/kernel/message.h"
#include "transfer/translators/text_import.h"

namespace Word97 {

TClass CWord97Exp::sClass(kCWord97ExpClassTag, kCObjectClassTag, 0, &CWord97Exp::RegisterClass);

namespace {

uintptr_t Word97ExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWord97Exp*>(self)->HandleTranslate(message));
}

CObject* MakeWord97Export(uintptr_t) {
    return new CWord97Exp;
}

} // namespace

void CWord97Exp::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeWord97Export, &Word97ExportHandler);
}

int32_t CWord97Exp::HandleTranslate(TMessage*) {
    return kStatusNotAvailable;
}

} // namespace Word97
