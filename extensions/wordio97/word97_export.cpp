#include "extensions/wordio97/word97_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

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
    const int32_t maker = RegisterMaker(sClass.tag, &MakeWord97Export);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &Word97ExportHandler);
}

int32_t CWord97Exp::HandleTranslate(TMessage*) {
    return kStatusNotAvailable;
}

} // namespace Word97
