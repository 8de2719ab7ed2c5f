// The wait pointer over the program's windows while a long call holds the main thread and
// takes no events (a scanner's listing or its scan): no event sets the pointer again meanwhile,
// so it shows for the whole call; the pointer shown before comes back at its end. It is set
// through the desktop, which keeps the record of the pointer shown (and the pointers it made),
// so that what the call sets meanwhile is put right at its end too.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class CDesktop;
class CDomain;

class TBusyPointer {
public:
    TBusyPointer();
    ~TBusyPointer();
    TBusyPointer(const TBusyPointer&) = delete;
    TBusyPointer& operator=(const TBusyPointer&) = delete;

private:
    // The desktop's pointer before, when there is a desktop.
    CDesktop* desktop = nullptr;
    int16_t number = 0;
    CDomain* domain = nullptr;
    uint16_t options = 0;
    // Without a desktop, the pointer shown before.
    HCURSOR before = nullptr;
};
