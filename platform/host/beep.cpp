#include "platform/host/beep.h"

namespace {
uint32_t sBeeps = 0;
}

void HostBeep() {
    ++sBeeps;
}
uint32_t HostBeepCount() {
    return sBeeps;
}
