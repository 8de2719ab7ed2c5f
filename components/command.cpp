#include "components/command.h"

#include "runtime/event_hooks.h"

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

} // namespace

int32_t CCommand::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return 0;
}
