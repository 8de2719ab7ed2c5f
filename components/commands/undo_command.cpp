#include "components/commands/undo_command.h"

#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"

#include <cstdlib>

TClass CUndoCommand::sClass(kCUndoCommandClassTag, kCCommandClassTag, 0,
                            &CUndoCommand::RegisterClass);

namespace {

// Posted with the application's recorder, and allowed while a modal window is open.
constexpr uint16_t kUndoPostFlags = kPostRecord | kPostWhileModal;

uintptr_t ChangedHandler(CObject* self, TMessage* message, CObject* sender, uintptr_t change) {
    return static_cast<uint32_t>(static_cast<CUndoCommand*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(change)));
}

// The undo behaviour of the actor or of one of its next handlers, or null.
CUndoBehavior* UndoBehaviorOf(CObject* target) {
    CActor* actor = CObject::IsA(target, kCActorClassTag) ? static_cast<CActor*>(target) : nullptr;
    // A chain that comes back to an actor it passed ends there.
    constexpr int kLongestChain = 1000;
    for (int n = 0; actor && n < kLongestChain; actor = actor->NextActor(), ++n)
        for (CBehavior* b = actor->FirstBehavior(); b; b = b->NextBehavior())
            if (b->IsA(kCUndoBehaviorClassTag)) return static_cast<CUndoBehavior*>(b);
    return nullptr;
}

} // namespace

void CUndoCommand::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CUndoCommand::CUndoCommand(int16_t commandId, CObject* owner, uint32_t, int16_t commandDirection,
                           uint16_t flags)
    : CCommand(owner), id(commandId), direction(commandDirection), commandFlags(flags) {}

CUndoCommand::~CUndoCommand() {
    Observe(nullptr);
}

void CUndoCommand::Observe(CUndoBehavior* found) {
    if (found == behavior) return;
    if (behavior) behavior->RemoveObserver(this);
    behavior = found;
    if (behavior) behavior->AddObserver(this);
}

bool CUndoCommand::Setup(CObject* target, uint16_t) {
    // The state is recomputed at every question (never marked up to date): the behaviour's
    // own changes decide it.
    const bool on = FindEnabled(target);
    if (on)
        stateFlags |= kStateEnabled;
    else
        stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    return on;
}

bool CUndoCommand::FindEnabled(CObject* target) {
    enabled = false;
    if (!gApplication || gApplication->UndoLevel() <= 0) return false;
    CUndoBehavior* found = UndoBehaviorOf(target);
    Observe(found);
    if (!found || !found->Recording()) return false;
    enabled = direction == 0  ? found->TopState() != 0
              : direction > 0 ? found->CanUndo()
                              : found->CanRedo();
    return enabled;
}

int32_t CUndoCommand::ChangedNotification(TMessage*, CObject* sender, uint32_t change) {
    if (change == kNoticeDeleted && sender == behavior) behavior = nullptr; // it is going
    stateDirty = true;
    return 0;
}

int32_t CUndoCommand::Perform(CObject*, const TValue*, int16_t, uint16_t) {
    if (!enabled || !behavior) return kStatusCommandDisabled;
    int16_t way = direction;
    if (way == 0) way = behavior->TopState() == 1 ? 1 : -1;
    // A counted message of its own: the queue keeps it after this call returns.
    TempRef<TMessage> message(new TMessage(
        std::abs(way) == 1 ? (way > 0 ? kMsgUndo : kMsgRedo) : kMsgUndoOrRedo, nullptr));
    if (std::abs(way) != 1) {
        TValue which;
        which.Set(kTypeInt16, static_cast<uint16_t>(way));
        message->SetElement(kElemUndoWhich, &which, true);
    }
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (dispatcher && dispatcher->Started()) {
        dispatcher->PostMessage(message.Get(), behavior, nullptr, kUndoPostFlags);
        return 0;
    }
    // Without a running dispatcher the request runs now.
    message->SetReceiver(behavior);
    return behavior->Message(message.Get());
}
