// The event record of the main loop and the event dispatch: one window message as the window
// core hands it out (window, message number, two parameters, time, point).
#pragma once

#include "host/window/window_types.h"

using TEventData = MSG;
