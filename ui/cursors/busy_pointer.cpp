#include "ui/cursors/busy_pointer.h"

#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"

TBusyPointer::TBusyPointer()
    : before(SetCursor(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCWait)))) {}

TBusyPointer::~TBusyPointer() {
    SetCursor(before);
}
