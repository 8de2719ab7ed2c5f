// The program's module: its instance, set at start-up, and the file it was started from.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class CStr;

// The program's module instance, set at start-up.
extern HINSTANCE gActInstance;

// The file of the module (null or gActInstance: the running program's) as UTF-16 text in
// `name`; answers its length in characters. A module the program does not know, or a file it
// cannot read, empties the string and answers 0.
int32_t VHGetModuleFileName(HINSTANCE module, CStr* name);
