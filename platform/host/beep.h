// The system beep. Headless there is no sound: the beeps are only counted.
#pragma once

#include <cstdint>

void HostBeep();
uint32_t HostBeepCount();
