// The calls of our control classes: their registration, which the window layer makes before it
// makes its first window,. The classes' numbers are in
// control_messages.h, their fonts in control_font.h, the check-box bitmap in check_marks.h.
#pragma once

#include "platform/host/window/controls/control_messages.h"

// Registers "Button" and "Static" as global classes; true when all of them are there.
bool RegisterHostControlClasses();
