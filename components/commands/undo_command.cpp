#include "components/commands/undo_command.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"

#include <cstdlib>

TClass CUndoCommand::sClass(kCUndoCommandClassTag, kCCommandClassTag, 0,
                            &CUndoCommand::RegisterClass);

namespace {

// The construction parameter of the command flags.
constexpr uint32_t kParamCommandFlags = 0x6A017;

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

// The constructor of the command templates' undo records and of other creators.
CObject* MakeUndoCommand(uintptr_t id, uintptr_t target, uintptr_t viewTag, uintptr_t direction,
                         uintptr_t flags) {
    return new CUndoCommand(static_cast<int16_t>(id), reinterpret_cast<CObject*>(target),
                            static_cast<uint32_t>(viewTag), static_cast<int16_t>(direction),
                            static_cast<uint16_t>(flags));
}

} // namespace

void CUndoCommand::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCUndoCommandClassTag, &MakeUndoCommand);
    const struct {
        uint32_t tag, type;
        int16_t size;
    } params[] = {{kPropCommandResource, kTypeInt16, 2},
                  {kPropTargetObject, kTypeObjectPtr, sizeof(void*)},
                  {kPropTargetViewTag, kTypeTag, 4},
                  {kParamUndoDirection, kTypeInt16, 2},
                  {kParamCommandFlags, kTypeUInt16, 2}};
    for (const auto& p : params)
        gConstructorList->AddParameter(maker, p.tag, p.type, kParamOptional, p.size, 0);
}

CUndoCommand::CUndoCommand(int16_t commandId, CObject* commandTarget, uint32_t viewTag,
                           int16_t commandDirection, uint16_t flags)
    : CCommand(nullptr, 0, commandId, commandTarget, nullptr, flags), direction(commandDirection) {
    target.targetTag = viewTag;
}

CUndoCommand::~CUndoCommand() {
    Observe(nullptr);
}

void CUndoCommand::Observe(CUndoBehavior* found) {
    if (found == behavior) return;
    if (behavior) behavior->RemoveObserver(this);
    behavior = found;
    if (behavior) behavior->AddObserver(this);
}

bool CUndoCommand::Setup(CObject* context, uint16_t flags) {
    // The base resolves the target (a targeteer lends its token) and marks the state up to
    // date; a change of the behaviour or of the targeteer's target marks it dirty again.
    CCommand::Setup(context, flags);
    const bool on = FindEnabled();
    if (!on) stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    // Where messages without a target go follows the front window, which tells no command of
    // its changes: such a command asks again at every question.
    if (!target.object && !target.token) stateFlags &= static_cast<uint16_t>(~kStateUpToDate);
    return on;
}

bool CUndoCommand::FindEnabled() {
    enabled = false;
    if (!gApplication || gApplication->UndoLevel() <= 0) {
        Observe(nullptr);
        return false;
    }
    // Without a target of its own the command asks where messages without one go, as the
    // undo messages of the keyboard did.
    CObject* object = target.token
                          ? (TokenHoldsValue(target.token) ? target.token->Object() : nullptr)
                      : target.object ? target.object
                                      : DefaultTarget();
    CUndoBehavior* found = UndoBehaviorOf(object);
    Observe(found);
    if (!found || !found->Recording()) return false;
    enabled = direction == 0  ? found->TopState() != 0
              : direction > 0 ? found->CanUndo()
                              : found->CanRedo();
    return enabled;
}

int32_t CUndoCommand::ChangedNotification(TMessage* message, CObject* sender, uint32_t change) {
    if (!sender || sender != behavior)
        return CCommand::ChangedNotification(message, sender, change);
    if (change == kNoticeDeleted) behavior = nullptr; // it is going
    // The elements showing the command ask its state again.
    MarkStateDirty(true);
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
