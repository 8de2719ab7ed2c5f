#include "runtime/selection.h"

TClass CSelection::sClass(kCSelectionClassTag, kCActorClassTag, 0, &CSelection::RegisterClass);

int32_t CSelection::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return kKeyNotHandled;
}
