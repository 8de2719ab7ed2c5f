// The system beep. Headless there is no sound: the beeps are counted and logged in the alert
// log.
#pragma once

#include <cstdint>

void HostBeep();
uint32_t HostBeepCount();
