#include "components/commands/mouse_command.h"

TClass CMouseCommand::sClass(kCMouseCommandClassTag, kCCommandClassTag, 0,
                             &CMouseCommand::RegisterClass);

int32_t CMouseCommand::HandleMouseDown(CView*, uint8_t, TPoint*, uint32_t, uint8_t, int32_t,
                                       TEventData*) {
    return 0;
}

int32_t CMouseCommand::HandleCursor(CView*, Fixed, Fixed, uint8_t, TRect*) {
    return 0;
}
