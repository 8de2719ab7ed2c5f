/*
 * Connects the runtime's hooks to the running mouse command and to pending commands, and gives a
 * plain command its default behaviour. Two static objects fill the hook pointers during static
 * initialization, so the runtime can call in through plain function pointers. When performed, a
 * plain command posts its tag as a recorded message to the target.
 */
#include "components/command.h"

#include "core/kernel/message.h"
#include "runtime/application.h"
#include "runtime/event_hooks.h"
#include "runtime/msg_dispatcher.h"
#include "runtime/targeteer.h"

TClass CCommand::sClass(kCCommandClassTag, kCObjectClassTag, 0, &CCommand::RegisterClass);

CCommand* gMouseCommand = nullptr;

namespace {

int32_t MouseCommandKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                             TShortcutDesc* shortcut) {
    return gMouseCommand ? gMouseCommand->HandleKeyEvent(repeat, key, modifiers, event, shortcut)
                         : 0;
}

// The event dispatch asks the running mouse command through the runtime's hook.
const struct TMouseCommandInstaller {
    TMouseCommandInstaller() { gMouseCommandKeyEvent = &MouseCommandKeyEvent; }
} sMouseCommandInstaller;

void PerformPendingCommand(CObject* command, uint16_t how) {
    // The class check guards the downcast: an object that is not a CCommand is left alone.
    if (CObject::IsA(command, kCCommandClassTag))
        static_cast<CCommand*>(command)->PerformPending(how);
}

// Targeteers reach their pending commands through the runtime's hook.
const struct TPendingCommandInstaller {
    TPendingCommandInstaller() { gPerformPendingCommand = &PerformPendingCommand; }
} sPendingCommandInstaller;

} // namespace

int32_t CCommand::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return 0;
}

void CCommand::PerformPending(uint16_t) {}

int32_t CCommand::Available(CObject*) {
    return 1;
}

const int32_t* CCommand::CurrentSelectionList(int16_t* count) {
    if (count) *count = 0;
    return nullptr;
}

void CCommand::GetInfo(CObject*, TCommandInfo* info) {
    *info = commandInfo;
}

void CCommand::Perform(CObject* target, const TValue*, int16_t, bool) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    // A command with tag 0 has no message to send, so performing it here does nothing, as when
    // there is no dispatcher.
    if (!dispatcher || !commandTag) return;
    auto* message = new TMessage(commandTag, target);
    try {
        dispatcher->PostMessage(message, nullptr, nullptr, kPostRecord);
    } catch (...) {
        // The creating reference is given up on the failing path too; otherwise a post that throws
        // would leak the message.
        message->Release();
        throw;
    }
    message->Release();
}

void CCommand::ShortcutChanged() {
    Changed(0, false);
}
