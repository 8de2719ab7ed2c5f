// The platform's set-up of the program instance, which the program entry asks for once before
// the framework comes up. The platform layer installs it (a namespace-scope installer);
// without one the entry only puts the floating-point unit into the program's mode.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

// Sets up the instance (the running program's handle, the previous instance: always null) and
// answers whether the program may go on.
using TInitInstance = bool (*)(HINSTANCE instance, HINSTANCE previous, int32_t show);
extern TInitInstance gInitInstance;

// The running program's instance handle: a tag of its own, never null.
HINSTANCE ProgramInstanceHandle();
