#include "storage/documents/docu_scrap.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "storage/documents/document.h"

TClass CDocuScrap::sClass(kCDocuScrapClassTag, kCObjectClassTag, 0, &CDocuScrap::RegisterClass);

namespace {

uintptr_t ForwardHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CDocuScrap*>(self)->ForwardMessages(message));
}

} // namespace

void CDocuScrap::RegisterClass() {
    for (const uint32_t tag : {kMsgScrapOpenDocument, kMsgScrapForwarded}) {
        RegisterMessageMethod(&sClass, tag, &ForwardHandler);
    }
}

CDocuScrap::CDocuScrap(CDocument* document) : real(document) {
    if (real) real->AddRef();
}

CDocuScrap::~CDocuScrap() {
    CDocument* document = real;
    real = nullptr;
    if (!document) return;
    try {
        document->CloseDocument();
    } catch (CException* e) {
        e->Release(); // the stand-in goes all the same
    }
    document->Release();
}

int32_t CDocuScrap::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!real) return CObject::GetProperty(tag, out, parameter, flag);
    return real->GetProperty(tag, out, parameter, flag);
}

int32_t CDocuScrap::ForwardMessages(TMessage* message) {
    if (!real) return kStatusNotHandled;
    return real->Message(message);
}
