// The system keys of the document windows inside a client window (Ctrl+F4 closes, Ctrl+F6
// cycles). No such keys are taken yet: the answer is false, and the message goes on to
// translation and dispatch.
#pragma once

#include "host/window/window_types.h"

BOOL TranslateMDISysAccel(HWND client, MSG* message);
