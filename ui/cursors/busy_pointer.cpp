#include "ui/cursors/busy_pointer.h"

#include "core/kernel/application_hooks.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "ui/desktop/desktop.h"

TBusyPointer::TBusyPointer() : desktop(dynamic_cast<CDesktop*>(gDesktop)) {
    if (!desktop) {
        before = SetCursor(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCWait)));
        return;
    }
    number = desktop->CursorNumber();
    domain = desktop->CursorDomain();
    options = desktop->CursorOptions();
    desktop->SetCursor(static_cast<int16_t>(kIDCWait), nullptr, kCursorStandard);
}

TBusyPointer::~TBusyPointer() {
    if (!desktop) {
        SetCursor(before);
        return;
    }
    // A desktop that went meanwhile took its pointers with it.
    if (desktop == gDesktop) desktop->SetCursor(number, domain, options);
}
