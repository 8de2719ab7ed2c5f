/*
 * Gives the base selection its neutral answers and hands its stack and change notices to the
 * context target that holds it. The target set by BeInTargetObj decides both where these notices
 * go and which actor comes next; without one, the notices end here.
 */
#include "runtime/selection.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value.h"
#include "runtime/application.h"
#include "runtime/context_target.h"

TClass CSelection::sClass(kCSelectionClassTag, kCActorClassTag, 0, &CSelection::RegisterClass);

int32_t CSelection::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return kKeyNotHandled;
}

TPolygon* CSelection::CalcRevealShape(uint16_t) {
    return nullptr;
}

CSelection::CSelection(const CObject* owner, CContextTarget* target, CObject* ownerObject_)
    : CActor(owner, target), ownerObject(ownerObject_), contextTarget(target) {}

void CSelection::BeInTargetObj(CContextTarget* target) {
    // With selection A pushed below B, B's next actor is A and not the target, so the chain runs
    // down the stack first.
    contextTarget = target;
    if (!target)
        SetNextActor(nullptr);
    else if (pushed)
        SetNextActor(pushed);
    else
        SetNextActor(target);
}

void CSelection::Notify(int32_t, uint16_t, int32_t, CSelection*) {}

void CSelection::Pop(uint16_t flags) {
    if (contextTarget) contextTarget->PopSelection(flags);
}

bool CSelection::NeedsRecording() const {
    return gApplication && gApplication->Recorder() && (selFlags & kSelNeedsRecording) != 0;
}

void CSelection::InvalRecorded() {
    if (gApplication && gApplication->Recorder()) SetSelFlags(kSelNeedsRecording, true);
}

void CSelection::WillChangeSel(uint16_t how) {
    if (contextTarget) contextTarget->WillChangeSel(this, how);
}

void CSelection::SelectionChanged() {
    // Marked before the target is told, so a NeedsRecording call made during the notice already
    // sees the change.
    InvalRecorded();
    if (contextTarget) contextTarget->SelectionChanged(this);
}
