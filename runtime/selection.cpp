#include "runtime/selection.h"

#include "runtime/context_target.h"

TClass CSelection::sClass(kCSelectionClassTag, kCActorClassTag, 0, &CSelection::RegisterClass);

int32_t CSelection::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return kKeyNotHandled;
}

CSelection::CSelection(const CObject* owner, CContextTarget* target, CObject* ownerObject_)
    : CActor(owner, target), ownerObject(ownerObject_), contextTarget(target) {}

void CSelection::BeInTargetObj(CContextTarget* target) {
    contextTarget = target;
    if (!target)
        SetNextActor(nullptr);
    else if (pushed)
        SetNextActor(pushed);
    else
        SetNextActor(target);
}

void CSelection::Notify(int32_t, uint16_t, int32_t, CSelection*) {}
