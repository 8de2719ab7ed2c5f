// The wait pointer over the program's windows while a long call holds the main thread and
// takes no events (a scanner's listing or its scan): no event sets the pointer again meanwhile,
// so it shows for the whole call; the pointer shown before comes back at its end.
#pragma once

#include "host/window/window_types.h"

class TBusyPointer {
public:
    TBusyPointer();
    ~TBusyPointer();
    TBusyPointer(const TBusyPointer&) = delete;
    TBusyPointer& operator=(const TBusyPointer&) = delete;

private:
    HCURSOR before = nullptr;
};
