/*
 * Keeps one target token per targeteer and turns target changes and forwarded notices into a
 * raised change count and a message to the observers. A replacement runs in a fixed order: stop
 * observing the old object, change the token, observe the new one, then announce, so observers
 * already find the new target. The pending command is counted separately and can be performed or
 * simply forgotten. The global targeteers are static objects, which is why ReleaseGlobalTargeteers
 * empties them explicitly, and DefaultTarget consults one of them first when a message names no
 * target.
 */
#include "runtime/application/actors/targeteer.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/selections/selection.h"

#include <initializer_list>

TClass CTargeteer::sClass(kCTargeteerClassTag, kCObjectClassTag, 0, &CTargeteer::RegisterClass);

TPerformPendingCommand gPerformPendingCommand = nullptr;
IDesktopTargets* gDesktopTargets = nullptr;

// The argument is the observe flag. With false, Observe does nothing, so the targeteer does not
// hear of its target's deletion through ChangedNotification unless SetObserving turns it on.
CTargeteer gSelTargeteer(false);
CTargeteer gTempSelTargeteer(false);
CTargeteer gMainTargetTargeteer(false);
CTargeteer gDocuSelTargeteer(false);
CTargeteer gDocuWndTargeteer(true);
CTargeteer gModelessSelTargeteer(false);
CTargeteer gFrontWndTargeteer(true);
CTargeteer gTargetWndTargeteer(true);
CTargeteer gDrawTargeteer(true);
CTargeteer gScrollerTargeteer(true);

namespace {

// A targeteer tag names the object that stands for it now.
void TargeteerTagToObject(const TValue* source, TValue* destination, uint32_t target) {
    const auto kind = static_cast<uint32_t>(source->payload);
    CObject* object = gApplication ? gApplication->LookupTargeteer(kind) : nullptr;
    // Without an application, or when nothing stands for the kind now, the conversion fails with
    // an exception and leaves the destination unset.
    if (!object) ThrowConversionException(source->Type(), target);
    destination->Set(object, kCObjectClassTag);
}

TConverterRegistrator sTargeteerConverter(kTypeTargeteerTag, kCObjectClassTag,
                                          &TargeteerTagToObject);

uintptr_t ChangedNotificationHandler(CObject* self, TMessage* message, CObject* sender,
                                     uintptr_t changeTag) {
    // The cast through uint32_t keeps a negative status from being sign-extended in a 64-bit
    // answer: -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<CTargeteer*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(changeTag)));
}

} // namespace

void CTargeteer::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedNotificationHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CTargeteer::CTargeteer(bool observe_) : observe(observe_ ? 1 : 0) {}

CTargeteer::~CTargeteer() {
    Observe(false);
    ForgetPendingCommand();
}

void CTargeteer::ForgetPendingCommand() {
    CObject* old = pendingCommand;
    // The field is cleared before the release, so code run by the command's end finds no pointer
    // to it here.
    pendingCommand = nullptr;
    if (old) old->Release();
}

void CTargeteer::Observe(bool on) {
    if (!observe) return;
    if (CObject* object = *target) {
        if (on)
            object->AddObserver(this);
        else
            object->RemoveObserver(this);
    }
}

void CTargeteer::SetObserving(bool on) {
    if (on == (observe != 0)) return;
    // The first call works under the old flag and the second under the new one, so exactly one has
    // an effect. Turning observing on, the first returns early and the second adds the observer.
    Observe(false);
    observe = on ? 1 : 0;
    Observe(true);
}

void CTargeteer::TargetChanged() {
    // The count has 16 bits and wraps from 65535 to 0, so compare two counts for equality, not for
    // order.
    ++changeCount;
    Changed(kNoticeTargetChanged, false);
}

void CTargeteer::SetTargetPiece(CObject* object, TValue* part) {
    if (!object) {
        ClearTargetPiece(false);
        return;
    }
    // For the same live object only the parts decide: both absent or both equal means no change,
    // one absent counts as a change. A token whose object is gone is always set anew.
    if (target.Object() == object && *target) {
        const TValue* old = target.PartCode();
        if (!old && !part) return;
        if (old && part && old->Equal(*part)) return;
    }
    Observe(false);
    target.SetToken(object, part);
    Observe(true);
    TargetChanged();
}

void CTargeteer::SetTargetPiece(const TToken* token, bool flag) {
    if (!token || token->IsEmpty()) {
        ClearTargetPiece(false);
        return;
    }
    if (!target.IsEmpty() && (token->Compare(target) & 1)) return;
    Observe(false);
    target.Set(const_cast<TToken*>(token), true);
    (void)flag;
    Observe(true);
    TargetChanged();
}

void CTargeteer::ClearTargetPiece(bool quiet) {
    if (target.IsEmpty()) return;
    Observe(false);
    target.Dispose();
    if (!quiet) TargetChanged();
}

void CTargeteer::ForwardNoti(TMessage* message, bool post) {
    ++changeCount;
    NotifyObservers(message, post);
}

void CTargeteer::ForwardChange(uint32_t change, bool post) {
    ++changeCount;
    Changed(change, post);
}

void CTargeteer::PerformPending(uint16_t how) {
    if (pendingCommand && gPerformPendingCommand) gPerformPendingCommand(pendingCommand, how);
}

CSelection* CTargeteer::TemporarySelection(CObject* owner) const {
    CObject* object = *target;
    // The class is checked before the cast because a target may be any kind of object.
    if (!object || !object->IsA(kCSelectionClassTag)) return nullptr;
    auto* selection = static_cast<CSelection*>(object);
    if (!selection->Temporary()) return nullptr;
    if (owner && !selection->OwnedBy(owner)) return nullptr;
    return selection;
}

int32_t CTargeteer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropTargetPiece) return CObject::GetProperty(tag, out, parameter, flag);
    if (out) out->AddToList(&target, true, false);
    return 0;
}

int32_t CTargeteer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropPendingCommand) return CObject::SetProperty(tag, value, parameter);
    CObject* command = value && !value->IsEmpty() ? value->ObjectPayload() : nullptr;
    if (command == pendingCommand) return 0;
    // The old command is forgotten first, so that what it performs cannot set it again.
    if (CObject* old = pendingCommand) {
        pendingCommand = nullptr;
        // The guard takes over the count the field held, so the old command lives while it is
        // performed and is released when the block ends.
        TSafeObjPtr hold(old);
        if (gPerformPendingCommand) gPerformPendingCommand(old, 0);
    }
    if (command) command->AddRef();
    pendingCommand = command;
    return kStatusFlagChanged;
}

int32_t CTargeteer::ChangedNotification(TMessage* message, CObject* sender, uint32_t changeTag) {
    if (changeTag == kNoticeDeleted) {
        // Only the target's own deletion empties the token; a deletion notice from another sender
        // ends here and is not forwarded.
        if (sender && target.Object() == sender) {
            Observe(false);
            target.Dispose();
            TargetChanged();
        }
        return 0;
    }
    ForwardNoti(message, false);
    return 0;
}

void ReleaseGlobalTargeteers() {
    for (CTargeteer* t :
         {&gSelTargeteer, &gTempSelTargeteer, &gMainTargetTargeteer, &gDocuSelTargeteer,
          &gDocuWndTargeteer, &gModelessSelTargeteer, &gFrontWndTargeteer, &gTargetWndTargeteer,
          &gDrawTargeteer, &gScrollerTargeteer}) {
        // Quiet clearing, so no observer is called while the application is being taken down.
        t->ClearTargetPiece(true);
        t->ForgetPendingCommand();
    }
}

CObject* DefaultTarget() {
    if (CObject* selection = gTempSelTargeteer.TargetObject()) return selection;
    if (IDesktopTargets* desktop = gDesktopTargets) {
        if (CObject* modal = desktop->ModalWindow()) return modal;
        if (CObject* modeless = desktop->ModelessTargetWindow()) return modeless;
    }
    return gDesktop;
}
