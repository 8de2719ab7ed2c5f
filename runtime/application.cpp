#include "runtime/application.h"

#include "core/exception.h"
#include "core/message.h"
#include "core/str.h"

#include <cstdio>

CApplication* gApplication = nullptr;
uint8_t CApplication::sModifiers = 0;

TClass CApplication::sClass(ClassId(206), kCActorClassTag, 0, &CApplication::RegisterClass);

CApplication::CApplication() {
    gApplication = this;
}

CApplication::~CApplication() {
    DropWhyInfo();
    if (gApplication == this) gApplication = nullptr;
}

int CApplication::AlertLevel() {
    if (alertLevel < 0) alertLevel = kDefaultAlertLevel;
    return alertLevel;
}

void CApplication::PoseAlert(uint32_t, const CStr* text, CObject*, bool) {
    if (text) std::fprintf(stderr, "%s\n", text->ToUTF8().c_str());
}

void CApplication::DropWhyInfo() {
    if (whyException) whyException->Release();
    delete whyMessage;
    CObject::ZombieFree(whyReceiver);
    whyException = nullptr;
    whyMessage = nullptr;
    whyReceiver = nullptr;
}

void CApplication::SetWhyInfo(CException* exception, TMessage* message) {
    DropWhyInfo();
    if (!exception || exception->IsA(kCCancelExceptionClassTag)) return;
    exception->AddRef();
    whyException = exception;
    if (message) {
        whyMessage = new TMessage(*message);
        whyReceiver = message->Receiver();
        if (whyReceiver) whyReceiver->ZombieHold();
    }
    Changed(kNoticeWhyInfo, false);
}

// Notifications are delivered by the notification thread, which the runtime starts; until it
// runs there is nothing to queue or drop.
void CApplication::PostNotification(TMessage*, CObject*) {}
void CApplication::RemoveNotis(CObject*, CObject*) {}
